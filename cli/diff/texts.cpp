#include "diff/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "diff/format.h"

// A fix of a whole file may change line breaks and add or remove lines at the end, so its lines
// do not pair one to one: the diff searches for the fewest lines removed and added (Myers' O(ND)
// search, in its linear-space form). Its cost grows with the number of lines times the number of
// changes, so what cannot be part of the answer is taken off first: the leading and trailing lines
// that both texts share, and every line that only one text holds (a line that was fixed, usually).
// What is left is short, or nearly the same on both sides. A part whose changes are too many to
// find exactly is cut where its search reached furthest, and past a budget of steps proportional
// to the lines, a part still unsearched is written as all its old lines removed and all its new
// ones added: a longer diff, but a right one, in bounded time.

namespace kvconvert {
namespace {

// The lines of a stretch of text, split after each line feed: line i is [starts[i],
// starts[i + 1]).
std::vector<std::size_t> LineStarts(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<std::size_t> starts{from};
  for (std::size_t at = from; at < to;) {
    const auto* feed = static_cast<const char*>(std::memchr(text.data() + at, '\n', to - at));
    at = feed != nullptr ? static_cast<std::size_t>(feed - text.data()) + 1 : to;
    starts.push_back(at);
  }
  return starts;
}

// Edits that each search from a corner may take before the furthest point either reached is taken
// as the meeting: a part with up to twice as many changes has them found as few as can be.
constexpr std::uint64_t STEPS_SOUGHT = 512;
// Steps of the search allowed in all: many times what the texts of ordinary size need.
constexpr std::uint64_t BUDGET_FLOOR = std::uint64_t{1} << 27;
constexpr std::uint64_t BUDGET_PER_LINE = 128;

// Which lines of `a` are removed and which of `b` are added, for the fewest of both.
class Search {
 public:
  Search(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b,
         std::vector<char>& removed, std::vector<char>& added, std::uint64_t budget)
      : a_(a),
        b_(b),
        removed_(removed),
        added_(added),
        budget_(budget),
        offset_(static_cast<std::ptrdiff_t>(b.size()) + 1),
        forward_(a.size() + b.size() + 3),
        backward_(a.size() + b.size() + 3) {}

  // Lines [x0, x1) of `a` against [y0, y1) of `b`. The halves found are each at most about half
  // as far apart, so the depth of the calls grows with the log of the changes.
  void Compare(std::ptrdiff_t x0, std::ptrdiff_t x1, std::ptrdiff_t y0, std::ptrdiff_t y1) {
    while (x0 < x1 && y0 < y1 && a_[x0] == b_[y0]) {
      ++x0;
      ++y0;
    }
    while (x0 < x1 && y0 < y1 && a_[x1 - 1] == b_[y1 - 1]) {
      --x1;
      --y1;
    }
    std::ptrdiff_t x = 0;
    std::ptrdiff_t y = 0;
    if (x0 < x1 && y0 < y1 && Middle(x0, x1, y0, y1, x, y)) {
      Compare(x0, x, y0, y);
      Compare(x, x1, y, y1);
      return;
    }
    std::fill(removed_.begin() + x0, removed_.begin() + x1, 1);
    std::fill(added_.begin() + y0, added_.begin() + y1, 1);
  }

 private:
  // Finds a point (x, y) that a shortest path through the box passes, strictly inside it, by
  // searching from both corners at once until the two searches meet: false when the budget runs
  // out first, or no point found can be trusted. The values kept are x, by diagonal x - y.
  bool Middle(std::ptrdiff_t x0, std::ptrdiff_t x1, std::ptrdiff_t y0, std::ptrdiff_t y1,
              std::ptrdiff_t& x, std::ptrdiff_t& y) {
    const std::ptrdiff_t lowest = x0 - y1;
    const std::ptrdiff_t highest = x1 - y0;
    const std::ptrdiff_t forwardMid = x0 - y0;
    const std::ptrdiff_t backwardMid = x1 - y1;
    const bool odd = ((forwardMid - backwardMid) & 1) != 0;
    std::ptrdiff_t fMin = forwardMid;
    std::ptrdiff_t fMax = forwardMid;
    std::ptrdiff_t bMin = backwardMid;
    std::ptrdiff_t bMax = backwardMid;
    F(forwardMid) = x0;
    B(backwardMid) = x1;
    // Past the diagonals searched, values that no step takes.
    const std::ptrdiff_t never = x1 + 1;
    std::uint64_t steps = 0;
    for (;;) {
      // Each search widens by a diagonal on each side while the box has one, else narrows, so
      // that the diagonals searched keep the parity of the number of steps.
      if (fMin > lowest) {
        F(--fMin - 1) = -1;
      } else {
        ++fMin;
      }
      if (fMax < highest) {
        F(++fMax + 1) = -1;
      } else {
        --fMax;
      }
      for (std::ptrdiff_t k = fMax; k >= fMin; k -= 2) {
        const std::ptrdiff_t below = F(k - 1);
        const std::ptrdiff_t above = F(k + 1);
        std::ptrdiff_t px = below < above ? above : below + 1;
        std::ptrdiff_t py = px - k;
        const std::ptrdiff_t start = px;
        while (px < x1 && py < y1 && a_[px] == b_[py]) {
          ++px;
          ++py;
        }
        if (!Spend(1 + static_cast<std::uint64_t>(px - start))) {
          return false;
        }
        F(k) = px;
        if (odd && bMin <= k && k <= bMax && B(k) <= px) {
          return Found(px, py, x0, x1, y0, y1, x, y);
        }
      }
      if (bMin > lowest) {
        B(--bMin - 1) = never;
      } else {
        ++bMin;
      }
      if (bMax < highest) {
        B(++bMax + 1) = never;
      } else {
        --bMax;
      }
      for (std::ptrdiff_t k = bMax; k >= bMin; k -= 2) {
        const std::ptrdiff_t below = B(k - 1);
        const std::ptrdiff_t above = B(k + 1);
        std::ptrdiff_t px = below < above ? below : above - 1;
        std::ptrdiff_t py = px - k;
        const std::ptrdiff_t start = px;
        while (x0 < px && y0 < py && a_[px - 1] == b_[py - 1]) {
          --px;
          --py;
        }
        if (!Spend(1 + static_cast<std::uint64_t>(start - px))) {
          return false;
        }
        B(k) = px;
        if (!odd && fMin <= k && k <= fMax && px <= F(k)) {
          return Found(px, py, x0, x1, y0, y1, x, y);
        }
      }
      if (++steps == STEPS_SOUGHT) {
        return Furthest(fMin, fMax, bMin, bMax, x0, x1, y0, y1, x, y);
      }
    }
  }

  // Where the two searches are long in meeting, the point that either reached furthest from its
  // corner, off the box's edge: a shortest path to it is known, and the rest is searched anew.
  bool Furthest(std::ptrdiff_t fMin, std::ptrdiff_t fMax, std::ptrdiff_t bMin, std::ptrdiff_t bMax,
                std::ptrdiff_t x0, std::ptrdiff_t x1, std::ptrdiff_t y0, std::ptrdiff_t y1,
                std::ptrdiff_t& x, std::ptrdiff_t& y) {
    std::ptrdiff_t best = 0;
    for (std::ptrdiff_t k = fMax; k >= fMin; k -= 2) {
      const std::ptrdiff_t px = F(k);
      const std::ptrdiff_t py = px - k;
      if (px <= x1 && py <= y1 && px + py - x0 - y0 > best) {
        best = px + py - x0 - y0;
        x = px;
        y = py;
      }
    }
    for (std::ptrdiff_t k = bMax; k >= bMin; k -= 2) {
      const std::ptrdiff_t px = B(k);
      const std::ptrdiff_t py = px - k;
      if (px >= x0 && py >= y0 && x1 + y1 - px - py > best) {
        best = x1 + y1 - px - py;
        x = px;
        y = py;
      }
    }
    return best > 0 && Found(x, y, x0, x1, y0, y1, x, y);
  }

  // A meeting point, kept only strictly inside the box, so that both halves are smaller; a
  // search that stepped past the box's edge is not trusted, and the part is written whole.
  static bool Found(std::ptrdiff_t px, std::ptrdiff_t py, std::ptrdiff_t x0, std::ptrdiff_t x1,
                    std::ptrdiff_t y0, std::ptrdiff_t y1, std::ptrdiff_t& x, std::ptrdiff_t& y) {
    if (px < x0 || px > x1 || py < y0 || py > y1 || px + py == x0 + y0 || px + py == x1 + y1) {
      return false;
    }
    x = px;
    y = py;
    return true;
  }

  bool Spend(std::uint64_t steps) {
    if (steps > budget_) {
      budget_ = 0;
      return false;
    }
    budget_ -= steps;
    return true;
  }

  std::ptrdiff_t& F(std::ptrdiff_t k) { return forward_[static_cast<std::size_t>(k + offset_)]; }
  std::ptrdiff_t& B(std::ptrdiff_t k) { return backward_[static_cast<std::size_t>(k + offset_)]; }

  const std::vector<std::size_t>& a_;
  const std::vector<std::size_t>& b_;
  std::vector<char>& removed_;
  std::vector<char>& added_;
  std::uint64_t budget_;
  std::ptrdiff_t offset_;  // of diagonal 0 in the arrays: diagonals run from -size(b) - 1 on
  std::vector<std::ptrdiff_t> forward_;
  std::vector<std::ptrdiff_t> backward_;
};

// Numbers each distinct line, in a table of open addressing that grows with the distinct lines:
// a node for each line would take more memory than the text itself where lines are short.
class Numbering {
 public:
  // The number of `line`: the count of distinct lines before it was first seen.
  std::size_t Number(std::string_view line) {
    const std::size_t hash = std::hash<std::string_view>{}(line);
    for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      const std::size_t slot = slots_[at];
      if (slot == 0) {
        lines_.push_back(line);
        slots_[at] = lines_.size();
        if (2 * lines_.size() > slots_.size()) {
          Grow();
        }
        return lines_.size() - 1;
      }
      if (lines_[slot - 1] == line) {
        return slot - 1;
      }
    }
  }

 private:
  std::size_t Mask() const { return slots_.size() - 1; }

  void Grow() {
    slots_.assign(2 * slots_.size(), 0);
    for (std::size_t number = 0; number < lines_.size(); ++number) {
      std::size_t at = std::hash<std::string_view>{}(lines_[number]) & Mask();
      while (slots_[at] != 0) {
        at = (at + 1) & Mask();
      }
      slots_[at] = number + 1;
    }
  }

  std::vector<std::size_t> slots_ = std::vector<std::size_t>(64);  // a number + 1; 0 where free
  std::vector<std::string_view> lines_;                            // by number
};

// Marks which of lines `oldLines` and `freshLines` the diff removes and adds.
void Mark(std::string_view old, const std::vector<std::size_t>& oldLines, std::string_view fresh,
          const std::vector<std::size_t>& freshLines, std::vector<char>& removed,
          std::vector<char>& added) {
  const std::size_t n = oldLines.size() - 1;
  const std::size_t m = freshLines.size() - 1;
  // Each distinct line a number, and on which sides it is.
  std::vector<std::size_t> a(n);
  std::vector<std::size_t> b(m);
  {
    Numbering numbers;
    std::vector<unsigned char> sides;  // bit 0: in the old text; bit 1: in the new one
    const auto number = [&](std::string_view text, const std::vector<std::size_t>& lines,
                            std::size_t i, unsigned char side) {
      const std::size_t id = numbers.Number(text.substr(lines[i], lines[i + 1] - lines[i]));
      if (id == sides.size()) {
        sides.push_back(0);
      }
      sides[id] |= side;
      return id;
    };
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = number(old, oldLines, i, 1);
    }
    for (std::size_t j = 0; j < m; ++j) {
      b[j] = number(fresh, freshLines, j, 2);
    }
    // A line that one side alone holds is changed in any diff: the search sees only the others,
    // kept in order at the front of `a` and `b`.
    const auto keep = [&](std::vector<std::size_t>& ids, std::vector<char>& changed) {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        changed[i] = sides[ids[i]] == 3 ? 0 : 1;
        if (changed[i] == 0) {
          ids[kept++] = ids[i];
        }
      }
      ids.resize(kept);
    };
    keep(a, removed);
    keep(b, added);
  }
  std::vector<char> aRemoved(a.size());
  std::vector<char> bAdded(b.size());
  Search search(a, b, aRemoved, bAdded, BUDGET_FLOOR + BUDGET_PER_LINE * (n + m));
  search.Compare(0, static_cast<std::ptrdiff_t>(a.size()), 0,
                 static_cast<std::ptrdiff_t>(b.size()));
  // The lines the search saw are those not marked yet, in order.
  const auto spread = [](const std::vector<char>& found, std::vector<char>& changed) {
    std::size_t next = 0;
    for (char& line : changed) {
      if (line == 0) {
        line = found[next++];
      }
    }
  };
  spread(aRemoved, removed);
  spread(bAdded, added);
}

// Lines [oldFrom, oldTo) removed and [freshFrom, freshTo) added in their place.
struct Change {
  std::size_t oldFrom, oldTo, freshFrom, freshTo;
};

constexpr std::size_t PRINTER_BLOCK = std::size_t{1} << 16;

}  // namespace

DiffResult DiffTexts(std::string_view old, std::string_view fresh, const std::string& name,
                     const DiffStyle& style, Report& report) {
  if (old == fresh) {
    return DiffResult::Same;
  }
  // The lines both begin with, and those both end with, not overlapping them.
  const std::size_t shorter = std::min(old.size(), fresh.size());
  std::size_t head = static_cast<std::size_t>(
      std::mismatch(old.begin(), old.begin() + shorter, fresh.begin()).first - old.begin());
  while (head > 0 && old[head - 1] != '\n') {
    --head;
  }
  std::size_t tail = static_cast<std::size_t>(
      std::mismatch(old.rbegin(), old.rbegin() + (shorter - head), fresh.rbegin()).first -
      old.rbegin());
  const auto lineStart = [](std::string_view text, std::size_t at) {
    return at == 0 || text[at - 1] == '\n';
  };
  while (tail > 0 &&
         !(lineStart(old, old.size() - tail) && lineStart(fresh, fresh.size() - tail))) {
    --tail;
  }
  // The lines searched keep the context lines around the change, so that the hunks find them.
  for (std::uint64_t back = 0; back < DIFF_CONTEXT && head > 0; ++back) {
    head = head >= 2 ? old.rfind('\n', head - 2) + 1 : 0;  // npos + 1 is 0
  }
  for (std::uint64_t on = 0; on < DIFF_CONTEXT && tail > 0; ++on) {
    const std::size_t at = old.size() - tail;
    const std::size_t feed = old.find('\n', at);
    tail -= feed == std::string_view::npos ? tail : feed + 1 - at;
  }
  const auto headLines =
      static_cast<std::uint64_t>(std::count(old.begin(), old.begin() + head, '\n'));
  const std::vector<std::size_t> oldLines = LineStarts(old, head, old.size() - tail);
  const std::vector<std::size_t> freshLines = LineStarts(fresh, head, fresh.size() - tail);
  const std::size_t n = oldLines.size() - 1;
  const std::size_t m = freshLines.size() - 1;
  std::vector<char> removed(n);
  std::vector<char> added(m);
  Mark(old, oldLines, fresh, freshLines, removed, added);

  // The lines neither removed nor added pair up in order; between them, the changes.
  std::vector<Change> changes;
  for (std::size_t i = 0, j = 0; i < n || j < m;) {
    if (i < n && j < m && removed[i] == 0 && added[j] == 0) {
      ++i;
      ++j;
      continue;
    }
    Change change{i, i, j, j};
    for (; change.oldTo < n && removed[change.oldTo] != 0; ++change.oldTo) {
    }
    for (; change.freshTo < m && added[change.freshTo] != 0; ++change.freshTo) {
    }
    changes.push_back(change);
    i = change.oldTo;
    j = change.freshTo;
  }

  char* const buffer = static_cast<char*>(std::malloc(PRINTER_BLOCK));
  if (buffer == nullptr) {
    report.Fail(name + ": " + std::strerror(ENOMEM));
    return DiffResult::Trouble;
  }
  Printer printer(report, style.color, buffer, PRINTER_BLOCK);
  printer.Files(name);
  const auto write = [&](std::string_view text, const std::vector<std::size_t>& lines,
                         std::size_t from, std::size_t to, LineKind kind) {
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t end = lines[i + 1];
      const bool feed = text[end - 1] == '\n';
      printer.Begin(kind);
      printer.Bytes(text.data() + lines[i], end - lines[i] - (feed ? 1 : 0));
      printer.End(feed);
    }
  };
  // Context lines are the same on both sides: their counts before and after each hunk are too.
  for (std::size_t first = 0; first < changes.size() && !printer.Failed();) {
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].oldFrom - changes[last].oldTo <= DIFF_MERGE_GAP) {
      ++last;
    }
    const std::size_t before = std::min<std::size_t>(DIFF_CONTEXT, changes[first].oldFrom);
    const std::size_t after = std::min<std::size_t>(DIFF_CONTEXT, n - changes[last].oldTo);
    const std::size_t oldFrom = changes[first].oldFrom - before;
    const std::size_t oldCount = changes[last].oldTo + after - oldFrom;
    const std::size_t freshFrom = changes[first].freshFrom - before;
    const std::size_t freshCount = changes[last].freshTo + after - freshFrom;
    // An empty range is named by the line before it.
    const auto range = [&](std::size_t from, std::size_t count) {
      return Range(headLines + from + (count == 0 ? 0 : 1), count);
    };
    printer.Hunk("@@ -" + range(oldFrom, oldCount) + " +" + range(freshFrom, freshCount) + " @@");
    std::size_t at = oldFrom;
    for (std::size_t c = first; c <= last; ++c) {
      write(old, oldLines, at, changes[c].oldFrom, LineKind::Context);
      write(old, oldLines, changes[c].oldFrom, changes[c].oldTo, LineKind::Old);
      write(fresh, freshLines, changes[c].freshFrom, changes[c].freshTo, LineKind::New);
      at = changes[c].oldTo;
    }
    write(old, oldLines, at, changes[last].oldTo + after, LineKind::Context);
    first = last + 1;
  }
  const bool written = printer.Flush();
  std::free(buffer);
  return written ? DiffResult::Differs : DiffResult::Trouble;
}

}  // namespace kvconvert
