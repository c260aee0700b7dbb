// The vector kernels' common entry: each converts whole 64-byte steps from the cursor while they
// hold nothing hard, and leaves the rest to the unit walk.
#ifndef KVFILTER_ENGINE_KERNEL_H
#define KVFILTER_ENGINE_KERNEL_H

#include "walk.h"

namespace kvfilter::detail {

// Advances `c` over easy steps, always to a unit boundary, with `state` kept exact. Runs only with
// no space run pending and nothing owed. Stops before a step it does not handle, before the last
// two steps of the text, and before the output could run short.
using KernelFunction = void (*)(const Context& context, ConvertState& state, Cursor& c);

#if defined(__x86_64__) || defined(_M_X64)
#define KVF_HAVE_X86_KERNELS 1
// Byte i: i, loaded a vector at a time for the masks of a step's first n bytes.
alignas(32) inline constexpr std::int8_t BYTE_INDEX[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

namespace sse2 {
void RunKernel(const Context& context, ConvertState& state, Cursor& c);
}
namespace avx2 {
void RunKernel(const Context& context, ConvertState& state, Cursor& c);
}
namespace avx512 {
void RunKernel(const Context& context, ConvertState& state, Cursor& c);
}
#endif

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_KERNEL_H
