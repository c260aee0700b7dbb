// A .editorconfig section name compiled into an automaton over the bytes of a path, and the
// matcher that runs it. Matching keeps the set of live states (no backtracking), so its cost is
// at most the path's length times the automaton's size, whatever the pattern.
#ifndef KVFILTER_CLI_EDITORCONFIG_GLOB_H
#define KVFILTER_CLI_EDITORCONFIG_GLOB_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvconvert::editorconfig {

class Glob {
 public:
  // A glob that matches nothing.
  Glob() = default;

  // The section name `name` of a .editorconfig. A name with a '/' is anchored to the file's
  // directory; any other matches at every level below it. A '{' that does not close is an
  // ordinary character, as the format has it. `problem` is left empty, or says what the format
  // leaves open in the name: a '[' that does not close (taken literally), a number range whose
  // bounds are reversed or out of reach (it matches no number).
  static Glob Compile(std::string_view name, std::string& problem);

  // Whether the glob matches the path `subject`: the file's path from the '/' that follows
  // the .editorconfig's directory, that '/' included ("/src/main.c").
  bool Matches(std::string_view subject) const;

  // The automaton's size: matching a path costs at most its length times this.
  std::size_t Size() const { return nodes_.size(); }

 private:
  enum class Kind : std::uint8_t { Byte, AnyButSlash, AnyByte, Class, Range, Split, Jump, Match };
  struct Node {
    Kind kind = Kind::Match;
    std::uint8_t byte = 0;
    std::uint32_t index = 0;  // into classes_ or ranges_
    std::int32_t out = -1;
    std::int32_t out1 = -1;  // Split's second way
  };
  struct NumberRange {
    std::int64_t low;
    std::int64_t high;  // low > high: matches no number
  };
  using ByteSet = std::array<std::uint64_t, 4>;

  class Builder;
  friend class Builder;

  static bool Has(const ByteSet& set, unsigned char c) {
    return ((set[c >> 6] >> (c & 63)) & 1) != 0;
  }
  bool Accepts(const Node& node, unsigned char c) const;
  void FindLastBytes();
  void FindPrefix();

  std::vector<Node> nodes_;
  std::vector<ByteSet> classes_;
  std::vector<NumberRange> ranges_;
  std::int32_t start_ = -1;
  ByteSet lastBytes_{};        // the bytes a matching path can end with
  std::string prefix_;         // the bytes a matching path starts with
  bool basenameOnly_ = false;  // no '/' past the implied prefix: only the last component counts
  bool everything_ = false;    // "*" or "**": any path
};

}  // namespace kvconvert::editorconfig

#endif  // KVFILTER_CLI_EDITORCONFIG_GLOB_H
