// Deterministic generator of realistic editor text for the benchmarks: source-like lines, tab-free
// prose (with one or two spaces after a sentence), tab-separated data (typed tables, or dense
// short fields with Shift-JIS words) or Shift-JIS Japanese, the same bytes for the same seed and
// size. Three more kinds, one of each class the targets name (source-like text, dense
// tab-separated data, prose), are written differently from the first ones, so that a kernel
// tuned on those is also measured on text it has not seen.
#ifndef KVFILTER_BENCH_TEXTGEN_H
#define KVFILTER_BENCH_TEXTGEN_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace kvbench {

enum class TextKind {
  Source,
  Prose,
  Tsv,
  Sjis,
  DenseTsv,
  SpacedProse,
  AlignedSource,
  LogTsv,
  Novel
};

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

namespace detail {

// Tokens of the source-like lines, also used in the code lines of the Shift-JIS text.
inline constexpr const char* SOURCE_WORDS[] = {
    "int",    "count", "return", "if",     "else",   "for",   "while",  "buffer", "size_t", "value",
    "static", "const", "char",   "result", "=",      "+=",    "==",     "(",      ")",      "{",
    "}",      ";",     "->",     "index",  "length", "width", "column", "0",      "1",      "42"};

inline std::string GenerateSourceOrProse(TextKind kind, std::size_t size, std::uint64_t seed) {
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
      text += SOURCE_WORDS[rng.Below(std::size(SOURCE_WORDS))];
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

// Tab-separated data as a pipeline sees it: tables of a fixed number of typed columns, a header
// row, then rows of numbers, dates, codes, words and short phrases, fields joined by single tabs.
inline std::string GenerateTsv(std::size_t size, std::uint64_t seed) {
  enum class Field { Integer, Decimal, Word, Phrase, Date, Code };
  static const char* const NAMES[] = {"id",   "name",   "city",  "price", "count", "date",
                                      "code", "status", "total", "note",  "owner", "region"};
  static const char* const VALUES[] = {
      "Oslo",    "Lima",        "Nairobi", "Kyoto",      "Porto",   "Quebec",
      "pending", "shipped",     "open",    "closed",     "widget",  "gasket",
      "bracket", "sprocket",    "north",   "south-east", "unknown", "returned",
      "Ana",     "Bartholomew", "Li",      "Schmidt",    "yes",     "no"};
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 256);
  Field columns[12];
  std::size_t count = 0;
  std::size_t rowsLeft = 0;
  const auto digits = [&](std::size_t n) {
    text += static_cast<char>('1' + rng.Below(9));
    for (std::size_t i = 1; i < n; ++i) {
      text += static_cast<char>('0' + rng.Below(10));
    }
  };
  while (text.size() < size) {
    if (rowsLeft == 0) {
      count = 4 + rng.Below(9);
      rowsLeft = 200 + rng.Below(1800);
      for (std::size_t c = 0; c < count; ++c) {
        columns[c] = static_cast<Field>(rng.Below(6));
        text += NAMES[rng.Below(std::size(NAMES))];
        text += c + 1 < count ? '\t' : '\n';
      }
    }
    for (std::size_t c = 0; c < count; ++c) {
      switch (columns[c]) {
        case Field::Integer:
          digits(1 + rng.Below(7));
          break;
        case Field::Decimal:
          if (rng.Below(8) == 0) {
            text += '-';
          }
          digits(1 + rng.Below(5));
          text += '.';
          text += static_cast<char>('0' + rng.Below(10));
          text += static_cast<char>('0' + rng.Below(10));
          break;
        case Field::Word:
          text += VALUES[rng.Below(std::size(VALUES))];
          break;
        case Field::Phrase:
          for (std::size_t w = 2 + rng.Below(3); w > 0; --w) {
            text += VALUES[rng.Below(std::size(VALUES))];
            if (w > 1) {
              text += ' ';
            }
          }
          break;
        case Field::Date: {
          const std::size_t month = 1 + rng.Below(12);
          const std::size_t day = 1 + rng.Below(28);
          text += "20";
          text += static_cast<char>('0' + rng.Below(3));
          text += static_cast<char>('0' + rng.Below(10));
          text += '-';
          text += static_cast<char>('0' + month / 10);
          text += static_cast<char>('0' + month % 10);
          text += '-';
          text += static_cast<char>('0' + day / 10);
          text += static_cast<char>('0' + day % 10);
          break;
        }
        case Field::Code:
          text += static_cast<char>('A' + rng.Below(26));
          digits(3 + rng.Below(3));
          text += '-';
          digits(2);
          break;
      }
      text += c + 1 < count ? '\t' : '\n';
    }
    --rowsLeft;
  }
  text.resize(size);
  text.back() = '\n';
  return text;
}

// Shift-JIS words, many with 5C as their second byte (the backslash's value), which a byte-wise
// reader takes for an escape: ソ 83 5C, 表 95 5C, 能 94 5C, 予 97 5C, 申 90 5C, 十 8F 5C, 構 8D 5C,
// 貼 93 5C.
inline constexpr const char* SJIS_WORDS[] = {
    "\x95\x5C\x8E\xA6",                  // 表示
    "\x8B\x40\x94\x5C",                  // 機能
    "\x97\x5C\x92\xE8",                  // 予定
    "\x90\x5C\x90\xBF",                  // 申請
    "\x83\x5C\x81\x5B\x83\x58",          // ソース
    "\x8F\x5C\x95\xAA",                  // 十分
    "\x8D\x5C\x91\xA2\x91\xCC",          // 構造体
    "\x8A\xD6\x90\x94",                  // 関数
    "\x95\xCF\x90\x94",                  // 変数
    "\x95\xB6\x8E\x9A\x97\xF1",          // 文字列
    "\x8F\x88\x97\x9D",                  // 処理
    "\x90\xDD\x92\xE8",                  // 設定
    "\x93\xFC\x97\xCD",                  // 入力
    "\x8F\x6F\x97\xCD",                  // 出力
    "\x89\xE6\x96\xCA",                  // 画面
    "\x95\xD2\x8F\x57",                  // 編集
    "\x8D\x73",                          // 行
    "\x8C\x85",                          // 桁
    "\x8B\xF3\x94\x92",                  // 空白
    "\x83\x5E\x83\x75",                  // タブ
    "\x95\xCF\x8A\xB7",                  // 変換
    "\x92\x8D\x88\xD3",                  // 注意
    "\x8E\x67\x97\x70",                  // 使用
    "\x8F\xEA\x8D\x87",                  // 場合
    "\x92\x6C",                          // 値
    "\x8F\x89\x8A\xFA\x89\xBB",          // 初期化
    "\x83\x74\x83\x40\x83\x43\x83\x8B",  // ファイル
    "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD",  // 読み込み
    "\x95\xDB\x91\xB6",                  // 保存
    "\x8F\x49\x97\xB9",                  // 終了
    "\x93\xFA\x96\x7B\x8C\xEA",          // 日本語
    "\x95\xB6\x8F\x91",                  // 文書
    "\x88\xCA\x92\x75",                  // 位置
    "\x95\x9D",                          // 幅
    "\x91\x53\x8A\x70",                  // 全角
    "\x94\xBC\x8A\x70",                  // 半角
    "\x95\x5C",                          // 表
    "\x83\x5C\x83\x74\x83\x67",          // ソフト
    "\x94\x5C\x97\xCD",                  // 能力
    "\x97\x5C\x96\xF1",                  // 予約
    "\x93\x5C\x82\xE8\x95\x74\x82\xAF",  // 貼り付け
    "\x90\x5C\x82\xB5\x8D\x9E\x82\xDD",  // 申し込み
    "\x8C\x9F\x8D\xF5",                  // 検索
    "\x92\x75\x8A\xB7",                  // 置換
    "\x94\xCD\x88\xCD",                  // 範囲
    "\x91\x49\x91\xF0",                  // 選択
    "\x89\xFC\x8D\x73",                  // 改行
    "\x95\xB6\x8E\x9A",                  // 文字
    "\x83\x52\x81\x5B\x83\x68",          // コード
    "\x94\xD4\x8D\x86",                  // 番号
    "\x88\xEA\x97\x97",                  // 一覧
    "\x8A\x6D\x94\x46",                  // 確認
    "\x83\x47\x83\x89\x81\x5B",          // エラー
    "\x83\x81\x83\x82\x83\x8A",          // メモリ
    "\x97\xCC\x88\xE6",                  // 領域
    "\x8A\x6D\x95\xDB",                  // 確保
    "\x89\xF0\x95\xFA",                  // 解放
    "\x8C\x8B\x89\xCA",                  // 結果
    "\x88\xF8\x90\x94",                  // 引数
    "\x96\xDF\x82\xE8\x92\x6C",          // 戻り値
};

inline constexpr const char* SJIS_PARTICLES[] = {
    "\x82\xCD",          // は
    "\x82\xAA",          // が
    "\x82\xF0",          // を
    "\x82\xC9",          // に
    "\x82\xCC",          // の
    "\x82\xC5",          // で
    "\x82\xC6",          // と
    "\x82\xE0",          // も
    "\x82\xA9\x82\xE7",  // から
    "\x82\xDC\x82\xC5",  // まで
    "\x82\xE6\x82\xE8",  // より
    "\x82\xD6",          // へ
};

inline constexpr const char* SJIS_ENDINGS[] = {
    "\x82\xB7\x82\xE9\x81\x42",                                  // する。
    "\x82\xB5\x82\xDC\x82\xB7\x81\x42",                          // します。
    "\x82\xB5\x82\xBD\x81\x42",                                  // した。
    "\x82\xC5\x82\xB7\x81\x42",                                  // です。
    "\x82\xDC\x82\xB7\x81\x42",                                  // ます。
    "\x82\xC5\x82\xAB\x82\xE9\x81\x42",                          // できる。
    "\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81\x42",                  // されます。
    "\x82\xB5\x82\xC8\x82\xA2\x81\x42",                          // しない。
    "\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42",  // してください。
};

// Words the Japanese text borrows from the code it talks about.
inline constexpr const char* SJIS_ASCII_TERMS[] = {
    "NULL", "ExpandTabs", "4", "UTF-8", "API", "0x5C", "CR+LF", "8", "size_t", "kvconvert"};

// One sentence: words joined by particles, now and then a comma (、 81 41), an ASCII term, a
// quoted word (「 81 75 」 81 76) or half-width katakana (ｶﾅ B6 C5, single bytes).
inline void AppendSjisSentence(std::string& text, SplitMix64& rng) {
  for (std::size_t w = 2 + rng.Below(5); w > 0; --w) {
    switch (rng.Below(16)) {
      case 0:
        text += SJIS_ASCII_TERMS[rng.Below(std::size(SJIS_ASCII_TERMS))];
        break;
      case 1:
        text += "\x81\x75";
        text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
        text += "\x81\x76";
        break;
      case 2:
        text += "\xB6\xC5";
        break;
      default:
        text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
        break;
    }
    text += SJIS_PARTICLES[rng.Below(std::size(SJIS_PARTICLES))];
    if (rng.Below(4) == 0) {
      text += "\x81\x41";
    }
  }
  text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
  text += SJIS_ENDINGS[rng.Below(std::size(SJIS_ENDINGS))];
}

// Japanese documentation and commented code in Shift-JIS: paragraphs of dense double-byte prose
// indented by a tab or spaces, and code lines indented by tabs or spaces with Japanese comments,
// aligned comments and string literals.
inline std::string GenerateSjis(std::size_t size, std::uint64_t seed) {
  if (size == 0) {
    return {};
  }
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 1024);
  while (text.size() < size) {
    if (rng.Below(5) < 3) {
      static const char* const INDENTS[] = {"", "", "\t", "    ", "  ", "\t\t"};
      text += INDENTS[rng.Below(std::size(INDENTS))];
      for (std::size_t s = 1 + rng.Below(3); s > 0; --s) {
        AppendSjisSentence(text, rng);
      }
      text += '\n';
      continue;
    }
    const std::size_t depth = 1 + rng.Below(3);
    const bool tabs = rng.Below(2) == 0;
    for (std::size_t d = 0; d < depth; ++d) {
      text += tabs ? "\t" : "    ";
    }
    for (std::size_t t = 1 + rng.Below(6); t > 0; --t) {
      text += SOURCE_WORDS[rng.Below(std::size(SOURCE_WORDS))];
      text += ' ';
    }
    switch (rng.Below(4)) {
      case 0:
        text += "// ";
        AppendSjisSentence(text, rng);
        break;
      case 1:
        text += rng.Below(2) == 0 ? "\t\t/* " : "        /* ";
        text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
        text += SJIS_PARTICLES[rng.Below(std::size(SJIS_PARTICLES))];
        text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
        text += " */";
        break;
      case 2:
        text += "\"";
        text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
        text += "  ";
        text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
        text += "\";";
        break;
      default:
        break;
    }
    text += '\n';
  }
  // Shift-JIS second bytes are never a line feed, so the last line feed within the size ends a
  // whole line; a short ASCII line fills the rest.
  text.resize(text.rfind('\n', size - 1) + 1);
  if (text.size() < size) {
    text.append(size - text.size() - 1, '-');
    text += '\n';
  }
  return text;
}

// Tab-separated data at its densest: short fields (a tab every 6 or 7 bytes on average) of
// numbers, codes, short words and Shift-JIS words, rows of 6 to 20 fields.
inline std::string GenerateDenseTsv(std::size_t size, std::uint64_t seed) {
  static const char* const WORDS[] = {"ok",   "ng",  "Oslo", "Lima", "open", "yes", "none", "red",
                                      "blue", "n/a", "east", "Ana",  "Li",   "x",   "-",    "TBD"};
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 256);
  while (text.size() < size) {
    for (std::size_t fields = 6 + rng.Below(15); fields > 0; --fields) {
      switch (rng.Below(8)) {
        case 0:
        case 1:
          for (std::size_t d = 3 + rng.Below(7); d > 0; --d) {
            text += static_cast<char>('0' + rng.Below(10));
          }
          break;
        case 2:
          text += static_cast<char>('A' + rng.Below(26));
          text += static_cast<char>('0' + rng.Below(10));
          text += static_cast<char>('0' + rng.Below(10));
          text += static_cast<char>('0' + rng.Below(10));
          break;
        case 3:
        case 4:
          text += WORDS[rng.Below(std::size(WORDS))];
          break;
        case 5:
          if (rng.Below(4) == 0) {
            break;  // an empty field: two tabs in a row
          }
          text += static_cast<char>('1' + rng.Below(9));
          text += static_cast<char>('0' + rng.Below(10));
          text += '.';
          text += static_cast<char>('0' + rng.Below(10));
          break;
        default:
          // One Shift-JIS word, or two with a particle between them.
          text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
          if (rng.Below(4) == 0) {
            text += SJIS_PARTICLES[rng.Below(std::size(SJIS_PARTICLES))];
            text += SJIS_WORDS[rng.Below(std::size(SJIS_WORDS))];
          }
          break;
      }
      text += fields > 1 ? '\t' : '\n';
    }
  }
  // Second bytes are never a line feed: the last line feed within the size ends a whole row.
  text.resize(text.rfind('\n', size - 1) + 1);
  if (text.size() < size) {
    text.append(size - text.size() - 1, '-');
    text += '\n';
  }
  return text;
}

// English prose typed with two spaces after each sentence, in lines of 60 to 76 columns and
// paragraphs between blank lines.
inline std::string GenerateSpacedProse(std::size_t size, std::uint64_t seed) {
  static const char* const WORDS[] = {
      "the",   "editor", "keeps", "every", "character", "in",   "its",  "column", "and",
      "a",     "tab",    "stop",  "is",    "where",     "text", "up",   "when",   "shown",
      "with",  "width",  "four",  "of",    "spaces",    "line", "it",   "that",   "file",
      "words", "this",   "moves", "to",    "next",      "each", "then", "one",    "page"};
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 256);
  std::size_t lineLength = 0;
  std::size_t lineTarget = 60 + rng.Below(17);
  std::size_t sentencesLeft = 3 + rng.Below(6);
  while (text.size() < size) {
    std::size_t words = 5 + rng.Below(14);
    for (; words > 0; --words) {
      std::string word = WORDS[rng.Below(std::size(WORDS))];
      if (words == 1) {
        word += rng.Below(8) == 0 ? '?' : '.';
      } else if (rng.Below(10) == 0) {
        word += ',';
      }
      if (lineLength != 0 && lineLength + 1 + word.size() > lineTarget) {
        text += '\n';
        lineLength = 0;
        lineTarget = 60 + rng.Below(17);
      }
      if (lineLength != 0) {
        // Two spaces after the end of a sentence, one between words.
        const bool sentenceEnd = text.back() == '.' || text.back() == '?';
        text += sentenceEnd ? "  " : " ";
        lineLength += sentenceEnd ? 2 : 1;
      }
      text += word;
      lineLength += word.size();
    }
    if (--sentencesLeft == 0) {
      text += "\n\n";
      lineLength = 0;
      sentencesLeft = 3 + rng.Below(6);
    }
  }
  text.resize(size);
  text.back() = '\n';
  return text;
}

// Source code of another hand: declarations, defines and trailing comments aligned with tabs at
// width 4, indentation by four spaces, blank lines and longer expressions, ASCII only.
inline std::string GenerateAlignedSource(std::size_t size, std::uint64_t seed) {
  static const char* const TYPES[] = {"int",    "unsigned",      "size_t", "double",
                                      "char *", "struct node *", "bool",   "uint32_t"};
  static const char* const NAMES[] = {"next",  "prev", "count", "offset", "limit", "flags", "left",
                                      "right", "buf",  "len",   "pos",    "state", "key"};
  static const char* const COMMENTS[] = {"the node after this one", "bytes used",
                                         "set once, never cleared", "see above",
                                         "in columns, not bytes",   "may be null"};
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 256);
  const auto name = [&] { text += NAMES[rng.Below(std::size(NAMES))]; };
  const auto comment = [&] {
    text += "\t/* ";
    text += COMMENTS[rng.Below(std::size(COMMENTS))];
    text += " */";
  };
  while (text.size() < size) {
    switch (rng.Below(5)) {
      case 0:  // a structure whose members line up on a stop
        text += "struct ";
        name();
        text += " {\n";
        for (std::size_t m = 2 + rng.Below(6); m > 0; --m) {
          text += '\t';
          text += TYPES[rng.Below(std::size(TYPES))];
          text += rng.Below(2) == 0 ? "\t\t" : "\t";
          name();
          text += ';';
          if (rng.Below(2) == 0) {
            comment();
          }
          text += '\n';
        }
        text += "};\n\n";
        break;
      case 1:  // defines with their values aligned
        for (std::size_t d = 1 + rng.Below(4); d > 0; --d) {
          text += "#define MAX_";
          name();
          text += "\t\t";
          text += std::to_string(rng.Below(4096));
          text += '\n';
        }
        break;
      default: {  // statements indented by spaces, some with a trailing comment
        const std::size_t depth = 1 + rng.Below(3);
        for (std::size_t line = 1 + rng.Below(6); line > 0; --line) {
          text.append(4 * depth, ' ');
          name();
          text += " = ";
          for (std::size_t t = rng.Below(4); t > 0; --t) {
            name();
            text += rng.Below(2) == 0 ? " + " : " * ";
          }
          name();
          text += ';';
          if (rng.Below(3) == 0) {
            comment();
          }
          text += '\n';
        }
        if (rng.Below(4) == 0) {
          text += '\n';
        }
        break;
      }
    }
  }
  text.resize(size);
  text.back() = '\n';
  return text;
}

// Log records as tab-separated fields, ASCII only and at least as dense as the dense kind: date
// and time split into fields, a level, hexadecimal and decimal counters and short codes, rows of
// 8 to 14 fields.
inline std::string GenerateLogTsv(std::size_t size, std::uint64_t seed) {
  static const char* const LEVELS[] = {"I", "W", "E", "D"};
  static const char* const CODES[] = {"ok", "rx", "tx", "drop", "ack", "nak", "rst", "-"};
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 256);
  const auto number = [&](std::size_t digits, int base) {
    static const char HEX[] = "0123456789abcdef";
    for (; digits > 0; --digits) {
      text += HEX[rng.Below(static_cast<std::size_t>(base))];
    }
  };
  while (text.size() < size) {
    number(2, 10);  // day
    text += '\t';
    number(2, 10);  // hour
    text += ':';
    number(2, 10);
    text += '\t';
    text += LEVELS[rng.Below(std::size(LEVELS))];
    for (std::size_t fields = 5 + rng.Below(7); fields > 0; --fields) {
      text += '\t';
      switch (rng.Below(8)) {
        case 0:
        case 1:
        case 2:
          number(1 + rng.Below(6), 16);
          break;
        case 3:
        case 4:
        case 5:
          number(1 + rng.Below(8), 10);
          break;
        case 6:
          text += CODES[rng.Below(std::size(CODES))];
          break;
        default:
          break;  // an empty field
      }
    }
    text += '\n';
  }
  text.resize(size);
  text.back() = '\n';
  return text;
}

// Narrative prose typed with two spaces after each sentence: paragraphs opened by a tab, lines
// of 64 to 79 columns, dialogue in quotes, and a vocabulary of its own.
inline std::string GenerateNovel(std::size_t size, std::uint64_t seed) {
  static const char* const WORDS[] = {
      "she",       "walked",  "down",  "to",   "the",    "harbour", "where",   "boats",
      "waited",    "for",     "a",     "wind", "that",   "never",   "came",    "old",
      "fishermen", "mended",  "their", "nets", "and",    "said",    "nothing", "of",
      "it",        "morning", "light", "fell", "across", "water",   "quietly", "again"};
  SplitMix64 rng{seed};
  std::string text;
  text.reserve(size + 256);
  std::size_t lineLength = 0;
  std::size_t lineTarget = 64 + rng.Below(16);
  while (text.size() < size) {
    text += '\t';
    lineLength = 4;
    for (std::size_t sentences = 2 + rng.Below(7); sentences > 0; --sentences) {
      const bool spoken = rng.Below(4) == 0;
      bool first = true;
      for (std::size_t words = 4 + rng.Below(16); words > 0; --words) {
        std::string word = WORDS[rng.Below(std::size(WORDS))];
        if (spoken && first) {
          word.insert(0, 1, '"');
        }
        first = false;
        if (words == 1) {
          word += rng.Below(6) == 0 ? '!' : '.';
          if (spoken) {
            word += '"';
          }
        } else if (rng.Below(9) == 0) {
          word += ';';
        }
        if (lineLength + 1 + word.size() > lineTarget) {
          text += '\n';
          lineLength = 0;
          lineTarget = 64 + rng.Below(16);
        }
        if (text.back() != '\t' && lineLength != 0) {
          const char last = text.back();
          const bool sentenceEnd = last == '.' || last == '!' || last == '"';
          text += sentenceEnd ? "  " : " ";
          lineLength += sentenceEnd ? 2 : 1;
        }
        text += word;
        lineLength += word.size();
      }
    }
    text += '\n';
    lineLength = 0;
  }
  text.resize(size);
  text.back() = '\n';
  return text;
}

}  // namespace detail

inline std::string GenerateText(TextKind kind, std::size_t size, std::uint64_t seed) {
  switch (kind) {
    case TextKind::Tsv:
      return detail::GenerateTsv(size, seed);
    case TextKind::Sjis:
      return detail::GenerateSjis(size, seed);
    case TextKind::DenseTsv:
      return detail::GenerateDenseTsv(size, seed);
    case TextKind::SpacedProse:
      return detail::GenerateSpacedProse(size, seed);
    case TextKind::AlignedSource:
      return detail::GenerateAlignedSource(size, seed);
    case TextKind::LogTsv:
      return detail::GenerateLogTsv(size, seed);
    case TextKind::Novel:
      return detail::GenerateNovel(size, seed);
    case TextKind::Source:
    case TextKind::Prose:
      break;
  }
  return detail::GenerateSourceOrProse(kind, size, seed);
}

// The kinds by the names the tools take on their command lines.
struct NamedKind {
  const char* name;
  TextKind kind;
};
inline constexpr NamedKind TEXT_KINDS[] = {{"source", TextKind::Source},
                                           {"prose", TextKind::Prose},
                                           {"tsv", TextKind::Tsv},
                                           {"sjis", TextKind::Sjis},
                                           {"dense-tsv", TextKind::DenseTsv},
                                           {"spaced-prose", TextKind::SpacedProse},
                                           {"aligned-source", TextKind::AlignedSource},
                                           {"log-tsv", TextKind::LogTsv},
                                           {"novel", TextKind::Novel}};

}  // namespace kvbench

#endif  // KVFILTER_BENCH_TEXTGEN_H
