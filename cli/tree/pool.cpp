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
// Jobs added per thread beyond the first one not yet printed: many, so that a slow job (a large
// file) does not keep the other threads waiting for room.
constexpr std::size_t AHEAD = 128;
// The most jobs a thread takes at a time, when there are many to take: small files take less
// time than the threads' taking turns at the lock.
constexpr std::size_t MOST_TAKEN = 8;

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
  Pool(std::size_t threads, JobHandler& handler)
      : handler_(handler),
        threads_(threads),
        ring_(threads * AHEAD),
        budget_(threads * HELD_PER_THREAD) {}

  // One thread's share of the jobs, with its own buffers.
  void Work(unsigned thread, Buffers& buffers);
  bool OutputFailed() const { return printer_.Failed(); }
  void Flush() { (void)printer_.Flush(); }

 private:
  struct Slot {
    HeldReport held;
    bool done = false;
    bool direct = false;  // printing straight through: every job before it has printed
  };

  // The jobs a thread has taken together: those from `first` to `run` have run, and are said to
  // be done at once, when the thread next takes the lock (or before it waits for its turn).
  struct Taken {
    std::size_t first = 0;
    std::size_t run = 0;
  };

  class SlotReport final : public Report {
   public:
    using Report::Out;
    SlotReport(Pool& pool, std::size_t index, Slot& slot, Taken& taken)
        : pool_(pool), index_(index), slot_(slot), taken_(taken) {}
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

   private:
    // Whether `size` more bytes are held; otherwise the job prints straight through from now
    // on, what it held first. Past the cap it waits for its turn.
    bool Hold(std::size_t size) {
      if (slot_.direct) {
        return false;
      }
      if (pool_.head_.load(std::memory_order_acquire) != index_) {
        if (slot_.held.Size() + size <= HELD_CAP && pool_.Reserve(size)) {
          return true;
        }
        std::unique_lock<std::mutex> lock(pool_.mutex_);
        // Its turn may wait on the jobs this thread ran before it.
        pool_.Done(taken_, lock);
        ++pool_.turnWaiting_;
        pool_.turn_.wait(lock, [this] { return pool_.head_.load() == index_; });
        --pool_.turnWaiting_;
      }
      slot_.direct = true;
      pool_.Replay(index_, slot_);
      return false;
    }
    Pool& pool_;
    std::size_t index_;
    Slot& slot_;
    Taken& taken_;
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
  // Prints what a job held, by the thread whose turn it is, after what the handler says first.
  void Replay(std::size_t index, Slot& slot) {
    handler_.Printing(index, printer_);
    held_.fetch_sub(slot.held.Size());
    (void)slot.held.Replay(printer_);
  }
  Slot& Ready(std::size_t index);
  // Under the lock, once `count` more threads may find something to do (all, for the end).
  void WakeIdle(std::size_t count) {
    if (count >= idle_) {
      if (idle_ != 0) {
        work_.notify_all();
      }
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      work_.notify_one();
    }
  }
  void Finish(std::size_t index, std::unique_lock<std::mutex>& lock);
  // Under the lock: Finish for each job `taken` says has run.
  void Done(Taken& taken, std::unique_lock<std::mutex>& lock) {
    for (; taken.first < taken.run; ++taken.first) {
      Finish(taken.first, lock);
    }
  }
  // Under the lock: where the jobs added must stop, so that each has a slot.
  std::size_t Room() const { return head_.load() + ring_.size(); }
  bool CanAdd() const { return more_ && !adding_ && added_ < Room(); }

  JobHandler& handler_;
  const std::size_t threads_;
  Printer printer_;
  std::mutex mutex_;
  // Each wait has its own condition, so that a change wakes only the threads it concerns.
  std::condition_variable turn_;  // the first job not printed has changed
  std::condition_variable work_;  // jobs were added, there is room to add them, or the end
  std::size_t turnWaiting_ = 0;   // threads waiting on turn_, under mutex_
  std::size_t idle_ = 0;          // threads waiting on work_, under mutex_
  std::vector<Slot> ring_;        // under mutex_, but for a running job's own slot
  std::size_t next_ = 0;          // the next job to hand out, under mutex_
  std::size_t added_ = 0;         // the jobs the handler has added, under mutex_
  bool more_ = true;              // the handler may add more, under mutex_
  bool adding_ = false;           // a thread is in JobHandler::Add, under mutex_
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

void Pool::Work(unsigned thread, Buffers& buffers) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const auto ready = [this] {
      return printer_.Failed() || next_ < added_ || CanAdd() || (!more_ && !adding_);
    };
    if (!ready()) {
      ++idle_;
      work_.wait(lock, ready);
      --idle_;
    }
    if (printer_.Failed()) {
      return;
    }
    // Jobs are added when none is left to run, or when there is room for many: so that the
    // thread adding (reading a directory, say) is seldom what the others wait for, and adds
    // them in batches rather than one at a time as room is made.
    const std::size_t room = Room() - added_;
    if (CanAdd() && (next_ == added_ || room >= ring_.size() / 2)) {
      adding_ = true;
      lock.unlock();
      const std::size_t added = std::min(handler_.Add(room), room);
      lock.lock();
      for (std::size_t i = added_; i < added_ + added; ++i) {
        (void)Ready(i);
      }
      added_ += added;
      more_ = added != 0;
      adding_ = false;
      // One thread for each job, and one more to add after them.
      WakeIdle(more_ ? added + 1 : idle_);
      continue;
    }
    if (next_ == added_) {
      if (!more_ && !adding_) {
        return;
      }
      continue;  // waits for the jobs being added
    }
    // A few at a time when many are waiting, one at a time when the others could take them.
    const std::size_t count =
        std::clamp<std::size_t>((added_ - next_) / (2 * threads_), 1, MOST_TAKEN);
    const std::size_t first = next_;
    next_ += count;
    Taken taken{first, first};
    lock.unlock();
    for (std::size_t index = first; index < first + count; ++index) {
      // Once standard output has failed, the jobs taken are done without being run, so that
      // a job after them still has its turn to say its messages.
      if (!printer_.Failed()) {
        SlotReport report(*this, index, SlotOf(index), taken);
        handler_.Run(index, thread, buffers, report);
      }
      taken.run = index + 1;
    }
    lock.lock();
    Done(taken, lock);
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
        Replay(i, SlotOf(i));
      }
    }
    (void)printer_.Flush();
    lock.lock();
    head = end;
  }
  head_.store(head, std::memory_order_release);
  if (turnWaiting_ != 0) {
    turn_.notify_all();
  }
  // Room was made to add jobs; after a failure to write, every thread stops.
  if (printer_.Failed()) {
    WakeIdle(idle_);
  } else if (CanAdd()) {
    WakeIdle(1);
  }
}

}  // namespace

unsigned DefaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1U, MAX_JOBS); }

PoolEnd RunJobs(unsigned threads, const Options& options, JobHandler& handler) {
  const std::size_t used =
      std::clamp<std::size_t>(std::min<std::size_t>(threads, handler.Most()), 1, MAX_JOBS);
  Buffers buffers;
  if (!buffers.Allocate(options)) {
    DirectReport().Fail(std::string("cannot allocate the buffers: ") + std::strerror(ENOMEM));
    return PoolEnd::NoMemory;
  }
  Pool pool(used, handler);
  std::vector<std::thread> helpers;

  for (std::size_t i = 1; i < used; ++i) {
    try {
      helpers.emplace_back([&pool, &options, i] {
        KeepReplacingSignalsOff();
        Buffers own;
        if (own.Allocate(options)) {  // else the other threads do its share
          pool.Work(static_cast<unsigned>(i), own);
        }
      });
    } catch (const std::system_error&) {
      break;  // as many threads as the system gives
    }
  }
  pool.Work(0, buffers);
  for (std::thread& helper : helpers) {
    helper.join();
  }
  pool.Flush();
  return pool.OutputFailed() ? PoolEnd::OutputFailed : PoolEnd::Done;
}

}  // namespace kvconvert
