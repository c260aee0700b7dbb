// Files handled on several threads, with what each says printed exactly as one thread would
// print it: in the order of the files, each file's text and messages together.
#ifndef KVFILTER_CLI_TREE_POOL_H
#define KVFILTER_CLI_TREE_POOL_H

#include <cstddef>
#include <cstdint>

#include "rewrite/replace.h"
#include "stream/report.h"
#include "stream/stream.h"

namespace kvconvert {

// The most threads a run takes: each may be replacing a file.
constexpr unsigned MAX_JOBS = MAX_REPLACING;

// The default number of threads: the processors, at least 1, at most MAX_JOBS.
unsigned DefaultJobs();

class JobHandler {
 public:
  virtual ~JobHandler() = default;
  // The most jobs there will be, when it is known before they are added: no more threads are
  // started than that.
  virtual std::size_t Most() const { return SIZE_MAX; }
  // Adds the next jobs, in order, at most `room` of them (at least 1): called by one thread at a
  // time while the others run the jobs added before (a directory read while the files found
  // before it are handled). How many it added; 0 only once there are no more.
  virtual std::size_t Add(std::size_t room) = 0;
  // The job itself, on the pool's thread `thread` (from 0, one job at a time on each), with that
  // thread's buffers.
  virtual void Run(std::size_t index, unsigned thread, Buffers& buffers, Report& report) = 0;
  // Called for each job in index order, by the thread that prints it, once every job before it
  // has printed and before it prints: what it says in `report` goes ahead of the job's own, for
  // what only the first of several jobs is to say (a warning about a .editorconfig).
  virtual void Printing(std::size_t index, Report& report) {
    (void)index;
    (void)report;
  }
};

enum class PoolEnd {
  Done,          // every job ran
  OutputFailed,  // standard output could not be written (said once): the jobs after stopped
  NoMemory,      // a thread's buffers could not be had (said): the jobs after stopped
};

// Runs the jobs the handler adds, on up to `threads` threads (the calling thread, thread 0, one
// of them). A job's standard output and messages are held until every job before it has
// printed; a job that would hold more than 256 KiB, or more than all jobs together may (1 MiB
// per thread), waits until it is the first not printed, then writes straight through. So what
// is held stays within a few MiB per thread whatever the files; jobs are added up to 128 per
// thread ahead of the first not printed.
PoolEnd RunJobs(unsigned threads, const Options& options, JobHandler& handler);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_POOL_H
