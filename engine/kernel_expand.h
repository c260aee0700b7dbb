// The expansion kernel: each tab of a step becomes its spaces. Part of the kernel: included by
// kernel_impl.h into the namespace of one instruction set.
//
// The output is sized for every tab at its full width, so the whole-vector stores that run past
// what they mean always have room.

#ifndef KVF_KERNEL_NAMESPACE
#error "include from a kernel file"
#endif

namespace kvfilter::detail::KVF_KERNEL_NAMESPACE {
namespace {  // NOLINT(cert-dcl59-cpp)

template <bool UTF8>
struct ExpandKernel : KernelState<UTF8> {
  using Base = KernelState<UTF8>;
  using Base::Base;
  using Base::column;
  using Base::context;
  using Base::out;
  using Base::width;

  // A tab's spaces are mostly few, and how many the width mostly tells: half a step is one
  // store less.
  void Spaces(std::uint64_t n) noexcept {
    if (n <= STEP / 2) {
      StoreSpacesHalf(out);
    } else if (n <= STEP) {
      StoreSpaces(out);
    } else {
      std::memset(out, ' ', n);
    }
    out += n;
  }

  // The lowest of `starts`, the first tabs of the runs of `tabs` (as in indentation, a run of
  // tabs is one stop: after the first, each is a whole width): the text from `from` up to it,
  // then its spaces. Mostly both fit in one step's width of output, written as two stores.
  // From one run to the next only the lowest start is cleared, so that no run's length waits
  // for the run before.
  void TabRun(const std::uint8_t* p, std::uint64_t high, std::uint64_t tabs, std::uint64_t& starts,
              std::uint64_t resets, unsigned& from, std::uint64_t& base) noexcept {
    const unsigned at = LowestBit(starts);
    starts &= starts - 1;
    const unsigned count = TrailingOnes(tabs >> at);
    const unsigned length = at - from;
    const std::uint64_t spaces = this->FillAt(this->ColumnAt(p, high, at, resets, from, base)) +
                                 static_cast<std::uint64_t>(count - 1) * width;
    if (length + spaces <= STEP) {
      StoreTextThenSpaces(out, p + from, length);
      out += length + spaces;
    } else {
      this->Copy(p + from, length);
      Spaces(spaces);
    }
    from = at + count;
    base = 0;
  }

  // Bytes [0, end) of the step at p, which holds tabs to convert: each of `tabs` becomes its
  // spaces. `resets`: the line feeds and the tabs that stay, after which a column starts again
  // from a stop.
  void ExpandStep(const std::uint8_t* p, std::uint64_t high, std::uint64_t tabs,
                  std::uint64_t resets, unsigned end) noexcept {
    unsigned from = 0;
    std::uint64_t base = this->FirstBase(p, tabs, resets);
    std::uint64_t starts = tabs & ~(tabs << 1);
    do {
      TabRun(p, high, tabs, starts, resets, from, base);
    } while (starts != 0);
    this->Copy(p + from, end - from);
    this->EndColumn(p, high, resets, from, base, end);
  }

  // Steps with no tab, escape introducer or byte from 0x80, one after another, from p: a loop
  // of its own, so that its few values stay in registers. Returns the first step that is not
  // such, or where the text or the room ends.
  const std::uint8_t* QuietSteps(const std::uint8_t* p, const std::uint8_t* textEnd) noexcept {
    for (;;) {
      if (!TextFor(p, textEnd) || (this->bounded && this->Room() < STEP)) {
        return p;
      }
      const Raw raw = Load(p);
      if (Special(raw) != 0) {
        return p;
      }
      this->PassQuietStep(raw, p);
      p += STEP;
    }
  }

  // Returns where it stopped in the text.
  KVF_STEP_INLINE const std::uint8_t* Run(const std::uint8_t* p) noexcept {
    const std::uint8_t* textEnd = this->inEnd;
    bool carry = false;
    for (;;) {
      if (!carry) {
        p = QuietSteps(p, textEnd);
      }
      if (!TextFor(p, textEnd)) {
        const std::uint8_t* more = this->MoreText(p, textEnd);
        if (more != textEnd) {
          textEnd = more;
          continue;  // with more of the text known, the quiet steps go on
        }
      }
      Step s;
      if (!TextFor(p, textEnd) || !Classify<UTF8>(this->ranges, p, carry, this->pairSteps, s)) {
        break;
      }
      if (this->bounded &&
          this->Room() <
              2 * STEP + static_cast<std::uint64_t>(__builtin_popcountll(s.tabs)) * width) {
        break;
      }
      std::uint64_t converted = s.tabs;
      if (this->initialOnly) {
        const std::uint64_t spaces = Equal(s.raw, ' ') & ~s.trails;
        converted &= this->LeadingBlanks(~(spaces | s.tabs) & s.inStep, s.lineFeeds, s.end);
      }
      if (converted == 0) {
        Store(out, s.raw);
        out += s.end;
        this->EndColumn(p, s.high, s.lineFeeds | s.tabs, 0, column, s.end);
      } else {
        ExpandStep(p, s.high, converted, s.lineFeeds | (s.tabs & ~converted), s.end);
      }
      p += s.end;
      carry = s.carryOut;
      if (s.escape) {
        p = CopyEscape(*this, p);
      }
    }
    this->inEnd = textEnd;
    return StopAt(*this, p, carry);
  }
};

}  // namespace
}  // namespace kvfilter::detail::KVF_KERNEL_NAMESPACE
