// Tab stops for the rules: one width apart, or the command line's list, in absolute columns.
#ifndef KVFILTER_CLI_RULES_STOPS_H
#define KVFILTER_CLI_RULES_STOPS_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "rules/indent.h"

namespace kvconvert {

// Leading blanks wider than this are left as they are, and a line is not measured past it, so
// that no column comes near the limits of its arithmetic.
constexpr std::uint64_t MAX_WIDTH = std::uint64_t{1} << 40;

class Stops {
 public:
  explicit Stops(const IndentLayout& layout)
      : list_(layout.stops), width_(static_cast<std::uint64_t>(std::max(layout.tabWidth, 1))) {}

  // The first stop after `column`; 0 when none lies ahead (past the last stop of a plain list).
  std::uint64_t Next(std::uint64_t column) const {
    if (list_ == nullptr) {
      return column - column % width_ + width_;
    }
    const std::int32_t* end = list_->stops + list_->count;
    const std::int32_t* stop = std::upper_bound(
        list_->stops, end, column,
        [](std::uint64_t c, std::int32_t s) { return c < static_cast<std::uint64_t>(s); });
    if (stop != end) {
      return static_cast<std::uint64_t>(*stop);
    }
    const std::uint64_t last = list_->count == 0 ? 0 : static_cast<std::uint64_t>(end[-1]);
    const auto every = static_cast<std::uint64_t>(std::max(list_->every, 1));
    switch (list_->after) {
      case kvfilter::StopsAfter::Multiples:
        return column - column % every + every;
      case kvfilter::StopsAfter::Increment:
        return last + ((column - last) / every + 1) * every;
      case kvfilter::StopsAfter::None:
        break;
    }
    return 0;
  }

  // The column after a tab at `column`: a tab with no stop ahead is one column.
  std::uint64_t AfterTab(std::uint64_t column) const {
    const std::uint64_t next = Next(column);
    return next != 0 ? next : column + 1;
  }

  // The width of the blanks `lead` from column 0; above MAX_WIDTH when too wide to lay out.
  std::uint64_t Width(std::string_view lead) const {
    std::uint64_t column = 0;
    for (const char c : lead) {
      column = c == '\t' ? AfterTab(column) : column + 1;
      if (column > MAX_WIDTH) {
        break;
      }
    }
    return column;
  }

  // Blanks from `column` to `width`: tabs to each stop up to it, then spaces; or spaces only.
  void LayOut(bool tabs, std::uint64_t column, std::uint64_t width, std::string& out) const {
    if (tabs) {
      for (std::uint64_t next = Next(column); next != 0 && next <= width; next = Next(column)) {
        out += '\t';
        column = next;
      }
    }
    out.append(width - column, ' ');
  }

 private:
  const kvfilter::TabStopList* list_;
  std::uint64_t width_;
};

}  // namespace kvconvert

#endif  // KVFILTER_CLI_RULES_STOPS_H
