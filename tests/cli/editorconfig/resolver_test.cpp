// EditorConfig resolution through an in-memory file system: the glob syntax element by element,
// anchored and not; which section and which file win; root; the value rules and the core tools'
// completion of indent_size and tab_width; comments; malformed files, each said once with its
// line; and each directory's file read once however many files it governs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editorconfig/glob.h"
#include "editorconfig/resolver.h"
#include "settings/properties.h"

namespace {

namespace ec = kvconvert::editorconfig;
using namespace std::string_literals;

class MemoryLoader final : public ec::Loader {
 public:
  explicit MemoryLoader(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  ec::LoadResult Load(const std::string& directory, std::string& text) override {
    ++loads[directory];
    const auto found = files_.find(directory);
    if (found == files_.end()) {
      return ec::LoadResult::Absent;
    }
    if (found->second == "<unreadable>") {
      text = "Permission denied";
      return ec::LoadResult::Failed;
    }
    text = found->second;
    return ec::LoadResult::Loaded;
  }

  std::map<std::string, int> loads;

 private:
  std::map<std::string, std::string> files_;
};

// "name=value" lines, as the editorconfig mode prints them.
std::string Lines(const ec::Properties& properties) {
  std::string lines;
  for (const ec::Property& p : properties) {
    lines += p.name + "=" + p.value + "\n";
  }
  return lines;
}

std::string ResolveIn(const std::map<std::string, std::string>& files, const std::string& path,
                      std::vector<ec::Warning>* warnings = nullptr) {
  MemoryLoader loader(files);
  ec::Resolver resolver(loader);
  std::vector<ec::Warning> said;
  std::string lines = Lines(resolver.Resolve(path, said));
  if (warnings != nullptr) {
    *warnings = said;
  }
  return lines;
}

struct GlobCase {
  const char* glob;
  const char* path;  // below the .editorconfig's directory, from its '/'
  bool matches;
};

// clang-format off
const GlobCase GLOBS[] = {
    // * is any run of characters but '/', at any level when the glob has no '/'
    {"*", "/a.c", true},            {"*", "/d/e/a.c", true},
    {"*.c", "/a.c", true},          {"*.c", "/d/a.c", true},       {"*.c", "/a.h", false},
    {"*.c", "/a.c/b", false},       {"a*b", "/a/b", false},        {"*.C", "/a.c", false},
    // ** crosses directories
    {"**.c", "/d/e/a.c", true},     {"a**", "/a/b/c", true},      {"a/**", "/a/b/c", true},
    {"a/**/b", "/a/b", true},       {"a/**/b", "/a/x/y/b", true},  {"a/**/b", "/ab", false},
    {"a/***/b", "/a/b", false},     {"a/***/b", "/a/x/b", true},
    // ? is one character but '/'
    {"?.c", "/a.c", true},          {"?.c", "/ab.c", false},       {"a?b", "/a/b", false},
    // [seq] and [!seq]: members literal, ranges, a leading ']' a member
    {"[ab].c", "/b.c", true},       {"[ab].c", "/c.c", false},     {"[!ab].c", "/c.c", true},
    {"[!ab].c", "/a.c", false},     {"[a-c]", "/b", true},         {"[a-c]", "/d", false},
    {"[a-]", "/-", true},           {"[c-a]", "/b", false},        {"[]a]", "/]", true},
    {"[!]a]", "/b", true},          {"[!]a]", "/]", false},        {"[a\\-c]", "/-", true},
    {"[a\\-c]", "/b", false},       {"x[\\]]", "/x]", true},       {"[^a]", "/^", true},
    {"[ab*c{1..2}]", "/*", true},   {"[ab*c{1..2}]", "/{", true},  {"[ab*c{1..2}]", "/x", false},
    {"[ab*c{1..2}]", "/2", true},   {"[/]x", "/[/]x", true},       {"[/]x", "/x", false},
    // {s1,s2}: nested, empty alternatives; {s1} and {} literal
    {"{a,b}.c", "/a.c", true},      {"{a,b}.c", "/b.c", true},     {"{a,b}.c", "/c.c", false},
    {"{a,{b,c}}", "/c", true},      {"{,a}.c", "/.c", true},       {"{,a}.c", "/a.c", true},
    {"{single}", "/{single}", true}, {"{single}", "/single", false}, {"{}", "/{}", true},
    {"{*.c}", "/{yy.c}", true},     {"a,b", "/a,b", true},         {"a}", "/a}", true},
    // a '{' that never closes is an ordinary character, the braces inside it still braces
    {"{.f", "/{.f", true},          {"{.f", "/.f", false},         {"{a,b", "/{a,b", true},
    {"{{,b,c{d}.i", "/{{,b,c{d}.i", true}, {"{{,b,c{d}.i", "/b.i", false},
    {"{x{a,b}", "/{xb", true},      {"{x{a,b}", "/{x{a,b}", false},
    {"{a/b,c}", "/a/b", true},      {"{a/b,c}", "/c", true},       {"{a/b,c}", "/x/c", false},
    // {num1..num2}: signed integers as written, without leading zeros
    {"{1..3}", "/2", true},         {"{1..3}", "/4", false},       {"{1..3}", "/03", false},
    {"{1..3}", "/+3", true},        {"{-3..-1}", "/-2", true},     {"{-3..-1}", "/2", false},
    {"x{0..10}y", "/x0y", true},    {"x{0..10}y", "/x10y", true},  {"x{1..3}y", "/x22y", false},
    {"{3..120}", "/60", true},      {"{3..120}", "/121", false},   {"{3..120}", "/060", false},
    {"{3..120}", "/5a", false},     {"{aardvark..antelope}", "/{aardvark..antelope}", true},
    {"{1..3}{4..99}", "/125", true},  // 1 and 25: every way of cutting the digits is tried
    {"{1..3,a}", "/1..3", true},    {"{1..3,a}", "/2", false},
    {"{1..2000000000000}", "/1999999999999", true},
    // escapes
    {"\\*.c", "/*.c", true},        {"\\*.c", "/a.c", false},      {"\\{a,b}", "/{a,b}", true},
    {"\\{a,b}", "/a", false},       {"a\\", "/a\\", true},         {"a\\/b", "/a/b", true},
    // a '/' anchors the glob to the file's directory; a leading '/' changes nothing then
    {"/*.c", "/a.c", true},         {"/*.c", "/d/a.c", false},     {"d/*.c", "/d/a.c", true},
    {"/d/*.c", "/d/a.c", true},     {"d/*.c", "/x/d/a.c", false},  {"d/*.c", "/d/e/a.c", false},
    {"**/a.c", "/a.c", true},       {"**/a.c", "/x/y/a.c", true},  {"/**/a.c", "/x/a.c", true},
    {"a/", "/a", false},
};
// clang-format on

// Each is what the format defines, so none is a problem to be said.
TEST(EditorconfigGlob, EachSyntaxElement) {
  for (const GlobCase& c : GLOBS) {
    std::string problem;
    const ec::Glob glob = ec::Glob::Compile(c.glob, problem);
    EXPECT_EQ(glob.Matches(c.path), c.matches) << "[" << c.glob << "] " << c.path;
    EXPECT_EQ(problem, "") << "[" << c.glob << "]";
  }
}

TEST(EditorconfigGlob, MalformedGlobsAreSaidAndBounded) {
  struct Malformed {
    std::string glob;
    std::string path;
    bool matches;
    const char* problem;  // a word of it
  };
  const std::string deep = std::string(3000, '{') + "a" + std::string(3000, '}');
  const Malformed cases[] = {
      {"a[b", "/a[b", true, "'['"},
      {"{3..1}", "/2", false, "larger"},
      {"{1..99999999999999999999}", "/5", false, "18 digits"},
      {deep, "/a", false, ""},  // literal braces three thousand deep
      {deep, "/" + deep, true, ""},
  };
  for (const Malformed& c : cases) {
    std::string problem;
    const ec::Glob glob = ec::Glob::Compile(c.glob, problem);
    EXPECT_EQ(glob.Matches(c.path), c.matches) << c.glob.substr(0, 40);
    EXPECT_NE(problem.find(c.problem), std::string::npos)
        << c.glob.substr(0, 40) << ": " << problem;
  }
}

// The patterns that make a backtracking matcher take exponential time.
TEST(EditorconfigGlob, StarsDoNotBacktrack) {
  std::string stars;
  std::string doubles = "x/";
  for (int i = 0; i < 30; ++i) {
    stars += "*a";
    doubles += "**a";
  }
  std::string problem;
  const ec::Glob single = ec::Glob::Compile(stars + "b", problem);
  EXPECT_FALSE(single.Matches("/" + std::string(3000, 'a') + "xb"));
  EXPECT_TRUE(single.Matches("/" + std::string(3000, 'a') + "b"));
  const ec::Glob crossing = ec::Glob::Compile(doubles + "b", problem);
  EXPECT_FALSE(crossing.Matches("/x/" + std::string(3000, 'a') + "/xb"));
  EXPECT_TRUE(crossing.Matches("/x/" + std::string(3000, 'a') + "/ab"));
}

const std::string ROOT = "root = true\n";

TEST(EditorconfigResolve, LaterSectionsAndNearerFilesWin) {
  const std::map<std::string, std::string> files = {
      {"/p", ROOT + "[*]\na = 1\nb = 1\nc = 1\n[*.c]\nb = 2\nz = 2\n"},
      {"/p/sub", "[*]\nc = 3\na = 3\nn = 3\n"},
  };
  // The first place a name is given stays its place; the last value given is its value.
  EXPECT_EQ(ResolveIn(files, "/p/x.c"), "a=1\nb=2\nc=1\nz=2\n");
  EXPECT_EQ(ResolveIn(files, "/p/sub/x.c"), "a=3\nb=2\nc=3\nz=2\nn=3\n");
  EXPECT_EQ(ResolveIn(files, "/p/sub/x.h"), "a=3\nb=1\nc=3\nn=3\n");
}

TEST(EditorconfigResolve, RootStopsTheSearch) {
  struct Case {
    const char* top;
    const char* expected;
  };
  const Case cases[] = {
      {"root = true\n", "own=1\n"},
      {"ROOT = True\n", "own=1\n"},
      {"root = false\n", "above=1\nown=1\n"},
      {"root = true\nroot = false\n", "own=1\n"},
      {"[*]\nroot = true\n", "above=1\nroot=true\nown=1\n"},  // in a section: a property
      {"", "above=1\nown=1\n"},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> files = {
        {"/", "[*]\nabove = 1\n"},
        {"/p", std::string(c.top) + "[*]\nown = 1\n"},
    };
    EXPECT_EQ(ResolveIn(files, "/p/f"), c.expected) << c.top;
  }
  // Without root = true, up to the file system's root, on a drive too.
  EXPECT_EQ(ResolveIn({{"C:/", "[*]\nk = c\n"}, {"C:/a", "[*.c]\nj = 1\n"}}, "C:/a/b/f.c"),
            "k=c\nj=1\n");
  // A network path's top is its share.
  EXPECT_EQ(
      ResolveIn({{"/", "[*]\nk = root\n"}, {"//srv/share", "[*]\nj = 1\n"}}, "//srv/share/a/f.c"),
      "j=1\n");
}

TEST(EditorconfigResolve, GlobsAnchoredToTheirFilesDirectory) {
  const std::map<std::string, std::string> files = {
      {"/p", ROOT + "[sub/*.c]\ntop = 1\n[/*.c]\nhere = 1\n"},
      {"/p/sub", "[/*.c]\nsubhere = 1\n[*.c]\nanywhere = 1\n"},
  };
  EXPECT_EQ(ResolveIn(files, "/p/x.c"), "here=1\n");
  EXPECT_EQ(ResolveIn(files, "/p/sub/x.c"), "top=1\nsubhere=1\nanywhere=1\n");
  EXPECT_EQ(ResolveIn(files, "/p/sub/deeper/x.c"), "anywhere=1\n");
}

TEST(EditorconfigResolve, ValueRules) {
  struct Case {
    const char* section;
    const char* expected;
  };
  const Case cases[] = {
      // names lower-cased; the values of the known properties too, others kept
      {"Indent_Style = TAB\nEnd_Of_Line = CRLF\nCharset = UTF-8\nFoo = BaR\n",
       "indent_style=tab\nend_of_line=crlf\ncharset=utf-8\nfoo=BaR\nindent_size=tab\n"},
      {"insert_final_newline = TRUE\ntrim_trailing_whitespace = False\nmax_line_length = OFF\n",
       "insert_final_newline=true\ntrim_trailing_whitespace=false\nmax_line_length=OFF\n"},
      // tab_width follows indent_size; indent_size = tab takes tab_width
      {"indent_size = 4\n", "indent_size=4\ntab_width=4\n"},
      {"indent_size = 4\ntab_width = 8\n", "indent_size=4\ntab_width=8\n"},
      {"indent_size = tab\ntab_width = 3\n", "indent_size=3\ntab_width=3\n"},
      {"indent_style = tab\ntab_width = 3\n", "indent_style=tab\ntab_width=3\nindent_size=3\n"},
      {"indent_style = space\nindent_size = TAB\n", "indent_style=space\nindent_size=tab\n"},
      {"indent_size = x\n", "indent_size=x\ntab_width=x\n"},
      // unset is reported as the core tools report it, tab_width following indent_size's
      {"indent_size = 4\nindent_size = unset\n", "indent_size=unset\ntab_width=unset\n"},
      {"indent_style = tab\nindent_style = UNSET\nfoo = 1\n", "indent_style=unset\nfoo=1\n"},
      {"indent_style = tab\nindent_size = unset\n",
       "indent_style=tab\nindent_size=unset\ntab_width=unset\n"},
      {"charset = utf-8\nCharset = Unset\nfoo = UNSET\n", "charset=unset\nfoo=UNSET\n"},
      // comments only at a line's start; the rest of a line is its value
      {"; a comment\n  # another\nk = v ; not a comment\nj = #1\n", "k=v ; not a comment\nj=#1\n"},
      // blanks around names and values, and inside them
      {"  a  b  =  c  d  \nempty =\nk=1=2\n", "a  b=c  d\nempty=\nk=1=2\n"},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> files = {{"/p", ROOT + "[*]\n" + c.section}};
    EXPECT_EQ(ResolveIn(files, "/p/f"), c.expected) << c.section;
  }
  // Pairs before the first section apply to no file; CR LF and a byte order mark are read.
  EXPECT_EQ(ResolveIn({{"/p", "\xEF\xBB\xBFroot = true\r\nk = 0\r\n[*]\r\nj = 1\r\n"}}, "/p/f"),
            "j=1\n");
}

TEST(EditorconfigResolve, MalformedFilesAreSaidOnceWithTheirLine) {
  struct Case {
    std::string text;
    std::uint64_t line;
    const char* message;  // a part of it
    const char* expected;
    const char* path = "/p/f";
  };
  const std::string longValue = "k = " + std::string(5000, 'v') + "\n";
  const std::string megabyteLine = std::string(1 << 20, 'x') + "\n";
  const Case cases[] = {
      {ROOT + "[*]\na = 1\nthis is bad\nb = 2\n", 4, "not a section header", "a=1\nb=2\n"},
      // a header that is not one starts a section of no file, not more of the one before
      {ROOT + "[*]\na = 1\n[*.c ;x\nb = 2\n[*]\nc = 3\n", 4, "closing ']'", "a=1\nc=3\n"},
      {ROOT + "[*]\n= 1\nk : v\nj = 2\n", 3, "no name", "j=2\n"},
      {ROOT + "[*]\n" + longValue + "j = 2\n", 3, "4096", "j=2\n"},
      {ROOT + "[*]\n" + megabyteLine + "j = 2\n", 3, "not a section header", "j=2\n"},
      {ROOT + "[" + std::string(5000, '*') + "]\nk = 1\n[*]\nj = 2\n", 2, "4096", "j=2\n"},
      {ROOT + "[*]\nk = a\0b\nj = 2\n"s, 3, "NUL", "j=2\n"},
      {ROOT + "[*]\nk = \xC3\x28\nj = 2\n", 3, "UTF-8", "j=2\n"},  // a lead byte, no trail
      {ROOT + "[*]\n; caf\xE9 in Latin-1, a comment\nj = 2\n", 0, "", "j=2\n"},
      // a '{' left open is literal, as the format has it: no problem, and the section is used
      {ROOT + "[{.f]\nk = 1\n[*]\nj = 2\n", 0, "", "k=1\nj=2\n", "/p/{.f"},
      {ROOT + "[*]\nbad\n[{1..99999999999999999999}]\nk = 1\nbad again\n", 3, "(and 2 more", ""},
  };
  for (const Case& c : cases) {
    std::vector<ec::Warning> warnings;
    EXPECT_EQ(ResolveIn({{"/p", c.text}}, c.path, &warnings), c.expected) << c.text.substr(0, 60);
    if (c.line == 0) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1U) << c.text.substr(0, 60);
    EXPECT_EQ(warnings[0].file, "/p/.editorconfig");
    EXPECT_EQ(warnings[0].line, c.line) << c.text.substr(0, 60);
    EXPECT_NE(warnings[0].message.find(c.message), std::string::npos) << warnings[0].message;
  }
}

// A cloned repository's file cannot make matching a path cost more than a bounded amount.
TEST(EditorconfigResolve, GlobsTooLargeTogetherMatchNothing) {
  std::string text = ROOT;
  for (int i = 0; i < 20; ++i) {
    text += "[" + std::string(4000, 'a') + "]\nk = 1\n";
  }
  text += "[*]\nj = 2\n";
  std::vector<ec::Warning> warnings;
  EXPECT_EQ(ResolveIn({{"/p", text}}, "/p/" + std::string(4000, 'a'), &warnings), "k=1\n");
  EXPECT_EQ(ResolveIn({{"/p", text}}, "/p/f", &warnings), "");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_GT(warnings[0].line, 4U);  // the first sections are still taken
  EXPECT_NE(warnings[0].message.find("too large together"), std::string::npos);
}

TEST(EditorconfigResolve, EachFileReadOnceAndSaidOnce) {
  MemoryLoader loader({
      {"/", "[*]\nk = 0\nbad\n"},
      {"/p", "[*.c]\nc = 1\n"},
      {"/p/locked", "<unreadable>"},
  });
  ec::Resolver resolver(loader);
  std::vector<ec::Warning> warnings;
  for (int i = 0; i < 1000; ++i) {
    const std::string dir = i % 2 == 0 ? "/p/a" : "/p/b" + std::to_string(i % 10);
    EXPECT_EQ(Lines(resolver.Resolve(dir + "/f" + std::to_string(i) + ".c", warnings)),
              "k=0\nc=1\n");
  }
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].file, "/.editorconfig");
  EXPECT_EQ(warnings[0].line, 3U);
  for (const auto& [directory, count] : loader.loads) {
    EXPECT_EQ(count, 1) << directory;
  }
  // An unreadable file is said, and takes nothing from the directories above it either.
  warnings.clear();
  EXPECT_EQ(Lines(resolver.Resolve("/p/locked/f.c", warnings)), "");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].file, "/p/locked/.editorconfig");
  EXPECT_EQ(warnings[0].line, 0U);
  EXPECT_NE(warnings[0].message.find("Permission denied"), std::string::npos);
  EXPECT_TRUE(resolver.Resolve("/p/locked/g.c", warnings).empty());
  EXPECT_EQ(warnings.size(), 1U);
}

// The editorconfig mode's -f and -b: the file's own name in what is said, an older version's
// completion of indent_size.
TEST(EditorconfigResolve, OptionsNameTheFileAndTheVersion) {
  struct Case {
    const char* version;
    bool valid;
    const char* expected;
  };
  const Case cases[] = {
      {"0.8.0", true, "indent_style=tab\n"},
      {"0.8.99", true, "indent_style=tab\n"},
      {"0.8", true, "indent_style=tab\n"},
      {"0.9.0", true, "indent_style=tab\nindent_size=tab\n"},
      {"1", true, "indent_style=tab\nindent_size=tab\n"},
      {"0.10.0", true, "indent_style=tab\nindent_size=tab\n"},
      {"999999999.0.0", true, "indent_style=tab\nindent_size=tab\n"},
      {"", false, ""},
      {"0.8.0.1", false, ""},
      {"0..8", false, ""},
      {"0.8.", false, ""},
      {"v0.8", false, ""},
      {"0.8.0-beta", false, ""},
      {"1000000000.0", false, ""},
  };
  for (const Case& c : cases) {
    ec::ResolverOptions options;
    options.fileName = "rules.ini";
    EXPECT_EQ(ec::ParseFormatVersion(c.version, options.version), c.valid) << c.version;
    if (!c.valid) {
      continue;
    }
    MemoryLoader loader({{"/p", ROOT + "[*]\nindent_style = tab\nbad\n"}});
    ec::Resolver resolver(loader, options);
    std::vector<ec::Warning> warnings;
    EXPECT_EQ(Lines(resolver.Resolve("/p/f", warnings)), c.expected) << c.version;
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].file, "/p/rules.ini");
  }
}

TEST(EditorconfigIndent, StyleAndWidth) {
  struct Case {
    const char* section;
    ec::IndentStyle style;
    std::int32_t width;
  };
  const Case cases[] = {
      {"indent_style = tab\n", ec::IndentStyle::Tab, 0},
      {"indent_style = Space\nindent_size = 2\n", ec::IndentStyle::Space, 2},
      {"indent_style = tab\nindent_size = 2\ntab_width = 8\n", ec::IndentStyle::Tab, 8},
      {"indent_style = tab\nindent_size = tab\ntab_width = 3\n", ec::IndentStyle::Tab, 3},
      {"indent_style = tabs\nindent_size = 4\n", ec::IndentStyle::Unset, 4},
      {"indent_style = unset\n", ec::IndentStyle::Unset, 0},
      {"indent_style = tab\nindent_size = 4\nindent_size = unset\n", ec::IndentStyle::Tab, 0},
      {"indent_size = unset\ntab_width = 4\n", ec::IndentStyle::Unset, 4},
      {"indent_size = 4\ntab_width = x\n", ec::IndentStyle::Unset, 4},  // a numeric indent_size
      {"tab_width = 0\n", ec::IndentStyle::Unset, 0},
      {"tab_width = 2147483647\n", ec::IndentStyle::Unset, 2147483647},
      {"tab_width = 2147483648\n", ec::IndentStyle::Unset, 0},
      {"tab_width = -4\n", ec::IndentStyle::Unset, 0},
      {"tab_width = +4\n", ec::IndentStyle::Unset, 0},
  };
  for (const Case& c : cases) {
    MemoryLoader loader({{"/p", ROOT + "[*]\n" + c.section}});
    ec::Resolver resolver(loader);
    std::vector<ec::Warning> warnings;
    const ec::Indent indent = ec::IndentOf(resolver.Resolve("/p/f", warnings));
    EXPECT_EQ(indent.style, c.style) << c.section;
    EXPECT_EQ(indent.tabWidth, c.width) << c.section;
  }
}

TEST(EditorconfigCommand, AbsolutePathByTheTextAlone) {
  struct Case {
    const char* name;
    const char* expected;
  };
#ifdef _WIN32
  const char* current = "C:\\Users\\u";
  const Case cases[] = {
      {"f.c", "C:/Users/u/f.c"}, {".\\a\\\\b\\..\\f.c", "C:/Users/u/a/f.c"},
      {"\\x\\y", "C:/x/y"},      {"d:/a/../../b", "d:/b"},
      {"c:f", "C:/Users/u/f"},   {"//srv/share/../x", "//srv/share/x"},
  };
#else
  const char* current = "/home/u";
  const Case cases[] = {
      {"f.c", "/home/u/f.c"},
      {"./a//b/../f.c", "/home/u/a/f.c"},
      {"../../../../f", "/f"},
      {"/x/./y/", "/x/y"},
      {"/", "/"},
      {"..", "/home"},
  };
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(kvconvert::AbsolutePath(c.name, current), c.expected) << c.name;
  }
}

}  // namespace
