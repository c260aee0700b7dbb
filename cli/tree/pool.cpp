#include "tree/pool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "rewrite/replace.h"

namespace kvconvert {
namespace {

// What a job may hold before it must wait for its turn to print: enough for the check lines,
// messages and diffs of most files, so that jobs seldom wait.
constexpr std::size_t HELD_CAP = std::size_t{256} << 10;
// What all jobs together may hold, per thread: past it, a job waits for its turn too.
constexpr std::size_t HELD_PER_THREAD = std::size_t{1} << 20;
// Jobs handed out per thread beyond the first one not yet printed: many, so that the jobs'
// settings can be worked out far enough ahead of the threads that run them.
constexpr std::size_t AHEAD = 128;

// Standard output and error, stopping standard output at its first failure. Check lines are
// gathered and written together (before anything else is written, and at Flush), so that a tree
// of small files is not a write for each.
class Printer final : public Report {
 public:
  using Report::Out;
  bool Out(const char* data, std::size_t size) override {
    return Flush() && Note(DirectReport().Out(data, size));
  }
  bool Text(const std::string& text) override {
    if (pending_.size() + text.size() > GATHERED && !Flush()) {
      return false;
    }
    pending_ += text;
    return !Failed();
  }
  void Fail(const std::string& message) override {
    (void)Flush();
    DirectReport().Fail(message);
  }
  bool Flush() {
    if (!pending_.empty() && !Failed()) {
      (void)Note(DirectReport().Text(pending_));
    }
    pending_.clear();
    return !Failed();
  }
  bool Failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::size_t GATHERED = std::size_t{64} << 10;
  bool Note(bool written) {
    if (!written) {
      failed_.store(true, std::memory_order_relaxed);
    }
    return written;
  }
  std::string pending_;  // written by one thread at a time: the one whose turn it is to print
  std::atomic<bool> failed_{false};
};

class Pool {
 public:
  Pool(std::size_t count, std::size_t threads, JobHandler& handler)
      : count_(count),
        handler_(handler),
        ring_(threads * AHEAD),
        budget_(threads * HELD_PER_THREAD) {}

  // One thread's share of the jobs, with its own buffers.
  void Work(Buffers& buffers);
  bool OutputFailed() const { return printer_.Failed(); }
  void Flush() { (void)printer_.Flush(); }

 private:
  struct Slot {
    HeldReport held;
    bool done = false;
    bool direct = false;  // printing straight through: every job before it has printed
  };

  class SlotReport final : public Report {
   public:
    using Report::Out;
    SlotReport(Pool& pool, std::size_t index, Slot& slot)
        : pool_(pool), index_(index), slot_(slot) {}
    bool Out(const char* data, std::size_t size) override {
      if (pool_.printer_.Failed()) {
        return false;
      }
      return Hold(size) ? slot_.held.Out(data, size) : pool_.printer_.Out(data, size);
    }
    bool Text(const std::string& text) override {
      if (pool_.printer_.Failed()) {
        return false;
      }
      return Hold(text.size()) ? slot_.held.Text(text) : pool_.printer_.Text(text);
    }
    void Fail(const std::string& message) override {
      if (Hold(message.size())) {
        slot_.held.Fail(message);
      } else {
        pool_.printer_.Fail(message);
      }
    }
    bool taking = false;  // in JobHandler::Take, before the job is handed out: always held

   private:
    // Whether `size` more bytes are held; otherwise the job prints straight through from now
    // on, what it held first. Past the cap it waits for its turn.
    bool Hold(std::size_t size) {
      if (slot_.direct) {
        return false;
      }
      if (taking) {
        pool_.held_.fetch_add(size);
        return true;
      }
      if (pool_.head_.load(std::memory_order_acquire) != index_) {
        if (slot_.held.Size() + size <= HELD_CAP && pool_.Reserve(size)) {
          return true;
        }
        std::unique_lock<std::mutex> lock(pool_.mutex_);
        pool_.Wait(lock, [this] { return pool_.head_.load() == index_; });
      }
      slot_.direct = true;
      pool_.Replay(slot_);
      return false;
    }
    Pool& pool_;
    std::size_t index_;
    Slot& slot_;
  };

  Slot& SlotOf(std::size_t index) { return ring_[index % ring_.size()]; }
  // Room for `size` more bytes held, taken; false when all jobs together hold enough.
  bool Reserve(std::size_t size) {
    if (held_.fetch_add(size) + size <= budget_) {
      return true;
    }
    held_.fetch_sub(size);
    return false;
  }
  // Prints what a job held, by the thread whose turn it is.
  void Replay(Slot& slot) {
    held_.fetch_sub(slot.held.Size());
    (void)slot.held.Replay(printer_);
  }
  Slot& Ready(std::size_t index);
  template <typename Until>
  void Wait(std::unique_lock<std::mutex>& lock, Until until) {
    ++waiting_;
    turn_.wait(lock, until);
    --waiting_;
  }
  // Under the lock, after a change that a waiting thread may be waiting for.
  void Wake() {
    if (waiting_ != 0) {
      turn_.notify_all();
    }
  }
  void Finish(std::size_t index, std::unique_lock<std::mutex>& lock);

  const std::size_t count_;
  JobHandler& handler_;
  Printer printer_;
  std::mutex mutex_;
  std::condition_variable turn_;  // the first job not printed has changed
  unsigned waiting_ = 0;          // threads waiting on turn_, under mutex_
  std::vector<Slot> ring_;        // under mutex_, but for a running job's own slot
  std::size_t next_ = 0;          // the next job to hand out, under mutex_
  std::size_t prepared_ = 0;      // the jobs Take has been called for, under mutex_
  bool preparing_ = false;        // a thread is calling Take, under mutex_
  // The first job not yet printed: written under mutex_ once all before it are printed.
  std::atomic<std::size_t> head_{0};
  const std::size_t budget_;
  std::atomic<std::size_t> held_{0};  // bytes all jobs hold
};

// Under the lock: the slot of a job about to be handed out, made ready for it.
Pool::Slot& Pool::Ready(std::size_t index) {
  Slot& slot = SlotOf(index);
  slot.done = false;
  slot.direct = false;
  return slot;
}

void Pool::Work(Buffers& buffers) {
  const bool takes = handler_.Takes();
  std::unique_lock<std::mutex> lock(mutex_);
  const auto room = [this] { return std::min(count_, head_.load() + ring_.size()); };
  for (;;) {
    Wait(lock, [&] {
      return next_ >= count_ || printer_.Failed() ||
             (takes ? next_ < prepared_ || (!preparing_ && prepared_ < room()) : next_ < room());
    });
    if (next_ >= count_ || printer_.Failed()) {
      return;
    }
    if (takes && next_ >= prepared_) {
      // No job is ready: this thread takes every job there is room for, in order, while the
      // others wait, so that the order costs one wake-up a batch rather than one a job.
      preparing_ = true;
      const std::size_t begin = prepared_;
      const std::size_t end = room();
      for (std::size_t i = begin; i < end; ++i) {
        (void)Ready(i);
      }
      lock.unlock();
      for (std::size_t i = begin; i < end; ++i) {
        SlotReport report(*this, i, SlotOf(i));
        report.taking = true;
        handler_.Take(i, report);
      }
      lock.lock();
      prepared_ = end;
      preparing_ = false;
      Wake();
      continue;
    }
    const std::size_t index = next_++;
    Slot& slot = takes ? SlotOf(index) : Ready(index);
    lock.unlock();
    SlotReport report(*this, index, slot);
    handler_.Run(index, buffers, report);
    lock.lock();
    Finish(index, lock);
  }
}

// Under the lock, the job's last word said: when it is the first not printed, it prints what it
// held and what the finished jobs after it held (outside the lock: no other job prints before
// the first not printed moves on), and makes the next one first.
void Pool::Finish(std::size_t index, std::unique_lock<std::mutex>& lock) {
  SlotOf(index).done = true;
  if (head_.load() != index) {
    return;  // the job that finishes before it prints it
  }
  std::size_t head = index;
  for (;;) {
    std::size_t end = head;
    while (end < next_ && SlotOf(end).done) {
      ++end;
    }
    if (end == head) {
      break;
    }
    lock.unlock();
    for (std::size_t i = head; i < end; ++i) {
      if (!SlotOf(i).direct) {
        Replay(SlotOf(i));
      }
    }
    (void)printer_.Flush();
    lock.lock();
    head = end;
  }
  head_.store(head, std::memory_order_release);
  Wake();
}

}  // namespace

unsigned DefaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1U, MAX_JOBS); }

PoolEnd RunJobs(std::size_t count, unsigned threads, const Options& options, JobHandler& handler) {
  const std::size_t used =
      std::clamp<std::size_t>(std::min<std::size_t>(threads, count), 1, MAX_JOBS);
  Buffers buffers;
  if (!buffers.Allocate(options)) {
    DirectReport().Fail(std::string("cannot allocate the buffers: ") + std::strerror(ENOMEM));
    return PoolEnd::NoMemory;
  }
  Pool pool(count, used, handler);
  std::vector<std::thread> helpers;

  for (std::size_t i = 1; i < used; ++i) {
    try {
      helpers.emplace_back([&pool, &options] {
        KeepReplacingSignalsOff();
        Buffers own;
        if (own.Allocate(options)) {  // else the other threads do its share
          pool.Work(own);
        }
      });
    } catch (const std::system_error&) {
      break;  // as many threads as the system gives
    }
  }
  pool.Work(buffers);
  for (std::thread& helper : helpers) {
    helper.join();
  }
  pool.Flush();
  return pool.OutputFailed() ? PoolEnd::OutputFailed : PoolEnd::Done;
}

}  // namespace kvconvert
