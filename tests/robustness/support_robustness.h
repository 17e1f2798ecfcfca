// Helpers of the robustness tests: fixture paths, scratch folders, loading
// text through a file, silencing the library's messages, child processes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

class Zel3DBagRep;

namespace robustness {

// tests/data/robustness/<name>.
std::string FixturePath(const std::string& name);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
// Names of the entries of a folder, sorted, separated by blanks.
std::string ListFolder(const std::string& path);

// A fresh folder under $TMPDIR (or /tmp), removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Receives every message of the library through its message handler while
// alive, so that the library prints nothing; the default output comes back
// when it is destroyed.
class CollectMessages {
 public:
  CollectMessages();
  ~CollectMessages();
  CollectMessages(const CollectMessages&) = delete;
  CollectMessages& operator=(const CollectMessages&) = delete;
  // The messages so far, one "line: text" per line (errors and warnings).
  const std::string& Text() const { return text_; }
  size_t Errors() const { return errors_; }
  // Forgets what was collected.
  void Clear();

 private:
  static void Collect(void* context, int severity, int line, const char* message);
  std::string text_;
  size_t errors_ = 0;
};

// Writes the text to a file of the folder and loads it; the caller owns the
// result (null when it does not load).
Zel3DBagRep* LoadText(const std::string& text, const ScratchDir& dir);

// What a viewer would show of a scene (the platform's geometry walk).
struct GeometryCounts {
  size_t reps = 0;
  size_t triangles = 0;
  size_t segments = 0;
  size_t points = 0;
  size_t textures = 0;  // reps that carry a texture image
};
GeometryCounts CountGeometry(const Zel3DBagRep* root);

// A VRML file of a grid of n x n points as one IndexedFaceSet of quads.
std::string GridScene(int n);

// Runs the function in a child process and returns its exit status (0..255),
// or -1 when the child could not be run or ended by a signal.
int RunInChild(const std::function<int()>& body);

// Current heap in use (bytes), and whether the build counts it meaningfully
// (not under AddressSanitizer, whose allocator keeps freed memory aside).
size_t HeapInUse();
bool HeapFiguresMeaningful();

}  // namespace robustness
