// What the handling of one file says: text for standard output (check lines, diffs) and messages
// for standard error, kept in the order said, so that files handled on several threads still
// print exactly what one thread prints, in the order given.
#ifndef KVFILTER_CLI_STREAM_REPORT_H
#define KVFILTER_CLI_STREAM_REPORT_H

#include <cstddef>
#include <string>
#include <vector>

namespace kvconvert {

class Report {
 public:
  Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  virtual ~Report() = default;

  // Text for standard output. False when it cannot be written (the reason is then said once).
  virtual bool Out(const char* data, std::size_t size) = 0;
  bool Out(const std::string& text) { return Out(text.data(), text.size()); }

  // kvconvert's own UTF-8 text for standard output (a check line), where Out's bytes are a
  // file's: a Windows console is given it as UTF-16, so that a name in any script shows.
  virtual bool Text(const std::string& text) { return Out(text); }

  // "kvconvert: MESSAGE" on standard error.
  virtual void Fail(const std::string& message) = 0;
};

// Straight to the standard streams, as a run on one thread writes. Keeps no state: a failed
// write is said each time, so the caller stops at the first.
Report& DirectReport();

// What a file said, held in memory in the order said, to be said again later.
class HeldReport final : public Report {
 public:
  using Report::Out;
  bool Out(const char* data, std::size_t size) override;
  bool Text(const std::string& text) override;
  void Fail(const std::string& message) override;

  std::size_t Size() const { return size_; }
  bool Empty() const { return entries_.empty(); }

  // Says everything held to `to`, in order, and forgets it. False when `to` could not take its
  // standard output: the rest of that is dropped (the reason was said) but every message still
  // goes.
  bool Replay(Report& to);

 private:
  enum class Kind { Out, Text, Fail };
  struct Entry {
    Kind kind;
    std::string text;
  };
  std::vector<Entry> entries_;
  std::size_t size_ = 0;
};

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_REPORT_H
