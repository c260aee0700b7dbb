// What the diff tests share: a report that keeps what it is told, a scratch directory, and the
// two tools that apply a diff.
#ifndef KVFILTER_TESTS_CLI_DIFF_DIFF_FIXTURE_H
#define KVFILTER_TESTS_CLI_DIFF_DIFF_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diff/diff.h"
#include "stream/report.h"

namespace kvtest {

// What a file's handling said.
class Collect : public kvconvert::Report {
 public:
  bool Out(const char* data, std::size_t size) override {
    out.append(data, size);
    return true;
  }
  void Fail(const std::string& message) override { failures.push_back(message); }
  std::string out;
  std::vector<std::string> failures;
};

struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/kvdiff.XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

struct Diffed {
  kvconvert::DiffResult result;
  std::string out;
  std::vector<std::string> failures;
};

// The file `name` holding `text` after `command` applied `diff` to it in a fresh directory.
inline std::string Applied(const std::string& command, const std::string& name,
                           const std::string& text, const std::string& diff) {
  const TempDir dir;
  Write(dir / name, text);
  Write(dir / "p.diff", diff);
  const std::string line =
      "cd '" + dir.path + "' && " + command + " < p.diff > out.log 2>&1 || cat out.log >&2";
  EXPECT_EQ(std::system(line.c_str()), 0) << command;
  return Read(dir / name);
}

inline const char* const PATCH = "patch -p1 -s --no-backup-if-mismatch";
inline const char* const GIT_APPLY = "git apply --whitespace=nowarn";

}  // namespace kvtest

#endif  // KVFILTER_TESTS_CLI_DIFF_DIFF_FIXTURE_H
