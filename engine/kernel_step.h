// A step's classification, the same for both conversions: 64 bytes from a unit boundary turned
// into masks of tabs, line feeds and high bytes, with the second bytes of double-byte characters
// taken out and the step cut at its first escape or before a UTF-8 character its end would cut.
// Part of the kernel: included by kernel_impl.h into the namespace of one instruction set.
//
// A step the kernel takes holds no lone escape introducer, and bytes from 0x80 only as
// double-byte characters of a code page whose lead bytes form at most two ranges, or as UTF-8.

#ifndef KVF_KERNEL_NAMESPACE
#error "include from a kernel file"
#endif

namespace kvfilter::detail::KVF_KERNEL_NAMESPACE {
namespace {  // NOLINT(cert-dcl59-cpp)

struct Step {
  Raw raw;
  std::uint64_t high;    // bytes from 0x80
  std::uint64_t trails;  // second bytes of double-byte characters, the carried one included
  std::uint64_t tabs;
  std::uint64_t lineFeeds;
  std::uint64_t inStep;  // bytes [0, end)
  unsigned end;          // the step's first escape, or 64
  bool escape;           // an escape starts at `end`
  bool carryOut;         // the step's last byte leads a pair that ends in the next step
};

// Second bytes of double-byte characters in the step, and whether the last byte of the step is
// a lead byte whose second byte opens the next step. `carry`: the step's first byte is one.
KVF_STEP_INLINE std::uint64_t Trails(const LeadRanges& ranges, const Raw& raw, bool carry,
                                     bool& carryOut) noexcept {
  const std::uint64_t carried = carry ? 1U : 0U;
  const std::uint64_t lead = InRanges(raw, ranges.first, ranges.span) & ~carried;
  // Every run of lead bytes starts at a unit boundary; within it every other byte, counted
  // from its start, begins a pair.
  constexpr std::uint64_t EVEN = 0x5555555555555555ULL;
  const std::uint64_t starts = lead & ~(lead << 1);
  const std::uint64_t evenRuns = lead & ~(lead + (starts & EVEN));
  // A NUL after a lead byte is taken as its second byte, where the walk has two single bytes:
  // either way two bytes of one column each, copied as they are, and the next unit starts after
  // them.
  const std::uint64_t pairStarts = (evenRuns & EVEN) | (lead & ~evenRuns & ~EVEN);
  carryOut = (pairStarts >> 63) != 0;
  return (pairStarts << 1) | carried;
}

// How many steps without bytes from 0x80 the second bytes are still looked for after one with
// them. Whether a step holds double-byte characters is as good as random on mixed text, so the
// choice is made for a run of steps: text with them is classified in full without a branch,
// text without them skips the lead-byte masks, and only the change from one to the other is
// mispredicted.
constexpr unsigned PAIR_STEPS = 16;

// Classifies the step at p, whose first byte is a second byte when `carry`. False when the
// step is the walk's: high bytes of a code page the kernel cannot pair, or a lone escape
// introducer. `pairSteps`: see PAIR_STEPS; a carry implies a step with high bytes just before.
template <bool UTF8>
KVF_STEP_INLINE bool Classify(const LeadRanges& ranges, const std::uint8_t* p, bool carry,
                              unsigned& pairSteps, Step& s) noexcept {
  s.raw = Load(p);
  s.high = High(s.raw);
  if (!UTF8 && ranges.count <= 0 && s.high != 0) {
    return false;
  }
  s.carryOut = false;
  s.trails = 0;
  // UTF-8 has no second bytes that could be taken for a tab, a space or a quote.
  if (!UTF8 && (pairSteps != 0 || s.high != 0)) {
    s.trails = Trails(ranges, s.raw, carry, s.carryOut);
    pairSteps = s.high != 0 ? PAIR_STEPS : pairSteps - 1;
  }
  s.end = static_cast<unsigned>(STEP);
  if (UTF8 && (s.high >> 61) != 0) {
    // A byte from C0 always begins a unit, valid or not, so the step may end before one
    // whose character the step's end would cut: F0 and up at 61, E0 and up at 62, any at 63.
    s.end = p[STEP - 3] >= 0xF0   ? STEP - 3
            : p[STEP - 2] >= 0xE0 ? STEP - 2
            : p[STEP - 1] >= 0xC0 ? STEP - 1
                                  : STEP;
  }
  // The step ends at its first escape, which is copied on its own.
  s.escape = false;
  const std::uint64_t introducers = Equal(s.raw, CharEscape::INTRODUCER) & ~s.trails & Below(s.end);
  if (introducers != 0) {
    s.end = LowestBit(introducers);
    s.escape = IsEscapeAt(p + s.end);
    if (!s.escape) {
      return false;  // a lone introducer is rare: the walk takes it
    }
    s.carryOut = false;
  }
  s.inStep = Below(s.end);
  s.tabs = Equal(s.raw, '\t') & ~s.trails & s.inStep;
  s.lineFeeds = Equal(s.raw, '\n') & ~s.trails & s.inStep;
  return true;
}

// After a step that ended at an escape at p: the escape copied with its width. Returns the
// byte after it.
template <bool UTF8>
KVF_STEP_INLINE const std::uint8_t* CopyEscape(KernelState<UTF8>& k,
                                               const std::uint8_t* p) noexcept {
  std::memcpy(k.out, p, CharEscape::LENGTH);
  k.out += CharEscape::LENGTH;
  k.column = k.Settle(k.StepColumn(p) + EscapeWidth(p));
  k.anchor = p + CharEscape::LENGTH;
  k.leading = false;
  return p + CharEscape::LENGTH;
}

// Where a kernel stops: never on a second byte, whose pair goes back to the walk.
template <bool UTF8>
KVF_STEP_INLINE const std::uint8_t* StopAt(KernelState<UTF8>& k, const std::uint8_t* p,
                                           bool carry) noexcept {
  if (carry) {
    --p;
    --k.out;
    k.column = k.column == 0 ? k.width - 1 : k.column - 1;
  }
  return p;
}

}  // namespace
}  // namespace kvfilter::detail::KVF_KERNEL_NAMESPACE
