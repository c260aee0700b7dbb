#include "dispatch.h"

#include "kernel.h"

#if defined(KVF_HAVE_X86_KERNELS)
#include <cpuid.h>
#endif

namespace kvfilter::detail {
namespace {

#if defined(KVF_HAVE_X86_KERNELS)
// The low half of XCR0: which register states the system saves on a thread switch. Only to be
// read once CPUID has said OSXSAVE.
unsigned Xcr0Low() noexcept {
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

// The AVX2 kernel needs the CPU to have AVX2 and the bit instructions it is built with (BMI1,
// BMI2, POPCNT, LZCNT), and the system to save the 256-bit registers on a thread switch
// (OSXSAVE, and XCR0 with the SSE and AVX state bits).
bool CpuRunsAvx2() noexcept {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  constexpr unsigned POPCNT = 1U << 23;
  constexpr unsigned OSXSAVE = 1U << 27;
  constexpr unsigned AVX = 1U << 28;
  if ((ecx & POPCNT) == 0 || (ecx & OSXSAVE) == 0 || (ecx & AVX) == 0) {
    return false;
  }
  constexpr unsigned XMM_AND_YMM_STATE = 0x6;
  if ((Xcr0Low() & XMM_AND_YMM_STATE) != XMM_AND_YMM_STATE) {
    return false;
  }
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  constexpr unsigned AVX2 = 1U << 5;
  constexpr unsigned BMI1 = 1U << 3;
  constexpr unsigned BMI2 = 1U << 8;
  if ((ebx & AVX2) == 0 || (ebx & BMI1) == 0 || (ebx & BMI2) == 0) {
    return false;
  }
  // The kernel is also built for LZCNT, which older CPUs would run as BSR, to other effect.
  constexpr unsigned LZCNT = 1U << 5;
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & LZCNT) != 0;
}

// The AVX-512 kernel needs, beyond what the AVX2 one needs, the byte and word instructions
// (AVX512F, AVX512BW) on every vector length (AVX512VL) with the byte permutes, compresses and
// expands (VBMI, VBMI2), and the
// system to save the mask registers and all 512 bits of the 32 vector registers (XCR0 bits 5,
// 6 and 7 beside the SSE and AVX bits).
bool CpuRunsAvx512() noexcept {
#if defined(KVF_AVX512_EMULATION)
  return true;  // the kernel runs on emulated instructions
#else
  if (!CpuRunsAvx2()) {
    return false;
  }
  constexpr unsigned ZMM_STATE = 0xE6;
  if ((Xcr0Low() & ZMM_STATE) != ZMM_STATE) {
    return false;
  }
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  constexpr unsigned AVX512F = 1U << 16;
  constexpr unsigned AVX512BW = 1U << 30;
  constexpr unsigned AVX512VL = 1U << 31;
  constexpr unsigned VBMI = 1U << 1;
  constexpr unsigned VBMI2 = 1U << 6;
  return (ebx & AVX512F) != 0 && (ebx & AVX512BW) != 0 && (ebx & AVX512VL) != 0 &&
         (ecx & VBMI) != 0 && (ecx & VBMI2) != 0;
#endif
}
#endif

}  // namespace

bool IsaSupported(Isa isa) noexcept {
  switch (isa) {
#if defined(KVF_HAVE_X86_KERNELS)
    case Isa::Sse2:  // every x86-64 CPU has it
#endif
    case Isa::Portable:
      return true;
#if defined(KVF_HAVE_X86_KERNELS)
    case Isa::Avx2:
      return CpuRunsAvx2();
    case Isa::Avx512:
      return CpuRunsAvx512();
#endif
    default:
      return false;
  }
}

Isa BestIsa() noexcept {
  // Decided once; the initialisation is thread-safe and the answer never changes.
  static const Isa best = IsaSupported(Isa::Avx512) ? Isa::Avx512
                          : IsaSupported(Isa::Avx2) ? Isa::Avx2
                          : IsaSupported(Isa::Sse2) ? Isa::Sse2
                                                    : Isa::Portable;
  return best;
}

const char* IsaName(Isa isa) noexcept {
  switch (isa) {
    case Isa::Portable:
      return "portable";
    case Isa::Sse2:
      return "sse2";
    case Isa::Avx2:
      return "avx2";
    case Isa::Avx512:
      return "avx512";
  }
  return "unknown";
}

}  // namespace kvfilter::detail
