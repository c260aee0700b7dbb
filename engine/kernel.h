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
namespace sse2 {
void RunKernel(const Context& context, ConvertState& state, Cursor& c);
}
namespace avx2 {
void RunKernel(const Context& context, ConvertState& state, Cursor& c);
}
#endif

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_KERNEL_H
