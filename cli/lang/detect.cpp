// Which language a file is: its name first, then its first line's interpreter; and whether it is a
// patch whatever its name says. Names match without regard to ASCII case, since on Windows a
// checkout may hold MAKEFILE or SETUP.PY.
#include <array>
#include <cstddef>
#include <string_view>

#include "lang/language.h"
#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

struct Name {
  std::string_view name;
  Language language;
};

// Whole names.
constexpr std::array<Name, 14> NAMES = {{
    {"makefile", Language::Make},
    {"gnumakefile", Language::Make},
    {"imakefile", Language::Make},
    {"imake.tmpl", Language::Make},
    {".bashrc", Language::Shell},
    {".bash_profile", Language::Shell},
    {".bash_login", Language::Shell},
    {".bash_logout", Language::Shell},
    {".profile", Language::Shell},
    {".zshrc", Language::Shell},
    {".zprofile", Language::Shell},
    {"rakefile", Language::Ruby},
    {"gemfile", Language::Ruby},
    {"podfile", Language::Ruby},
}};

// Extensions, after the last dot. `.m` is read as C: of its languages (Objective-C, MATLAB), the
// C reader protects at least what either needs, while reading it as plain text would protect
// nothing.
constexpr std::array<Name, 55> EXTENSIONS = {{
    {"mk", Language::Make},
    {"mak", Language::Make},
    {"am", Language::Make},
    {"patch", Language::Patch},
    {"diff", Language::Patch},
    {"sh", Language::Shell},
    {"bash", Language::Shell},
    {"zsh", Language::Shell},
    {"ksh", Language::Shell},
    {"py", Language::Python},
    {"pyw", Language::Python},
    {"pyi", Language::Python},
    {"pl", Language::Perl},
    {"pm", Language::Perl},
    {"t", Language::Perl},
    {"pod", Language::Perl},
    {"rb", Language::Ruby},
    {"rake", Language::Ruby},
    {"gemspec", Language::Ruby},
    {"php", Language::Php},
    {"phtml", Language::Php},
    {"yml", Language::Yaml},
    {"yaml", Language::Yaml},
    {"md", Language::Markdown},
    {"markdown", Language::Markdown},
    {"mdown", Language::Markdown},
    {"mkd", Language::Markdown},
    {"mkdn", Language::Markdown},
    {"c", Language::C},
    {"h", Language::C},
    {"cc", Language::C},
    {"cpp", Language::C},
    {"cxx", Language::C},
    {"c++", Language::C},
    {"hpp", Language::C},
    {"hh", Language::C},
    {"hxx", Language::C},
    {"h++", Language::C},
    {"inl", Language::C},
    {"ino", Language::C},
    {"ipp", Language::C},
    {"tcc", Language::C},
    {"m", Language::C},
    {"mm", Language::C},
    {"cs", Language::CSharp},
    {"go", Language::Go},
    {"rs", Language::Rust},
    {"js", Language::JavaScript},
    {"mjs", Language::JavaScript},
    {"cjs", Language::JavaScript},
    {"jsx", Language::JavaScript},
    {"ts", Language::JavaScript},
    {"tsx", Language::JavaScript},
    {"mts", Language::JavaScript},
    {"cts", Language::JavaScript},
}};

// Interpreters named on a `#!` line, before any version digits (python3.11, perl5.36).
constexpr std::array<Name, 21> INTERPRETERS = {{
    {"sh", Language::Shell},          {"bash", Language::Shell},
    {"dash", Language::Shell},        {"zsh", Language::Shell},
    {"ksh", Language::Shell},         {"ash", Language::Shell},
    {"mksh", Language::Shell},        {"pdksh", Language::Shell},
    {"python", Language::Python},     {"pypy", Language::Python},
    {"perl", Language::Perl},         {"ruby", Language::Ruby},
    {"php", Language::Php},           {"node", Language::JavaScript},
    {"nodejs", Language::JavaScript}, {"deno", Language::JavaScript},
    {"bun", Language::JavaScript},    {"make", Language::Make},
    {"gmake", Language::Make},        {"jruby", Language::Ruby},
    {"php-cgi", Language::Php},
}};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool StartsFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameFolded(text.substr(0, prefix.size()), prefix);
}

template <std::size_t N>
bool Find(const std::array<Name, N>& table, std::string_view key, Language& language) {
  for (const Name& entry : table) {
    if (SameFolded(entry.name, key)) {
      language = entry.language;
      return true;
    }
  }
  return false;
}

bool FromName(std::string_view path, Language& language) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (Find(NAMES, name, language)) {
    return true;
  }
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 &&
      Find(EXTENSIONS, name.substr(dot + 1), language)) {
    return true;
  }
  // Makefile.in, Makefile.base, GNUmakefile.local: an extension no other language claims.
  if (StartsFolded(name, "makefile.") || StartsFolded(name, "gnumakefile.")) {
    language = Language::Make;
    return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of `line` from `at`, moving `at` past it.
std::string_view Word(std::string_view line, std::size_t& at) {
  while (at < line.size() && IsBlank(line[at])) {
    ++at;
  }
  const std::size_t start = at;
  while (at < line.size() && !IsBlank(line[at])) {
    ++at;
  }
  return line.substr(start, at - start);
}

bool FromInterpreter(std::string_view text, Language& language) {
  if (text.size() < 2 || text[0] != '#' || text[1] != '!') {
    return false;
  }
  std::string_view line = text.substr(
      2, text.find('\n') == std::string_view::npos ? std::string_view::npos : text.find('\n') - 2);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  std::size_t at = 0;
  std::string_view word = Word(line, at);
  if (word.substr(word.rfind('/') + 1) == "env") {
    // env's options and assignments come before the program; -S splits the rest into words, as
    // here.
    for (word = Word(line, at); !word.empty(); word = Word(line, at)) {
      if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") {
        Word(line, at);
      } else if (word.size() > 2 && word.substr(0, 2) == "-S") {
        word.remove_prefix(2);  // -Spython3
        break;
      } else if (word[0] != '-' && word.find('=') == std::string_view::npos) {
        break;
      }
    }
  }
  const std::size_t slash = word.rfind('/');
  std::string_view program = slash == std::string_view::npos ? word : word.substr(slash + 1);
  // python3.11, perl5.36, ruby2.7: the version is not part of the name.
  while (!program.empty() &&
         ((program.back() >= '0' && program.back() <= '9') || program.back() == '.')) {
    program.remove_suffix(1);
  }
  return !program.empty() && Find(INTERPRETERS, program, language);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// git format-patch's first line: "From <commit> Mon Sep 17 00:00:00 2001", a date no mail has.
bool IsFormatPatchLine(std::string_view line) {
  constexpr std::string_view DATE = " Mon Sep 17 00:00:00 2001";
  if (!StartsWith(line, "From ")) {
    return false;
  }
  std::size_t hex = 5;
  while (hex < line.size() && IsHex(line[hex])) {
    ++hex;
  }
  return (hex - 5 == 40 || hex - 5 == 64) && line.substr(hex) == DATE;
}

// A mail header "Name: value": a field name of letters, digits and dashes.
bool IsHeaderLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() &&
         ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z') ||
          (line[i] >= '0' && line[i] <= '9') || line[i] == '-')) {
    ++i;
  }
  return i != 0 && i < line.size() && line[i] == ':';
}

// Whether the diff starts at `line`, given the lines that follow it (read on from `lines`).
bool DiffStartsAt(std::string_view line, LineReader lines) {
  std::string_view second;
  std::string_view third;
  if (StartsWith(line, "diff --git ") || StartsWith(line, "diff --cc ") ||
      StartsWith(line, "diff --combined ")) {
    return true;
  }
  if (!lines.Next(second)) {
    return false;
  }
  const bool thirdRead = lines.Next(third);
  if (StartsWith(line, "--- ")) {  // unified
    return StartsWith(second, "+++ ") && thirdRead && StartsWith(third, "@@ -");
  }
  if (StartsWith(line, "*** ")) {  // context
    return StartsWith(second, "--- ") && thirdRead && StartsWith(third, "***************");
  }
  if (StartsWith(line, "Index: ")) {
    return StartsWith(second, "=====") || StartsWith(second, "--- ");
  }
  if (StartsWith(line, "diff ")) {  // diff -u, diff -ruN a b
    return (StartsWith(second, "--- ") && thirdRead && StartsWith(third, "+++ ")) ||
           (StartsWith(second, "*** ") && thirdRead && StartsWith(third, "--- "));
  }
  return false;
}

}  // namespace

// A patch must show itself from its first line: a diff header there, or mail headers (from
// git format-patch or a mail client) and then a commit message before the diff. Prose before a
// diff is not taken: that is a document quoting one (a README's fenced block), not a patch.
bool LooksLikePatch(std::string_view text) {
  LineReader lines(text);
  std::string_view line;
  if (!lines.Next(line)) {
    return false;
  }
  if (IsFormatPatchLine(line)) {
    return true;
  }
  // diff -r's notes about files it does not compare may come before the first diff.
  while (StartsWith(line, "Only in ") || StartsWith(line, "Binary files ") ||
         StartsWith(line, "Common subdirectories: ")) {
    if (!lines.Next(line)) {
      return false;
    }
  }
  if (DiffStartsAt(line, lines)) {
    return true;
  }
  if (StartsWith(line, "From ")) {  // a mailbox's separator line
    if (!lines.Next(line)) {
      return false;
    }
  }
  bool mail = false;
  while (IsHeaderLine(line) || (mail && !line.empty() && IsBlank(line[0]))) {
    mail = mail || StartsFolded(line, "from:") || StartsFolded(line, "subject:");
    if (!lines.Next(line)) {
      return false;
    }
  }
  if (!mail || !line.empty()) {
    return false;
  }
  while (lines.Next(line)) {
    if (DiffStartsAt(line, lines)) {
      return true;
    }
  }
  return false;
}

Language DetectLanguage(std::string_view path, std::string_view text) {
  if (LooksLikePatch(text)) {
    return Language::Patch;
  }
  Language language = Language::Plain;
  if (FromName(path, language) || FromInterpreter(text, language)) {
    return language;
  }
  return Language::Plain;
}

}  // namespace kvconvert::lang
