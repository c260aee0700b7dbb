// What the path tests and the path fuzzer share: the supported paths, feeding a text to the
// resumable conversion in blocks as a reader would, and an independent reference for converting
// leading blanks only.
#ifndef KVFILTER_TESTS_CONVERT_BLOCKS_H
#define KVFILTER_TESTS_CONVERT_BLOCKS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/dispatch.h"

namespace kvtest {

// The paths this build and machine run, asked once: the question costs a cpuid instruction,
// slow in a virtual machine.
inline const std::vector<kvfilter::detail::Isa>& SupportedIsas() {
  static const std::vector<kvfilter::detail::Isa> isas = [] {
    std::vector<kvfilter::detail::Isa> found;
    for (const kvfilter::detail::Isa isa : kvfilter::detail::ALL_ISAS) {
      if (kvfilter::detail::IsaSupported(isa)) {
        found.push_back(isa);
      }
    }
    return found;
  }();
  return isas;
}

// A NUL converts as a control character such as 0x01 does: a single byte of one column. So a
// text with 0x01 standing for its NULs goes through the routes that take NUL-terminated text (the
// one-shot functions, the references), and their output, each 0x01 turned back, is what the
// text with its NULs gives in blocks. (After a lead byte 0x01 is a second byte where a NUL is a
// single byte: two bytes of one column each either way.)
inline constexpr char NUL_STAND_IN = '\x01';

inline std::string Replaced(std::string text, char from, char to) {
  for (char& c : text) {
    c = c == from ? to : c;
  }
  return text;
}

struct BlockResult {
  std::string output;
  std::string error;  // empty when the engine kept the block contract
};

// Converts `text` in the blocks between `cuts` (ascending offsets; a repeated offset makes an
// empty block) on `isa`, or through the public `ConvertBlock` when `isa` is null. Bytes a block
// leaves unconsumed start the next one; each call gets `capacity` bytes of output, and is called
// again while the output was full.
inline BlockResult ConvertInBlocks(const kvfilter::detail::Isa* isa,
                                   const kvfilter::ConvertOptions& options, const std::string& text,
                                   const std::vector<std::size_t>& cuts, std::size_t capacity) {
  constexpr std::size_t SENTINEL = 1024;
  constexpr char UNTOUCHED = '\xEE';
  BlockResult result;
  kvfilter::ConvertState state;
  std::memset(&state, 0xA5, sizeof state);  // BeginConvert must set every field
  kvfilter::BeginConvert(options, state);
  std::vector<char> output(capacity + SENTINEL);
  std::string carried;
  std::size_t begin = 0;
  for (std::size_t b = 0; b <= cuts.size(); ++b) {
    const std::size_t end = b < cuts.size() ? cuts[b] : text.size();
    const bool last = b == cuts.size();
    const std::string block = carried + text.substr(begin, end - begin);
    begin = end;
    std::size_t at = 0;
    for (;;) {
      std::memset(output.data() + capacity, UNTOUCHED, SENTINEL);
      const kvfilter::ConvertProgress progress =
          isa != nullptr
              ? kvfilter::detail::ConvertBlockWith(*isa, options, state, block.data() + at,
                                                   block.size() - at, last, output.data(), capacity)
              : kvfilter::ConvertBlock(options, state, block.data() + at, block.size() - at, last,
                                       output.data(), capacity);
      const std::string where = " (block " + std::to_string(b) + " at byte " + std::to_string(at) +
                                " of " + std::to_string(block.size()) + ")";
      if (progress.written > capacity) {
        result.error = "wrote " + std::to_string(progress.written) + " bytes" + where;
        return result;
      }
      if (progress.consumed > block.size() - at) {
        result.error = "consumed " + std::to_string(progress.consumed) + " bytes" + where;
        return result;
      }
      for (std::size_t i = capacity; i < output.size(); ++i) {
        if (output[i] != UNTOUCHED) {
          result.error = "wrote past the capacity" + where;
          return result;
        }
      }
      result.output.append(output.data(), progress.written);
      at += progress.consumed;
      if (!progress.outputFull) {
        break;
      }
      if (progress.consumed == 0 && progress.written == 0) {
        result.error = "output full without progress" + where;
        return result;
      }
    }
    carried = block.substr(at);
    if (carried.size() > (last ? 0 : kvfilter::CONVERT_MAX_HELD)) {
      result.error = "left " + std::to_string(carried.size()) + " bytes unconsumed" +
                     (last ? " in the last block" : "") + " (block " + std::to_string(b) + ")";
      return result;
    }
  }
  return result;
}

// Converts only the blanks that begin each line (the text's start counts as a line's start),
// walking units with ClassifyTextUnit and counting columns in plain 64-bit arithmetic. Within
// leading blanks no string can be open, so the quote switch does not matter there.
inline std::string LeadingBlanksReference(const std::string& text,
                                          const kvfilter::ConvertOptions& options) {
  const std::int64_t width = options.tabWidth < 1 ? 1 : options.tabWidth;
  const std::int64_t start = options.startColumn % width;
  std::int64_t column = start < 0 ? start + width : start;
  const bool compress = options.conversion == kvfilter::Conversion::CompressSpaces;
  std::string out;
  const char* p = text.c_str();
  while (*p != '\0') {
    const std::size_t n = std::strspn(p, " \t");
    for (std::size_t i = 0; i < n;) {
      const std::int64_t toStop = width - column % width;
      if (p[i] == '\t') {
        out.append(compress ? 1 : static_cast<std::size_t>(toStop), compress ? '\t' : ' ');
        column += toStop;
        ++i;
        continue;
      }
      if (!compress) {
        out += ' ';
        ++column;
        ++i;
        continue;
      }
      std::size_t run = 0;
      while (i + run < n && p[i + run] == ' ') {
        ++run;
      }
      if (toStop >= 2 && static_cast<std::int64_t>(run) >= toStop) {
        out += '\t';  // at least two spaces that reach the stop
        i += static_cast<std::size_t>(toStop);
        column += toStop;
      } else if (toStop == 1) {
        // One space before the stop: a tab only by the strict rule, when a tab or a tab width
        // of spaces follows.
        const bool tab = options.strict && ((i + 1 < n && p[i + 1] == '\t') ||
                                            static_cast<std::int64_t>(run) - 1 >= width);
        out += tab ? '\t' : ' ';
        ++i;
        ++column;
      } else {
        out.append(run, ' ');
        i += run;
        column += static_cast<std::int64_t>(run);
      }
    }
    p += n;
    // The rest of the line, unchanged, up to and with its line feed.
    while (*p != '\0') {
      const kvfilter::TextUnit unit =
          kvfilter::ClassifyTextUnit(p, options.codePage, options.isLeadByte);
      const bool lineFeed = unit.kind == kvfilter::TextUnitKind::SingleByte && *p == '\n';
      out.append(p, unit.length);
      p += unit.length;
      if (lineFeed) {
        break;
      }
    }
    column = 0;
  }
  return out;
}

}  // namespace kvtest

#endif  // KVFILTER_TESTS_CONVERT_BLOCKS_H
