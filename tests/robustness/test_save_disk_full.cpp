// A save that runs out of room reports 1 and leaves the earlier file of that
// name exactly as it was, with no temporary file left beside it. Room runs
// out three ways: a file size limit (RLIMIT_FSIZE), a small tmpfs mounted in
// a private mount namespace, and a device node that behaves as /dev/full.
// Each case runs in a child process, so that the limits and mounts vanish
// with it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <cstdio>

#include <string>

#include "export/save.h"
#include "import/load.h"
#include "platform/reps.h"
#include "tests/robustness/support_robustness.h"

namespace {

using robustness::LoadText;
using robustness::ReadFile;
using robustness::RunInChild;
using robustness::ScratchDir;
using robustness::WriteFile;

// Exit codes of the child.
enum ChildResult {
  kOk = 0,
  kNoScene = 10,
  kSaveReportedSuccess = 11,
  kEarlierFileChanged = 12,
  kFilesLeftBehind = 13,
  kSetUpFailed = 14,
  kNotSupported = 77,
};

const char* Describe(int code) {
  switch (code) {
    case kOk:
      return "ok";
    case kNoScene:
      return "the scene did not load";
    case kSaveReportedSuccess:
      return "the save returned 0 although the data could not be written";
    case kEarlierFileChanged:
      return "the earlier file was changed";
    case kFilesLeftBehind:
      return "files were left beside the target";
    case kSetUpFailed:
      return "the test set-up failed";
    default:
      return "the child process failed or crashed";
  }
}

constexpr int kGridSize = 120;                // about 14 000 points: a save of several 100 KB
constexpr rlim_t kFileSizeLimit = 64 * 1024;  // well below the save's size
const char kTmpfsOptions[] = "size=128k,mode=0700";
const char kEarlierText[] =
    "#VRML V1.0 ascii\n# the earlier file, which a failed save must keep\nSeparator { }\n";

int Save(Zel3DBagRep* scene, const std::string& path) {
  ZelRep* reps[] = {scene};
  return ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(path.c_str()), 0);
}

// Saves over an earlier file in `folder`, where room has run out, and checks
// the result, the earlier file and that the folder holds `expectedListing`.
int SaveOverEarlierFile(Zel3DBagRep* scene, const std::string& folder,
                        const std::string& expectedListing) {
  const std::string target = folder + "/target.wrl";
  const int result = Save(scene, target);
  scene->Release();
  if (result != 1) return kSaveReportedSuccess;
  if (ReadFile(target) != kEarlierText) return kEarlierFileChanged;
  if (robustness::ListFolder(folder) != expectedListing) return kFilesLeftBehind;
  return kOk;
}

TEST(SaveDiskFull, FileSizeLimitKeepsEarlierFile) {
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const int code = RunInChild([&dir]() {
    Zel3DBagRep* scene = LoadText(robustness::GridScene(kGridSize), dir);
    if (!scene) return static_cast<int>(kNoScene);
    if (!WriteFile(dir.File("target.wrl"), kEarlierText)) return static_cast<int>(kSetUpFailed);
    std::signal(SIGXFSZ, SIG_IGN);  // writes beyond the limit then fail with EFBIG
    const rlimit limit = {kFileSizeLimit, kFileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return static_cast<int>(kSetUpFailed);
    return SaveOverEarlierFile(scene, dir.Path(), "input.wrl target.wrl");
  });
  EXPECT_EQ(code, kOk) << Describe(code);
}

TEST(SaveDiskFull, FullTmpfsKeepsEarlierFile) {
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string mountPoint = dir.File("small");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
  const int code = RunInChild([&dir, &mountPoint]() {
    Zel3DBagRep* scene = LoadText(robustness::GridScene(kGridSize), dir);
    if (!scene) return static_cast<int>(kNoScene);
    // A private mount namespace, so that the tmpfs is seen by this child only.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("zelvrml_test", mountPoint.c_str(), "tmpfs", 0, kTmpfsOptions) != 0) {
      scene->Release();
      return static_cast<int>(kNotSupported);
    }
    if (!WriteFile(mountPoint + "/target.wrl", kEarlierText)) return static_cast<int>(kSetUpFailed);
    return SaveOverEarlierFile(scene, mountPoint, "target.wrl");
  });
  if (code == kNotSupported)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs a private mount namespace)";
  EXPECT_EQ(code, kOk) << Describe(code);
}

TEST(SaveDiskFull, FullDeviceReportsFailure) {
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // Our own node of the "full" device (char 1:7), never the system's /dev/full.
  const std::string device = dir.File("full");
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot create a device node like /dev/full in " << dir.Path();
  }
  if (FILE* probe = std::fopen(device.c_str(), "w")) {
    std::fclose(probe);
  } else {
    GTEST_SKIP() << "device nodes cannot be opened in " << dir.Path() << " (nodev)";
  }
  const int code = RunInChild([&dir, &device]() {
    Zel3DBagRep* scene = LoadText(robustness::GridScene(kGridSize), dir);
    if (!scene) return static_cast<int>(kNoScene);
    const int result = Save(scene, device);
    scene->Release();
    struct stat st;
    if (stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
      return static_cast<int>(kEarlierFileChanged);
    return result == 1 ? static_cast<int>(kOk) : static_cast<int>(kSaveReportedSuccess);
  });
  EXPECT_EQ(code, kOk) << Describe(code);
}

}  // namespace
