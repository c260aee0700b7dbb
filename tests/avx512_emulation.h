// The instructions of the AVX-512 kernel on any x86-64 processor, so that its tests run where the
// processor has no AVX-512: the vector ones from SIMDe, the bit ones written out here. Named to
// the kernel by KVF_AVX512_EMULATION (see tests/CMakeLists.txt).
#ifndef KVFILTER_TESTS_AVX512_EMULATION_H
#define KVFILTER_TESTS_AVX512_EMULATION_H

#include <cstdint>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

namespace kvtest {

// bzhi: the bits of x below bit n (the low 8 bits of n), all of them from 64 up.
inline std::uint64_t Bzhi(std::uint64_t x, unsigned n) noexcept {
  n &= 0xFFU;
  return n >= 64 ? x : x & ((std::uint64_t{1} << n) - 1);
}

// tzcnt: the lowest set bit, 64 for none.
inline std::uint64_t Tzcnt(std::uint64_t x) noexcept {
  return x == 0 ? 64 : static_cast<std::uint64_t>(__builtin_ctzll(x));
}

}  // namespace kvtest

#define _bzhi_u64(x, n) kvtest::Bzhi(x, n)
#define _tzcnt_u64(x) kvtest::Tzcnt(x)

#endif  // KVFILTER_TESTS_AVX512_EMULATION_H
