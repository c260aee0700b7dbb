#include "diff/diff.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <io.h>
#endif

#include "diff/format.h"

// The conversions replace blanks and copy every line feed, so line i of the old text becomes line
// i of the new one, and a line is changed exactly when its bytes differ: the diff needs no search
// for common lines, only which lines changed. The file is read several times, by offset, by
// cursors that each keep a block or two: one converts ahead and finds where each hunk begins and
// ends, so that its header can be written first, keeping which of its lines changed while they
// are few enough; behind it, one copies the old lines, one converts the changed ones anew, and
// for a hunk too long to keep, one finds its changed lines again. So memory stays at those few
// blocks whatever the size of the file, of its hunks and of its lines.
//
// A cursor that starts late begins the engine anew at the start of a line that follows a real
// line feed: there the engine's state is what it is at the start of a text, whatever came before.
// A line feed after a lead byte may be that character's second byte, so such a line is never a
// place to begin at.

namespace kvconvert {
namespace {

// The blocks of the cursors behind: a hunk is usually small, and a block is converted whole.
constexpr std::size_t BEHIND_BLOCK = std::size_t{1} << 16;

// Reads up to `size` bytes at `offset`; 0, or the errno value of the failed read.
int ReadAt(int fd, std::uint64_t offset, char* data, std::size_t size, std::size_t& got) {
  for (;;) {
#ifdef _WIN32
    // One cursor reads at a time, so seeking first is as good as a positioned read.
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
      return errno;
    }
    const int n = ::_read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
#else
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
#endif
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return errno;
    }
    got = static_cast<std::size_t>(n);
    return 0;
  }
}

// What stops a cursor before the end of the text.
struct Problem {
  enum Kind { None, ReadFailed, Changed } kind = None;
  int error = 0;
};

std::string Describe(const Problem& problem) {
  switch (problem.kind) {
    case Problem::ReadFailed:
      return std::strerror(problem.error);
    case Problem::Changed:
    case Problem::None:
      break;
  }
  return "changed while it was read";
}

// How many of the first `size` bytes of `a` and `b` agree.
std::size_t SameLength(const char* a, const char* b, std::size_t size) {
  std::size_t same = 0;
  for (const std::size_t step : {std::size_t{256}, std::size_t{16}, std::size_t{1}}) {
    while (same + step <= size && std::memcmp(a + same, b + same, step) == 0) {
      same += step;
    }
  }
  return same;
}

// A place where conversion may begin anew: the start of the text, or of a line after a real line
// feed.
struct Restart {
  std::uint64_t line = 1;  // counted from 1
  std::uint64_t offset = 0;
};

// The engine over the file from a restart place, pulled one call at a time.
class Converter {
 public:
  Converter(const Options& options, int fd, char* input, std::size_t blockSize, char* output,
            std::size_t outputSize)
      : first_(EngineOptions(options)),
        later_(first_),
        fd_(fd),
        input_(input),
        room_(blockSize + kvfilter::CONVERT_MAX_HELD),
        output_(output),
        outputSize_(outputSize) {
    later_.startColumn = 0;  // after a line feed
  }

  void Start(std::uint64_t offset) {
    engine_ = offset == 0 ? &first_ : &later_;
    kvfilter::BeginConvert(*engine_, state_);
    base_ = offset;
    read_ = offset;
    have_ = 0;
    consumed_ = 0;
    blockDone_ = true;
    last_ = false;
    end_ = false;
  }

  // Converts the next piece into `in`/`out`: false at the end of the text or at a problem.
  bool Next() {
    if (problem.kind != Problem::None) {
      return false;
    }
    for (;;) {
      if (blockDone_) {
        if (end_ || !ReadBlock()) {
          return false;
        }
      }
      const kvfilter::ConvertProgress progress = kvfilter::ConvertBlock(
          *engine_, state_, input_ + consumed_, have_ - consumed_, last_, output_, outputSize_);
      in = input_ + consumed_;
      inSize = progress.consumed;
      inOffset = base_ + consumed_;
      out = output_;
      outSize = progress.written;
      consumed_ += progress.consumed;
      if (!progress.outputFull) {
        blockDone_ = true;
        end_ = last_;
      }
      if (inSize != 0 || outSize != 0) {
        return true;
      }
    }
  }

  // The file offset up to which the text has been read.
  std::uint64_t ReadEnd() const { return read_; }

  const char* in = nullptr;
  std::size_t inSize = 0;
  std::uint64_t inOffset = 0;  // of `in`
  const char* out = nullptr;
  std::size_t outSize = 0;
  Problem problem;

 private:
  bool ReadBlock() {
    const std::size_t held = have_ - consumed_;
    std::memmove(input_, input_ + consumed_, held);
    base_ += consumed_;
    std::size_t got = 0;
    const int error = ReadAt(fd_, read_, input_ + held, room_ - held, got);
    if (error != 0) {
      problem = {Problem::ReadFailed, error};
      return false;
    }
    read_ += got;
    have_ = held + got;
    consumed_ = 0;
    blockDone_ = false;
    last_ = got == 0;
    return true;
  }

  kvfilter::ConvertOptions first_;  // at the start of the text
  kvfilter::ConvertOptions later_;  // at the start of a later line
  const kvfilter::ConvertOptions* engine_ = &first_;
  kvfilter::ConvertState state_{};
  int fd_;
  char* input_;
  std::size_t room_;
  char* output_;
  std::size_t outputSize_;
  std::uint64_t base_ = 0;  // the file offset of input_[0]
  std::uint64_t read_ = 0;
  std::size_t have_ = 0;
  std::size_t consumed_ = 0;
  bool blockDone_ = true;
  bool last_ = false;
  bool end_ = false;
};

struct Line {
  std::uint64_t number = 0;  // counted from 1
  std::uint64_t start = 0;   // the file offset of its first byte
  bool changed = false;
  Restart restart;  // the last restart place at or before it
};

// Which lines the conversion changes, one line at a time: a line is changed exactly when its
// count of tabs differs between old and new (see changed_lines.h).
class LineScanner {
 public:
  LineScanner(const Options& options, int fd, char* input, std::size_t blockSize, char* output,
              std::size_t outputSize)
      : converter_(options, fd, input, blockSize, output, outputSize),
        engine_(EngineOptions(options)) {}

  void Start(const Restart& at) {
    converter_.Start(at.offset);
    started_ = true;
    in_ = inEnd_ = out_ = outEnd_ = same_ = passed_ = nullptr;
    line_ = {at.line, at.offset, false, at};
    tabDifference_ = 0;
    previous_ = '\n';
    ended_ = false;
  }

  bool Started() const { return started_; }
  std::uint64_t NextNumber() const { return line_.number; }
  std::uint64_t ReadEnd() const { return converter_.ReadEnd(); }
  const Problem& GetProblem() const { return converter_.problem; }

  // Passes, without scanning them one by one, the lines ahead that the conversion so far leaves
  // byte for byte as they are, up to line `until` and all but the last `keep` of them; where
  // nothing changes, that is most of a text.
  void SkipUnchanged(std::uint64_t keep, std::uint64_t until) {
    if (in_ == inEnd_ || tabDifference_ != 0 || inOffset_ != line_.start || until <= line_.number) {
      return;
    }
    if (in_ >= same_) {
      same_ = in_ + SameLength(in_, out_, std::min(inEnd_ - in_, outEnd_ - out_));
    } else if (passed_ == same_) {
      return;  // what is left of the stretch is the lines kept
    }
    passed_ = same_;
    const auto length = static_cast<std::size_t>(same_ - in_);
    const auto feeds = static_cast<std::uint64_t>(std::count(in_, same_, '\n'));
    if (feeds <= keep) {
      return;
    }
    const std::uint64_t skip = std::min(feeds - keep, until - line_.number);
    // The index of the skip-th line feed: among the last ones, found from the end.
    std::size_t feed = 0;
    if (skip == feeds - keep) {
      feed = length;
      for (std::uint64_t passed = 0; passed <= keep; passed += in_[feed] == '\n' ? 1 : 0) {
        --feed;
      }
    } else {
      feed =
          static_cast<std::size_t>(static_cast<const char*>(std::memchr(in_, '\n', length)) - in_);
      for (std::uint64_t passed = 1; passed < skip; ++passed) {
        feed += 1 + static_cast<std::size_t>(static_cast<const char*>(std::memchr(
                                                 in_ + feed + 1, '\n', length - feed - 1)) -
                                             (in_ + feed + 1));
      }
    }
    // The last line start after a real line feed, up to the new line.
    std::uint64_t number = line_.number + skip;
    for (std::size_t at = feed + 1; at > 0; --number) {
      if (!IsLead(at >= 2 ? in_[at - 2] : previous_)) {
        line_.restart = {number, inOffset_ + at};
        break;
      }
      for (--at; at > 0 && in_[at - 1] != '\n';) {
        --at;
      }
    }
    in_ += feed + 1;
    out_ += feed + 1;
    inOffset_ += feed + 1;
    line_.number += skip;
    line_.start = inOffset_;
  }

  // Scans the next line to its end: false at the end of the text or at a problem.
  bool NextLine(Line& line) {
    if (ended_) {
      return false;
    }
    for (;;) {
      if (in_ == inEnd_ && out_ == outEnd_) {
        if (!converter_.Next()) {
          ended_ = true;
          // A last line without a line feed.
          if (converter_.problem.kind != Problem::None || inOffset_ == line_.start) {
            return false;
          }
          line_.changed = tabDifference_ != 0;
          line = line_;
          return true;
        }
        in_ = converter_.in;
        inEnd_ = in_ + converter_.inSize;
        same_ = passed_ = in_;
        out_ = converter_.out;
        outEnd_ = out_ + converter_.outSize;
        inOffset_ = converter_.inOffset;
      }
      // The engine writes a line feed in the call that takes it: both pieces hold the same ones.
      const auto* inFeed = static_cast<const char*>(std::memchr(in_, '\n', inEnd_ - in_));
      const char* outFeed = nullptr;
      if (inFeed != nullptr && inFeed < same_) {
        outFeed = out_ + (inFeed - in_);  // a line the conversion leaves as it is
      } else {
        outFeed = static_cast<const char*>(std::memchr(out_, '\n', outEnd_ - out_));
        const char* const inStop = inFeed != nullptr ? inFeed : inEnd_;
        const char* const outStop = outFeed != nullptr ? outFeed : outEnd_;
        tabDifference_ += std::count(in_, inStop, '\t') - std::count(out_, outStop, '\t');
      }
      if (inFeed == nullptr || outFeed == nullptr) {
        if (in_ != inEnd_) {
          previous_ = inEnd_[-1];
        }
        inOffset_ += static_cast<std::uint64_t>(inEnd_ - in_);
        in_ = inEnd_;
        out_ = outEnd_;
        continue;
      }
      const char before = inFeed != in_ ? inFeed[-1] : previous_;
      line_.changed = tabDifference_ != 0;
      line = line_;
      inOffset_ += static_cast<std::uint64_t>(inFeed + 1 - in_);
      in_ = inFeed + 1;
      out_ = outFeed + 1;
      previous_ = '\n';
      tabDifference_ = 0;
      line_.number += 1;
      line_.start = inOffset_;
      if (!IsLead(before)) {
        line_.restart = {line_.number, line_.start};
      }
      return true;
    }
  }

 private:
  bool IsLead(char byte) const {
    const auto b = static_cast<std::uint8_t>(byte);
    return b >= 0x80 && !engine_.utf8 && engine_.isLeadByte != nullptr &&
           engine_.isLeadByte(engine_.codePage, b);
  }

  Converter converter_;
  kvfilter::ConvertOptions engine_;
  bool started_ = false;
  const char* in_ = nullptr;
  const char* inEnd_ = nullptr;
  const char* out_ = nullptr;
  const char* outEnd_ = nullptr;
  const char* same_ = nullptr;    // up to here, the input and the output from in_ and out_ agree
  const char* passed_ = nullptr;  // same_ when its lines were passed
  std::uint64_t inOffset_ = 0;    // of in_
  Line line_;                     // the line being scanned
  std::int64_t tabDifference_ = 0;
  char previous_ = '\n';  // the byte before in_
  bool ended_ = false;
};

// The old text's lines, copied as they are from a line's start on.
class OldLines {
 public:
  OldLines(int fd, char* buffer, std::size_t size) : fd_(fd), buffer_(buffer), size_(size) {}

  void Start(std::uint64_t offset) {
    // The hunks are near each other: the next one is often in the block read already.
    if (offset <= offset_ && offset_ - offset <= end_) {
      at_ = end_ - static_cast<std::size_t>(offset_ - offset);
      return;
    }
    offset_ = offset;
    at_ = end_ = 0;
  }

  // Writes `count` lines as `kind`: false at a problem.
  bool Write(std::uint64_t count, LineKind kind, Printer& printer) {
    for (; count > 0; --count) {
      printer.Begin(kind);
      for (bool empty = true;; empty = false) {
        if (at_ == end_ && !Fill()) {
          if (problem.kind != Problem::None) {
            return false;
          }
          if (empty || count > 1) {
            problem.kind = Problem::Changed;
            return false;
          }
          printer.End(false);
          return true;
        }
        const char* const from = buffer_ + at_;
        const auto* feed = static_cast<const char*>(std::memchr(from, '\n', end_ - at_));
        const char* const stop = feed != nullptr ? feed : buffer_ + end_;
        printer.Bytes(from, static_cast<std::size_t>(stop - from));
        at_ = static_cast<std::size_t>(stop - buffer_);
        if (feed != nullptr) {
          ++at_;
          printer.End(true);
          break;
        }
      }
    }
    return true;
  }

  Problem problem;

 private:
  bool Fill() {
    std::size_t got = 0;
    const int error = ReadAt(fd_, offset_, buffer_, size_, got);
    if (error != 0) {
      problem = {Problem::ReadFailed, error};
      return false;
    }
    offset_ += got;
    at_ = 0;
    end_ = got;
    return got != 0;
  }

  int fd_;
  char* buffer_;
  std::size_t size_;
  std::uint64_t offset_ = 0;  // of buffer_[end_]
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// The new text's lines, converted anew from a restart place on.
class NewLines {
 public:
  NewLines(const Options& options, int fd, char* input, std::size_t blockSize, char* output,
           std::size_t outputSize)
      : converter_(options, fd, input, blockSize, output, outputSize) {}

  // Writes lines `first` to `first + count - 1`, whose last restart place is `restart`: false at a
  // problem.
  bool Write(const Restart& restart, std::uint64_t first, std::uint64_t count, Printer& printer) {
    // Converting on costs less than starting again only within what was read already.
    if (!started_ || line_ > first || restart.offset >= converter_.ReadEnd()) {
      converter_.Start(restart.offset);
      started_ = true;
      line_ = restart.line;
      out_ = outEnd_ = nullptr;
    }
    // Near lines are passed one by one; farther, a stretch at a time while the line sought is
    // beyond it.
    constexpr std::ptrdiff_t STRETCH = 4096;
    for (int near = 0; line_ < first; ++near) {
      if (out_ == outEnd_ && !Pull()) {
        return Stopped();
      }
      if (near < 64) {
        const auto* feed = static_cast<const char*>(std::memchr(out_, '\n', outEnd_ - out_));
        out_ = feed != nullptr ? feed + 1 : outEnd_;
        line_ += feed != nullptr ? 1 : 0;
        continue;
      }
      const char* const stop = outEnd_ - out_ > STRETCH ? out_ + STRETCH : outEnd_;
      const auto feeds = static_cast<std::uint64_t>(std::count(out_, stop, '\n'));
      if (line_ + feeds < first) {
        line_ += feeds;
        out_ = stop;
        continue;
      }
      for (; line_ < first; ++line_) {  // the line's start is in the stretch
        out_ = static_cast<const char*>(std::memchr(out_, '\n', stop - out_)) + 1;
      }
    }
    for (; count > 0; --count) {
      printer.Begin(LineKind::New);
      for (bool empty = true;; empty = false) {
        if (out_ == outEnd_ && !Pull()) {
          if (empty || count > 1) {
            return Stopped();
          }
          printer.End(false);
          return true;
        }
        const auto* feed = static_cast<const char*>(std::memchr(out_, '\n', outEnd_ - out_));
        const char* const stop = feed != nullptr ? feed : outEnd_;
        printer.Bytes(out_, static_cast<std::size_t>(stop - out_));
        out_ = stop;
        if (feed != nullptr) {
          ++out_;
          ++line_;
          printer.End(true);
          break;
        }
      }
    }
    return true;
  }

  const Problem& GetProblem() const { return converter_.problem; }

 private:
  bool Pull() {
    if (!converter_.Next()) {
      return false;
    }
    out_ = converter_.out;
    outEnd_ = out_ + converter_.outSize;
    return true;
  }

  bool Stopped() {
    if (converter_.problem.kind == Problem::None) {
      converter_.problem.kind = Problem::Changed;
    }
    return false;
  }

  Converter converter_;
  bool started_ = false;
  std::uint64_t line_ = 1;  // the line that out_ is in
  const char* out_ = nullptr;
  const char* outEnd_ = nullptr;
};

// Which lines of an open hunk changed, as the cursor ahead found them, while they are few enough
// to keep; for a longer hunk, they are found again by the cursor behind.
class HunkLines {
 public:
  void Open(std::uint64_t first) {
    first_ = first;
    used_ = 0;
    kept_ = true;
  }

  void Changed(std::uint64_t number) {
    const std::uint64_t index = number - first_;
    if (!kept_ || index >= BITS) {
      kept_ = false;
      return;
    }
    for (; used_ <= index / 64; ++used_) {
      words_[used_] = 0;
    }
    words_[index / 64] |= std::uint64_t{1} << (index % 64);
  }

  bool Kept() const { return kept_; }

  bool IsChanged(std::uint64_t number) const {
    const std::uint64_t index = number - first_;
    return index / 64 < used_ && ((words_[index / 64] >> (index % 64)) & 1) != 0;
  }

 private:
  static constexpr std::uint64_t BITS = std::uint64_t{1} << 16;
  std::uint64_t words_[BITS / 64] = {};
  std::uint64_t first_ = 0;
  std::uint64_t used_ = 0;  // words in use
  bool kept_ = true;
};

// The cursors behind and their blocks, wanted only once a change is found.
struct Behind {
  Behind(const Options& options, int fd, Report& report, bool color)
      : read(std::min(options.blockSize, BEHIND_BLOCK)),
        block(std::max(read, kvfilter::CONVERT_MIN_CAPACITY)),
        memory(static_cast<char*>(std::malloc(BLOCKS * (block + kvfilter::CONVERT_MAX_HELD + 1)))),
        scanner(options, fd, Block(0), read, Block(1), block),
        newLines(options, fd, Block(2), read, Block(3), block),
        oldLines(fd, Block(4), read),
        printer(report, color, Block(5), block) {}
  Behind(const Behind&) = delete;
  Behind& operator=(const Behind&) = delete;
  ~Behind() { std::free(memory); }

  static constexpr std::size_t BLOCKS = 6;
  char* Block(std::size_t i) const {
    return memory == nullptr ? nullptr : memory + i * (block + kvfilter::CONVERT_MAX_HELD + 1);
  }

  // Reads as small as the ones ahead, so that tests can cut the text anywhere.
  std::size_t read;
  std::size_t block;
  char* memory;
  LineScanner scanner;
  NewLines newLines;
  OldLines oldLines;
  Printer printer;
  HunkLines kept;
};

// Writes the hunk of lines `first` to `last`: false at a problem, which is then in `problem`.
bool WriteHunk(Behind& behind, const Line& first, std::uint64_t last, const HunkLines& kept,
               Problem& problem) {
  const std::uint64_t count = last - first.number + 1;
  behind.printer.Hunk("@@ -" + Range(first.number, count) + " +" + Range(first.number, count) +
                      " @@");
  LineScanner& scanner = behind.scanner;
  const auto scanned = [&](Line& into) {
    if (scanner.NextLine(into)) {
      return true;
    }
    problem = scanner.GetProblem();
    if (problem.kind == Problem::None) {
      problem.kind = Problem::Changed;
    }
    return false;
  };
  if (!kept.Kept()) {
    if (!scanner.Started() || first.restart.offset >= scanner.ReadEnd()) {
      scanner.Start(first.restart);
    }
    scanner.SkipUnchanged(0, first.number);
    Line skipped;
    while (scanner.NextNumber() < first.number) {
      if (!scanned(skipped)) {
        return false;
      }
    }
  }
  // Line `number` of the hunk: whether it changed, and the last restart place before it.
  const auto next = [&](std::uint64_t number, Line& into) {
    if (kept.Kept()) {
      into.changed = kept.IsChanged(number);
      into.number = number;
      into.restart = first.restart;
      return true;
    }
    return scanned(into);
  };
  behind.oldLines.Start(first.start);
  Line line;
  std::uint64_t number = first.number;
  bool pending = false;  // `line` is known and not yet written
  while (number <= last) {
    if (!pending && !next(number, line)) {
      return false;
    }
    pending = false;
    if (!line.changed) {
      if (!behind.oldLines.Write(1, LineKind::Context, behind.printer)) {
        problem = behind.oldLines.problem;
        return false;
      }
      ++number;
      continue;
    }
    const Line run = line;
    std::uint64_t changed = 1;
    while (run.number + changed <= last) {
      if (!next(run.number + changed, line)) {
        return false;
      }
      if (!line.changed) {
        pending = true;
        break;
      }
      ++changed;
    }
    if (!behind.oldLines.Write(changed, LineKind::Old, behind.printer)) {
      problem = behind.oldLines.problem;
      return false;
    }
    if (!behind.newLines.Write(run.restart, run.number, changed, behind.printer)) {
      problem = behind.newLines.GetProblem();
      return false;
    }
    number += changed;
  }
  return !behind.printer.Failed();
}

}  // namespace

DiffResult DiffFile(const Options& options, int in, const std::string& name, const DiffStyle& style,
                    Buffers& buffers, Report& report) {
  LineScanner ahead(options, in, buffers.input, options.blockSize, buffers.output,
                    buffers.outputSize);
  ahead.Start(Restart{});
  std::unique_ptr<Behind> behind;
  Problem problem;
  // The last lines passed, from which a hunk's first context line is taken.
  Line recent[DIFF_CONTEXT + 1];
  bool open = false;
  Line first;  // of the open hunk
  std::uint64_t lastChanged = 0;
  std::uint64_t lines = 0;
  Line line;
  const auto fail = [&](const Problem& what) {
    report.Fail(name + ": " + Describe(what));
    return DiffResult::Trouble;
  };
  for (;;) {
    ahead.SkipUnchanged(DIFF_CONTEXT, UINT64_MAX);
    if (!ahead.NextLine(line)) {
      break;
    }
    lines = line.number;
    recent[line.number % (DIFF_CONTEXT + 1)] = line;
    if (line.changed) {
      if (!open) {
        if (behind == nullptr) {
          behind = std::make_unique<Behind>(options, in, report, style.color);
          if (behind->memory == nullptr) {
            report.Fail(name + ": " + std::strerror(ENOMEM));
            return DiffResult::Trouble;
          }
          behind->printer.Files(name);
        }
        first = recent[(line.number > DIFF_CONTEXT ? line.number - DIFF_CONTEXT : 1) %
                       (DIFF_CONTEXT + 1)];
        behind->kept.Open(first.number);
        open = true;
      }
      behind->kept.Changed(line.number);
      lastChanged = line.number;
    } else if (open && line.number - lastChanged > DIFF_MERGE_GAP) {
      if (!WriteHunk(*behind, first, lastChanged + DIFF_CONTEXT, behind->kept, problem)) {
        return behind->printer.Failed() ? DiffResult::Trouble : fail(problem);
      }
      open = false;
    }
  }
  if (ahead.GetProblem().kind != Problem::None) {
    return fail(ahead.GetProblem());
  }
  if (behind == nullptr) {
    return DiffResult::Same;
  }
  if (open && !WriteHunk(*behind, first, std::min(lastChanged + DIFF_CONTEXT, lines), behind->kept,
                         problem)) {
    return behind->printer.Failed() ? DiffResult::Trouble : fail(problem);
  }
  return behind->printer.Flush() ? DiffResult::Differs : DiffResult::Trouble;
}

}  // namespace kvconvert
