// Deterministic generator of realistic editor text for the benchmarks: source-like lines or
// tab-free prose, the same bytes for the same seed and size.
#ifndef KVFILTER_BENCH_TEXTGEN_H
#define KVFILTER_BENCH_TEXTGEN_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvbench {

enum class TextKind { Source, Prose };

// Small, fast and portable, so the text is the same on every machine.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

inline std::string GenerateText(TextKind kind, std::size_t size, std::uint64_t seed) {
  static const char* const WORDS[] = {"int",    "count",  "return", "if",    "else",   "for",
                                      "while",  "buffer", "size_t", "value", "static", "const",
                                      "char",   "result", "=",      "+=",    "==",     "(",
                                      ")",      "{",      "}",      ";",     "->",     "index",
                                      "length", "width",  "column", "0",     "1",      "42"};
  static const char* const PROSE[] = {
      "the",    "editor", "keeps",  "every",   "character", "in",        "its",
      "column", "and",    "a",      "tab",     "stop",      "is",        "where",
      "text",   "lines",  "up",     "when",    "shown",     "with",      "width",
      "four",   "of",     "spaces", "between", "words,",    "sentences."};
  // Shift-JIS words: 日本語, 文字列, テスト, and a four-byte escape of width 2.
  static const char* const JAPANESE[] = {"\x93\xFA\x96\x7B\x8C\xEA", "\x95\xB6\x8E\x9A\x97\xF1",
                                         "\x83\x65\x83\x58\x83\x67", "\x1A\x81\x82\x0C"};
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 256);
  while (text.size() < size) {
    if (kind == TextKind::Prose) {
      std::size_t lineLength = 0;
      const std::size_t target = 50 + rng.Below(40);
      while (lineLength < target) {
        const char* word = PROSE[rng.Below(sizeof PROSE / sizeof *PROSE)];
        text += word;
        text += ' ';
        lineLength += std::char_traits<char>::length(word) + 1;
      }
      text.back() = '\n';
      continue;
    }
    // Indentation: tabs, or runs of four spaces, one to four levels deep.
    const std::size_t depth = 1 + rng.Below(4);
    const bool tabs = rng.Below(2) == 0;
    for (std::size_t d = 0; d < depth; ++d) {
      text += tabs ? "\t" : "    ";
    }
    const std::size_t tokens = 2 + rng.Below(8);
    for (std::size_t t = 0; t < tokens; ++t) {
      text += WORDS[rng.Below(sizeof WORDS / sizeof *WORDS)];
      text += ' ';
    }
    switch (rng.Below(6)) {
      case 0:
        text += "\"a string  with   spaces\" ";
        break;
      case 1:
        text += "'x' ";
        break;
      case 2:
        text += "   \t/* ";
        text += JAPANESE[rng.Below(4)];
        text += " */";
        break;
      case 3:
        text += "        // aligned comment ";
        text += JAPANESE[rng.Below(4)];
        break;
      default:
        break;
    }
    text += '\n';
  }
  text.resize(size);
  // Never end inside a double-byte character or an escape: finish on a line feed.
  text.back() = '\n';
  return text;
}

}  // namespace kvbench

#endif  // KVFILTER_BENCH_TEXTGEN_H
