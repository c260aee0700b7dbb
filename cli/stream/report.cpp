/*
 * Gives the two ways to say what happened to a file: at once on the standard streams, or held in
 * memory and replayed later. HeldReport keeps standard output and messages in one list, so Replay
 * can repeat them in their order through any other Report.
 */
#include "stream/report.h"

#include <unistd.h>

#include <cstring>

#include "stream/stream.h"
#ifdef _WIN32
#include "system/win32.h"
#endif

namespace kvconvert {
namespace {

class Direct final : public Report {
 public:
  using Report::Out;
  bool Out(const char* data, std::size_t size) override {
    const int error = WriteAll(STDOUT_FILENO, data, size);
    if (error != 0) {
      kvconvert::Fail(std::string("standard output: ") + std::strerror(error));
      return false;
    }
    return true;
  }

  bool Text(const std::string& text) override {
#ifdef _WIN32
    if (WriteConsoleText(STDOUT_FILENO, text)) {
      return true;
    }
#endif
    return Out(text);
  }

  void Fail(const std::string& message) override { kvconvert::Fail(message); }
};

}  // namespace

Report& DirectReport() {
  static Direct direct;  // stateless: one object serves every caller
  return direct;
}

bool HeldReport::Out(const char* data, std::size_t size) {
  // Output that follows output joins the same entry, so a file converted in many pieces does not
  // make as many entries.
  if (!entries_.empty() && entries_.back().kind == Kind::Out) {
    entries_.back().text.append(data, size);
  } else {
    entries_.push_back({Kind::Out, std::string(data, size)});
  }
  size_ += size;
  return true;
}

bool HeldReport::Text(const std::string& text) {
  // Kept as its own kind, so that Replay calls Text and a console can still get it as UTF-16.
  entries_.push_back({Kind::Text, text});
  size_ += text.size();
  return true;
}

void HeldReport::Fail(const std::string& message) {
  entries_.push_back({Kind::Fail, message});
  size_ += message.size();
}

bool HeldReport::Replay(Report& to) {
  bool written = true;
  for (const Entry& entry : entries_) {
    switch (entry.kind) {
      case Kind::Out:
        // Once a write has failed, `written` stays false and skips the later output, while
        // messages still go through.
        written = written && to.Out(entry.text);
        break;
      case Kind::Text:
        written = written && to.Text(entry.text);
        break;
      case Kind::Fail:
        to.Fail(entry.text);
        break;
    }
  }
  entries_.clear();
  size_ = 0;
  return written;
}

}  // namespace kvconvert
