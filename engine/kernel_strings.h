// The string tracker of compression with strings: where among a step's bytes no string is
// open, moving the quote state across the step. Part of the kernel: included by kernel_impl.h
// into the namespace of one instruction set.

#ifndef KVF_KERNEL_NAMESPACE
#error "include from a kernel file"
#endif

namespace kvfilter::detail::KVF_KERNEL_NAMESPACE {
namespace {  // NOLINT(cert-dcl59-cpp)

// Bit i: whether an odd number of bits 0 to i of m are set.
inline std::uint64_t PrefixParity(std::uint64_t m) noexcept {
  m ^= m << 1;
  m ^= m << 2;
  m ^= m << 4;
  m ^= m << 8;
  m ^= m << 16;
  m ^= m << 32;
  return m;
}

// Where the quote state is `None` among bytes [0, end) of the step at p, moving `quoteState`
// across the step's quotes, backslashes and line feeds (masks of bytes in [0, end)).
inline std::uint64_t OutsideStrings(std::uint8_t& quoteState, const std::uint8_t* p,
                                    std::uint64_t doubles, std::uint64_t singles,
                                    std::uint64_t backslashes, std::uint64_t lineFeeds,
                                    unsigned end) noexcept {
  // Mostly one kind of string is open or opens first, and within the step it only opens and
  // closes: then whether a byte is inside is the parity of the quotes before it.
  const bool carried = quoteState != QUOTE_NONE;
  const bool doubleFirst =
      carried ? quoteState == QUOTE_DOUBLE
              : (doubles != 0 && (singles == 0 || LowestBit(doubles) < LowestBit(singles)));
  const std::uint64_t own = doubleFirst ? doubles : singles;
  const std::uint64_t other = doubleFirst ? singles : doubles;
  const std::uint64_t inside = PrefixParity(own) ^ (carried ? ~std::uint64_t{0} : 0);
  const std::uint64_t insideBefore = inside ^ own;  // parity of the quotes before each byte
  // A backslash at the step's end may escape the next step's first byte: the loop looks there.
  const bool backslashLast = end != 0 && ((backslashes >> (end - 1)) & 1) != 0;
  const bool plain = (other & ~inside) == 0 &&  // the other kind never opens
                     ((backslashes << 1) & own & insideBefore) == 0 &&  // no escaped quote
                     (lineFeeds & inside) == 0 &&                       // no line ends a string
                     !backslashLast;
  if (plain) {
    const bool open = end == 0 ? carried : ((inside >> (end - 1)) & 1) != 0;
    quoteState = !open ? QUOTE_NONE : doubleFirst ? QUOTE_DOUBLE : QUOTE_SINGLE;
    return ~inside & Below(end);
  }
  std::uint64_t events = doubles | singles | backslashes | lineFeeds;
  std::uint8_t quote = quoteState;
  std::uint64_t outside = 0;
  unsigned from = 0;
  while (events != 0) {
    const unsigned at = LowestBit(events);
    events &= events - 1;
    if (quote == QUOTE_NONE) {
      outside |= Below(at) & ~Below(from);
    }
    const std::uint8_t b = p[at];
    if (b == '\n') {
      quote = QUOTE_NONE;
    } else if (quote == QUOTE_NONE) {
      quote = b == '"' ? QUOTE_DOUBLE : b == '\'' ? QUOTE_SINGLE : QUOTE_NONE;
    } else {
      const std::uint8_t closer = quote == QUOTE_DOUBLE ? '"' : '\'';
      if (b == closer || (b == '\\' && p[at + 1] == closer)) {
        quote = QUOTE_NONE;
      }
    }
    from = at + 1;
  }
  if (quote == QUOTE_NONE) {
    outside |= Below(end) & ~Below(from);
  }
  quoteState = quote;
  return outside;
}

}  // namespace
}  // namespace kvfilter::detail::KVF_KERNEL_NAMESPACE
