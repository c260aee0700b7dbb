// The .editorconfig reader and the glob matcher on any bytes: the fuzzer's input is a file's
// text up to the first 0x01 byte, then the paths to resolve, one a line. Each section name is
// also compiled alone and matched against every path, so that a glob that the reader would not
// pass on (too long, not UTF-8) still reaches the matcher. Nothing may crash, read out of
// bounds or take more than a bounded time, and the cache must not change an answer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editorconfig/format.h"
#include "editorconfig/glob.h"
#include "editorconfig/resolver.h"

namespace {

namespace ec = kvconvert::editorconfig;

class OneFile final : public ec::Loader {
 public:
  explicit OneFile(std::string_view text) : text_(text) {}
  ec::LoadResult Load(const std::string& directory, std::string& text) override {
    if (directory != "/p") {
      return ec::LoadResult::Absent;
    }
    text = text_;
    return ec::LoadResult::Loaded;
  }

 private:
  std::string text_;
};

constexpr std::size_t MAX_PATHS = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(input.find('\x01'), input.size());
  const std::string_view text = input.substr(0, cut);
  std::vector<std::string> subjects;
  std::string_view rest = input.substr(std::min(cut + 1, input.size()));
  while (!rest.empty() && subjects.size() < MAX_PATHS) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    subjects.push_back("/" + std::string(rest.substr(0, end)));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if (subjects.empty()) {
    subjects.push_back("/a.c");
  }

  OneFile loader(text);
  ec::Resolver resolver(loader);
  std::vector<ec::Warning> warnings;
  for (const std::string& subject : subjects) {
    const ec::Properties properties = resolver.Resolve("/p" + subject, warnings);
    (void)ec::IndentOf(properties);
    // The cached file and chain must answer as a resolver that meets the path first.
    OneFile fresh(text);
    ec::Resolver first(fresh);
    std::vector<ec::Warning> ignored;
    const ec::Properties again = first.Resolve("/p" + subject, ignored);
    if (again.size() != properties.size()) {
      __builtin_trap();
    }
    for (std::size_t i = 0; i < again.size(); ++i) {
      if (again[i].name != properties[i].name || again[i].value != properties[i].value) {
        __builtin_trap();
      }
    }
  }
  if (warnings.size() > 1) {
    __builtin_trap();  // one file, said at most once
  }

  // Every line that looks like a header, as a glob by itself.
  std::string_view lines = text;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.size() >= 2 && line.front() == '[') {
      std::string problem;
      const ec::Glob glob = ec::Glob::Compile(line.substr(1, line.size() - 2), problem);
      for (const std::string& subject : subjects) {
        (void)glob.Matches(subject);
      }
    }
  }
  return 0;
}
