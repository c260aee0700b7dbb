// The matcher works in two levels, each with the classic star algorithm that only ever goes back
// to the last star: the pattern's components against the path's components (a `**` component is
// the star, a plain component the letter), and inside one component its characters against the
// component's (a `*` the star). Going back only to the last star is enough because whatever an
// earlier star could take instead, the later one can take as well; so the work stays a product of
// the two lengths whatever the pattern, and nothing is allocated.
#include "tree/exclude.h"

#include <cstddef>
#include <string_view>

namespace kvconvert {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// The named classes, on bytes and ASCII only, as git has them: a UTF-8 byte is in none, and its
// space leaves out \v and \f.
bool InNamedClass(std::string_view name, unsigned char c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool graph = c > ' ' && c < 0x7f;
  if (name == "alnum") {
    return upper || lower || digit;
  }
  if (name == "alpha") {
    return upper || lower;
  }
  if (name == "blank") {
    return c == ' ' || c == '\t';
  }
  if (name == "cntrl") {
    return c < ' ' || c == 0x7f;
  }
  if (name == "digit") {
    return digit;
  }
  if (name == "graph") {
    return graph;
  }
  if (name == "lower") {
    return lower;
  }
  if (name == "print") {
    return graph || c == ' ';
  }
  if (name == "punct") {
    return graph && !upper && !lower && !digit;
  }
  if (name == "space") {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
  if (name == "upper") {
    return upper;
  }
  if (name == "xdigit") {
    return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  return false;
}

bool IsClassName(std::string_view name) {
  for (const std::string_view known : {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                       "lower", "print", "punct", "space", "upper", "xdigit"}) {
    if (name == known) {
      return true;
    }
  }
  return false;
}

struct ClassResult {
  std::size_t end = NONE;  // just past the closing ']'; NONE for a class that has none
  bool matched = false;
};

// Reads the class that opens at `pattern[open]` and tests `c` against it. The first member may
// be ']'; '-' between two members is a range, else itself; "[:" opens a named class only when
// ":]" closes it before the next ']', and is a plain '[' otherwise. A class that is not closed,
// or names a class that does not exist, makes the whole pattern match nothing, as in git.
ClassResult ReadClass(std::string_view pattern, std::size_t open, unsigned char c) {
  const std::size_t size = pattern.size();
  std::size_t i = open + 1;
  const bool negated = i < size && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) {
    ++i;
  }
  bool matched = false;
  unsigned prev = 0;  // the member before, which a '-' would start a range from; 0: none
  while (true) {
    if (i >= size) {
      return {};
    }
    unsigned member = static_cast<unsigned char>(pattern[i]);
    if (member == '\\') {
      if (++i >= size) {
        return {};
      }
      member = static_cast<unsigned char>(pattern[i]);
      matched = matched || c == member;
    } else if (member == '-' && prev != 0 && i + 1 < size && pattern[i + 1] != ']') {
      unsigned last = static_cast<unsigned char>(pattern[++i]);
      if (last == '\\') {
        if (++i >= size) {
          return {};
        }
        last = static_cast<unsigned char>(pattern[i]);
      }
      matched = matched || (c >= prev && c <= last);
      member = 0;
    } else if (member == '[' && i + 1 < size && pattern[i + 1] == ':') {
      const std::size_t name = i + 2;
      std::size_t close = name;
      while (close < size && pattern[close] != ']') {
        ++close;
      }
      if (close >= size) {
        return {};
      }
      if (close == name || pattern[close - 1] != ':') {
        matched = matched || c == '[';  // no ":]": the '[' is a member, and ':' the next
      } else {
        const std::string_view named = pattern.substr(name, close - 1 - name);
        if (!IsClassName(named)) {
          return {};
        }
        matched = matched || InNamedClass(named, c);
        i = close;
        member = 0;
      }
    } else {
      matched = matched || c == member;
    }
    prev = member;
    if (++i < size && pattern[i] == ']') {
      return {i + 1, matched != negated};
    }
  }
}

// Whether the pattern can match anything: each class closed, each '\' followed by a character.
bool Readable(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '\\') {
      if (i + 1 >= pattern.size()) {
        return false;
      }
      i += 2;
    } else if (pattern[i] == '[') {
      i = ReadClass(pattern, i, 0).end;
      if (i == NONE) {
        return false;
      }
    } else {
      ++i;
    }
  }
  return true;
}

// Whether the character of `pattern` at `at` (not a '*') matches `c`; `next` is where the one
// after it starts.
bool CharMatches(std::string_view pattern, std::size_t at, unsigned char c, std::size_t& next) {
  switch (pattern[at]) {
    case '?':
      next = at + 1;
      return true;
    case '\\':
      next = at + 2;
      return static_cast<unsigned char>(pattern[at + 1]) == c;
    case '[': {
      const ClassResult result = ReadClass(pattern, at, c);
      next = result.end;
      return result.matched;
    }
    default:
      next = at + 1;
      return static_cast<unsigned char>(pattern[at]) == c;
  }
}

// One component of a readable pattern against one of the path; `*` and `**` alike stay in it.
bool ComponentMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = NONE;  // the pattern just after the last star, and where in `name` that
  std::size_t starN = 0;     // star's take ends for now
  while (true) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') {
        ++p;
      }
      if (p == pattern.size()) {
        return true;
      }
      starP = p;
      starN = n;
      continue;
    }
    std::size_t next = 0;
    if (p == pattern.size()) {
      if (n == name.size()) {
        return true;
      }
    } else if (n < name.size() &&
               CharMatches(pattern, p, static_cast<unsigned char>(name[n]), next)) {
      p = next;
      ++n;
      continue;
    }
    if (starP == NONE || starN >= name.size()) {
      return false;
    }
    p = starP;
    n = ++starN;
  }
}

enum class Kind {
  Name,     // one component, matched by ComponentMatches
  Any,      // zero or more components
  AnyOne,   // one or more components
  OneName,  // exactly one component, whatever it is
  End,
};

// Where the walk through the pattern's components is: an optional `**` before it, the pattern's
// own components (`at` is the byte offset of one), the tail that lets a match of a leading
// directory cover what is below it, and the end.
enum class Place { Head, Body, TailName, TailAny, Done };

struct Step {
  Place place = Place::Head;
  std::size_t at = 0;
};

struct Component {
  Kind kind = Kind::End;
  std::string_view text;  // for Kind::Name
  Step next;
};

struct Plan {
  std::string_view body;  // the pattern without the trailing and leading '/'
  bool basename = false;  // no '/': matches one component at any depth
  bool dirOnly = false;   // a trailing '/': matches directories only
};

Step Start(const Plan& plan) { return plan.basename ? Step{} : Step{Place::Body, 0}; }

Step AfterBody(const Plan& plan) {
  return plan.dirOnly ? Step{Place::TailName, 0} : Step{Place::TailAny, 0};
}

Component At(const Plan& plan, Step step) {
  switch (step.place) {
    case Place::Head:
      return {Kind::Any, {}, {Place::Body, 0}};
    case Place::Body:
      break;
    case Place::TailName:  // the file below the directory that matched
      return {Kind::OneName, {}, {Place::TailAny, 0}};
    case Place::TailAny:
      return {Kind::Any, {}, {Place::Done, 0}};
    case Place::Done:
      return {};
  }
  if (plan.basename) {
    return {Kind::Name, plan.body, AfterBody(plan)};
  }
  // A component ends at a '/' outside a class, or a "\/", which matches a '/' all the same.
  const std::string_view body = plan.body;
  std::size_t i = step.at;
  std::size_t separator = 0;
  while (i < body.size() && body[i] != '/') {
    if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '/') {
      separator = 1;
      break;
    }
    i = body[i] == '\\' ? i + 2 : body[i] == '[' ? ReadClass(body, i, 0).end : i + 1;
  }
  const std::string_view text = body.substr(step.at, i - step.at);
  const Step next = i < body.size() ? Step{Place::Body, i + 1 + separator} : AfterBody(plan);
  if (text.size() >= 2 && text.find_first_not_of('*') == NONE) {
    // A component of stars spans directories. Before a '/' it may span none ("a/**/b" is also
    // "a/b"); last, it takes at least one, since "a/**" is below "a" and not "a" itself; and git
    // does not look for none before a "\/" either.
    return {i < body.size() && separator == 0 ? Kind::Any : Kind::AnyOne, {}, next};
  }
  return {Kind::Name, text, next};
}

// The path's component that starts at `at`, and where the next starts (NONE after the last).
std::string_view NameAt(std::string_view path, std::size_t at, std::size_t& next) {
  const std::size_t slash = path.find('/', at);
  next = slash == NONE ? NONE : slash + 1;
  return path.substr(at, slash == NONE ? NONE : slash - at);
}

std::size_t NextName(std::string_view path, std::size_t at) {
  std::size_t next = NONE;
  NameAt(path, at, next);
  return next;
}

}  // namespace

bool Excluded(std::string_view pattern, std::string_view path) {
  Plan plan;
  if (!pattern.empty() && pattern.back() == '/') {
    pattern.remove_suffix(1);
    plan.dirOnly = true;
  }
  plan.basename = pattern.find('/') == NONE;
  if (!plan.basename && pattern.front() == '/') {
    pattern.remove_prefix(1);
  }
  if (path.empty() || !Readable(pattern)) {
    return false;
  }
  plan.body = pattern;

  Step step = Start(plan);
  std::size_t at = 0;  // the path's component to match next; NONE when all are matched
  bool starred = false;
  Step afterStar;          // the pattern after the last `**`,
  std::size_t starAt = 0;  // and the path's component that `**` stops before for now
  while (true) {
    const Component component = At(plan, step);
    bool matched = false;
    switch (component.kind) {
      case Kind::Any:
      case Kind::AnyOne:
        if (component.kind == Kind::AnyOne) {
          if (at == NONE) {
            break;
          }
          at = NextName(path, at);
        }
        if (At(plan, component.next).kind == Kind::End) {
          return true;
        }
        starred = true;
        afterStar = component.next;
        starAt = at;
        step = component.next;
        continue;
      case Kind::OneName:
        matched = at != NONE;
        break;
      case Kind::Name:
        if (at != NONE) {
          std::size_t next = NONE;
          matched = ComponentMatches(component.text, NameAt(path, at, next));
        }
        break;
      case Kind::End:
        if (at == NONE) {
          return true;
        }
        break;
    }
    if (matched) {
      at = NextName(path, at);
      step = component.next;
      continue;
    }
    if (!starred || starAt == NONE) {
      return false;
    }
    starAt = NextName(path, starAt);
    at = starAt;
    step = afterStar;
  }
}

}  // namespace kvconvert
