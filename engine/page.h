// Vector loads that may read bytes outside the text but never outside a page that holds a byte of
// it, so they cannot fault; what such bytes hold is ignored.
#ifndef KVFILTER_ENGINE_PAGE_H
#define KVFILTER_ENGINE_PAGE_H

#include <cstdint>

namespace kvfilter::detail {

constexpr std::uintptr_t PAGE_SIZE = 4096;

// Whether `bytes` bytes from p lie in the page of p.
inline bool FitsInPage(const void* p, std::uintptr_t bytes) noexcept {
  return (reinterpret_cast<std::uintptr_t>(p) & (PAGE_SIZE - 1)) <= PAGE_SIZE - bytes;
}

// The first byte of the page after the one holding p.
inline const std::uint8_t* NextPage(const std::uint8_t* p) noexcept {
  return p + (PAGE_SIZE - (reinterpret_cast<std::uintptr_t>(p) & (PAGE_SIZE - 1)));
}

}  // namespace kvfilter::detail

// The sanitizer would flag the harmless reads past the NUL.
#if defined(__clang__) || defined(__GNUC__)
#define KVF_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define KVF_NO_SANITIZE_ADDRESS
#endif

#endif  // KVFILTER_ENGINE_PAGE_H
