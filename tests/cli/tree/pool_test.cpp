// The job pool prints what its jobs say exactly as one thread would: in the jobs' order, each
// job's standard output and messages together, whatever order they finish in, however much they
// say (past the cap a job waits for its turn), with what the handler says as a job starts to
// print first; and it takes the jobs as they are added, a batch at a time, while others run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tree/pool.h"

namespace {

// What job `index` says: a few lines, sometimes a block past the cap, sometimes a message, and
// sometimes a note that only the first job to have it says when it prints.
struct Said {
  std::vector<std::string> parts;  // standard output, in pieces
  std::string message;             // "" for none
  std::string note;                // "" for none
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
  if (random() % 4 == 0) {
    said.note = "note " + std::to_string(random() % 5);
  }
  return said;
}

// Adds `count` jobs in batches of random sizes, sometimes slowly (as a directory read is),
// checking that no two threads add at once and that no job runs before it is added.
class Jobs final : public kvconvert::JobHandler {
 public:
  Jobs(std::size_t count, std::size_t most) : count_(count), most_(most) {}

  std::size_t Most() const override { return most_; }

  std::size_t Add(std::size_t room) override {
    EXPECT_FALSE(adding_.exchange(true)) << "two threads add at once";
    EXPECT_GE(room, 1U);
    std::mt19937 random(static_cast<unsigned>(added_ + 7));
    if (random() % 3 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    const std::size_t added = std::min({room, count_ - added_, std::size_t{1} + random() % 40});
    added_ += added;
    published_.store(added_);
    adding_.store(false);
    return added;
  }

  void Run(std::size_t index, unsigned thread, kvconvert::Buffers& /*buffers*/,
           kvconvert::Report& report) override {
    EXPECT_LT(index, published_.load()) << "run before it was added";
    EXPECT_LT(thread, threads) << "thread " << thread;
    const Said said = SaidBy(index);
    std::this_thread::sleep_for(std::chrono::microseconds(said.delayMicroseconds));
    for (const std::string& part : said.parts) {
      (void)(index % 2 == 0 ? report.Out(part) : report.Text(part));
    }
    if (!said.message.empty()) {
      report.Fail(said.message);
    }
  }

  // On the printing thread only, in order: the notes are said once each.
  void Printing(std::size_t index, kvconvert::Report& report) override {
    printed.push_back(index);
    const std::string note = SaidBy(index).note;
    if (!note.empty() && notes_.insert(note).second) {
      report.Fail(note);
    }
  }

  unsigned threads = 0;
  std::vector<std::size_t> printed;

 private:
  const std::size_t count_;
  const std::size_t most_;
  std::size_t added_ = 0;
  std::atomic<std::size_t> published_{0};
  std::atomic<bool> adding_{false};
  std::set<std::string> notes_;
};

TEST(JobPool, PrintsWhatOneThreadPrintsInTheJobsOrder) {
  constexpr std::size_t COUNT = 300;
  std::string out;
  std::string err;
  std::set<std::string> notes;
  for (std::size_t i = 0; i < COUNT; ++i) {
    const Said said = SaidBy(i);
    if (!said.note.empty() && notes.insert(said.note).second) {
      err += "kvconvert: " + said.note + "\n";
    }
    for (const std::string& part : said.parts) {
      out += part;
    }
    if (!said.message.empty()) {
      err += "kvconvert: " + said.message + "\n";
    }
  }
  std::vector<std::size_t> inOrder(COUNT);
  for (std::size_t i = 0; i < COUNT; ++i) {
    inOrder[i] = i;
  }
  for (const unsigned threads : {1U, 3U, 8U}) {
    Jobs jobs(COUNT, SIZE_MAX);
    jobs.threads = threads;
    const kvconvert::Options options;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const kvconvert::PoolEnd end = kvconvert::RunJobs(threads, options, jobs);
    const std::string gotErr = testing::internal::GetCapturedStderr();
    const std::string gotOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(end, kvconvert::PoolEnd::Done) << threads << " threads";
    EXPECT_TRUE(gotOut == out) << threads << " threads: " << gotOut.size() << " bytes of "
                               << out.size();
    EXPECT_EQ(gotErr, err) << threads << " threads";
    EXPECT_EQ(jobs.printed, inOrder) << threads << " threads";
  }
}

// No more threads than the handler says there can be jobs; none at all is a run that ends.
TEST(JobPool, TakesNoMoreThreadsThanJobs) {
  const struct {
    std::size_t count;
    std::size_t most;
    unsigned threadsSeen;
  } rows[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {5, SIZE_MAX, 8}};
  for (const auto& row : rows) {
    Jobs jobs(row.count, row.most);
    jobs.threads = row.threadsSeen;
    const kvconvert::Options options;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(kvconvert::RunJobs(8, options, jobs), kvconvert::PoolEnd::Done) << row.count;
    (void)testing::internal::GetCapturedStderr();
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(jobs.printed.size(), row.count);
  }
}

}  // namespace
