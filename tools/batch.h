// Runs over many files: the list of inputs (the command line, then
// --files-from), this run's share of it (--shard K/N), and the work on each
// file, one after the other or on a pool of threads (-j N), with the results
// printed in the order of the files, the progress line and a summary.
//
//   std::vector<std::string> files;
//   if (int status = ListInputs("info", command, batch, files)) return status;
//   return RunBatch(files, JobsOf(batch), "loaded", [&](size_t i, FileOutcome& o) { ... });
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace zelvrml::tool {

// The options of the commands that work on many files.
struct BatchOptions {
  std::string filesFrom;  // --files-from FILE, "-" for standard input
  std::string shard;      // --shard K/N
  std::string jobs;       // -j, --jobs N
  bool skipExisting = false;
};

// Adds --files-from, --shard and -j; and --skip-existing when the command
// writes outputs.
void AddBatchOptions(Command& command, BatchOptions& options, bool writesOutputs);

// "K/N" with 0 <= K < N: the files at K, K + N, K + 2N, ... of the list.
struct Shard {
  size_t index = 0;
  size_t count = 1;
};
bool ParseShard(const std::string& text, Shard& shard);

// The number of threads of a run: -j N (1 to kMaxJobs), else the number of
// cores. Files are worked on that many at once; threads left over build the
// face sets of each load (all of them for a single file).
constexpr int kMaxJobs = 1024;
bool ParseJobs(const std::string& text, int& jobs);
int DefaultJobs();

// Checks the batch options of `command` and fills `files` with the inputs
// (its files, then one per line of --files-from; empty lines skipped), and
// `shard` and `jobs`. Returns 0, or the exit status after the message.
int ListInputs(const char* name, const Command& command, const BatchOptions& options,
               std::vector<std::string>& files);
int BatchSettings(const char* name, const Command& command, const BatchOptions& options,
                  Shard& shard, int& jobs);

// The positions in a list of `count` files that a shard takes.
std::vector<size_t> ShardPositions(size_t count, const Shard& shard);

// What the work on one file gives.
struct FileOutcome {
  bool ok = false;
  bool skipped = false;  // --skip-existing: the output was there already
  std::string out;       // its lines on standard output
};
using FileWork = std::function<void(size_t index, FileOutcome& outcome)>;

// Works on files[0..n) with `jobs` threads (the work must be safe to run on
// several threads when jobs > 1), printing each file's messages and results
// in the order of the list. Shows the progress line, and after a run of
// several files the summary "zelvrml: N files: X <done>, Y failed, ...".
// Returns kExitOk, or kExitFailure when a file failed, standard output could
// not be written or (--fail-on-warning) a warning was given. It is the last
// work of a command: the scene of the last file is left to the process's end.
int RunBatch(const std::vector<std::string>& files, int jobs, const char* done,
             const FileWork& work);

}  // namespace zelvrml::tool
