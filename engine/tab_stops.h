// Where the next tab stop is, for the unit walk: one width apart (the editor's case, and the
// vector paths'), or at listed columns (kvconvert's stop lists). Both answer the same three
// questions about a column kept in the state's form, so the walk is written once for either.
#ifndef KVFILTER_ENGINE_TAB_STOPS_H
#define KVFILTER_ENGINE_TAB_STOPS_H

#include <cstddef>
#include <cstdint>

#include "column.h"
#include "convert.h"

namespace kvfilter::detail {

// Columns as their remainder by the width.
struct UniformStops {
  static constexpr bool MAY_END = false;  // a stop always lies ahead
  Modulus mod;

  // Columns from `column` to the next stop: 1 to the width, never 0.
  std::uint64_t ToNext(std::uint32_t column) const noexcept { return mod.width - column; }

  // The column `step` columns on.
  std::uint32_t Advance(std::uint32_t column, std::uint32_t step) const noexcept {
    return mod.Advance(column, step);
  }

  // The column of the stop `distance` (from ToNext) columns on.
  static constexpr std::uint32_t Reach(std::uint32_t /*column*/,
                                       std::uint64_t /*distance*/) noexcept {
    return 0;
  }

  // The column after a tab kept as a tab.
  static constexpr std::uint32_t AfterTab(std::uint32_t /*column*/) noexcept { return 0; }
};

// Columns up to the last listed stop are themselves; past it, with repeated stops, the last
// stop plus the remainder that places the column between two repeated stops; past the last stop
// of a plain list, the last stop itself, since nothing there depends on the column. Every form
// is below 2^32 because the stops and the repeat are below 2^31.
class ListStops {
 public:
  static constexpr bool MAY_END = true;  // past the last stop of a plain list

  explicit ListStops(const TabStopList& list) noexcept
      : stops_(list.stops),
        count_(list.count),
        last_(list.count == 0 ? 0U : static_cast<std::uint32_t>(list.stops[list.count - 1])),
        after_(list.every < 1 ? StopsAfter::None : list.after),
        repeat_(NormalizeTabWidth(list.every)) {}

  // The state's form of an absolute column.
  std::uint32_t FromAbsolute(std::uint64_t column) const noexcept {
    if (column < last_) {
      return static_cast<std::uint32_t>(column);
    }
    switch (after_) {
      case StopsAfter::Multiples:
        return last_ + repeat_.Of(column);
      case StopsAfter::Increment:
        return last_ + repeat_.Of(column - last_);
      case StopsAfter::None:
        break;
    }
    return last_;
  }

  // Columns from `column` to the next stop; 0 when there is none.
  std::uint64_t ToNext(std::uint32_t column) const noexcept {
    if (column < last_) {
      // The first listed stop past the column: lists are short, and this runs once per tab or
      // space run, so a binary search is plenty.
      std::size_t low = 0;
      std::size_t high = count_ - 1;
      while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (static_cast<std::uint32_t>(stops_[middle]) > column) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      return static_cast<std::uint32_t>(stops_[low]) - column;
    }
    return after_ == StopsAfter::None ? 0 : repeat_.width - (column - last_);
  }

  std::uint32_t Advance(std::uint32_t column, std::uint32_t step) const noexcept {
    if (column < last_) {
      return FromAbsolute(std::uint64_t{column} + step);
    }
    if (after_ == StopsAfter::None) {
      return last_;
    }
    return last_ + repeat_.Of(std::uint64_t{column - last_} + step);
  }

  std::uint32_t Reach(std::uint32_t column, std::uint64_t distance) const noexcept {
    return Advance(column, static_cast<std::uint32_t>(distance));  // a distance is below 2^31
  }

  // A tab past the last stop of a plain list moves one column.
  std::uint32_t AfterTab(std::uint32_t column) const noexcept {
    const std::uint64_t distance = ToNext(column);
    return distance == 0 ? Advance(column, 1) : Reach(column, distance);
  }

 private:
  const std::int32_t* stops_;
  std::size_t count_;
  std::uint32_t last_;
  StopsAfter after_;
  Modulus repeat_;
};

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_TAB_STOPS_H
