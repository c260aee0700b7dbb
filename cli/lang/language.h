// What a file's language makes of its blanks: which language a file is written in, and which of
// its lines a fix must leave byte for byte because there blanks are syntax or data (a make
// recipe's tab, a here-document's body, a string that spans lines). Pure code: no system calls.
#ifndef KVFILTER_CLI_LANG_LANGUAGE_H
#define KVFILTER_CLI_LANG_LANGUAGE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvconvert::lang {

enum class Language : std::uint8_t {
  Plain,  // no rule known: converted as it is
  Make,
  Patch,
  Shell,
  Python,
  Perl,
  Ruby,
  Php,
  Yaml,
  Markdown,
  C,  // C and C++
  CSharp,
  Go,
  Rust,
  JavaScript,  // JavaScript and TypeScript
};

// The language's name as the docs and messages give it: "make", "Python", "plain".
std::string_view LanguageName(Language language);

// The language of the file `path` (its last component decides), from its name, else from its first
// line's `#!` interpreter. A text that is a unified diff or a mail patch is a patch whatever its
// name says.
Language DetectLanguage(std::string_view path, std::string_view text);

// `text` as editors break it into lines, which is how the readers and the fixes count them: a
// lone CR ends a line as LF and CR LF do. The view has the same length, each lone CR an LF;
// `storage` holds it when it differs from `text`.
std::string_view LinesView(std::string_view text, std::string& storage);

// Why a line is left as it is.
enum class Reason : std::uint8_t {
  None,               // a fix may change the line's blanks
  MakeSyntax,         // a make line whose leading tab a fix would add or remove
  Patch,              // a patch file: every line
  HereDocument,       // a here-document's body or terminator
  Pod,                // Perl's POD documentation
  DataSection,        // after Perl's __END__ or __DATA__
  PythonString,       // a line that starts inside a Python string
  PythonIndentation,  // Python would read the laid-out indentation differently
  YamlBlockScalar,    // the content of a YAML block scalar (| or >)
  YamlIndentation,    // YAML indentation, where a fix would put a tab
  MarkdownCode,       // a Markdown code block, fenced or indented
  MarkdownStructure,  // Markdown leading blanks that nest lists at a tab width other than 4
  MarkdownHardBreak,  // a Markdown line that ends in two spaces before a line that follows it
  String,             // a line that starts inside a string: raw, verbatim, continued, template
  TrailingData,       // trailing blanks that are data: after a backslash, in a make variable
  Structure,          // the fixed text would read differently: what protects what would move
  Unreadable,         // the rest of a file that cannot be read with confidence
};

// How the summary counts the reason ("here-document", "make syntax", "Python string").
std::string_view ReasonName(Reason reason);
// How -v says it after "left as it is: " ("inside a here-document").
std::string_view ReasonPhrase(Reason reason);

// What a language's reader found in a text. A line ends after each line break (LF, CR LF or a
// lone CR, as LinesView reads them); a last line without one is a line too; an empty text has
// none.
struct Reading {
  // One entry a line: Reason::None where a fix may change the line's blanks, else why it must be
  // left byte for byte (its leading blanks, its trailing blanks and its line break).
  std::vector<Reason> lines;
  // Python only (empty for the others), one entry a line: whether the line's leading blanks are
  // the block structure's indentation (the first line of a logical line that holds a token, as
  // Python's tokenizer measures it), rather than blanks inside brackets, after a backslash or on
  // a line that holds only blanks or a comment.
  std::vector<bool> indentation;
};

// Reads `text` as `language`. For Plain, every line is Reason::None. With `codePage`, a text
// that is not valid UTF-8 is read in that code page: the second byte of a double-byte character
// is never taken for a quote or a backslash (0x5C is one in Shift-JIS).
Reading Read(Language language, std::string_view text, std::uint16_t codePage = 0);

// Whether two readings, of a text before and after a fix, protect the same lines for the same
// reasons and find indentation on the same lines: lines past the end of the shorter (those a fix
// removed or added at the end) must be free and hold none.
bool ReadsAlike(const Reading& before, const Reading& after);

// One entry a line of `text`: whether the line's trailing blanks are data, beyond what Read
// protects: in make, a variable's value keeps them (an assignment, and the lines a backslash
// joins to it); empty for the languages where they never are.
std::vector<bool> TrailingData(Language language, std::string_view text);

// Whether Python reads the same block structure from `fresh` as from `old`: the leading blanks
// (tabs and spaces) of each line whose Reading::indentation is set, in order, before and after a
// fix. False when the INDENT and DEDENT tokens would differ, or when Python would refuse the new
// indentation (TabError: it must compare the same with a tab reaching the next multiple of 8 and
// of 1), or refused the old one.
bool PythonIndentationHolds(const std::vector<std::string_view>& old,
                            const std::vector<std::string_view>& fresh);

}  // namespace kvconvert::lang

#endif  // KVFILTER_CLI_LANG_LANGUAGE_H
