// Files handled on several threads, with what each says printed exactly as one thread would
// print it: in the order of the files, each file's text and messages together.
#ifndef KVFILTER_CLI_TREE_POOL_H
#define KVFILTER_CLI_TREE_POOL_H

#include <cstddef>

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
  // Whether Take does anything. When it does, it is called for each job in index order, one
  // call at a time, before the job runs (a few jobs at a time, ahead), for what must be worked
  // out in order (a file's EditorConfig settings); its report takes what it says ahead of the
  // job's own.
  virtual bool Takes() const = 0;
  virtual void Take(std::size_t index, Report& report) = 0;
  // The job itself, on one of the pool's threads, with that thread's buffers.
  virtual void Run(std::size_t index, Buffers& buffers, Report& report) = 0;
};

enum class PoolEnd {
  Done,          // every job ran
  OutputFailed,  // standard output could not be written (said once): the jobs after stopped
  NoMemory,      // a thread's buffers could not be had (said): the jobs after stopped
};

// Runs jobs 0 to count - 1 on up to `threads` threads (the calling thread one of them). A job's
// standard output and messages are held until every job before it has printed; a job that
// would hold more than 256 KiB, or more than all jobs together may (1 MiB per thread), waits
// until it is the first not printed, then writes straight through. So what is held stays
// within a few MiB per thread whatever the files; jobs are handed out up to 128 per thread
// ahead of the first not printed.
PoolEnd RunJobs(std::size_t count, unsigned threads, const Options& options, JobHandler& handler);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_POOL_H
