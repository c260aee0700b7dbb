/*
 * Turns tab stop arguments into what the engine takes. AddTabStops reads one argument from left to
 * right and appends to the TabStops that earlier calls filled, so order and repeat are checked
 * across arguments. ResolveTabStops then reduces the total to a uniform width or a list.
 */
#include "stream/tab_stops.h"

#include <cstddef>
#include <cstring>

namespace kvconvert {
namespace {

constexpr char SEPARATORS[] = ", \t";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool AddTabStops(const char* text, TabStops& tabs, std::string& error) {
  const std::string whole = text;
  const std::size_t earlier = tabs.stops.size();
  // Picks the message: "4x" is called a bad tab width, while "4,x" is called a bad list with the
  // reason added.
  const bool plainNumber = std::strpbrk(text, ",/+ \t") == nullptr;
  const auto fail = [&](const std::string& why) {
    error = plainNumber ? "invalid tab width '" + whole + "': a whole number from 1 to 2147483647"
                        : "invalid tab stops '" + whole + "': " + why;
    return false;
  };
  for (const char* p = text; *p != '\0';) {
    if (std::strchr(SEPARATORS, *p) != nullptr) {
      ++p;
      continue;
    }
    const char* const item = p;
    const char prefix = *p == '/' || *p == '+' ? *p++ : '\0';
    // Catches a repeat set by an earlier argument; a second one within this argument fails further
    // down.
    if (prefix != '\0' && tabs.after != kvfilter::StopsAfter::None) {
      return fail(std::string("only the last stop may have a '/' or '+'"));
    }
    if (prefix != '\0') {
      p += std::strspn(p, SEPARATORS);  // as in GNU, "/ 8" is "/8"
    }
    std::int64_t value = 0;
    while (IsDigit(*p)) {
      value = value * 10 + (*p++ - '0');
      // Tested after each digit, so `value` stays below 2^35 and cannot overflow however many
      // digits follow.
      if (value > INT32_MAX) {
        return fail("a tab stop cannot be greater than 2147483647");
      }
    }
    if (*p != '\0' && std::strchr(SEPARATORS, *p) == nullptr) {
      const bool misplaced = *p == '/' || *p == '+';
      // Appended piece by piece: MinGW-w64's GCC 12 sees a false overlap (-Wrestrict) in the
      // chain of operator+ here.
      std::string why = "'";
      why.append(item, std::strcspn(item, SEPARATORS)).append("' is not a number");
      return fail(why + (misplaced ? ": '/' and '+' go before the last number" : ""));
    }
    if (prefix != '\0') {
      if (p[std::strspn(p, SEPARATORS)] != '\0') {
        return fail(std::string("only the last stop may have a '") + prefix + "'");
      }
      // As in GNU, a repeat of 0 (or none written) is no repeat.
      if (value != 0) {
        tabs.after =
            prefix == '/' ? kvfilter::StopsAfter::Multiples : kvfilter::StopsAfter::Increment;
        tabs.every = static_cast<std::int32_t>(value);
      }
      continue;
    }
    if (value == 0) {
      return fail("a tab stop cannot be 0");
    }
    if (!tabs.stops.empty() && value <= tabs.stops.back()) {
      error = "invalid tab stops '" + whole + "': the tab stops must be ascending";
      // Nothing added yet means the clash is with an earlier argument: 4 after `-t 8` gets this
      // addition, "12,10" alone does not.
      if (tabs.stops.size() == earlier) {
        error += ", and an earlier -t ends at " + std::to_string(tabs.stops.back());
      }
      return false;
    }
    tabs.stops.push_back(static_cast<std::int32_t>(value));
  }
  return true;
}

ResolvedStops ResolveTabStops(const TabStops& tabs, std::int32_t defaultWidth) {
  const bool repeat = tabs.after != kvfilter::StopsAfter::None;
  // With no stop before them, /8 and +8 both mean columns 8, 16, 24, hence a plain width.
  if (tabs.stops.empty()) {
    return {repeat ? tabs.every : defaultWidth, {}};
  }
  if (tabs.stops.size() == 1 && !repeat) {
    return {tabs.stops.front(), {}};
  }
  // The list holds a pointer into the vector, so a later AddTabStops call may leave it dangling.
  return {0, {tabs.stops.data(), tabs.stops.size(), tabs.after, tabs.every}};
}

}  // namespace kvconvert
