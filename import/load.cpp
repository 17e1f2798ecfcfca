// The import entry: parse a VRML 1.0 file, convert its node graph into reps
// through the facet mapping builder, and hand the root bag to the caller.
#include "import/load.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "import/camera_capture.h"
#include "import/node_counts.h"
#include "import/state.h"
#include "parser/input.h"
#include "parser/node.h"
#include "parser/nodes.h"
#include "platform/mapping.h"
#include "platform/messages.h"
#include "platform/reps.h"
#include "platform/system.h"
#include "platform/units.h"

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
CameraCapture* gCameraCapture = nullptr;

// Keeps a camera's fields as the file gives them, with the placement of the
// current bag; the world transform is applied once the whole tree is built.
void noteCamera(bool perspective, const QvSFVec3f& position, const QvSFRotation& orientation,
                float angleOrHeight) {
  CameraCapture* capture = gCameraCapture;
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

// Parses the stream in `res` and converts the graph; the numeric locale is
// already "C" and the last error cleared.
Zel3DBagRep* loadOpenStream(LoadResources& res, const char* path, ZelVrmlLoadInfo* info) {
  res.input = new (std::nothrow) QvInput;
  if (!res.input) return nullptr;
  res.input->setFilePointer(res.file);

  // A partial graph handed back with a failed read is released unconverted.
  const int readOk = QvDB::read(res.input, res.root);
  if (info && res.root) zelvrml_detail::countNodes(res.root, info->nodeCounts);
  if (!readOk || !res.root) {
    zel_messages::Emit(ZEL_VRML_ERROR, 0, kReadWasBad, kReadWasBadLine, stdout,
                       zel_messages::kSummaryOfLastError);
    std::fflush(stdout);
    return nullptr;
  }
  res.closeFile();  // the whole graph is in memory

  res.state = new (std::nothrow) QvState;
  if (!res.state || !res.state->stacks) return nullptr;
  const int namedStream = path && std::strcmp(path, "-") != 0;
  if (!res.state->setFileFolder(namedStream ? path : nullptr)) return nullptr;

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
  gCameraCapture = info ? &capture : nullptr;
  res.root->traverse(res.state);
  gCameraCapture = nullptr;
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

extern "C" Zel3DBagRep* ZelLoadVrml(const char* path) { return ZelLoadVrmlWithInfo(path, nullptr); }

Zel3DBagRep* ZelLoadVrmlWithInfo(const char* path, ZelVrmlLoadInfo* info) {
  ZelNumericLocaleGuard locale;
  zel_messages::ClearLastError();
  if (info) *info = ZelVrmlLoadInfo();
  QvDB::init();
  if (!path) return nullptr;

  LoadResources res;
  res.file = std::fopen(path, "r");
  if (!res.file) return nullptr;
  res.ownsFile = 1;
  res.buffer = static_cast<char*>(std::malloc(kStreamBufferSize));
  if (res.buffer) std::setvbuf(res.file, res.buffer, _IOFBF, kStreamBufferSize);
  return loadOpenStream(res, path, info);
}

Zel3DBagRep* ZelLoadVrmlStream(std::FILE* file, const char* path, ZelVrmlLoadInfo* info) {
  ZelNumericLocaleGuard locale;
  zel_messages::ClearLastError();
  if (info) *info = ZelVrmlLoadInfo();
  QvDB::init();
  if (!file) return nullptr;

  // The caller's stream keeps its own buffering: it may have been read from
  // already, and a buffer of ours would not outlive this call.
  LoadResources res;
  res.file = file;
  return loadOpenStream(res, path, info);
}
