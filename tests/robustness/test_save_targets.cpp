// Saves into targets that are not plain new files: a signal in the middle of
// the save, a character device, a FIFO with a reader, a read-only file as an
// unprivileged user and a dangling symlink. Nothing is ever replaced that
// must not be, and no temporary file is left behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "export/output_file.h"
#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "tests/robustness/support_robustness.h"

namespace {

using robustness::ListFolder;
using robustness::LoadText;
using robustness::ReadFile;
using robustness::RunInChild;
using robustness::ScratchDir;
using robustness::WriteFile;

constexpr int kGridSize = 120;  // a save of several 100 KB
constexpr rlim_t kFileSizeLimit = 64 * 1024;
constexpr uid_t kNobodyId = 65534;
constexpr int kCannotDropPrivileges = 77;
const char kEarlierText[] = "#VRML V1.0 ascii\n# earlier\nSeparator { }\n";
const char kHeader[] = "#VRML V1.0 ascii\nSeparator{\n";

int Save(Zel3DBagRep* scene, const std::string& path) {
  ZelRep* reps[] = {scene};
  return ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(path.c_str()), 0);
}

bool IsCompleteVrml(const std::string& text) {
  return text.compare(0, sizeof kHeader - 1, kHeader) == 0 && text.size() > 3 &&
         text.compare(text.size() - 3, 3, "\n}\n") == 0;
}

// What a tool's handler does: remove the temporaries, then die of the signal.
extern "C" void CleanUpAndDie(int) {
  ZelOutputFile::RemoveTemporariesForSignal();
  ::signal(SIGTERM, SIG_DFL);
  raise(SIGTERM);
}

TEST(SaveTargets, SignalDuringTheSaveRemovesTheTemporaryFile) {
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_TRUE(WriteFile(dir.File("target.wrl"), kEarlierText));
  // The file size limit makes the kernel raise SIGXFSZ inside a write of the
  // save, at a known point: the handler then runs as a SIGTERM handler would.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Zel3DBagRep* scene = LoadText(robustness::GridScene(kGridSize), dir);
    if (!scene) _exit(10);
    struct sigaction action = {};
    action.sa_handler = CleanUpAndDie;
    sigaction(SIGXFSZ, &action, nullptr);
    const rlimit limit = {kFileSizeLimit, kFileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
    Save(scene, dir.File("target.wrl"));
    _exit(12);  // the signal did not arrive
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ListFolder(dir.Path()), "input.wrl target.wrl");
  EXPECT_EQ(ReadFile(dir.File("target.wrl")), kEarlierText);
}

TEST(SaveTargets, DeviceFifoAndDanglingLinkAreWrittenInPlace) {
  ScratchDir dir;
  Zel3DBagRep* scene = LoadText(robustness::GridScene(kGridSize), dir);
  ASSERT_NE(scene, nullptr);

  EXPECT_EQ(Save(scene, "/dev/null"), 0);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&]() { received = ReadFile(fifo); });
  EXPECT_EQ(Save(scene, fifo), 0);
  reader.join();
  EXPECT_TRUE(IsCompleteVrml(received)) << received.size() << " bytes";
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  const std::string link = dir.File("link.wrl");
  ASSERT_EQ(symlink("saved.wrl", link.c_str()), 0);
  EXPECT_EQ(Save(scene, link), 0);
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir.File("saved.wrl")), received);
  scene->Release();
  EXPECT_EQ(ListFolder(dir.Path()), "input.wrl link.wrl pipe saved.wrl");
}

TEST(SaveTargets, ReadOnlyFileIsRefusedForAnUnprivilegedUser) {
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::string target = dir.File("target.wrl");
  ASSERT_TRUE(WriteFile(target, kEarlierText));
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  const int code = RunInChild([&]() {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobodyId, kNobodyId, kNobodyId) != 0 ||
         setresuid(kNobodyId, kNobodyId, kNobodyId) != 0)) {
      return kCannotDropPrivileges;
    }
    Zel3DBagRep* scene = LoadText(robustness::GridScene(4), dir);
    if (!scene) return 10;
    const int refused = Save(scene, target);
    const int fresh = Save(scene, dir.File("fresh.wrl"));  // the folder is writable
    scene->Release();
    return refused == 1 && fresh == 0 ? 0 : 11;
  });
  if (code == kCannotDropPrivileges)
    GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(target), kEarlierText);
  EXPECT_EQ(ListFolder(dir.Path()), "fresh.wrl input.wrl target.wrl");
}

}  // namespace
