// The readers of shell, Perl, Ruby and PHP: which lines a fix leaves alone, and, for shell, that
// laying out every other line's leading blanks leaves the script as shfmt parses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lang/letters.h"
#include "lang/language.h"

namespace kvconvert::lang {
namespace {

using kvtest::Letters;

// Feeds small scripts to the shell, Perl, Ruby and PHP readers and compares each reading, as one
// letter a line, with the letters a table row expects. The shell table then serves a second time:
// its readable rows join randomly built scripts, each is re-indented on the lines its reading
// leaves free, and shfmt parses the script before and after. Both parses come back as JSON, are
// stripped of positions and comments, and must then be equal. A counter-check re-indents the kept
// lines as well and expects the trees to differ, so the comparison is known to be able to fail.
// The shfmt tests skip themselves where the tool cannot be run.
struct Row {
  const char* name;
  std::string text;
  std::string lines;  // Letters() of the reading
};

// Uses EXPECT, so a wrong row does not stop the ones after it and one run shows the whole table's
// failures.
void ExpectRows(Language language, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // The trace lasts until the end of this pass of the loop, so a failure carries the name of its
    // own row only.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Letters(Read(language, row.text)), row.lines) << row.text;
  }
}

// Built at the first call and shared by the table test and the shfmt test. A new row without a U
// or a carriage return must therefore also be a script that shfmt accepts. Letters go by line:
// "x='a\n  b'\n  echo\n" has three lines and reads ".S.", because only the second one starts
// inside the string.
const std::vector<Row>& ShellRows() {
  static const std::vector<Row> rows = {
      // Here-documents: the body and the terminator, never the line with the operator.
      {"a plain word", "  cat <<EOF\n  body\nEOF\n  echo\n", ".HH."},
      {"<<- strips tabs, the body still kept", "\tcat <<-EOF\n\t  body\n\tEOF\n  echo\n", ".HH."},
      {"a quoted word", "cat <<'EOF'\n  $x\nEOF\n  echo\n", ".HH."},
      {"a double-quoted word", "cat <<\"EOF\"\n  a\nEOF\n  echo\n", ".HH."},
      {"a backslashed word", "cat <<\\EOF\n  a\nEOF\n  echo\n", ".HH."},
      {"a partly quoted word", "cat <<E\"O\"F\n  a\nEOF\n  echo\n", ".HH."},
      {"blanks before the word, a descriptor before <<", "cat 3<< EOF\n  a\nEOF\n  echo\n", ".HH."},
      {"two on a line, bodies in order", "cat <<A; cat <<-B\n  a\nA\n\tb\n\tB\n  echo\n", ".HHHH."},
      {"inside $( )", "x=$(cat <<EOF\n  a\nEOF\n  )\n", ".HH."},
      {"inside backticks", "x=`cat <<EOF\n  a\nEOF\n  `\n", ".HH."},
      {"in a case arm inside $( )", "x=$(case a in a) cat <<E ;; esac\n  b\nE\n  )\n", ".HH."},
      {"the body after a string that spans the line", "cat <<EOF \"a\n  b\"\n  body\nEOF\n",
       ".SHH"},
      {"the terminator is the whole line", "cat <<EOF\n EOF\nEOF \nEOF\n  echo\n", ".HHH."},
      {"a backslash-newline joins the terminator to the body", "cat <<EOF\na\\\nEOF\nEOF\n  echo\n",
       ".HHH."},
      {"no joining in a quoted body", "cat <<'EOF'\na\\\nEOF\n  echo\n", ".HH."},
      {"CRLF lines", "cat <<EOF\r\n  a\r\nEOF\r\n  echo\r\n", ".HH."},
      // Strings that span lines: the lines after the first.
      {"single quotes", "x='a\n  b'\n  echo\n", ".S."},
      {"double quotes", "x=\"a\n  b\"\n  echo\n", ".S."},
      {"$'...'", "x=$'a\\'\n  b'\n  echo\n", ".S."},
      {"${...} with a default", "echo ${x:-a\n  b}\n  echo\n", ".S."},
      {"$( ) in a string is code", "x=\"$(\n  echo\n  )\"\n", "..."},
      {"a string in $( ) in a string", "x=\"$(echo \"a\n  b\")\"\n  echo\n", ".S."},
      {"a case pattern's ) closes no $( )", "x=$(case $y in a) echo \"p\n  q\" ;; esac)\n  z\n",
       ".S."},
      {"# inside a word starts no comment", "echo a#'b\n  c'\n", ".S"},
      {"$# starts no comment", "echo $# 'a\n  b'\n", ".S"},
      {"a quote in a comment", "# it's\n  echo\n", ".."},
      // Look-alikes.
      {"a shift in $(( ))", "echo $((1<<2))\n  x\n", ".."},
      {"a shift in (( ))", "((x<<=1))\n  y\n", ".."},
      {"a shift in let", "let x=1<<2\n  y\n", ".."},
      {"a shift in let, quoted", "let \"x <<= 1\"\n  y\n", ".."},
      {"a here-string", "cat <<<EOF\n  x\n", ".."},
      {"<<EOF in double quotes", "echo \"<<EOF\"\n  x\n", ".."},
      {"<<EOF in single quotes", "echo '<<EOF'\n  x\n", ".."},
      {"<<EOF in a comment", "# <<EOF\n  x\n", ".."},
      {"<< after a backslash", "echo \\<<EOF\n  x\n", ".."},
      {"a backslash-newline in a command", "echo a \\\n  b\n", ".."},
      // What cannot be read: from the construct's line on.
      {"a here-document without its terminator", "  echo\ncat <<EOF\n  a\n", ".UU"},
      {"<< without a word", "cat <<\n  x\n", "UU"},
      {"EOF) ends no here-document", "x=$(cat <<EOF\nb\nEOF)\n  y\n", "UUUU"},
      {"an unclosed quote", "  echo\necho 'a\n  b\n", ".UU"},
      {"an unclosed $(", "echo $(\n  x\n", "UU"},
  };
  return rows;
}

TEST(ReadShell, HereDocumentsAndStrings) { ExpectRows(Language::Shell, ShellRows()); }

// Many look-alike rows put a string that spans a line after the doubtful byte. In "$a = $b / 2; $c
// = 'x\n  y';" the expected ".S" needs the slash read as a division, so that the quote after it
// still opens a string. The same holds for the rows on hash keys, methods, file tests and special
// variables.
TEST(ReadPerl, HereDocumentsPodAndQuotes) {
  ExpectRows(Language::Perl,
             {
                 {"<<\"EOF\"", "print <<\"EOF\";\n  $x\nEOF\n  f();\n", ".HH."},
                 {"<<'EOF'", "print <<'EOF';\n  $x\nEOF\n  f();\n", ".HH."},
                 {"<<EOF", "print $fh <<EOF;\n  $x\nEOF\n  f();\n", ".HH."},
                 {"<<~EOF with its terminator indented", "print <<~EOF;\n    a\n    EOF\n  f();\n",
                  ".HH."},
                 {"a blank then a quoted word", "print << \"EOF\";\n  a\nEOF\n  f();\n", ".HH."},
                 {"two on a line", "f(<<A, <<'B');\n  a\nA\n  b\nB\n  x();\n", ".HHHH."},
                 {"the body follows the line, the call goes on after it",
                  "f(<<EOF, 1,\n  a\nEOF\n  2);\n", ".HH."},
                 {"an unindented terminator only, without ~", "print <<EOF;\n  EOF\nEOF\n  f();\n",
                  ".HH."},
                 {"a shift", "$x = 1 << 2;\n  f();\n", ".."},
                 {"a shift by a number", "$x = 1<<2;\n  f();\n", ".."},
                 {"a shift assignment", "$x <<= 1;\n  f();\n", ".."},
                 {"<<EOF in a string", "print \"<<EOF\";\n  f();\n", ".."},
                 {"<<EOF in a comment", "# <<EOF\n  f();\n", ".."},
                 // POD and the data section.
                 {"POD through =cut", "=head1 NAME\n\n  x\n=cut\n  f();\n", "PPPP."},
                 {"POD without =cut runs to the end", "x();\n=pod\n  a\n", ".PP"},
                 {"= then a blank is no POD", "my $x\n= 1;\n  f();\n", "..."},
                 {"__END__", "x();\n__END__\n  data\n", ".DD"},
                 {"__DATA__", "x();\n__DATA__\n  data\n", ".DD"},
                 {"a format's picture lines", "format STDOUT =\n  @<<< @>>>\n  $a, $b\n.\n  x();\n",
                  ".SSS."},
                 // Strings and quote-like operators that span lines.
                 {"single quotes", "my $s = 'a\n  b';\n  c();\n", ".S."},
                 {"double quotes", "my $s = \"a\\\"\n  b\";\n  c();\n", ".S."},
                 {"q{} nests its braces", "my $s = q{a {b}\n  c};\n  d();\n", ".S."},
                 {"qw()", "my @a = qw(\n  a\n  b\n);\n  c();\n", ".SSS."},
                 {"qq with # as its delimiter", "my $s = qq#a\n  b#;\n  c();\n", ".S."},
                 {"s{}{} with the parts on two lines", "s{a}\n  {b}x;\n  c();\n", ".S."},
                 {"s/// over lines", "s/a/b\n  c/;\n  d();\n", ".S."},
                 {"a pattern after =~", "$x =~ /a\n  b/x;\n  c();\n", ".S."},
                 {"m with , for its delimiter", "$x =~ m,a\n  b,x;\n  c();\n", ".S."},
                 {"modifiers are no operator", "$x =~ s/a/b/s; $y = 'c\n  d';\n", ".S"},
                 {"a pattern after split", "split /a\n  b/, $x;\n  c();\n", ".S."},
                 // Look-alikes of quotes.
                 {"a division is no pattern", "$a = $b / 2; $c = 'x\n  y';\n", ".S"},
                 {"a hash key s", "$h{s} = 'a\n  b';\n", ".S"},
                 {"y => is a key", "f(y => 'a\n  b');\n", ".S"},
                 {"a method q", "$o->q('a\n  b');\n", ".S"},
                 {"-s is a file test", "if (-s $f) { $x = 'a\n  b' }\n", ".S"},
                 {"$#array starts no comment", "my $n = $#a; my $s = 'x\n  y';\n", ".S"},
                 {"$' is a variable", "print $'; my $s = \"x\n  y\";\n", ".S"},
                 {"a quote in a comment", "# it's\n  x();\n", ".."},
                 // What cannot be read.
                 {"a here-document without its terminator", "print <<EOF;\n  a\n", "UU"},
                 {"an unclosed string", "x();\nmy $s = 'a\n  b\n", ".UU"},
                 {"a format without its dot", "format =\n  @<<\n", "UU"},
             });
}

// A =begin block reads as free lines here, unlike Perl's POD, which reads P, yet a block without
// its =end is unreadable from its first line. Code inside #{ } is free too, while a string nested
// in that code keeps its later lines.
TEST(ReadRuby, HereDocumentsAndLiterals) {
  ExpectRows(Language::Ruby,
             {
                 {"<<~ID", "x = <<~EOS\n  a\n  EOS\n  y\n", ".HH."},
                 {"<<-ID", "x = <<-EOS\n  a\n    EOS\n  y\n", ".HH."},
                 {"<<ID ends at its word alone", "x = <<EOS\n  a\n  EOS\nEOS\n  y\n", ".HHH."},
                 {"<<~'ID'", "x = <<~'EOS'\n  #{a}\n  EOS\n  y\n", ".HH."},
                 {"<<-\"ID\"", "x = <<-\"EOS\"\n  a\n  EOS\n  y\n", ".HH."},
                 {"two on a line", "f(<<~A, <<~B)\n  a\n  A\n  b\n  B\n  x\n", ".HHHH."},
                 {"a command's argument", "puts <<~EOS\n  a\nEOS\n  y\n", ".HH."},
                 {"a method after the word", "x = <<~EOS.strip\n  a\nEOS\n  y\n", ".HH."},
                 {"an append", "arr << x\n  y\n", ".."},
                 {"an append without blanks", "arr<<x\n  y\n", ".."},
                 {"class << self", "class << self\n  def x; end\nend\n", "..."},
                 {"<<EOS in a string", "x = '<<EOS'\n  y\n", ".."},
                 // Comments and the data section.
                 {"=begin ... =end", "=begin\n  it's\n=end\n  x\n", "...."},
                 {"__END__", "x\n__END__\n  data\n", ".DD"},
                 {"__END__ indented is code", "x\n  __END__\n  y\n", "..."},
                 // Literals that span lines.
                 {"single quotes", "x = 'a\n  b'\n  y\n", ".S."},
                 {"double quotes", "x = \"a\n  b\"\n  y\n", ".S."},
                 {"%q{} nests its braces", "x = %q{a {b}\n  c}\n  y\n", ".S."},
                 {"%w[]", "x = %w[\n  a\n  b\n]\n  y\n", ".SSS."},
                 {"%() ", "x = %(a\n  b)\n  y\n", ".S."},
                 {"a pattern", "x =~ /a\n  b/\n  y\n", ".S."},
                 {"a command's pattern", "puts /a\n  b/\n  y\n", ".S."},
                 {"a command's %w[]", "p %w[a\n  b]\n  y\n", ".S."},
                 {"code in #{} is code", "x = \"#{\n  y\n}\"\n", "..."},
                 {"a string in #{}", "x = \"#{ \"a\n  b\" }\"\n  y\n", ".S."},
                 // Look-alikes.
                 {"a division", "a = b / 2; c = 'x\n  y'\n", ".S"},
                 {"a division, blanks before and after", "a = b/ 2 + c / 3; d = 'x\n  y'\n", ".S"},
                 {"a modulo", "y = x % 2; z = 'a\n  b'\n", ".S"},
                 {"the character ?'", "c = ?'\n  x\n", ".."},
                 {"the global $'", "x = $'; y = 'a\n  b'\n", ".S"},
                 {"a quote in a comment", "# it's\n  x\n", ".."},
                 // What cannot be read.
                 {"a here-document without its terminator", "x = <<~E\n  a\n", "UU"},
                 {"an unclosed string", "x\ny = 'a\n  b\n", ".UU"},
                 {"=begin without =end", "x\n=begin\n  a\n", ".UU"},
             });
}

// Code may follow the closing marker on its line. In "  EOT . 'b\n  c';" the marker's line stays H
// although a string opens on it, and the line after it is S, which gives "..HHS" for the whole
// text.
TEST(ReadPhp, HeredocsAndStrings) {
  ExpectRows(
      Language::Php,
      {
          {"text outside PHP", "<p>\n  it's\n<?php\n  $x = 1;\n?>\n  text\n", "......"},
          {"a heredoc", "<?php\n$x = <<<EOT\n  a\n  EOT;\n  $y = 1;\n", "..HH."},
          {"<<<\"ID\"", "<?php\n$x = <<<\"EOT\"\n  a\nEOT;\n  $y = 1;\n", "..HH."},
          {"a nowdoc", "<?php\n$x = <<<'EOT'\n  $a\nEOT;\n  $y = 1;\n", "..HH."},
          {"the marker then , and )", "<?php\nf(<<<EOT\n  a\n  EOT, 1);\n  g();\n", "..HH."},
          {"the marker only before no name byte", "<?php\n$x = <<<EOT\n  EOTX\n  EOT;\n  g();\n",
           "..HH."},
          {"a string after the marker", "<?php\n$x = <<<EOT\n  a\n  EOT . 'b\n  c';\n", "..HHS"},
          {"<<<EOT in a string", "<?php\n$x = '<<<EOT';\n  g();\n", "..."},
          // Strings.
          {"single quotes", "<?php\n$s = 'a\\'\n  b';\n  g();\n", "..S."},
          {"double quotes", "<?php\n$s = \"a\n  b\";\n  g();\n", "..S."},
          {"quotes inside {$...}", "<?php\n$s = \"{$a[\"k\"]}\n  b\";\n  g();\n", "..S."},
          {"<?= ", "<?= 'a\n  b' ?>\n  text\n", ".S."},
          {"an attribute is no comment", "<?php\n#[A('x\n  y')]\nclass C {}\n", "..S."},
          // Comments.
          {"comments", "<?php\n// it's\n  f();\n# it's\n  g();\n/* it's\n  */\n  h();\n",
           "........"},
          {"?> ends a line comment", "<?php // x ?> it's\n  text\n", ".."},
          // What cannot be read.
          {"a heredoc without its marker", "<?php\n$x = <<<EOT\n  a\n", ".UU"},
          {"an unclosed string", "<?php\n$s = 'a\n  b\n", ".UU"},
      });
}

// A text cut anywhere is still read without reading past it: every reader, on every prefix of
// texts that hold each construct.
TEST(Readers, EveryPrefixOfEveryConstruct) {
  // One dense text for each language, in the order shell, Perl, Ruby, PHP, with constructs nested
  // and set side by side so that cuts fall inside many of them.
  const std::string texts[] = {
      "cat <<-E\"O\"F $'a\\'b' \"${x:-$(echo `y` \"z\")}\" $((1<<2)) # c\n\tb\\\n\tEOF\n",
      "print <<~\"E\" . q{a{b}} . s{x}\n {y}r . $#a . -s $f . 'c\\'';\n  E\n=pod\n=cut\n",
      "x = <<~'E' + \"#{ %w[a] }\" + ?' + $' + %q(b) + /c/\n  E\n=begin\n=end\n",
      "<?php $x = <<<\"E\"\n  {$a}\n  E . \"{$b[\"k\"]}\" /* c */ // d ?> e <?= 'f' ?>\n",
  };
  const Language languages[] = {Language::Shell, Language::Perl, Language::Ruby, Language::Php};
  for (const std::string& text : texts) {
    // Each text goes to all four readers, not only to its own, so a reader also meets input that
    // is malformed in its language.
    for (Language language : languages) {
      // The bound is inclusive: size 0 tests the empty text and the last pass tests the whole one.
      for (std::size_t size = 0; size <= text.size(); ++size) {
        // A copy rather than a view, so that the bytes after the cut are not there to be read by
        // mistake.
        const std::string cut = text.substr(0, size);
        // Checks only the number of lines, not their reasons. A line is counted for each newline,
        // and one more for a last line without one: "a\nb" has 2, "a\n" has 1 and "" has 0.
        // Reindented() indexes the reading by line and relies on this.
        EXPECT_EQ(Read(language, cut).lines.size(),
                  static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n')) +
                      (!cut.empty() && cut.back() != '\n' ? 1 : 0));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Shell held to shfmt: lines the reader leaves alone are those whose blanks the parse holds.

// shfmt's JSON tree without its positions, which are all that blanks outside words change.
class Tree {
 public:
  // Keeps only a view, so the JSON text must outlive the object.
  explicit Tree(std::string_view json) : json_(json) {}

  // Reads one value from the current place and ignores what follows it. The place is not set back,
  // so an object can be used for one call only.
  std::string Normalized() {
    std::string out;
    Value(out);
    return out;
  }

 private:
  // Takes the key without its quotes. Most positions are matched by how the key ends, so any key
  // that ends in "Pos" or "End" is dropped from the tree with its value, whatever that holds.
  static bool IsPositionKey(std::string_view key) {
    auto ends = [&](std::string_view tail) {
      // The length test must come first: for the key "Op" and the tail "Pos", 2 - 3 would wrap
      // around and substr would throw.
      return key.size() >= tail.size() && key.substr(key.size() - tail.size()) == tail;
    };
    return ends("Pos") || ends("End") || key == "Hash" || key == "Rbrace" || key == "Lbrace" ||
           key == "Lparen" || key == "Rparen" || key == "Dollar";
  }

  // Skips the blanks JSON allows between tokens, so the tree does not depend on how the JSON
  // itself is laid out.
  void Blanks() {
    while (at_ < json_.size() &&
           (json_[at_] == ' ' || json_[at_] == '\t' || json_[at_] == '\n' || json_[at_] == '\r')) {
      ++at_;
    }
  }

  // Expects the place to be on the opening quote. The string is copied raw, with its quotes and
  // escapes, which is enough for comparing. A backslash is skipped together with the byte after
  // it, so an escaped quote does not end the string.
  void String(std::string& out) {
    const std::size_t start = at_;
    ++at_;
    while (at_ < json_.size() && json_[at_] != '"') at_ += json_[at_] == '\\' ? 2 : 1;
    ++at_;
    // substr cuts the length at the end of the text, so a string without its closing quote is
    // copied as far as it goes.
    out.append(json_.substr(start, at_ - start));
  }

  // Recursive descent: reads one value, appends its normalized form to `out` and leaves the place
  // just after it. For {"Pos":{"Offset":0},"Op":1} the first member is read and dropped, and
  // {"Op":1} is appended.
  void Value(std::string& out) {
    Blanks();
    // At the end of the text nothing is appended, so empty output from the tool gives an empty
    // tree.
    if (at_ >= json_.size()) return;
    const char c = json_[at_];
    if (c == '"') {
      String(out);
    } else if (c == '{') {
      ++at_;
      out += '{';
      // Turns false only when a member is kept, so dropped members leave no stray comma behind.
      bool first = true;
      for (;;) {
        Blanks();
        if (at_ >= json_.size() || json_[at_] == '}') break;
        // The key keeps its quotes. They go into the output as they are and are taken off only for
        // the test of its name.
        std::string key;
        String(key);
        Blanks();
        ++at_;  // :
        // Held apart from `out`, because whether the member stays is known only once its value has
        // been read. Dropped values must be read too, to move the place past them.
        std::string value;
        Value(value);
        // Positions are objects of an offset, a line and a column, whatever their key. Comments
        // (objects of a text alone) go too: shfmt hangs each on a node by its column.
        const bool position = value.rfind("{\"Offset\":", 0) == 0 ||
                              IsPositionKey(std::string_view(key).substr(1, key.size() - 2));
        // The value is already normalized here, so a position that stood before the text in the
        // comment object is gone and "Text" comes first.
        const bool comments = value.rfind("[{\"Text\":", 0) == 0;
        if (!position && !comments) {
          if (!first) out += ',';
          out += key + ':' + value;
          first = false;
        }
        Blanks();
        if (at_ < json_.size() && json_[at_] == ',') ++at_;
      }
      // Passes the closing brace. On text that breaks off, the place ends up beyond the size,
      // which is why the bounds tests compare with < and >= and not with equality.
      ++at_;
      out += '}';
    } else if (c == '[') {
      ++at_;
      out += '[';
      bool first = true;
      for (;;) {
        Blanks();
        if (at_ >= json_.size() || json_[at_] == ']') break;
        // Elements are never dropped, unlike members, so the comma can be written before the
        // element is read.
        if (!first) out += ',';
        Value(out);
        first = false;
        Blanks();
        if (at_ < json_.size() && json_[at_] == ',') ++at_;
      }
      ++at_;
      out += ']';
    } else {
      // Numbers, true, false and null are copied byte for byte up to the next delimiter. The
      // newline counts as one, so the last member of an indented object does not take the line
      // break with it.
      while (at_ < json_.size() && json_[at_] != ',' && json_[at_] != '}' && json_[at_] != ']' &&
             json_[at_] != '\n') {
        out += json_[at_++];
      }
    }
  }

  std::string_view json_;
  // The one reading place, shared by all the methods, each of which leaves it after what it has
  // read.
  std::size_t at_ = 0;
};

// shfmt's tree of `script`, positions left out; false when shfmt refuses the script.
bool ShfmtTree(const std::string& script, std::string& tree) {
  // One file a test: ctest runs the tests at once.
  const std::string path = testing::TempDir() + "kvconvert_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".sh";
  {
    // Binary mode writes the script's bytes unchanged. The block around the stream closes it,
    // which flushes the file before shfmt opens it.
    std::ofstream file(path, std::ios::binary);
    file << script;
  }
  // The script goes in on standard input. Error messages are thrown away, since a refusal shows in
  // the exit status.
  FILE* pipe = popen(("shfmt --tojson < '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string json;
  char buffer[4096];
  // Appends by count, because the bytes read carry no terminator. A count of zero means the end of
  // the output or an error.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    json.append(buffer, got);
  }
  // Waits for the command to end and gives its status, so the file is removed only after shfmt is
  // done with it.
  const int status = pclose(pipe);
  std::remove(path.c_str());
  // Set even when shfmt refuses the script, so callers must look at the result before they use the
  // tree.
  tree = Tree(json).Normalized();
  return status == 0 && !json.empty();
}

// `script` with the leading blanks of every line the reader leaves alone (`all`: of every line)
// replaced by `blanks`. A line without leading blanks keeps none: a fix keeps their width.
std::string Reindented(const std::string& script, const std::string& blanks, bool all) {
  // The reading is taken once, from the script as given, so changes made to earlier lines cannot
  // affect how later ones are judged.
  const Reading reading = Read(Language::Shell, script);
  std::string out;
  std::size_t line = 0;
  for (std::size_t start = 0; start < script.size(); ++line) {
    std::size_t end = script.find('\n', start);
    // One past the newline, or the end of the script when the last line has none, so each line is
    // copied together with its line end.
    end = end == std::string::npos ? script.size() : end + 1;
    std::size_t body = start;
    while (body < end && (script[body] == ' ' || script[body] == '\t')) ++body;
    // With a tab for `blanks`, "x='a\n  b'\n  echo\n" reads ".S." and becomes "x='a\n
    // b'\n\techo\n": the first line has no blanks to replace, the second is kept and the third is
    // free. With `all`, the second line gets the tab too.
    if (body > start && (all || reading.lines[line] == Reason::None)) {
      out += blanks;
    } else {
      out.append(script, start, body - start);
    }
    out.append(script, body, end - body);
    start = end;
  }
  return out;
}

bool HaveShfmt() {
#ifdef _WIN32
  return false;  // shfmt is a native tool, and this test runs under Wine there
#else
  // The shell returns a nonzero status when it cannot find the command, so a missing tool and a
  // failing one both count as absent.
  return std::system("shfmt --version >/dev/null 2>&1") == 0;
#endif
}

// Scripts of random runs of constructs; `@` at a line's start stands for blanks of any width
// where the script's own layout is free.
std::vector<std::string> GeneratedScripts() {
  // Each piece is complete and ends in a newline, so pieces can follow one another in any order. A
  // line without `@` belongs to a here-document or runs on inside a string or ${ }, where its
  // blanks are text. Every `@` is replaced, wherever it stands, so a piece cannot hold one as
  // text.
  const char* const pieces[] = {
      "@cat <<EOF\n  body $x\n\tEOF x\nEOF\n",
      "@cat <<-'END'\n\tliteral $x\n\t  more\n\tEND\n",
      "@x=\"a\n   b  \n\tc\"\n",
      "@echo $((1<<2)) $(( y <<= 1 ))\n",
      "@((y <<= 3))\n",
      "@# a comment: <<EOF and \"a quote\n",
      "@echo \"<<EOF\" '<<EOF' a#b \\<<EOF\n",
      "@cat <<<\"a here-string\"\n",
      "@y=$(cat <<X\n  in a substitution\nX\n@)\n",
      "@cat <<A <<\"B\"\n a\nA\n  b\nB\n",
      "@z=`cat <<Q\n q\nQ\n@`\n",
      "@case $v in\n@a) echo \"x\n  y\" ;;\n@esac\n",
      "@w=$(case $v in a) echo '1\n  2' ;; esac)\n",
      "@printf '%s\\n' $'dollar\\'\n  single'\n",
      "@if true; then\n@cat <<E\"O\"F\n  $not expanded\nEOF\n@fi\n",
      "@f() {\n@echo ${v:-\n  default}\n@}\n",
      "@let \"n <<= 2\" n=1\n",
      "@echo a#b \\\n@continued\n",
      "@echo \"$(echo \"nested\n  inner\")\"\n",
      "@cat <<EOF\na\\\nEOF\nEOF\n",
      "@echo $(\n@cat <<EOF\n x\nEOF\n@)\n",
      "@for ((i = 0; i << 1; i++)); do\n@echo \"$i\n  \"\n@done\n",
      "@echo \"$(cat <<EOF\n  x\nEOF\n@)\"\n",
      "@cat <<EOF |\n  body\nEOF\n@sed 's/a/b/'\n",
      "@arr=(\n@'a b'\n@\"c\n  d\"\n@)\n",
      "@echo ${#x} ${x#*/} ${x//\\//a} 'q\n  r'\n",
      "@diff <(echo \"a\n  b\") <(echo c)\n",
      "@cat <<EOF\n$(echo \"\n  inner\")\nEOF\n",
      "@case $x in\n@a) echo 1 ;; # it's\n@esac\n",
      "@x=$(f() {\n@cat <<E\n  in\nE\n@}; f)\n",
      "@w=$(case $v in (a) echo \"1\n  2\" ;; esac)\n",
      "@echo $[1<<2] $\"a\n  b\"\n",
      "@echo {a,b}#c 'it''s\n  x'\n",
      "@cat <<- \tEOF\n\t  t\n\tEOF\n",
  };
  // The empty entry matters: it yields free lines without blanks, which Reindented() must leave
  // without any.
  const char* const indents[] = {"", "  ", "\t", "    ", " \t", "\t "};
  // The seed is fixed and the standard defines this generator's output, so a failing script comes
  // back on the next run. Adding a piece or an indent changes what the draws select, and with it
  // the scripts.
  std::mt19937 pick(20240611);
  std::vector<std::string> scripts;
  for (int n = 0; n < 80; ++n) {
    std::string script;
    // Two to six pieces a script.
    const std::size_t count = 2 + pick() % 5;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string_view piece = pieces[pick() % std::size(pieces)];
      for (char c : piece) {
        if (c == '@') {
          // Drawn anew for each `@`, so the lines of one piece can be indented differently, with
          // tabs and spaces mixed.
          script += indents[pick() % std::size(indents)];
        } else {
          script += c;
        }
      }
    }
    scripts.push_back(script);
  }
  return scripts;
}

TEST(ReadShell, ShfmtParsesTheSameAfterAFix) {
  if (!HaveShfmt()) GTEST_SKIP() << "shfmt is not installed";
  std::vector<std::string> scripts = GeneratedScripts();
  for (const Row& row : ShellRows()) {
    // Rows with a U hold constructs that are cut short or malformed, and the test requires shfmt
    // to accept each script it is given. Rows with carriage returns are left out as well.
    if (row.lines.find('U') == std::string::npos && row.text.find('\r') == std::string::npos) {
      scripts.push_back(row.text);
    }
  }
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    std::string before;
    // Stops the whole test when shfmt refuses a script, since there is then no tree to hold the
    // re-indented one against.
    ASSERT_TRUE(ShfmtTree(script, before));
    // A tab and spaces are not alike to the shell: <<- strips leading tabs and nothing else, so
    // both kinds must leave the tree as it was. Three spaces match none of the generated indents,
    // so that pass changes each free line that has blanks.
    for (const std::string blanks : {"\t", "   "}) {
      std::string after;
      const std::string fixed = Reindented(script, blanks, false);
      // A re-indented script that no longer parses fails here, apart from one that parses to
      // another tree.
      ASSERT_TRUE(ShfmtTree(fixed, after)) << fixed;
      EXPECT_EQ(after, before) << fixed;
    }
  }
}

// The comparison itself sees a fault: re-indenting every line changes a here-document's body
// and a string's text, and the trees differ.
TEST(ReadShell, ShfmtSeesABodyLaidOut) {
  if (!HaveShfmt()) GTEST_SKIP() << "shfmt is not installed";
  // One script for each kind of kept text. The terminator EOF has no leading blanks, so
  // re-indenting leaves it in place and only the body line changes.
  for (const std::string script : {"cat <<EOF\n  body\nEOF\n", "x='a\n  b'\n"}) {
    std::string before;
    std::string after;
    ASSERT_TRUE(ShfmtTree(script, before));
    // The changed script must still parse, so that the difference expected below comes from the
    // text in the tree and not from a refusal.
    ASSERT_TRUE(ShfmtTree(Reindented(script, "\t", true), after));
    EXPECT_NE(after, before) << script;
  }
}

}  // namespace
}  // namespace kvconvert::lang
