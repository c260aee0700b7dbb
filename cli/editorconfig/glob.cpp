#include "editorconfig/glob.h"

#include <algorithm>
#include <cstring>

namespace kvconvert::editorconfig {

namespace {

// A number in a path has at most this many digits to fall in a range: its value then fits in 64
// bits with its sign. Longer bounds are out of reach.
constexpr std::size_t MAX_NUMBER_DIGITS = 18;
// Positions ahead at which a number started here can end: a sign and the digits.
constexpr std::size_t RANGE_RING = 32;

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Where the bracket expression opened at `open` closes: NONE with `unclosed` set when nothing
// closes it, NONE alone when a '/' comes first (then the '[' is an ordinary character).
std::size_t BracketEnd(std::string_view p, std::size_t open, bool& unclosed) {
  unclosed = false;
  std::size_t j = open + 1;
  if (j < p.size() && p[j] == '!') {
    ++j;
  }
  if (j < p.size() && p[j] == ']') {
    ++j;  // a ']' first is a member
  }
  while (j < p.size()) {
    if (p[j] == '\\') {
      j += 2;
    } else if (p[j] == '/') {
      return NONE;
    } else if (p[j] == ']') {
      return j;
    } else {
      ++j;
    }
  }
  unclosed = true;
  return NONE;
}

// A signed decimal bound of a number range, at most MAX_NUMBER_DIGITS significant digits.
bool ParseBound(std::string_view text, std::int64_t& value, bool& tooLong) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) {
    return false;
  }
  while (i + 1 < text.size() && text[i] == '0') {
    ++i;
  }
  if (text.size() - i > MAX_NUMBER_DIGITS) {
    tooLong = true;
  }
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) {
      return false;
    }
    if (!tooLong) {
      v = v * 10 + (text[i] - '0');
    }
  }
  value = negative ? -v : v;
  return true;
}

// Whether the text between braces is a number range "N..M", and its bounds.
bool ParseRange(std::string_view content, std::int64_t& low, std::int64_t& high, bool& tooLong) {
  const std::size_t dots = content.find("..");
  if (dots == std::string_view::npos) {
    return false;
  }
  tooLong = false;
  return ParseBound(content.substr(0, dots), low, tooLong) &&
         ParseBound(content.substr(dots + 2), high, tooLong);
}

// What a byte of the pattern is, found before the automaton is built, since a '{' means
// something only if a '}' closes it and a ',' only inside braces that hold one.
enum class Role : std::uint8_t {
  Plain,
  AlternativesOpen,
  AlternativesClose,
  Comma,  // between alternatives
  RangeOpen,
};

}  // namespace

class Glob::Builder {
 public:
  Builder(Glob& glob, std::string_view pattern, std::size_t bodyStart, std::string& problem)
      : glob_(glob), p_(pattern), bodyStart_(bodyStart), problem_(problem) {}

  void Build() {
    FindRoles();
    Emit();
  }

 private:
  // A piece of automaton with its exits not yet joined: a list threaded through the unset
  // `out` fields, each holding the next exit (slot = node * 2 + 1 for out1), -1 ending it.
  struct Fragment {
    std::int32_t start = -1;
    std::int32_t head = -1;
    std::int32_t tail = -1;
  };
  struct Group {
    Fragment before;  // the sequence that the group continues
    std::vector<Fragment> alternatives;
  };

  std::int32_t& Slot(std::int32_t slot) {
    Node& node = glob_.nodes_[static_cast<std::size_t>(slot >> 1)];
    return (slot & 1) != 0 ? node.out1 : node.out;
  }

  void Patch(std::int32_t head, std::int32_t target) {
    while (head >= 0) {
      std::int32_t& slot = Slot(head);
      const std::int32_t next = slot;
      slot = target;
      head = next;
    }
  }

  std::int32_t Add(Kind kind, std::uint8_t byte = 0, std::uint32_t index = 0) {
    Node node;
    node.kind = kind;
    node.byte = byte;
    node.index = index;
    glob_.nodes_.push_back(node);
    return static_cast<std::int32_t>(glob_.nodes_.size() - 1);
  }

  // A node whose single exit is open.
  static Fragment Single(std::int32_t node) { return {node, node * 2, node * 2}; }

  static Fragment Join(Fragment a, Fragment b, Glob::Builder& self) {
    if (a.start < 0) {
      return b;
    }
    self.Patch(a.head, b.start);
    return {a.start, b.head, b.tail};
  }

  // Exits of both: b's list hung after a's.
  Fragment Union(std::int32_t start, Fragment a, Fragment b) {
    Slot(a.tail) = b.head;
    return {start, a.head, b.tail};
  }

  // `body` repeated any number of times: a loop through a split.
  Fragment Loop(Kind kind) {
    const std::int32_t split = Add(Kind::Split);
    const std::int32_t body = Add(kind);
    glob_.nodes_[static_cast<std::size_t>(body)].out = split;
    glob_.nodes_[static_cast<std::size_t>(split)].out = body;
    return {split, split * 2 + 1, split * 2 + 1};
  }

  void Append(Fragment f) { current_ = Join(current_, f, *this); }

  void AppendNode(std::int32_t node) {
    Append(Single(node));
    const Node& n = glob_.nodes_[static_cast<std::size_t>(node)];
    afterSlash_ = n.kind == Kind::Byte && n.byte == '/';
  }

  void Literal(char c) { AppendNode(Add(Kind::Byte, static_cast<std::uint8_t>(c))); }

  void Problem(const char* message) {
    if (problem_.empty()) {
      problem_ = message;
    }
  }

  void FindRoles() {
    roles_.assign(p_.size(), Role::Plain);
    closeOf_.assign(p_.size(), NONE);
    struct Open {
      std::size_t at;
      std::size_t firstComma;  // index into commas
    };
    std::vector<Open> open;
    std::vector<std::size_t> commas;
    std::size_t i = 0;
    while (i < p_.size()) {
      const char c = p_[i];
      if (c == '\\') {
        i += 2;
      } else if (c == '[') {
        bool unclosed = false;
        const std::size_t end = BracketEnd(p_, i, unclosed);
        i = end == NONE ? i + 1 : end + 1;
      } else if (c == '{') {
        open.push_back({i, commas.size()});
        ++i;
      } else if (c == ',' && !open.empty()) {
        commas.push_back(i);
        ++i;
      } else if (c == '}' && !open.empty()) {
        const Open group = open.back();
        open.pop_back();
        closeOf_[group.at] = i;
        if (commas.size() > group.firstComma) {
          roles_[group.at] = Role::AlternativesOpen;
          roles_[i] = Role::AlternativesClose;
          for (std::size_t k = group.firstComma; k < commas.size(); ++k) {
            roles_[commas[k]] = Role::Comma;
          }
        } else if (IsRange(group.at, i)) {
          roles_[group.at] = Role::RangeOpen;
        }
        commas.resize(group.firstComma);
        ++i;
      } else {
        ++i;
      }
    }
    // A '{' left open is an ordinary character: the format says so, so it is no problem.
  }

  // Whether the braces p_[open..close] hold a number range; its bounds are kept if so.
  bool IsRange(std::size_t open, std::size_t close) {
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool tooLong = false;
    if (!ParseRange(p_.substr(open + 1, close - open - 1), low, high, tooLong)) {
      return false;
    }
    if (tooLong) {
      Problem("a number range with more than 18 digits matches no number");
      low = 1;
      high = 0;
    } else if (low > high) {
      Problem("a number range whose first bound is the larger matches no number");
    }
    rangeBounds_.push_back({low, high});
    return true;
  }

  // The class of the bracket expression p_[open..close].
  std::uint32_t Class(std::size_t open, std::size_t close) {
    ByteSet set{};
    std::size_t j = open + 1;
    const bool negated = p_[j] == '!';
    if (negated) {
      ++j;
    }
    const auto next = [&]() {
      if (p_[j] == '\\' && j + 1 < close) {
        ++j;
      }
      return static_cast<unsigned char>(p_[j++]);
    };
    while (j < close) {
      const unsigned char low = next();
      unsigned char high = low;
      if (j + 1 < close && p_[j] == '-') {
        ++j;
        high = next();
      }
      for (unsigned c = low; c <= high; ++c) {
        set[c >> 6] |= std::uint64_t{1} << (c & 63);
      }
    }
    if (negated) {
      for (std::uint64_t& word : set) {
        word = ~word;
      }
    }
    glob_.classes_.push_back(set);
    return static_cast<std::uint32_t>(glob_.classes_.size() - 1);
  }

  void Emit() {
    std::vector<Group> groups;
    std::size_t range = 0;
    std::size_t i = 0;
    std::size_t bodyNodes = NONE;
    while (i < p_.size()) {
      if (bodyNodes == NONE && i >= bodyStart_) {
        bodyNodes = glob_.nodes_.size();
      }
      const char c = p_[i];
      if (c == '\\') {
        Literal(i + 1 < p_.size() ? p_[i + 1] : '\\');
        i += 2;
      } else if (c == '[') {
        bool unclosed = false;
        const std::size_t end = BracketEnd(p_, i, unclosed);
        if (unclosed) {
          Problem("a '[' is not closed: it is taken as an ordinary character");
        }
        if (end == NONE) {
          Literal('[');
          ++i;
        } else {
          AppendNode(Add(Kind::Class, 0, Class(i, end)));
          i = end + 1;
        }
      } else if (c == '{' && roles_[i] == Role::AlternativesOpen) {
        groups.push_back({current_, {}});
        current_ = {};
        afterSlash_ = false;
        ++i;
      } else if (c == ',' && roles_[i] == Role::Comma) {
        groups.back().alternatives.push_back(current_);
        current_ = {};
        afterSlash_ = false;
        ++i;
      } else if (c == '}' && roles_[i] == Role::AlternativesClose) {
        Group group = std::move(groups.back());
        groups.pop_back();
        group.alternatives.push_back(current_);
        current_ = group.before;
        Append(Alternatives(group.alternatives));
        afterSlash_ = false;
        ++i;
      } else if (c == '{' && roles_[i] == Role::RangeOpen) {
        glob_.ranges_.push_back(rangeBounds_[range++]);
        AppendNode(Add(Kind::Range, 0, static_cast<std::uint32_t>(glob_.ranges_.size() - 1)));
        i = closeOf_[i] + 1;
      } else if (c == '?') {
        AppendNode(Add(Kind::AnyButSlash));
        ++i;
      } else if (c == '*') {
        std::size_t run = i;
        while (run < p_.size() && p_[run] == '*') {
          ++run;
        }
        if (run - i == 1) {
          Append(Loop(Kind::AnyButSlash));
        } else if (run - i == 2 && afterSlash_ && run < p_.size() && p_[run] == '/') {
          // "/**/": no directory between the slashes, or any number of them.
          const std::int32_t split = Add(Kind::Split);
          Fragment some = Loop(Kind::AnyByte);
          some = Join(some, Single(Add(Kind::Byte, '/')), *this);
          glob_.nodes_[static_cast<std::size_t>(split)].out = some.start;
          Append(Union(split, {split, split * 2 + 1, split * 2 + 1}, some));
          ++run;
        } else {
          Append(Loop(Kind::AnyByte));
        }
        afterSlash_ = false;
        i = run;
      } else {
        Literal(c);
        ++i;
      }
    }
    // Braces that never closed were taken literally; their groups cannot be open here.
    const std::int32_t match = Add(Kind::Match);
    Patch(current_.head, match);
    glob_.start_ = current_.start;
    if (bodyNodes == NONE) {
      bodyNodes = glob_.nodes_.size();
    }
    bodyNodes_ = bodyNodes;
  }

  Fragment Alternatives(std::vector<Fragment>& alternatives) {
    for (Fragment& a : alternatives) {
      if (a.start < 0) {
        a = Single(Add(Kind::Jump));
      }
    }
    Fragment result = alternatives.back();
    for (std::size_t k = alternatives.size() - 1; k-- > 0;) {
      const std::int32_t split = Add(Kind::Split);
      glob_.nodes_[static_cast<std::size_t>(split)].out = alternatives[k].start;
      glob_.nodes_[static_cast<std::size_t>(split)].out1 = result.start;
      result = Union(split, alternatives[k], result);
    }
    return result;
  }

 public:
  std::size_t bodyNodes_ = 0;

 private:
  Glob& glob_;
  std::string_view p_;
  std::size_t bodyStart_;
  std::string& problem_;
  std::vector<Role> roles_;
  std::vector<std::size_t> closeOf_;
  std::vector<NumberRange> rangeBounds_;
  Fragment current_;
  bool afterSlash_ = false;
};

Glob Glob::Compile(std::string_view name, std::string& problem) {
  problem.clear();
  Glob glob;
  const bool anchored = name.find('/') != std::string_view::npos;
  std::string pattern;
  std::size_t bodyStart = 0;
  if (anchored) {
    if (name[0] != '/') {
      pattern = '/';
    }
    pattern += name;
  } else {
    pattern = "/**/";
    bodyStart = pattern.size();
    pattern += name;
  }
  Builder builder(glob, pattern, bodyStart, problem);
  builder.Build();
  if (!anchored) {
    glob.basenameOnly_ = true;
    for (std::size_t k = builder.bodyNodes_; k < glob.nodes_.size(); ++k) {
      if (glob.Accepts(glob.nodes_[k], '/')) {
        glob.basenameOnly_ = false;
      }
    }
  }
  glob.FindLastBytes();
  glob.FindPrefix();
  glob.everything_ = name == "*" || name == "**";
  return glob;
}

bool Glob::Accepts(const Node& node, unsigned char c) const {
  switch (node.kind) {
    case Kind::Byte:
      return c == node.byte;
    case Kind::AnyButSlash:
      return c != '/';
    case Kind::AnyByte:
      return true;
    case Kind::Class:
      return Has(classes_[node.index], c);
    default:
      return false;
  }
}

// The bytes that a consuming node just before the end can take, so that most paths that do not
// match are turned away by their last byte alone.
void Glob::FindLastBytes() {
  const std::size_t m = nodes_.size();
  // The nodes from which the end is reached without consuming: walked back from Match.
  std::vector<std::vector<std::int32_t>> into(m);
  std::vector<std::int32_t> work;
  for (std::size_t k = 0; k < m; ++k) {
    const Node& node = nodes_[k];
    if (node.kind == Kind::Split || node.kind == Kind::Jump) {
      into[static_cast<std::size_t>(node.out)].push_back(static_cast<std::int32_t>(k));
      if (node.kind == Kind::Split) {
        into[static_cast<std::size_t>(node.out1)].push_back(static_cast<std::int32_t>(k));
      }
    } else if (node.kind == Kind::Match) {
      work.push_back(static_cast<std::int32_t>(k));
    }
  }
  std::vector<bool> ends(m, false);
  for (const std::int32_t k : work) {
    ends[static_cast<std::size_t>(k)] = true;
  }
  while (!work.empty()) {
    const std::int32_t k = work.back();
    work.pop_back();
    for (const std::int32_t from : into[static_cast<std::size_t>(k)]) {
      if (!ends[static_cast<std::size_t>(from)]) {
        ends[static_cast<std::size_t>(from)] = true;
        work.push_back(from);
      }
    }
  }
  lastBytes_ = {};
  for (const Node& node : nodes_) {
    if (node.out < 0 || !ends[static_cast<std::size_t>(node.out)] || node.kind == Kind::Split ||
        node.kind == Kind::Jump) {
      continue;
    }
    for (unsigned c = 0; c < 256; ++c) {
      if (node.kind == Kind::Range ? IsDigit(static_cast<char>(c))
                                   : Accepts(node, static_cast<unsigned char>(c))) {
        lastBytes_[c >> 6] |= std::uint64_t{1} << (c & 63);
      }
    }
  }
}

void Glob::FindPrefix() {
  prefix_.clear();
  for (std::int32_t k = start_; k >= 0 && nodes_[static_cast<std::size_t>(k)].kind == Kind::Byte;
       k = nodes_[static_cast<std::size_t>(k)].out) {
    prefix_ += static_cast<char>(nodes_[static_cast<std::size_t>(k)].byte);
  }
}

namespace {

// The live states of the automaton at one position: a list and its membership bits.
struct StateList {
  std::int32_t* items;
  std::uint64_t* marks;
  std::size_t size = 0;

  bool Marked(std::int32_t k) const {
    return ((marks[static_cast<std::size_t>(k) >> 6] >> (k & 63)) & 1) != 0;
  }
  void Mark(std::int32_t k) const {
    marks[static_cast<std::size_t>(k) >> 6] |= std::uint64_t{1} << (k & 63);
  }
};

}  // namespace

bool Glob::Matches(std::string_view subject) const {
  if (start_ < 0 || subject.empty()) {
    return false;
  }
  if (everything_) {
    return true;
  }
  if (!Has(lastBytes_, static_cast<unsigned char>(subject.back())) ||
      subject.substr(0, prefix_.size()) != prefix_) {
    return false;
  }
  if (basenameOnly_) {
    const std::size_t slash = subject.rfind('/');
    if (slash != std::string_view::npos) {
      subject.remove_prefix(slash);
    }
  }
  // Room for small automata on the stack; larger ones (long section names) on the heap.
  constexpr std::size_t SMALL = 256;
  const std::size_t m = nodes_.size();
  const std::size_t words = (m + 63) / 64;
  std::int32_t small[3 * SMALL];
  std::uint64_t smallMarks[2 * SMALL / 64];
  std::vector<std::int32_t> big;
  std::vector<std::uint64_t> bigMarks;
  std::int32_t* items = small;
  std::uint64_t* marks = smallMarks;
  if (m > SMALL) {
    big.resize(3 * m);
    bigMarks.resize(2 * words);
    items = big.data();
    marks = bigMarks.data();
  }
  StateList lists[2] = {{items, marks}, {items + m, marks + words}};
  std::int32_t* stack = items + 2 * m;

  const auto add = [&](StateList& list, std::int32_t k) {
    if (list.Marked(k)) {
      return;
    }
    list.Mark(k);
    std::size_t depth = 0;
    stack[depth++] = k;
    while (depth > 0) {
      const std::int32_t x = stack[--depth];
      const Node& node = nodes_[static_cast<std::size_t>(x)];
      if (node.kind == Kind::Split || node.kind == Kind::Jump) {
        for (const std::int32_t y : {node.out, node.kind == Kind::Split ? node.out1 : -1}) {
          if (y >= 0 && !list.Marked(y)) {
            list.Mark(y);
            stack[depth++] = y;
          }
        }
      } else {
        list.items[list.size++] = x;
      }
    }
  };

  // Numbers matched by ranges end ahead of the position: their continuations wait here.
  std::vector<std::vector<std::int32_t>> pending;
  std::size_t pendingCount = 0;
  if (!ranges_.empty()) {
    pending.resize(RANGE_RING);
  }

  std::memset(lists[0].marks, 0, words * sizeof(std::uint64_t));
  add(lists[0], start_);
  std::size_t current = 0;
  const std::size_t n = subject.size();
  for (std::size_t i = 0;; ++i) {
    StateList& now = lists[current];
    if (i == n) {
      for (std::size_t k = 0; k < now.size; ++k) {
        if (nodes_[static_cast<std::size_t>(now.items[k])].kind == Kind::Match) {
          return true;
        }
      }
      return false;
    }
    StateList& next = lists[1 - current];
    next.size = 0;
    std::memset(next.marks, 0, words * sizeof(std::uint64_t));
    const auto c = static_cast<unsigned char>(subject[i]);
    for (std::size_t k = 0; k < now.size; ++k) {
      const Node& node = nodes_[static_cast<std::size_t>(now.items[k])];
      if (node.kind == Kind::Range) {
        const NumberRange& range = ranges_[node.index];
        std::size_t j = i;
        bool negative = false;
        if (j < n && (subject[j] == '+' || subject[j] == '-')) {
          negative = subject[j] == '-';
          ++j;
        }
        const std::size_t digits = j;
        std::int64_t value = 0;
        while (j < n && IsDigit(subject[j]) && j - digits < MAX_NUMBER_DIGITS &&
               !(j > digits && subject[digits] == '0')) {
          value = value * 10 + (subject[j] - '0');
          ++j;
          const std::int64_t v = negative ? -value : value;
          if (v >= range.low && v <= range.high) {
            pending[j % RANGE_RING].push_back(node.out);
            ++pendingCount;
          }
        }
      } else if (node.kind != Kind::Match && Accepts(node, c)) {
        add(next, node.out);
      }
    }
    if (pendingCount > 0) {
      std::vector<std::int32_t>& arrived = pending[(i + 1) % RANGE_RING];
      for (const std::int32_t k : arrived) {
        add(next, k);
      }
      pendingCount -= arrived.size();
      arrived.clear();
    }
    if (next.size == 0 && pendingCount == 0) {
      return false;
    }
    current = 1 - current;
  }
}

}  // namespace kvconvert::editorconfig
