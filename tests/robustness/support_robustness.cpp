/*
 * Supports tests that feed the library damaged or extreme input. Scene text goes through a file in
 * a scratch folder to the loader, the loaded scene is walked to count its geometry, and messages
 * are gathered by a handler installed for the lifetime of an object. Work that may crash or
 * exhaust a limit runs in a forked child, and heap figures let a test compare memory before and
 * after.
 */
#include "tests/robustness/support_robustness.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "import/load.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/scene_walk.h"

namespace robustness {

std::string FixturePath(const std::string& name) {
  return std::string(ZELVRML_TEST_DATA) + "/robustness/" + name;
}

// Appends by length, so NUL bytes in the file are kept.
std::string ReadFile(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
  std::fclose(f);
  return text;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The result is held until after fclose, which must run even when the write failed and can
  // itself report an error from flushing.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

namespace {

// Sorted because readdir promises no order; a folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps a reference, so the counts must outlive the walk.
class Counter : public ZelGeometrySink {
 public:
  explicit Counter(GeometryCounts& counts) : counts_(counts) {}
  void OnRep(const ZelRep&, int) override { ++counts_.reps; }
  void OnTriangle(const ZelMathPointf&, const ZelMathPointf&, const ZelMathPointf&) override {
    ++counts_.triangles;
  }
  void OnSegment(const ZelMathPointf&, const ZelMathPointf&) override { ++counts_.segments; }
  void OnPoint(const ZelMathPointf&) override { ++counts_.points; }
  void OnTextureMaterial(const ZelRep&, const ZelGraphicMaterial&) override { ++counts_.textures; }

 private:
  GeometryCounts& counts_;
};

}  // namespace

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. If mkdtemp fails, path_ stays empty, which callers check
  // before use.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvrml_robustness_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data())) path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // rmdir needs an empty folder, so the entries go first.
  for (const std::string& name : Entries(path_)) std::remove(File(name).c_str());
  rmdir(path_.c_str());
}

std::string ListFolder(const std::string& path) {
  std::string text;
  for (const std::string& name : Entries(path)) text += (text.empty() ? "" : " ") + name;
  return text;
}

// The library holds this object's address until the destructor resets the handler. Keep one alive
// at a time: the destructor installs null, not an earlier handler.
CollectMessages::CollectMessages() { ZelSetVrmlMessageHandler(&CollectMessages::Collect, this); }

CollectMessages::~CollectMessages() { ZelSetVrmlMessageHandler(nullptr, nullptr); }

void CollectMessages::Clear() {
  text_.clear();
  errors_ = 0;
}

void CollectMessages::Collect(void* context, int severity, int line, const char* message) {
  CollectMessages* self = static_cast<CollectMessages*>(context);
  if (severity == ZEL_VRML_ERROR) ++self->errors_;
  // A flood of messages from thousands of broken inputs is not kept whole.
  constexpr size_t kKeptText = 1 << 20;
  // Tested before appending, so the text can pass 1 MiB by one message; errors are counted
  // regardless.
  if (self->text_.size() < kKeptText) {
    self->text_ += std::to_string(line) + ": " + (message ? message : "") + "\n";
  }
}

// Each call overwrites the same input.wrl. Null can also mean that the file could not be written.
Zel3DBagRep* LoadText(const std::string& text, const ScratchDir& dir) {
  const std::string path = dir.File("input.wrl");
  if (!WriteFile(path, text)) return nullptr;
  return ZelLoadVrml(path.c_str());
}

GeometryCounts CountGeometry(const Zel3DBagRep* root) {
  GeometryCounts counts;
  if (root) {
    Counter counter(counts);
    ZelWalkGeometry(root, counter);
  }
  return counts;
}

// For n = 3 this gives 9 points and 4 quads, the first being 0, 1, 4, 3. Heights cycle from 0 to
// 0.1: i = 2, j = 1 gives 17 % 11 = 6, so 0.06. Below n = 2 there are no faces.
std::string GridScene(int n) {
  std::string text = "#VRML V1.0 ascii\nSeparator {\n Coordinate3 { point [\n";
  char line[96];
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      std::snprintf(line, sizeof line, "  %d.125 %d.5 %g,\n", i, j, 0.01 * ((i * 7 + j * 3) % 11));
      text += line;
    }
  }
  text += " ] }\n IndexedFaceSet { coordIndex [\n";
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      const int a = j * n + i;
      std::snprintf(line, sizeof line, "  %d, %d, %d, %d, -1,\n", a, a + 1, a + n + 1, a + n);
      text += line;
    }
  }
  return text + " ] }\n}\n";
}

int RunInChild(const std::function<int()>& body) {
  // Otherwise the child would inherit unwritten output and it could appear twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  // _exit skips the parent's exit handlers and static destructors. Only the low 8 bits survive, so
  // a body returning 256 would read as 0.
  if (pid == 0) _exit(body());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  // Large blocks are mapped separately and counted in hblkhd, not uordblks, so both are needed.
  return mi.uordblks + mi.hblkhd;
}

// GCC defines a macro under AddressSanitizer, while Clang answers through __has_feature. The
// nested test keeps that call away from preprocessors that lack it.
bool HeapFiguresMeaningful() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

}  // namespace robustness
