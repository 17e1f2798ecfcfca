/*
 * Collects the inputs of a command, checks its batch options, and runs the command's work on each
 * file, turning the outcomes into one exit status. ListInputs builds the whole list, BatchSettings
 * gives the shard and the number of jobs, and ShardPositions tells which entries the shard takes;
 * RunBatch is then handed the files to work on. It runs them in a loop or on a pool whose workers
 * share an atomic counter and fill one slot per file. In both cases the calling thread alone
 * prints and counts, in list order.
 */
#include "tools/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/settings.h"
#include "tools/cli.h"
#include "tools/reading.h"
#include "tools/report.h"

namespace zelvrml::tool {

namespace {

// Takes digits only, so signs and spaces are refused. At most 18 digits keep the value below
// 10^18, which cannot overflow a 64-bit size_t. After a failure the value may hold the digits read
// so far.
bool ParseCount(const std::string& text, size_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

// Reads the file list of --files-from into `files`; false with the message
// printed.
bool ReadList(const std::string& source, std::vector<std::string>& files, int& status) {
  const bool standardInput = source == kStandardStream;
  std::FILE* list = standardInput ? stdin : std::fopen(source.c_str(), "rb");
  if (!list) {
    PrintError("cannot read the file list '%s': %s", source.c_str(), std::strerror(errno));
    status = kExitFailure;
    return false;
  }
  std::string line;
  size_t number = 0;
  bool good = true;
  int c;
  // Ends one line. Empty lines are counted too, so the line numbers in messages match the list as
  // an editor shows it.
  auto finish = [&]() {
    ++number;
    // A path handed on as a C string would end at the NUL and name another file.
    if (line.find('\0') != std::string::npos) {
      status = UsageError(nullptr, "line %zu of the file list '%s' holds a NUL byte", number,
                          source.c_str());
      good = false;
    } else if (!line.empty()) {
      files.push_back(line);
    }
    line.clear();
  };
  while (good && (c = std::getc(list)) != EOF) {
    // The length check below also bounds memory for input without line ends. Its message uses
    // number + 1, because the current line has not been counted by finish() yet.
    if (c == '\n') {
      finish();
    } else if (line.size() >= PATH_MAX) {
      // No path is that long: the list is not a list of paths.
      status = UsageError(nullptr, "line %zu of the file list '%s' is longer than any path",
                          number + 1, source.c_str());
      good = false;
    } else {
      line += static_cast<char>(c);
    }
  }
  // The last line may lack its newline.
  if (good && !line.empty()) finish();
  // getc returns EOF for a read error as well as for the end, so without this check a list cut
  // short would pass as complete.
  if (good && std::ferror(list)) {
    PrintError("cannot read the file list '%s': %s", source.c_str(), std::strerror(errno));
    status = kExitFailure;
    good = false;
  }
  if (!standardInput) std::fclose(list);
  return good;
}

}  // namespace

void AddBatchOptions(Command& command, BatchOptions& options, bool writesOutputs) {
  AddValue(command, "--files-from", options.filesFrom, "the inputs, one path a line");
  AddValue(command, "--shard", options.shard, "this run's share K/N of the files");
  AddValue(command, "-j,--jobs", options.jobs, "files worked on at once");
  if (writesOutputs)
    AddFlag(command, "--skip-existing", options.skipExisting, "leave existing outputs alone");
}

bool ParseShard(const std::string& text, Shard& shard) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  size_t k = 0, n = 0;
  // "2/5" gives k = 2 and n = 5. A second slash fails as a non-digit, and the shard is written
  // only once both numbers have passed.
  if (!ParseCount(text.substr(0, slash), k) || !ParseCount(text.substr(slash + 1), n)) return false;
  if (n == 0 || k >= n) return false;
  shard.index = k;
  shard.count = n;
  return true;
}

bool ParseJobs(const std::string& text, int& jobs) {
  size_t n = 0;
  // The upper limit is checked before the cast, so the number always fits an int.
  if (!ParseCount(text, n) || n < 1 || n > static_cast<size_t>(kMaxJobs)) return false;
  jobs = static_cast<int>(n);
  return true;
}

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number of cores is not known; one job is used then.
  return cores == 0 ? 1 : static_cast<int>(cores < kMaxJobs ? cores : kMaxJobs);
}

int ListInputs(const char* name, const Command& command, const BatchOptions& options,
               std::vector<std::string>& files) {
  files = command.files;
  if (Given(command, "--files-from")) {
    if (options.filesFrom.empty()) return UsageError(name, "empty file name for '--files-from'");
    if (options.filesFrom == kStandardStream)
      for (const std::string& f : files)
        if (f == kStandardStream)
          return UsageError(name, "standard input cannot be both the file list and an input");
    int status = kExitOk;
    // Each failing path of ReadList sets the status, so it is never kExitOk here.
    if (!ReadList(options.filesFrom, files, status)) return status;
    if (files.empty()) return UsageError(name, "no input file (the file list is empty)");
  }
  return kExitOk;
}

int BatchSettings(const char* name, const Command& command, const BatchOptions& options,
                  Shard& shard, int& jobs) {
  // Without --shard the caller's shard is left as it is; a default one, 0 of 1, takes the whole
  // list.
  if (Given(command, "--shard") && !ParseShard(options.shard, shard))
    return UsageError(name, "'--shard' needs K/N with 0 <= K < N, not '%s'", options.shard.c_str());
  jobs = DefaultJobs();
  if (Given(command, "-j")) {
    if (!ParseJobs(options.jobs, jobs))
      return UsageError(name, "'-j' needs a number of files from 1 to %d, not '%s'", kMaxJobs,
                        options.jobs.c_str());
  }
  return kExitOk;
}

std::vector<size_t> ShardPositions(size_t count, const Shard& shard) {
  std::vector<size_t> positions;
  // With 8 files, shard 1/3 takes positions 1, 4 and 7. Shards with the same N never overlap and
  // together cover the list; a K beyond the list gives no positions.
  for (size_t i = shard.index; i < count; i += shard.count) positions.push_back(i);
  return positions;
}

namespace {

// Filled by the one worker that took the file. The calling thread reads it only after it has seen
// done under the lock.
struct Slot {
  FileOutcome outcome;
  std::string messages;
  bool done = false;
};

// Runs one file's work; memory exhaustion inside it fails that file only.
void WorkOn(const FileWork& work, size_t index, FileOutcome& outcome, const std::string& file) {
  try {
    work(index, outcome);
  } catch (const std::bad_alloc&) {
    // The work may have set ok before it ran out of memory, so it is cleared here. Other
    // exceptions are not caught.
    outcome.ok = false;
    Report(Severity::kError, file, 0, "out of memory");
  }
}

}  // namespace

int RunBatch(const std::vector<std::string>& files, int jobs, const char* done,
             const FileWork& work) {
  const auto start = std::chrono::steady_clock::now();
  const size_t count = files.size();
  size_t failed = 0, skipped = 0, succeeded = 0;
  bool written = true;
  // Called on the calling thread only, so the counters need no lock. A failed flush is remembered
  // and the remaining files are still worked on.
  auto tally = [&](const FileOutcome& o) {
    if (!o.ok)
      ++failed;
    else if (o.skipped)
      ++skipped;
    else
      ++succeeded;
    if (!o.out.empty()) std::fputs(o.out.c_str(), stdout);
    if (std::fflush(stdout) != 0) written = false;
  };
  {
    Progress progress(count);
    // With -j 8, three files get 3 workers and 8 / 3 = 2 import threads each; a single file gets
    // one worker and all 8.
    const size_t threads = jobs > 1 && count > 1 ? std::min<size_t>(jobs, count) : 1;
    // The threads left over once each file has its own build each load's face
    // sets: all of them for a single file, none when the files outnumber them.
    ZelSetVrmlImportThreads(std::max(1, jobs / static_cast<int>(threads)));
    if (threads == 1) {
      for (size_t i = 0; i < count; ++i) {
        progress.Started(files[i]);
        FileOutcome outcome;
        // The process ends after the last file: its scene is not taken apart.
        SetSceneLeftToProcessEnd(i + 1 == count);
        WorkOn(work, i, outcome, files[i]);
        SetSceneLeftToProcessEnd(false);
        progress.Finished();
        tally(outcome);
      }
    } else {
      std::vector<Slot> slots(count);
      // Each worker takes the next index by an atomic increment, so no file is taken twice, and
      // stops at the first index past the end.
      std::atomic<size_t> next{0};
      std::mutex lock;
      std::condition_variable finished;
      auto worker = [&]() {
        for (size_t i; (i = next++) < count;) {
          progress.Started(files[i]);
          Slot& slot = slots[i];
          SetThreadBuffer(&slot.messages);
          WorkOn(work, i, slot.outcome, files[i]);
          // The buffer is detached before done is set, because the calling thread may then print
          // and replace the slot at any moment.
          SetThreadBuffer(nullptr);
          progress.Finished();
          // Setting done under the lock keeps the wake-up from falling between the waiting
          // thread's test and its sleep.
          std::lock_guard<std::mutex> hold(lock);
          slot.done = true;
          finished.notify_all();
        }
      };
      std::vector<std::thread> pool;
      for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
      // Waits for the files in list order: if file 2 is ready before file 0, its slot keeps the
      // texts until its turn.
      for (size_t i = 0; i < count; ++i) {
        {
          std::unique_lock<std::mutex> wait(lock);
          finished.wait(wait, [&] { return slots[i].done; });
        }
        WriteMessages(slots[i].messages);
        tally(slots[i].outcome);
        slots[i] = Slot();  // its texts are printed: free them
      }
      // The workers use the locals of this block by reference, so they must have ended before it
      // is left.
      for (std::thread& t : pool) t.join();
    }
  }
  const std::uint64_t warnings = RunWarnings();
  // Gives, for example, "5 files: 3 loaded, 1 failed, 1 skipped, 2 warnings, 0.42 s"; a single
  // file gets no summary.
  if (count > 1 && !IsQuiet()) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[256];
    std::snprintf(line, sizeof line, "%zu files: %zu %s, %zu failed", count, succeeded, done,
                  failed);
    std::string summary = line;
    if (skipped > 0) summary += ", " + std::to_string(skipped) + " skipped";
    std::snprintf(line, sizeof line, ", %llu warning%s, %.2f s",
                  static_cast<unsigned long long>(warnings), warnings == 1 ? "" : "s", seconds);
    summary += line;
    PrintError("%s", summary.c_str());
  }
  if (!FlushStdout() || !written) return kExitFailure;
  if (failed > 0) return kExitFailure;
  if (FailOnWarning() && warnings > 0) return kExitFailure;
  return kExitOk;
}

}  // namespace zelvrml::tool
