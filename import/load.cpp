// The import entry: parse a VRML 1.0 file, convert its node graph into reps
// through the facet mapping builder, and hand the root bag to the caller.
#include "import/load.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "import/camera_capture.h"
#include "import/colour.h"
#include "import/node_counts.h"
#include "import/state.h"
#include "import/texture_file.h"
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

// Where a camera or light stands: the bag open when it was met and the
// transform within that bag.
struct FactPlace {
  const Zel3DBagRep* bag = nullptr;
  Zel4x4Matrix local;
};

// The cameras and lights met during the conversion of the load that asked
// for facts, with their fields as the file gives them; the world transform
// is applied once the whole tree is built.
struct FactCapture {
  std::vector<ZelVrmlCamera> cameras;  // in the coordinates of their placement
  std::vector<FactPlace> cameraPlaces;
  std::vector<ZelVrmlLight> lights;
  std::vector<FactPlace> lightPlaces;
  // The children of the Switches that list several cameras, with their
  // Switch, and the Switches whose cameras were all kept.
  std::map<const QvNode*, const QvSwitch*> cameraSwitches;
  std::set<const QvSwitch*> listedSwitches;
};
thread_local FactCapture* tFactCapture = nullptr;

// The placement of what is met now, or false when no facts are asked for.
bool currentPlacement(FactPlace& place) {
  ZelVisMapping* mapping = ZelVisMapping::GetCurrentMapping();
  if (!tFactCapture || !mapping || !mapping->GetCurrentMatrix()) return false;
  place.bag = mapping->GetCurrentBag();
  place.local = *mapping->GetCurrentMatrix();
  return true;
}

const char* nodeName(const QvNode& node) {
  const char* text = node.getName().getString();
  return text ? text : "";
}

// A camera node's fields, or false for a node that is no camera.
bool cameraOf(const QvNode& node, ZelVrmlCamera& c) {
  const QvSFVec3f* position = nullptr;
  const QvSFRotation* orientation = nullptr;
  if (const auto* p = dynamic_cast<const QvPerspectiveCamera*>(&node)) {
    c.perspective = true;
    position = &p->position;
    orientation = &p->orientation;
    c.heightAngle = p->heightAngle.value;
  } else if (const auto* o = dynamic_cast<const QvOrthographicCamera*>(&node)) {
    c.perspective = false;
    position = &o->position;
    orientation = &o->orientation;
    c.height = o->height.value;
  } else {
    return false;
  }
  for (int k = 0; k < 3; ++k) c.position[k] = position->value[k];
  // The camera looks along its -z with +y up, turned by its orientation.
  const ZelMathDirectionf axis(orientation->axis[0], orientation->axis[1], orientation->axis[2]);
  const Zel4x4Matrix turn(-orientation->angle * axis, ZelMathPointf(0.0f, 0.0f, 0.0f));
  ZelMathVectorf direction(0, 0, -1), up(0, 1, 0);
  turn.multiplyVector(direction);
  turn.multiplyVector(up);
  c.direction[0] = direction.x, c.direction[1] = direction.y, c.direction[2] = direction.z;
  c.up[0] = up.x, c.up[1] = up.y, c.up[2] = up.z;
  c.name = nodeName(node);
  return true;
}

void keepCamera(const QvNode& node, const FactPlace& place, bool shown) {
  ZelVrmlCamera c;
  if (!cameraOf(node, c)) return;
  c.shown = shown;
  tFactCapture->cameraPlaces.push_back(place);
  try {
    tFactCapture->cameras.push_back(std::move(c));
  } catch (...) {
    tFactCapture->cameraPlaces.pop_back();
    throw;
  }
}

// Keeps a camera's fields with the placement of the current bag. Files list
// their viewpoints as the cameras of a Switch that shows one of them: when
// this camera is the one shown, the others are kept too, at the same place
// and in the Switch's order, the first time the Switch is converted (so
// that what is kept never exceeds the nodes converted and the file's own
// cameras). A fact that cannot be kept for want of memory is left out: the
// load goes on.
void noteCamera(const QvNode& node) {
  FactPlace place;
  if (!currentPlacement(place)) return;
  try {
    const auto owner = tFactCapture->cameraSwitches.find(&node);
    const QvSwitch* list = owner == tFactCapture->cameraSwitches.end() ? nullptr : owner->second;
    const int shown = list ? list->whichChild.value : -1;
    if (!list || shown < 0 || shown >= list->getNumChildren() || list->getChild(shown) != &node ||
        !tFactCapture->listedSwitches.insert(list).second) {
      keepCamera(node, place, true);
      return;
    }
    for (int i = 0; i < list->getNumChildren(); ++i)
      if (const QvNode* child = list->getChild(i)) keepCamera(*child, place, child == &node);
  } catch (const std::bad_alloc&) {
  }
}

// The Switch nodes of the graph under `root` that hold several cameras
// among their children: each such camera with its Switch.
void findCameraSwitches(QvNode* root, std::map<const QvNode*, const QvSwitch*>& out) {
  std::vector<QvNode*> todo{root};
  std::set<const QvNode*> seen;
  while (!todo.empty()) {
    QvNode* node = todo.back();
    todo.pop_back();
    QvGroup* group = dynamic_cast<QvGroup*>(node);
    if (!group || !seen.insert(node).second) continue;
    const int count = group->getNumChildren();
    const QvSwitch* list = dynamic_cast<const QvSwitch*>(group);
    int cameras = 0;
    for (int i = 0; i < count; ++i) {
      QvNode* child = group->getChild(i);
      if (!child) continue;
      todo.push_back(child);
      if (list && (dynamic_cast<const QvPerspectiveCamera*>(child) ||
                   dynamic_cast<const QvOrthographicCamera*>(child)))
        ++cameras;
    }
    if (cameras < 2) continue;
    for (int i = 0; i < count; ++i) {
      const QvNode* child = group->getChild(i);
      if (dynamic_cast<const QvPerspectiveCamera*>(child) ||
          dynamic_cast<const QvOrthographicCamera*>(child))
        out.emplace(child, list);
    }
  }
}

// The fields that every light has; `type` gives which of the others count.
void noteLight(const QvNode& node, int type, const QvSFBool& on, const QvSFFloat& intensity,
               const QvSFColor& colour, const QvSFVec3f* location, const QvSFVec3f* direction,
               const QvSFFloat* cutOffAngle, const QvSFFloat* dropOffRate) {
  FactPlace place;
  if (!currentPlacement(place)) return;
  ZelVrmlLight l;
  l.type = type;
  l.on = on.value != 0;
  l.intensity = intensity.value;
  for (int k = 0; k < 3; ++k) {
    l.colour[k] = colour.value[k];
    if (location) l.location[k] = location->value[k];
    if (direction) l.direction[k] = direction->value[k];
  }
  if (cutOffAngle) l.cutOffAngle = cutOffAngle->value;
  if (dropOffRate) l.dropOffRate = dropOffRate->value;
  try {
    l.name = nodeName(node);
    tFactCapture->lightPlaces.push_back(place);
    tFactCapture->lights.push_back(std::move(l));
  } catch (const std::bad_alloc&) {
    if (tFactCapture->lightPlaces.size() > tFactCapture->lights.size())
      tFactCapture->lightPlaces.pop_back();
  }
}

// The world matrix of the contents of each bag of `wanted` within the tree
// under `root` (its first place in a depth-first walk); bags that are not
// there are left out. One walk for all of them.
std::map<const Zel3DBagRep*, Zel4x4Matrix> bagWorldMatrices(
    const Zel3DBagRep* root, const std::set<const Zel3DBagRep*>& wanted) {
  std::map<const Zel3DBagRep*, Zel4x4Matrix> found;
  struct Item {
    const ZelRep* rep;
    Zel4x4Matrix above;  // the placement of the rep's parent
  };
  std::vector<Item> todo;
  std::set<const ZelRep*> seen;
  todo.push_back(Item{root, Zel4x4Matrix()});
  while (!todo.empty() && found.size() < wanted.size()) {
    const Item item = todo.back();
    todo.pop_back();
    if (!item.rep || !seen.insert(item.rep).second) continue;
    if (item.rep->IsAKindOf(Zel3DBagRep::MetaObject())) {
      const Zel3DBagRep* b = static_cast<const Zel3DBagRep*>(item.rep);
      // The bag's matrix applies first, then the placement above it.
      const Zel4x4Matrix inner = b->GetMatrix() ? *b->GetMatrix() * item.above : item.above;
      if (wanted.count(b)) found.emplace(b, inner);
      for (int i = b->GetNumberOfChildren() - 1; i >= 0; --i)
        todo.push_back(Item{b->GetChild(i), inner});
    } else if (item.rep->IsAKindOf(Zel3DLodRep::MetaObject())) {
      const Zel3DLodRep* lod = static_cast<const Zel3DLodRep*>(item.rep);
      for (int i = lod->GetNumberOfLevels() - 1; i >= 0; --i)
        todo.push_back(Item{lod->GetLevel(i), item.above});
    }
  }
  return found;
}

void unitVector(float v[3]) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0 && std::isfinite(n))
    for (int k = 0; k < 3; ++k) v[k] /= n;
}

void placePoint(const Zel4x4Matrix& world, float v[3]) {
  ZelMathPointf p(v);
  world.multiply(p);
  v[0] = p.x, v[1] = p.y, v[2] = p.z;
}

void placeDirection(const Zel4x4Matrix& world, float v[3]) {
  ZelMathVectorf d(v);
  world.multiplyVector(d);
  v[0] = d.x, v[1] = d.y, v[2] = d.z;
  unitVector(v);
}

// Places the kept cameras and lights in world coordinates and hands them
// to `info`; those whose bag is not in the tree are left out.
void finishFacts(FactCapture& capture, const Zel3DBagRep* root, ZelVrmlLoadInfo& info) {
  std::set<const Zel3DBagRep*> wanted;
  for (const FactPlace& p : capture.cameraPlaces) wanted.insert(p.bag);
  for (const FactPlace& p : capture.lightPlaces) wanted.insert(p.bag);
  const std::map<const Zel3DBagRep*, Zel4x4Matrix> bags = bagWorldMatrices(root, wanted);
  for (size_t i = 0; i < capture.cameras.size(); ++i) {
    const auto bag = bags.find(capture.cameraPlaces[i].bag);
    if (bag == bags.end()) continue;
    const Zel4x4Matrix world = capture.cameraPlaces[i].local * bag->second;
    ZelVrmlCamera& c = capture.cameras[i];
    placePoint(world, c.position);
    placeDirection(world, c.direction);
    placeDirection(world, c.up);
    // An orthographic view's height is a length: it scales with the placement.
    if (!c.perspective) c.height *= world.GetScaleFactor();
    info.cameras.push_back(std::move(c));
  }
  for (size_t i = 0; i < capture.lights.size(); ++i) {
    const auto bag = bags.find(capture.lightPlaces[i].bag);
    if (bag == bags.end()) continue;
    const Zel4x4Matrix world = capture.lightPlaces[i].local * bag->second;
    ZelVrmlLight& l = capture.lights[i];
    placePoint(world, l.location);
    placeDirection(world, l.direction);
    info.lights.push_back(std::move(l));
  }
  for (const ZelVrmlCamera& c : info.cameras)
    if (c.shown) {
      info.camera = c;
      info.hasCamera = true;
      break;
    }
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
  if (info && res.root) zelvrml::import::countNodes(res.root, info->nodeCounts);
  if (!readOk || !res.root) {
    zelvrml::messages::Emit(ZEL_VRML_ERROR, 0, kReadWasBad, kReadWasBadLine, stdout,
                            zelvrml::messages::kSummaryOfLastError);
    if (!zelvrml::messages::HasHandler()) std::fflush(stdout);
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

  FactCapture capture;
  tFactCapture = info ? &capture : nullptr;
  if (info && info->nodeCounts.count("Switch") &&
      (info->nodeCounts.count("PerspectiveCamera") ||
       info->nodeCounts.count("OrthographicCamera"))) {
    try {
      findCameraSwitches(res.root, capture.cameraSwitches);
    } catch (const std::bad_alloc&) {
      capture.cameraSwitches.clear();  // the shown cameras are still reported
    }
  }
  {
    // Images and folder listings are shared within this load.
    zelvrml::files::LoadScope files;
    // Each conversion starts from the same colour state (kept per thread),
    // so that a load never depends on the loads before it.
    currentColor = ZelRGBA();
    transparentFlag = 0;
    facetObjectType = 0;
    res.root->traverse(res.state);
    res.mapping->FinishPendingLists();
  }
  tFactCapture = nullptr;
  if (info && !res.state->traversalFailed()) {
    try {
      finishFacts(capture, sceneRoot, *info);
    } catch (const std::bad_alloc&) {
      // The scene is complete; only its cameras and lights go unreported.
      info->cameras.clear();
      info->lights.clear();
      info->hasCamera = false;
    }
  }
  if (res.state->traversalFailed()) {
    // The conversion stopped (a graph nested too deeply through USE): no
    // partial scene is returned.
    sceneRoot->Release();
    return nullptr;
  }
  return sceneRoot;
}

}  // namespace

namespace zelvrml::import {

void NoteCamera(const QvPerspectiveCamera& camera) { noteCamera(camera); }

void NoteCamera(const QvOrthographicCamera& camera) { noteCamera(camera); }

void NoteLight(const QvDirectionalLight& light) {
  noteLight(light, ZEL_VRML_LIGHT_DIRECTIONAL, light.on, light.intensity, light.color, nullptr,
            &light.direction, nullptr, nullptr);
}

void NoteLight(const QvPointLight& light) {
  noteLight(light, ZEL_VRML_LIGHT_POINT, light.on, light.intensity, light.color, &light.location,
            nullptr, nullptr, nullptr);
}

void NoteLight(const QvSpotLight& light) {
  noteLight(light, ZEL_VRML_LIGHT_SPOT, light.on, light.intensity, light.color, &light.location,
            &light.direction, &light.cutOffAngle, &light.dropOffRate);
}

}  // namespace zelvrml::import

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
  zelvrml::messages::ClearLastError();
  if (info) *info = ZelVrmlLoadInfo();
  QvDB::init();
  if (!path) return nullptr;
  zelvrml::messages::FileScope fileScope(path);

  LoadResources res;
  res.file = std::fopen(path, "r");
  if (!res.file) {
    const int error = errno;
    try {
      const std::string text = std::string("cannot open '") + path + "': " + std::strerror(error);
      zelvrml::messages::Emit(ZEL_VRML_ERROR, 0, text.c_str(), nullptr, nullptr);
    } catch (const std::bad_alloc&) {
      zelvrml::messages::NoteError("cannot open the file: out of memory", path);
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
  zelvrml::messages::ClearLastError();
  if (info) *info = ZelVrmlLoadInfo();
  QvDB::init();
  if (!file) return nullptr;
  zelvrml::messages::FileScope fileScope(messageFile(path));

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
  zelvrml::settings::CallScope call(options);
  return loadPath(path, info);
}

Zel3DBagRep* ZelLoadVrmlStreamWithOptions(std::FILE* file, const char* path,
                                          const ZelVrmlReadOptions* options,
                                          ZelVrmlLoadInfo* info) {
  zelvrml::settings::CallScope call(options);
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
