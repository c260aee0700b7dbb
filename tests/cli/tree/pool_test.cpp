// The job pool prints what its jobs say exactly as one thread would: in the jobs' order, each
// job's standard output and messages together, whatever order they finish in, however much they
// say (past the cap a job waits for its turn), with the in-order step's messages first.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tree/pool.h"

namespace {

// What job `index` says: a few lines, sometimes a block past the cap, sometimes a message.
struct Said {
  std::vector<std::string> parts;  // standard output, in pieces
  std::string message;             // "" for none
  int delayMicroseconds;
};

Said SaidBy(std::size_t index) {
  std::mt19937 random(static_cast<unsigned>(index));
  Said said;
  said.delayMicroseconds = static_cast<int>(random() % 2000);
  const int pieces = static_cast<int>(random() % 4);
  for (int i = 0; i < pieces; ++i) {
    // One job in ten writes 300 KiB, past what a job may hold.
    const std::size_t size = random() % 10 == 0 ? std::size_t{300} << 10 : random() % 200;
    said.parts.push_back(std::string(size, static_cast<char>('a' + (index + i) % 26)) + "\n");
  }
  if (random() % 3 == 0) {
    said.message = "job " + std::to_string(index) + " says so";
  }
  return said;
}

class Jobs final : public kvconvert::JobHandler {
 public:
  bool Takes() const override { return true; }
  void Take(std::size_t index, kvconvert::Report& report) override {
    const std::lock_guard<std::mutex> lock(mutex);
    taken.push_back(index);
    if (index % 7 == 0) {
      report.Fail("taking " + std::to_string(index));
    }
  }
  void Run(std::size_t index, kvconvert::Buffers& /*buffers*/, kvconvert::Report& report) override {
    const Said said = SaidBy(index);
    std::this_thread::sleep_for(std::chrono::microseconds(said.delayMicroseconds));
    for (const std::string& part : said.parts) {
      (void)(index % 2 == 0 ? report.Out(part) : report.Text(part));
    }
    if (!said.message.empty()) {
      report.Fail(said.message);
    }
  }
  std::mutex mutex;
  std::vector<std::size_t> taken;
};

TEST(JobPool, PrintsWhatOneThreadPrintsInTheJobsOrder) {
  constexpr std::size_t COUNT = 300;
  std::string out;
  std::string err;
  for (std::size_t i = 0; i < COUNT; ++i) {
    if (i % 7 == 0) {
      err += "kvconvert: taking " + std::to_string(i) + "\n";
    }
    const Said said = SaidBy(i);
    for (const std::string& part : said.parts) {
      out += part;
    }
    if (!said.message.empty()) {
      err += "kvconvert: " + said.message + "\n";
    }
  }
  for (const unsigned threads : {1U, 3U, 8U}) {
    Jobs jobs;
    const kvconvert::Options options;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const kvconvert::PoolEnd end = kvconvert::RunJobs(COUNT, threads, options, jobs);
    const std::string gotErr = testing::internal::GetCapturedStderr();
    const std::string gotOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(end, kvconvert::PoolEnd::Done) << threads << " threads";
    EXPECT_TRUE(gotOut == out) << threads << " threads: " << gotOut.size() << " bytes of "
                               << out.size();
    EXPECT_EQ(gotErr, err) << threads << " threads";
    std::vector<std::size_t> inOrder(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) {
      inOrder[i] = i;
    }
    EXPECT_EQ(jobs.taken, inOrder) << threads << " threads";
  }
}

}  // namespace
