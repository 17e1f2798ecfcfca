// ZelOutputFile: what happens to each kind of target, on success, on failure
// and on a signal. Every case runs in a scratch folder of its own.
#include "export/output_file.h"

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The unprivileged account the permission tests switch to when run as root.
constexpr uid_t kNobodyId = 65534;

// Owns one folder for the lifetime of a test. The destructor deletes it with whatever is in it, so
// declare it before the output files that write there: they are then destroyed first.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zel-output-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer ending in a
    // zero, not the string's c_str().
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // On failure path_ stays empty, and the destructor takes that to mean there is nothing to
    // delete.
    if (mkdtemp(name.data())) path_ = name.data();
  }
  ~Scratch() {
    if (!path_.empty()) {
      const std::string command = "rm -rf '" + path_ + "'";
      // A failed removal is ignored: it does not change the outcome of a test.
      if (std::system(command.c_str()) != 0) {
      }
    }
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Sorted entry names, blank-separated.
  std::string Listing() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // Only the two standard entries are left out. Hidden names are listed too, so a temporary
        // file left in the folder makes a comparison fail whatever it is called.
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    // readdir returns entries in no set order; sorting lets tests compare with a fixed text, such
    // as "chain.wrl link.wrl real.wrl".
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }

 private:
  std::string path_;
};

// A file that is missing or cannot be opened reads as "", the same as an empty one. On a fifo the
// open waits for a writer, and the read ends when the writing side is closed.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const std::string& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed by the end of this statement and the
  // text is in the file when Put returns.
  std::ofstream(path, std::ios::binary) << text;
}

bool IsSymlink(const std::string& path) {
  // lstat describes the link itself where stat would follow it, so dangling and looping links also
  // count as symlinks.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens, writes `text` and commits; false at the first step that fails.
bool WriteWhole(const std::string& path, const std::string& text, std::string* error = nullptr) {
  ZelOutputFile out;
  bool ok = out.Open(path.c_str()) && out.Write(text.data(), text.size()) && out.Commit();
  // Copied here because the object that owns the message is destroyed on return.
  if (error) *error = out.ErrorText();
  return ok;
}

TEST(OutputFile, NewAndReplacedFilesAppearOnlyOnCommit) {
  Scratch dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string target = dir.File("out.wrl");
  {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open(target.c_str()));
    EXPECT_FALSE(out.IsDirect());
    EXPECT_TRUE(out.Write("abc", 3));
    EXPECT_TRUE(out.Printf("%d-%s", 42, "x"));
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "the target appears before the commit";
    EXPECT_TRUE(out.Commit());
    EXPECT_TRUE(out.Commit()) << "a second commit repeats the result";
    EXPECT_STREQ(out.ErrorText(), "");
  }
  EXPECT_EQ(Read(target), "abc42-x");
  // The listing shows that the commit left no temporary file beside the target.
  EXPECT_EQ(dir.Listing(), "out.wrl");

  // A replacement keeps the permission bits of the replaced file.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(WriteWhole(target, "second"));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // Under the common umask 022 a plainly created file would get 0644, so 0640 here shows that the
  // bits came from the replaced file.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Read(target), "second");
}

// Many files prepared together hold no descriptor each once finished, and
// appear only when committed; a replaced file keeps its owner.
TEST(OutputFile, FinishedFilesWaitForTheirCommitWithoutADescriptor) {
  Scratch dir;
  constexpr int kFiles = 2000;  // more than a process may usually hold open
  // The count includes ".", ".." and the descriptor opendir itself uses. These are the same in
  // both calls and cancel out when the counts are compared.
  auto openDescriptors = [] {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
      while (readdir(d)) ++n;
      closedir(d);
    }
    return n;
  };
  const int before = openDescriptors();
  std::vector<std::unique_ptr<ZelOutputFile>> files;
  for (int i = 0; i < kFiles; ++i) {
    files.emplace_back(new ZelOutputFile);
    const std::string path = dir.File("f" + std::to_string(i));
    ASSERT_TRUE(files.back()->Open(path.c_str())) << i << ": " << files.back()->ErrorText();
    ASSERT_TRUE(files.back()->Write("x", 1));
    // Ends the writing but not the file's life: a later Write is refused while Commit still works.
    ASSERT_TRUE(files.back()->FinishWriting());
    EXPECT_FALSE(files.back()->Write("y", 1)) << "a write after the end";
  }
  EXPECT_EQ(access(dir.File("f0").c_str(), F_OK), -1);
  // The allowance of one is for the whole set: 2000 waiting files may add one descriptor between
  // them, not one each.
  EXPECT_LE(openDescriptors(), before + 1) << "finished files still hold descriptors";
  for (auto& f : files) ASSERT_TRUE(f->Commit()) << f->ErrorText();
  EXPECT_EQ(Read(dir.File("f1999")), "x");

  // Giving a file to another user needs root, so without it this part is passed over and the rest
  // of the test still counts.
  if (geteuid() == 0) {
    const std::string owned = dir.File("owned");
    Put(owned, "nobody's");
    ASSERT_EQ(chown(owned.c_str(), kNobodyId, kNobodyId), 0);
    ASSERT_TRUE(WriteWhole(owned, "replaced"));
    struct stat st;
    ASSERT_EQ(stat(owned.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobodyId);
    EXPECT_EQ(st.st_gid, kNobodyId);
  }
}

TEST(OutputFile, UncommittedOrFailedFilesLeaveTheTargetAsItWas) {
  Scratch dir;
  const std::string target = dir.File("out.wrl");
  Put(target, "earlier");
  {
    ZelOutputFile out;  // destroyed without a commit
    ASSERT_TRUE(out.Open(target.c_str()));
    ASSERT_TRUE(out.Write("partial", 7));
  }
  EXPECT_EQ(Read(target), "earlier");
  EXPECT_EQ(dir.Listing(), "out.wrl");
  {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open(target.c_str()));
    out.Discard();
    EXPECT_FALSE(out.Write("x", 1));
    EXPECT_FALSE(out.Commit());
  }
  {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open(target.c_str()));
    std::string big(300 * 1024, 'v');  // goes past the buffer: data reaches the temporary file
    ASSERT_TRUE(out.Write(big.data(), big.size()));
    out.Fail("the writer gave up");
    EXPECT_FALSE(out.Write("x", 1));
    EXPECT_FALSE(out.Commit());
    // The first reason is kept: the refused Write and Commit above do not replace the message
    // given to Fail.
    EXPECT_STREQ(out.ErrorText(), "the writer gave up");
  }
  EXPECT_EQ(Read(target), "earlier");
  EXPECT_EQ(dir.Listing(), "out.wrl");
}

TEST(OutputFile, SymlinksAreWrittenThroughAndKept) {
  Scratch dir;
  const std::string real = dir.File("real.wrl");
  Put(real, "old");
  const std::string link = dir.File("link.wrl");
  const std::string chain = dir.File("chain.wrl");
  // The link text is relative, so it has to be resolved against the folder holding the link and
  // not the working directory of the process.
  ASSERT_EQ(symlink("real.wrl", link.c_str()), 0);
  ASSERT_EQ(symlink(link.c_str(), chain.c_str()), 0);  // absolute, to a link

  ASSERT_TRUE(WriteWhole(chain, "through two links"));
  EXPECT_TRUE(IsSymlink(link));
  EXPECT_TRUE(IsSymlink(chain));
  EXPECT_EQ(Read(real), "through two links");
  EXPECT_EQ(dir.Listing(), "chain.wrl link.wrl real.wrl");

  // A dangling link: its target is created, the link stays.
  const std::string dangling = dir.File("dangling.wrl");
  ASSERT_EQ(symlink("made.wrl", dangling.c_str()), 0);
  ASSERT_TRUE(WriteWhole(dangling, "made"));
  EXPECT_TRUE(IsSymlink(dangling));
  EXPECT_EQ(Read(dir.File("made.wrl")), "made");
}

TEST(OutputFile, WhatCannotBeWrittenIsRefusedUnchanged) {
  Scratch dir;
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink("loop-b", dir.File("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir.File("loop-b").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.File("socket");
  // sun_path is a small fixed array. A long TMPDIR stops the test here instead of overrunning it,
  // and the strict comparison leaves room for the final zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Taken after the setup, so the comparison at the end covers only what the refused opens might
  // have added or removed.
  const std::string before = dir.Listing();

  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"a directory", dir.File("folder")},
      {"a symlink loop", dir.File("loop-a")},
      {"a socket", socketPath},
      {"a file in a missing folder", dir.File("missing/out.wrl")},
      {"an empty name", ""},
  };
  for (const Case& c : cases) {
    ZelOutputFile out;
    EXPECT_FALSE(out.Open(c.path.c_str())) << c.name;
    EXPECT_STRNE(out.ErrorText(), "") << c.name;
    // A failed Open leaves an object that can still be called: Write and Commit return false.
    EXPECT_FALSE(out.Write("x", 1)) << c.name;
    EXPECT_FALSE(out.Commit()) << c.name;
  }
  ZelOutputFile none;
  EXPECT_FALSE(none.Open(nullptr));
  // Closing a bound socket does not remove its name from the folder, so "socket" is still in the
  // listing compared next.
  close(sock);
  EXPECT_EQ(dir.Listing(), before);
  EXPECT_TRUE(IsSymlink(dir.File("loop-a")));
}

TEST(OutputFile, CharacterDeviceIsWrittenDirectly) {
  Scratch dir;
  const std::string link = dir.File("null-link");
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  for (const std::string& path : {std::string("/dev/null"), link}) {
    ZelOutputFile out;
    ASSERT_TRUE(out.Open(path.c_str())) << path << ": " << out.ErrorText();
    EXPECT_TRUE(out.IsDirect());
    std::string big(200 * 1024, 'n');
    EXPECT_TRUE(out.Write(big.data(), big.size()));
    EXPECT_TRUE(out.Commit()) << out.ErrorText();
  }
  struct stat st;
  // Run as root, a save that renamed a temporary file over the target would turn /dev/null into a
  // regular file; this checks that it is still a device.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(IsSymlink(link));
  EXPECT_EQ(dir.Listing(), "null-link");
}

TEST(OutputFile, FifoIsWrittenToItsReader) {
  Scratch dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // The reader needs its own thread: opening a fifo for reading waits for the writer, and the
  // writer can only get through a text larger than the pipe if someone drains it.
  std::thread reader([&]() { received = Read(fifo); });
  std::string text;
  // The lines add up to 208,890 bytes, while a Linux pipe holds 65,536 by default, so the write
  // has to continue across several reads.
  for (int i = 0; i < 20000; ++i)
    text += "line " + std::to_string(i) + "\n";  // beyond a pipe's room
  std::string error;
  EXPECT_TRUE(WriteWhole(fifo, text, &error)) << error;
  // `received` belongs to the reader until this join. The reader finishes because WriteWhole has
  // destroyed its file by now, which closes the writing end.
  reader.join();
  EXPECT_EQ(received, text);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.Listing(), "pipe");
}

TEST(OutputFile, ReaderThatLeavesFailsTheWriteWithoutKillingTheProcess) {
  Scratch dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread reader([&]() {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char first[16];
    if (fd >= 0) {
      if (read(fd, first, sizeof first) < 0) {
      }
      close(fd);  // goes away after a few bytes
    }
  });
  ZelOutputFile out;
  ASSERT_TRUE(out.Open(fifo.c_str()));
  std::string block(1024 * 1024, 'p');
  bool ok = true;
  // Up to 64 MiB is offered, far more than a pipe can hold, so the writer must run into the closed
  // end. The loop stops at the first refused block.
  for (int i = 0; i < 64 && ok; ++i) ok = out.Write(block.data(), block.size());
  reader.join();
  // The failure may show in a Write or only in Commit; either satisfies the test, and Commit is
  // not called once a Write has failed.
  EXPECT_FALSE(ok && out.Commit());
  EXPECT_NE(std::string(out.ErrorText()).find(std::strerror(EPIPE)), std::string::npos)
      << out.ErrorText();
  // A SIGPIPE that was blocked during the write stays pending and would end the process when
  // unblocked, so surviving the write is not proof enough.
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "a SIGPIPE is left pending";
}

TEST(OutputFile, StandardOutputOnlyWhenAllowed) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The redirection happens in a child so that the test program keeps its own standard output.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ZelOutputFile out;
    const bool ok =
        out.Open("-", true) && out.IsDirect() && out.Write("to stdout", 9) && out.Commit();
    // _exit skips the exit handlers and stdio flushing inherited from the parent, which could
    // otherwise print buffered test output twice.
    _exit(ok ? 0 : 1);
  }
  // The parent has to drop its copy of the writing end, or the read loop below would wait for ever
  // instead of seeing the end of the data.
  close(pipeEnds[1]);
  std::string received;
  char buffer[64];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received, "to stdout");

  // Without the permission "-" is an ordinary file name.
  Scratch dir;
  const std::string here = dir.File("-");
  ASSERT_TRUE(WriteWhole(here, "a file named -"));
  EXPECT_EQ(Read(here), "a file named -");
}

// /dev/stdout and /dev/fd/N write through the descriptor: a file opened for
// appending keeps what it held and stays the same file.
TEST(OutputFile, DescriptorNamesWriteThroughTheDescriptor) {
  Scratch dir;
  const std::string log = dir.File("log.wrl");
  Put(log, "earlier\n");
  struct stat before;
  ASSERT_EQ(stat(log.c_str(), &before), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
    // Status 2 marks a failed setup, apart from status 1 for a wrong result of the output files.
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(2);
    const std::string byNumber = "/dev/fd/" + std::to_string(fd);
    ZelOutputFile a, b;
    const bool ok = a.Open("/dev/stdout") && a.IsDirect() && a.Write("more\n", 5) && a.Commit() &&
                    b.Open(byNumber.c_str()) && b.Write("last\n", 5) && b.Commit();
    ZelOutputFile readOnly;
    const int in = open(log.c_str(), O_RDONLY);
    // A descriptor opened only for reading must be refused by Open, before anything is written.
    const bool refused = !readOnly.Open(("/proc/self/fd/" + std::to_string(in)).c_str());
    _exit(ok && refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Read(log), "earlier\nmore\nlast\n");
  struct stat after;
  ASSERT_EQ(stat(log.c_str(), &after), 0);
  // A file put in place by rename would have another inode number even with identical text.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(dir.Listing(), "log.wrl");
}

// Runs `body` in a child as an unprivileged user; its exit status, 77 when
// the identity cannot be changed, -1 when the child crashed.
int RunUnprivileged(int (*body)(const std::string&), const std::string& folder) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The order matters: groups first, then group ids, then user ids, because giving up the user
    // id also gives up the right to change the others. Setting the real, effective and saved ids
    // leaves no way back to root. A process that is not root runs the body as it is.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobodyId, kNobodyId, kNobodyId) != 0 ||
         setresuid(kNobodyId, kNobodyId, kNobodyId) != 0)) {
      _exit(77);
    }
    // The body reports through its return value, since a gtest failure recorded in the child would
    // not reach the parent.
    _exit(body(folder));
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// 0: the read-only file was refused and kept, a new file beside it written.
int RefuseReadOnly(const std::string& folder) {
  const std::string target = folder + "/readonly.wrl";
  ZelOutputFile out;
  if (out.Open(target.c_str())) return 1;
  if (std::string(out.ErrorText()).find(std::strerror(EACCES)) == std::string::npos) return 2;
  if (Read(target) != "keep me") return 3;
  if (!WriteWhole(folder + "/fresh.wrl", "new")) return 4;  // the folder itself is writable
  return 0;
}

TEST(OutputFile, ReadOnlyTargetIsRefusedForAnUnprivilegedUser) {
  Scratch dir;
  // mkdtemp makes the folder with mode 0700, which would shut out the unprivileged child and make
  // the fresh file fail for the wrong reason.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);  // anyone may create files here
  const std::string target = dir.File("readonly.wrl");
  Put(target, "keep me");
  // Renaming over a file needs write permission on the folder only, so a refusal here depends on
  // the target's own mode being checked. Root passes such checks, hence the switch of user.
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  const int code = RunUnprivileged(RefuseReadOnly, dir.Path());
  if (code == 77) GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(target), "keep me");
  EXPECT_EQ(dir.Listing(), "fresh.wrl readonly.wrl");
}

TEST(OutputFile, SignalHandlerRemovesTemporaryFiles) {
  Scratch dir;
  const std::string target = dir.File("out.wrl");
  Put(target, "earlier");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct sigaction action = {};
    action.sa_handler = [](int signal) {
      // The handler has no object at hand, so a static method removes the temporaries of every
      // open output file, here those of `a` and `b`.
      ZelOutputFile::RemoveTemporariesForSignal();
      ::signal(signal, SIG_DFL);
      // The signal is blocked while its handler runs. This second one is delivered when the
      // handler returns and then takes the default action, so the parent sees a death by SIGTERM
      // and not a normal exit.
      raise(signal);
    };
    sigaction(SIGTERM, &action, nullptr);
    ZelOutputFile a, b;
    if (!a.Open(target.c_str()) || !b.Open((dir.Path() + "/second.wrl").c_str())) _exit(1);
    std::string big(200 * 1024, 's');
    a.Write(big.data(), big.size());
    // Death by a signal runs no destructors, so a clean folder afterwards is the handler's work
    // alone.
    raise(SIGTERM);
    _exit(2);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(dir.Listing(), "out.wrl");
  EXPECT_EQ(Read(target), "earlier");
}

// A save that reaches the file size limit: with SIGXFSZ at its default
// action the write fails cleanly (the process lives on, the target is kept,
// the temporary removed, the signal not left pending); with a cleanup
// handler installed the handler runs as for SIGTERM.
TEST(OutputFile, FileSizeLimitFailsTheSaveAndLeavesNoTemporary) {
  constexpr rlim_t kLimit = 100 * 1024;
  for (const bool handler : {false, true}) {
    SCOPED_TRACE(handler ? "cleanup handler" : "default action");
    Scratch dir;
    const std::string target = dir.File("out.wrl");
    Put(target, "earlier");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct sigaction action = {};
      action.sa_handler = SIG_DFL;
      if (handler) {
        action.sa_handler = [](int signal) {
          ZelOutputFile::RemoveTemporariesForSignal();
          ::signal(signal, SIG_DFL);
          raise(signal);
        };
      }
      // Set in both rounds, so the default case does not depend on a disposition inherited from
      // whoever started the tests.
      sigaction(SIGXFSZ, &action, nullptr);
      const rlimit limit = {kLimit, kLimit};
      // The limit is set in the child only, as it could not be raised again without privilege.
      // Statuses 10 to 14 tell which step went wrong.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
      ZelOutputFile out;
      if (!out.Open(target.c_str())) _exit(11);
      // Pieces that end short of the limit, then one that crosses it.
      const std::string piece(30 * 1024, 'x');
      // Three pieces make 90 KiB, under the limit of 100; the fourth would reach 120. The results
      // are ignored here because the failure must still be known to Commit below.
      for (int i = 0; i < 5; ++i) out.Write(piece.data(), piece.size());
      if (out.Commit()) _exit(12);
      // The message must give the system's reason, file too large, and not a general failure.
      if (std::string(out.ErrorText()).find(std::strerror(EFBIG)) == std::string::npos) _exit(13);
      sigset_t pending;
      sigemptyset(&pending);
      if (sigpending(&pending) != 0 || sigismember(&pending, SIGXFSZ)) _exit(14);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // With the handler the child dies inside the write and does not get to its exit codes; without
    // it, status 0 means that each check in the child held.
    if (handler) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(dir.Listing(), "out.wrl");
    EXPECT_EQ(Read(target), "earlier");
  }
}

}  // namespace
