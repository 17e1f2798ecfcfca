// zelvrml with inputs and outputs that are not regular files: standard
// input and output, pipes, FIFOs, devices, and a convert interrupted by a
// signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support_run.h"

namespace {

// The triangles and the nodes of a file read by `info --json`.
struct Summary {
  bool ok = false;
  // No real count is negative, so a summary that could not be read fails every later comparison
  // with an expected count.
  double triangles = -1;
  double nodes = -1;  // total count
};

// Reads one run's standard output as a single JSON object. If that fails, the failure is recorded
// at once and the summary keeps its defaults, so the caller can go on. The members "ok",
// "triangles" and "nodes" must be there, since the results of Get are used without a check.
Summary SummaryOf(const ToolRun& run) {
  Summary s;
  JsonValue v;
  if (!ParseJson(run.out, v) || v.kind != JsonValue::kObject) {
    ADD_FAILURE() << "not one JSON object: " << run.out << run.err;
    return s;
  }
  s.ok = v.Get("ok")->boolean;
  s.triangles = v.Get("triangles")->number;
  // The sum starts from zero, not from the default -1, which would leave the total one short.
  s.nodes = 0;
  for (const auto& m : v.Get("nodes")->members) s.nodes += m.second.number;
  return s;
}

// Writes `text` into the FIFO from another thread (opening it blocks until
// the tool opens the other end).
std::thread FeedFifo(const std::string& fifo, const std::string& text) {
  // The thread holds its own copies of both strings, so it does not depend on how long the
  // caller's live.
  return std::thread([fifo, text] {
    FILE* f = std::fopen(fifo.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    // Closing the writing end is what gives the tool its end of file; a tool that reads to the end
    // would wait on without it.
    std::fclose(f);
  });
}

// Reads the FIFO from another thread until its writer closes it.
std::thread DrainFifo(const std::string& fifo, std::string& text) {
  // The text is captured by reference: it must outlive the thread, and the caller may look at it
  // only after join().
  return std::thread([fifo, &text] {
    FILE* f = std::fopen(fifo.c_str(), "rb");
    if (!f) return;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
    std::fclose(f);
  });
}

// A pipe or FIFO can be read through only once, and a second read would find nothing. Triangles
// and node counts are therefore both checked, as they must come from the same bytes.
TEST(ToolStreams, InputsThatAreNotRegularFilesAreReadOnce) {
  const std::string cube = ReadFile(Fixture("cube.wrl"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"'-' is standard input", {"info", "--json", "-"}},
      {"/dev/stdin as a pipe (cat f.wrl | zelvrml info --json /dev/stdin)",
       {"info", "--json", "/dev/stdin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolStreams streams;
    streams.input = &cube;
    ToolRun run = RunTool(c.args, streams);
    EXPECT_EQ(run.status, 0) << run.err;
    Summary s = SummaryOf(run);
    EXPECT_TRUE(s.ok);
    // A cube has six square faces of two triangles each, which makes 12.
    EXPECT_EQ(s.triangles, 12);
    EXPECT_EQ(s.nodes, 3) << "node counts come from the one read: " << run.out;
  }

  ToolStreams streams;
  streams.input = &cube;
  ToolRun check = RunTool({"check", "-"}, streams);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "-: ok\n");

  ScratchDir dir;
  const std::string fifo = dir.Path() + "/in.wrl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer has to run beside the tool: opening a FIFO waits for the other end, so writing from
  // this thread before RunTool would block for good.
  std::thread writer = FeedFifo(fifo, cube);
  ToolRun run = RunTool({"info", "--json", fifo});
  // Joined before the checks, because destroying a thread that is still joinable ends the whole
  // test program.
  writer.join();
  EXPECT_EQ(run.status, 0) << run.err;
  Summary s = SummaryOf(run);
  EXPECT_EQ(s.triangles, 12);
  EXPECT_EQ(s.nodes, 3);
}

TEST(ToolStreams, ConvertReadsStandardInputAndWritesStandardOutput) {
  const std::string cube = ReadFile(Fixture("cube.wrl"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool outputPipe;
  };
  const std::vector<Case> cases = {
      {"'-' to '-'", {"convert", "-", "-"}, false},
      {"file to '-' through a pipe", {"convert", Fixture("cube.wrl"), "-"}, true},
      {"file to /dev/stdout through a pipe", {"convert", Fixture("cube.wrl"), "/dev/stdout"}, true},
      {"binary glTF to '-' through a pipe",
       {"convert", "--format", "glb", Fixture("cube.wrl"), "-"},
       true},
  };
  ScratchDir dir;
  // The reference for the binary case is an ordinary file written by the same tool, so the
  // streamed bytes can be compared whole.
  ASSERT_EQ(RunTool({"convert", Fixture("cube.wrl"), dir.Path() + "/cube.glb"}).status, 0);
  const std::string glb = ReadFile(dir.Path() + "/cube.glb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolStreams streams;
    // Set for every case, though only the one with "-" as its input names standard input.
    streams.input = &cube;
    streams.outputPipe = c.outputPipe;
    ToolRun run = RunTool(c.args, streams);
    ASSERT_EQ(run.status, 0) << run.err;
    // Binary glTF starts with the four characters "glTF", so the output itself tells which check
    // applies.
    if (run.out.compare(0, 4, "glTF") == 0) {
      EXPECT_EQ(run.out, glb) << "the same bytes as written to a file";
      continue;
    }
    EXPECT_EQ(run.out.compare(0, 16, "#VRML V1.0 ascii"), 0) << "only the file on standard output";
    // The text goes back in through standard input, which shows that the streamed file is complete
    // and still loads with its 12 triangles.
    ToolStreams back;
    back.input = &run.out;
    Summary s = SummaryOf(RunTool({"info", "--json", "-"}, back));
    EXPECT_EQ(s.triangles, 12);
  }
  struct stat info;
  // lstat looks at the link itself, where stat would follow it. A save that renamed a new file
  // over the path would show up here as a regular file.
  ASSERT_EQ(lstat("/dev/stdout", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "/dev/stdout is still a link";
}

TEST(ToolStreams, FifoAndDeviceTargetsAreWrittenDirectly) {
  ScratchDir dir;
  const std::string fifo = dir.Path() + "/out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // The reader starts first, since the tool's opening of the FIFO for writing waits until someone
  // reads.
  std::thread reader = DrainFifo(fifo, received);
  ToolRun run = RunTool({"convert", Fixture("cube.wrl"), fifo});
  // After the join the received text is complete and no longer shared. It also comes before the
  // ASSERT, which could otherwise leave the test with the thread still joinable.
  reader.join();
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat info;
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO stays a FIFO";
  EXPECT_EQ(dir.List(), std::vector<std::string>{"out.fifo"});
  ToolStreams back;
  back.input = &received;
  EXPECT_EQ(SummaryOf(RunTool({"info", "--json", "-"}, back)).triangles, 12);

  run = RunTool({"convert", Fixture("cube.wrl"), "/dev/null"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null is still a device";
}

// A scene whose save takes a while: many separate faces.
std::string LargeScene(int faces) {
  std::string text = "#VRML V1.0 ascii\nSeparator {\nCoordinate3 { point [\n";
  char line[96];
  for (int i = 0; i < faces; ++i) {
    // The faces lie in rows of 1000: face 2500 gets x = 500 and y = 2.
    const int x = i % 1000, y = i / 1000;
    std::snprintf(line, sizeof line, "%d %d 0, %d %d 0, %d %d 1,\n", x, y, x + 1, y, x, y + 1);
    text += line;
  }
  text += "] }\nIndexedFaceSet { coordIndex [\n";
  for (int i = 0; i < faces; ++i) {
    // No points are shared: face 2 uses points 6, 7 and 8, and -1 ends the face.
    std::snprintf(line, sizeof line, "%d, %d, %d, -1,\n", 3 * i, 3 * i + 1, 3 * i + 2);
    text += line;
  }
  return text + "] }\n}\n";
}

TEST(ToolStreams, SignalsDuringConvertLeaveNoTemporaryFile) {
  ScratchDir inputs;
  const std::string input = inputs.Path() + "/large.wrl";
  WriteFile(input, LargeScene(300000));
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    // The tool is stopped as soon as the save's temporary file is there; the
    // signal is sent only while it is still there (the save not committed),
    // so that every round checks the clean-up. A save that committed before
    // the stop is tried again.
    bool checked = false;
    for (int attempt = 0; attempt < 5 && !checked; ++attempt) {
      // Each attempt gets a fresh, empty directory apart from the inputs, so whatever appears in
      // it was made by this save.
      ScratchDir out;
      const std::string target = out.Path() + "/large.wrl";
      ToolProcess tool({"convert", input, target});
      bool started = false, stopped = false;
      // Bounds the polling, so a tool that hangs before its save fails the test instead of
      // blocking it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (tool.Running() && std::chrono::steady_clock::now() < deadline) {
        if (!out.List().empty()) {
          started = true;
          stopped = tool.Stop();
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_TRUE(started) << "the save never started: " << tool.Err();
      // Stopped, the listing stays as it is until the tool goes on.
      const std::vector<std::string> during = out.List();
      // A single entry under another name is the temporary file; "large.wrl" itself means that the
      // save was already committed.
      const bool inProgress = stopped && during.size() == 1 && during[0] != "large.wrl";
      // The order matters: a signal sent to a stopped process stays pending, and SIGCONT then lets
      // it arrive before the save can go on to commit.
      if (inProgress) tool.Signal(sig);
      if (stopped) tool.Signal(SIGCONT);
      const int status = tool.Wait();
      // No signal was sent in this case, so the convert must end normally and leave just its
      // target; the next attempt then tries to stop it earlier.
      if (!inProgress) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << tool.Err();
        EXPECT_EQ(out.List(), std::vector<std::string>{"large.wrl"});
        continue;
      }
      // The wait status must show death by this very signal; a normal exit with some error code
      // does not count.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
          << "dies of the signal, as interrupted programs do; status " << status;
      EXPECT_EQ(out.List(), std::vector<std::string>{}) << "no temporary file and no target left";
      checked = true;
    }
    EXPECT_TRUE(checked) << "the signal never came while the save was in progress";
  }
}

}  // namespace
