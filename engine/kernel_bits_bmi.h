// The kernels' bit helpers on BMI1 and BMI2, for the kernel files built for them: included inside
// such a file's own namespace, under its target options.
#ifndef KVFILTER_ENGINE_KERNEL_BITS_BMI_H
#define KVFILTER_ENGINE_KERNEL_BITS_BMI_H

// Bits 0 to n - 1, for n from 0 to 127 (bzhi keeps them all from 64 up).
inline std::uint64_t Below(unsigned n) noexcept { return _bzhi_u64(~std::uint64_t{0}, n); }

// How many set bits start at bit 0 of m: 64 when all are (tzcnt of 0 is 64).
inline unsigned TrailingOnes(std::uint64_t m) noexcept {
  return static_cast<unsigned>(_tzcnt_u64(~m));
}

// The lowest set bit of m: 64 when none is.
inline unsigned TrailingZeros(std::uint64_t m) noexcept {
  return static_cast<unsigned>(_tzcnt_u64(m));
}

#endif  // KVFILTER_ENGINE_KERNEL_BITS_BMI_H
