# Sourced by the benchmark scripts from the project's root: `release_build TARGET...` sets $bin to
# the build that runs them. With KVF_BUILD=DIR, that build with just TARGETS made again;
# otherwise the release preset, set up and built from scratch as needed.
release_build() {
  if [ -n "${KVF_BUILD:-}" ]; then
    bin=$(cd "$KVF_BUILD" && pwd)
    cmake --build "$bin" --target "$@" >/dev/null
  else
    bash scripts/setup.sh >&2
    bash scripts/build.sh release >/dev/null
    bin=$PWD/build/release
  fi
}
