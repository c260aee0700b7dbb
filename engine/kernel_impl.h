// The step kernels over 64-bit masks, written once and compiled per instruction set. The including
// file defines, in its own namespace, `Raw` (64 loaded bytes) with `Load`, `Equal`, `High`,
// `InRanges`, `Special` (tabs, escape introducers and bytes from 0x80), `Quotes`
// (both quotes and the backslash), `Store`, `StoreSpaces`, `StoreTabs` and, for 32 bytes,
// `StoreSpacesHalf`, and the bit helpers `Below` (bits 0 to n - 1, n up to 127), `TrailingOnes` and
// `TrailingZeros` (64 for no bit), then includes this file.
//
// Each step is 64 bytes from a unit boundary; a space run that reaches its end takes the step on
// to the run's end, and an escape or a UTF-8 character cut by the step's end ends it early.
// Stores are whole vectors that run past what they mean to write; the kernels run only while the
// next 128 bytes are text as well, so that room is always there, in the output too.
//
// The parts, each in its own file:
//   kernel_state.h     what a kernel carries from step to step, and the column arithmetic
//   kernel_step.h      a step's classification: masks, second bytes, escapes
//   kernel_strings.h   the string tracker
//   kernel_expand.h    the expansion kernel
//   kernel_compress.h  the compression kernel

#ifndef KVF_KERNEL_NAMESPACE
#error "include from a kernel file"
#endif

// In this order: each part uses the ones before it.
// clang-format off
#include "kernel_state.h"
#include "kernel_step.h"
#include "kernel_strings.h"
#include "kernel_expand.h"
#include "kernel_compress.h"
// clang-format on

namespace kvfilter::detail::KVF_KERNEL_NAMESPACE {
namespace {  // NOLINT(cert-dcl59-cpp)

template <class Kernel>
void RunKernelWith(const Context& context, ConvertState& state, Cursor& c) noexcept {
  Kernel kernel(context, state, c);
  kernel.Finish(state, c, kernel.Run(c.in));
}

}  // namespace

void RunKernel(const Context& context, ConvertState& state, Cursor& c) {
  if (context.expand) {
    if (context.utf8) {
      RunKernelWith<ExpandKernel<true>>(context, state, c);
    } else {
      RunKernelWith<ExpandKernel<false>>(context, state, c);
    }
  } else if (context.utf8) {
    RunKernelWith<CompressKernel<true>>(context, state, c);
  } else {
    RunKernelWith<CompressKernel<false>>(context, state, c);
  }
}

}  // namespace kvfilter::detail::KVF_KERNEL_NAMESPACE
