// The import entry: parse a VRML 1.0 file, convert its node graph into reps
// through the facet mapping builder, and hand the root bag to the caller.
#include "import/load.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "import/camera_capture.h"
#include "import/colour.h"
#include "import/node_counts.h"
#include "import/state.h"
#include "parser/input.h"
#include "parser/node.h"
#include "parser/nodes.h"
#include "platform/mapping.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/system.h"
#include "platform/settings.h"
#include "platform/units.h"
#include "platform/viewer.h"

namespace {

constexpr size_t kStreamBufferSize = 0x10000;  // 64 KiB, fully buffered
constexpr const char kReadWasBad[] = "Read was bad";
constexpr const char kReadWasBadLine[] = "Read was bad\n";

// Everything one load creates for the conversion. Released in the load's
// order: file (before its buffer), buffer, input, node graph, builder, state.
// A stream handed in by the caller is never closed here.
struct LoadResources {
  std::FILE* file = nullptr;
  int ownsFile = 0;
  char* buffer = nullptr;
  QvInput* input = nullptr;
  QvNode* root = nullptr;
  ZelVisMapping* mapping = nullptr;
  QvState* state = nullptr;

  void closeFile() {
    if (file && ownsFile) std::fclose(file);
    file = nullptr;
  }
  ~LoadResources() {
    closeFile();
    std::free(buffer);
    delete input;
    if (root) root->unref();
    delete mapping;
    delete state;
  }
};

// The first camera met during the conversion of the load that asked for
// facts: its fields, the bag it stands in and the transform within that bag.
struct CameraCapture {
  bool taken = false;
  ZelVrmlCamera camera;  // in the coordinates of `bag` after `local`
  const Zel3DBagRep* bag = nullptr;
  Zel4x4Matrix local;
};
thread_local CameraCapture* tCameraCapture = nullptr;

// Keeps a camera's fields as the file gives them, with the placement of the
// current bag; the world transform is applied once the whole tree is built.
void noteCamera(bool perspective, const QvSFVec3f& position, const QvSFRotation& orientation,
                float angleOrHeight) {
  CameraCapture* capture = tCameraCapture;
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!capture || capture->taken || !mapping || !mapping->GetCurrentMatrix()) return;
  capture->taken = true;
  capture->bag = mapping->GetCurrentBag();
  capture->local = *mapping->GetCurrentMatrix();
  ZelVrmlCamera& c = capture->camera;
  c.perspective = perspective;
  for (int k = 0; k < 3; ++k) c.position[k] = position.value[k];
  // The camera looks along its -z with +y up, turned by its orientation.
  const ZelMathDirectionf axis(orientation.axis[0], orientation.axis[1], orientation.axis[2]);
  const Zel4x4Matrix turn(-orientation.angle * axis, ZelMathPointf(0.0f, 0.0f, 0.0f));
  ZelMathVectorf direction(0, 0, -1), up(0, 1, 0);
  turn.multiplyVector(direction);
  turn.multiplyVector(up);
  c.direction[0] = direction.x, c.direction[1] = direction.y, c.direction[2] = direction.z;
  c.up[0] = up.x, c.up[1] = up.y, c.up[2] = up.z;
  if (perspective)
    c.heightAngle = angleOrHeight;
  else
    c.height = angleOrHeight;
}

// The world matrix of the contents of `bag` within the tree under `root`
// (its first place in a depth-first walk), or false when it is not there.
bool bagWorldMatrix(const Zel3DBagRep* root, const Zel3DBagRep* bag, Zel4x4Matrix& world) {
  struct Item {
    const ZelRep* rep;
    Zel4x4Matrix above;  // the placement of the rep's parent
  };
  std::vector<Item> todo;
  std::set<const ZelRep*> seen;
  todo.push_back(Item{root, Zel4x4Matrix()});
  while (!todo.empty()) {
    const Item item = todo.back();
    todo.pop_back();
    if (!item.rep || !seen.insert(item.rep).second) continue;
    if (item.rep->IsAKindOf(Zel3DBagRep::MetaObject())) {
      const Zel3DBagRep* b = static_cast<const Zel3DBagRep*>(item.rep);
      // The bag's matrix applies first, then the placement above it.
      const Zel4x4Matrix inner = b->GetMatrix() ? *b->GetMatrix() * item.above : item.above;
      if (b == bag) {
        world = inner;
        return true;
      }
      for (int i = b->GetNumberOfChildren() - 1; i >= 0; --i)
        todo.push_back(Item{b->GetChild(i), inner});
    } else if (item.rep->IsAKindOf(Zel3DLodRep::MetaObject())) {
      const Zel3DLodRep* lod = static_cast<const Zel3DLodRep*>(item.rep);
      for (int i = lod->GetNumberOfLevels() - 1; i >= 0; --i)
        todo.push_back(Item{lod->GetLevel(i), item.above});
    }
  }
  return false;
}

void unitVector(float v[3]) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0 && std::isfinite(n))
    for (int k = 0; k < 3; ++k) v[k] /= n;
}

// Places the kept camera in world coordinates and hands it to `info`.
void finishCamera(const CameraCapture& capture, const Zel3DBagRep* root, ZelVrmlLoadInfo& info) {
  Zel4x4Matrix bagWorld;
  if (!capture.taken || !bagWorldMatrix(root, capture.bag, bagWorld)) return;
  const Zel4x4Matrix world = capture.local * bagWorld;
  ZelVrmlCamera c = capture.camera;
  ZelMathPointf eye(c.position);
  world.multiply(eye);
  ZelMathVectorf direction(c.direction), up(c.up);
  world.multiplyVector(direction);
  world.multiplyVector(up);
  c.position[0] = eye.x, c.position[1] = eye.y, c.position[2] = eye.z;
  c.direction[0] = direction.x, c.direction[1] = direction.y, c.direction[2] = direction.z;
  c.up[0] = up.x, c.up[1] = up.y, c.up[2] = up.z;
  unitVector(c.direction);
  unitVector(c.up);
  // An orthographic view's height is a length: it scales with the placement.
  if (!c.perspective) c.height *= world.GetScaleFactor();
  info.camera = c;
  info.hasCamera = true;
}

std::mutex& conversionMutex() {
  static std::mutex mutex;
  return mutex;
}

// Parses the stream in `res` and converts the graph; the call's scope is
// installed and the last error cleared.
Zel3DBagRep* loadOpenStream(LoadResources& res, const char* path, ZelVrmlLoadInfo* info) {
  res.input = new (std::nothrow) QvInput;
  if (!res.input) return nullptr;
  res.input->setFilePointer(res.file);

  // The file itself, for the inlines that name it (a stream's own file:
  // standard input redirected from a file is known too).
  struct {
    unsigned long long device = 0, inode = 0;
    bool valid = false;
  } topFile;
  struct stat st;
  if (fstat(fileno(res.file), &st) == 0 && S_ISREG(st.st_mode)) {
    topFile.device = static_cast<unsigned long long>(st.st_dev);
    topFile.inode = static_cast<unsigned long long>(st.st_ino);
    topFile.valid = true;
  }

  // A partial graph handed back with a failed read is released unconverted.
  const int readOk = QvDB::read(res.input, res.root);
  if (info && res.root) zelvrml_detail::countNodes(res.root, info->nodeCounts);
  if (!readOk || !res.root) {
    zel_messages::Emit(ZEL_VRML_ERROR, 0, kReadWasBad, kReadWasBadLine, stdout,
                       zel_messages::kSummaryOfLastError);
    if (!zel_messages::HasHandler()) std::fflush(stdout);
    return nullptr;
  }
  res.closeFile();  // the whole graph is in memory

  res.state = new (std::nothrow) QvState;
  if (!res.state || !res.state->stacks) return nullptr;
  const int namedStream = path && std::strcmp(path, "-") != 0;
  if (!res.state->setFileFolder(namedStream ? path : nullptr)) return nullptr;
  if (topFile.valid) res.state->setTopFile(topFile.device, topFile.inode);

  res.mapping = new (std::nothrow) ZelVisMapping;
  if (!res.mapping) return nullptr;
  res.mapping->SetFlagLevelOfDetail(1);
  ZelVisMapping::SetCurrentMapping(res.mapping);

  Zel3DBagRep* sceneRoot = new Zel3DBagRep;
  if (!sceneRoot) return nullptr;

  const float factor = ZelVrmlImportUnitFactor();
  res.mapping->SetCreaseAngle(ZelGetVrmlImportCreaseAngle());

  sceneRoot->SetMatrix(
      Zel4x4Matrix(ZelMathVectorf(factor, 0.0f, 0.0f), ZelMathVectorf(0.0f, factor, 0.0f),
                   ZelMathVectorf(0.0f, 0.0f, factor), ZelMathVectorf(0.0f, 0.0f, 0.0f)));
  res.mapping->SetBagRepRoot(sceneRoot);

  CameraCapture capture;
  tCameraCapture = info ? &capture : nullptr;
  {
    // The shapes' colour of the moment (import/colour.h) is one value for
    // the process: conversions take turns, and each starts from the same
    // colour, so that a load never depends on the loads before it.
    std::lock_guard<std::mutex> turn(conversionMutex());
    currentColor = ZelRGBA();
    transparentFlag = 0;
    facetObjectType = 0;
    res.root->traverse(res.state);
  }
  tCameraCapture = nullptr;
  if (info && !res.state->traversalFailed()) finishCamera(capture, sceneRoot, *info);
  if (res.state->traversalFailed()) {
    // The conversion stopped (a graph nested too deeply through USE): no
    // partial scene is returned.
    sceneRoot->Release();
    return nullptr;
  }
  return sceneRoot;
}

}  // namespace

namespace zelvrml_import {

void NoteCamera(const QvPerspectiveCamera& camera) {
  noteCamera(true, camera.position, camera.orientation, camera.heightAngle.value);
}

void NoteCamera(const QvOrthographicCamera& camera) {
  noteCamera(false, camera.position, camera.orientation, camera.height.value);
}

}  // namespace zelvrml_import

namespace {

// The facts of a failed load that the load info carries.
void noteFailure(ZelVrmlLoadInfo* info) {
  if (!info) return;
  int line = 0;
  if (const char* text = ZelVrmlLastError(&line)) {
    info->error = text;
    info->errorLine = line;
    const char* file = ZelVrmlLastErrorFile();
    info->errorFile = file ? file : "";
  }
}

// The path the messages of a load name: null for an unnamed stream.
const char* messageFile(const char* path) {
  return path && *path && std::strcmp(path, "-") != 0 ? path : nullptr;
}

Zel3DBagRep* loadPath(const char* path, ZelVrmlLoadInfo* info) {
  zel_messages::ClearLastError();
  if (info) *info = ZelVrmlLoadInfo();
  QvDB::init();
  if (!path) return nullptr;
  zel_messages::FileScope fileScope(path);

  LoadResources res;
  res.file = std::fopen(path, "r");
  if (!res.file) {
    const int error = errno;
    try {
      const std::string text = std::string("cannot open '") + path + "': " + std::strerror(error);
      zel_messages::Emit(ZEL_VRML_ERROR, 0, text.c_str(), nullptr, nullptr);
    } catch (const std::bad_alloc&) {
      zel_messages::NoteError("cannot open the file: out of memory", path);
    }
    noteFailure(info);
    return nullptr;
  }
  res.ownsFile = 1;
  res.buffer = static_cast<char*>(std::malloc(kStreamBufferSize));
  if (res.buffer) std::setvbuf(res.file, res.buffer, _IOFBF, kStreamBufferSize);
  Zel3DBagRep* root = loadOpenStream(res, path, info);
  if (!root) noteFailure(info);
  return root;
}

Zel3DBagRep* loadStream(std::FILE* file, const char* path, ZelVrmlLoadInfo* info) {
  zel_messages::ClearLastError();
  if (info) *info = ZelVrmlLoadInfo();
  QvDB::init();
  if (!file) return nullptr;
  zel_messages::FileScope fileScope(messageFile(path));

  // The caller's stream keeps its own buffering: it may have been read from
  // already, and a buffer of ours would not outlive this call.
  LoadResources res;
  res.file = file;
  Zel3DBagRep* root = loadOpenStream(res, path, info);
  if (!root) noteFailure(info);
  return root;
}

}  // namespace

extern "C" Zel3DBagRep* ZelLoadVrml(const char* path) { return ZelLoadVrmlWithInfo(path, nullptr); }

Zel3DBagRep* ZelLoadVrmlWithInfo(const char* path, ZelVrmlLoadInfo* info) {
  return ZelLoadVrmlWithOptions(path, nullptr, info);
}

Zel3DBagRep* ZelLoadVrmlStream(std::FILE* file, const char* path, ZelVrmlLoadInfo* info) {
  return ZelLoadVrmlStreamWithOptions(file, path, nullptr, info);
}

Zel3DBagRep* ZelLoadVrmlWithOptions(const char* path, const ZelVrmlReadOptions* options,
                                    ZelVrmlLoadInfo* info) {
  zel_settings::CallScope call(options);
  return loadPath(path, info);
}

Zel3DBagRep* ZelLoadVrmlStreamWithOptions(std::FILE* file, const char* path,
                                          const ZelVrmlReadOptions* options,
                                          ZelVrmlLoadInfo* info) {
  zel_settings::CallScope call(options);
  return loadStream(file, path, info);
}

void ZelVrmlCameraToViewer(const ZelVrmlCamera& camera, float focusDistance, ZelViewer* viewer) {
  if (!viewer) return;
  Zel3DViewpoint& view = viewer->GetMain3DViewpoint();
  constexpr float kDegreesPerRadian = 57.29577951308232f;
  const float focus = focusDistance > 0 ? focusDistance : view.FocusDistance();
  const float halfAngle =
      camera.perspective ? camera.heightAngle * 0.5f * kDegreesPerRadian : view.HalfViewAngle();
  view.Set(ZelMathPointf(camera.position[0], camera.position[1], camera.position[2]),
           ZelMathVectorf(camera.direction[0], camera.direction[1], camera.direction[2]),
           ZelMathVectorf(camera.up[0], camera.up[1], camera.up[2]), focus, halfAngle);
}
