// What the handling of one file says: text for standard output (check lines, diffs) and messages
// for standard error, kept in the order said, so that files handled on several threads still
// print exactly what one thread prints, in the order given.
#ifndef KVFILTER_CLI_REPORT_H
#define KVFILTER_CLI_REPORT_H

#include <cstddef>
#include <string>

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

  // "kvconvert: MESSAGE" on standard error.
  virtual void Fail(const std::string& message) = 0;
};

// Straight to the standard streams, as a run on one thread writes.
Report& DirectReport();

}  // namespace kvconvert

#endif  // KVFILTER_CLI_REPORT_H
