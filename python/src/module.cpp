// The zelvrml._core extension: loads, scenes as numpy arrays, saves and
// renders. The Python package (zelvrml/__init__.py) wraps it with the
// public functions, the exceptions and the logging.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ZelVisVRML.h"
#include "call_scope.h"
#include "export/save_options.h"
#include "scene_arrays.h"

namespace py = pybind11;

namespace zelvrml::python {
namespace {

// A numpy array over a vector that the array then owns: no copy.
template <class T, class Element = T>
py::array Owned(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
  // The vector moves to the heap so that its buffer outlives this call. The capsule is the array's
  // base object and deletes the vector when the last reference to it goes.
  auto* holder = new std::vector<T>(std::move(values));
  py::capsule owner(holder, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  // Element may be a smaller type than T, and shape then counts Elements: n colours seen as
  // uint8_t have the shape {n, 4}.
  Element* data = reinterpret_cast<Element*>(holder->data());
  // An empty vector may have a null data(), which pybind11 takes as a request to allocate memory
  // of its own. The static element gives a valid address that is not read, as the shape then holds
  // no elements.
  static Element empty{};
  return py::array_t<Element>(shape, data ? data : &empty, owner);
}

py::array Matrix(const Zel4x4Matrix& m) {
  // Column vectors for numpy (p' = M @ [p, 1]): the transpose of the
  // framework's row-vector matrix.
  std::vector<double> values(16);
  // Element (r, c) lands at 4 * c + r: the translation's x, Get(3, 0), goes to index 3, which
  // numpy sees as row 0, column 3.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) values[static_cast<size_t>(4 * c + r)] = m.Get(r, c);
  return Owned(std::move(values), {4, 4});
}

// Text from the library (a file's own bytes in a message, a DEF name) as a
// str: bytes that are not UTF-8 become U+FFFD.
py::str Text(const std::string& text) {
  // With "replace", bad bytes do not fail the call; a null result means another Python error, such
  // as lack of memory, which is passed on. The new reference is handed over by reinterpret_steal
  // without another count.
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// Builds Python objects, so the caller must hold the GIL: Save and LoadFrom copy the messages out
// of their unlocked block first.
py::list MessageList(const std::vector<Message>& messages) {
  py::list out;
  for (const Message& m : messages)
    out.append(py::make_tuple(m.severity, m.line, Text(m.text), Text(m.file)));
  return out;
}

// Names must match exactly, so "MM" raises a ValueError. The loaders call this before they open
// anything. textureFiles keeps its default here; Save sets it for each save.
CallOptions Options(const std::string& profile, const std::string& unit) {
  CallOptions o;
  if (profile == "lenient")
    o.profile = Profile::kLenient;
  else if (profile == "exact")
    o.profile = Profile::kExact;
  else
    throw py::value_error("profile must be 'lenient' or 'exact', not '" + profile + "'");
  if (unit == "m")
    o.unit = Unit::kMetre;
  else if (unit == "mm")
    o.unit = Unit::kMillimetre;
  else
    throw py::value_error("unit must be 'm' or 'mm', not '" + unit + "'");
  return o;
}

// A loaded scene as Python sees it: the library's root, the geometry collected from it at load
// time and the file's cameras and lights. A null root_ means closed. Calls into the library run
// with the GIL released and use_ held, so one scene serves one such call at a time while other
// scenes and Python threads go on.
class Scene {
 public:
  // Takes over the caller's reference to root without adding one; Close gives it back.
  Scene(Zel3DBagRep* root, const CallOptions& options, std::string name, ZelVrmlLoadInfo&& info,
        SceneGeometry&& geometry, float unitScale)
      : root_(root),
        options_(options),
        name_(std::move(name)),
        info_(std::move(info)),
        geometry_(std::move(geometry)),
        unitScale_(unitScale),
        colourMap_(new ZelColorMap) {}

  ~Scene() { Close(); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // May be called again: the second time finds null pointers and an empty list. The destructor
  // relies on this after an explicit close.
  void Close() {
    // Waits for the scene's own calls on other threads.
    auto release = [this] {
      std::lock_guard<std::mutex> use(use_);
      if (root_) root_->Release();
      if (colourMap_) colourMap_->Release();
      root_ = nullptr;
      colourMap_ = nullptr;
      // Swapping with a temporary frees the list's memory at once, which clear() would not. The
      // box and the counts stay, so they can still be read after closing.
      SceneGeometry().instances.swap(geometry_.instances);
    };
    // Waiting for a long save or render with the GIL held would stop all Python threads. Releasing
    // it needs a live interpreter and a thread that holds the GIL, hence both tests; otherwise the
    // release runs directly.
    if (Py_IsInitialized() && PyGILState_Check()) {
      py::gil_scoped_release unlocked;
      release();
    } else {
      release();
    }
  }

  // Some callers use this only as a check and drop the result. Those that then release the GIL
  // test root_ again under the lock, because another thread may close the scene in between.
  Zel3DBagRep* Root() const {
    if (!root_) throw py::value_error("the scene is closed");
    return root_;
  }

  // Row 0 is the minimum and row 1 the maximum. A scene without a box gives None.
  py::object Box() const {
    if (!geometry_.hasBox) return py::none();
    std::vector<float> b(geometry_.boxMin, geometry_.boxMin + 3);
    b.insert(b.end(), geometry_.boxMax, geometry_.boxMax + 3);
    return Owned(std::move(b), {2, 3});
  }

  // Works leaf by leaf: each mesh is extracted under the lock without the GIL, then turned into
  // arrays with the GIL and without the lock. Another thread can therefore close the scene between
  // two leaves, which ends the call with an error.
  py::list Meshes(bool world) {
    Root();
    py::list out;
    // No bound in the loop head, because the instance list may only be read under the lock; done
    // reports its end.
    for (size_t i = 0;; ++i) {
      MeshArrays m;
      const ZelRep* rep = nullptr;
      Zel4x4Matrix placement;
      bool closed = false, done = false;
      {
        // The order matters: the GIL goes first and the lock second, so on leaving the block the
        // lock is freed before the GIL is awaited. The other way round, a thread could hold the
        // lock while waiting for the GIL, and Loose, which holds the GIL while it waits for the
        // lock, would deadlock with it.
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> use(use_);
        if (!root_) {
          closed = true;
        } else if (i >= geometry_.instances.size()) {
          done = true;
        } else {
          const RepInstance& leaf = geometry_.instances[i];
          rep = leaf.rep;
          placement = leaf.world;
          if (leaf.triangles > 0) ExtractMesh(leaf, *colourMap_, world, m);
        }
      }
      // Raised here and not in the block above, where the GIL is not held.
      if (closed) throw py::value_error("the scene is closed");
      if (done) break;
      // Leaves without triangles are left out, so a position in the result is not an instance
      // number.
      if (m.indices.empty()) continue;
      // Both counts are taken before the vectors are moved into arrays below, since a moved-from
      // vector no longer tells its size.
      const auto n = static_cast<py::ssize_t>(m.VertexCount());
      const auto t = static_cast<py::ssize_t>(m.indices.size() / 3);
      py::object uvs = py::none();
      if (!m.uvs.empty()) uvs = Owned(std::move(m.uvs), {n, 2});
      out.append(py::make_tuple(
          Owned(std::move(m.positions), {n, 3}), Owned(std::move(m.normals), {n, 3}),
          Owned(std::move(m.indices), {t, 3}), Owned<ZelRGBA, uint8_t>(std::move(m.colors), {n, 4}),
          uvs, Name(rep->GetName()), Name(rep->GetMaterialName()), Matrix(placement)));
    }
    return out;
  }

  // Segments (points == false) or points of every leaf that shows some.
  py::list Loose(bool points, bool world) {
    // No holder of the scene's lock waits for the GIL: taking it here is safe.
    std::lock_guard<std::mutex> use(use_);
    // Checked under the lock, which stays held to the end, so one check is enough here.
    Root();
    py::list out;
    for (const RepInstance& leaf : geometry_.instances) {
      const std::vector<float>& source = points ? leaf.points : leaf.segments;
      if (source.empty()) continue;
      // A copy, because the array takes the buffer over and the scene must be able to answer
      // again.
      std::vector<float> xyz(source);
      const size_t n = xyz.size() / 3;
      if (!world) {
        // The stored coordinates are world ones, so local ones need the way back: for a leaf moved
        // by 10 along x, a stored x of 12 becomes 2.
        const Zel4x4Matrix back = leaf.world.Inverse();
        for (size_t i = 0; i < n; ++i) {
          ZelMathPointf p(&xyz[3 * i]);
          back.multiply(p);
          xyz[3 * i] = p.x;
          xyz[3 * i + 1] = p.y;
          xyz[3 * i + 2] = p.z;
        }
      }
      const ZelRGBA colour = InstanceColour(leaf, *colourMap_);
      // One colour per leaf, repeated for each vertex so that the colours match the positions item
      // by item.
      std::vector<ZelRGBA> colours(n, colour);
      // Two vertices make a segment: 12 floats are 4 vertices, so 2 segments and the shape {2, 2,
      // 3}.
      const auto count = static_cast<py::ssize_t>(points ? n : n / 2);
      py::array positions =
          points ? Owned(std::move(xyz), {count, 3}) : Owned(std::move(xyz), {count, 2, 3});
      py::array colors = points ? Owned<ZelRGBA, uint8_t>(std::move(colours), {count, 4})
                                : Owned<ZelRGBA, uint8_t>(std::move(colours), {count, 2, 4});
      out.append(py::make_tuple(positions, colors, Name(leaf.rep->GetName()),
                                Name(leaf.rep->GetMaterialName()), Matrix(leaf.world)));
    }
    return out;
  }

  // Every camera of the file, in file order, in the file's units.
  py::list Cameras() const {
    py::list out;
    // Lengths take the unit scale, directions a factor of 1, and the height angle is passed as it
    // is. With a scale of 0.001 a position of 2500 becomes 2.5.
    auto scaled = [&](const float* v, float f) {
      return py::make_tuple(v[0] * f, v[1] * f, v[2] * f);
    };
    for (const ZelVrmlCamera& c : info_.cameras)
      out.append(py::make_tuple(c.perspective, scaled(c.position, unitScale_),
                                scaled(c.direction, 1.0f), scaled(c.up, 1.0f), c.heightAngle,
                                c.height * unitScale_,
                                Name(c.name.empty() ? nullptr : c.name.c_str()), c.shown));
    return out;
  }

  // (ok, messages, reason)
  py::tuple Save(const std::string& path, const std::string& format, bool edges,
                 bool separateBuffer, bool textureFiles) {
    Root();
    // A copy, so that the texture choice holds for this save alone.
    CallOptions options = options_;
    options.textureFiles = textureFiles;
    // Stays 1 for a format that no branch below knows, which is then reported as a failure without
    // messages.
    int failed = 1;
    long long skipped = 0;
    std::vector<Message> messages;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> use(use_);
      // The second check, now under the lock. A plain C++ exception needs no GIL to be built;
      // pybind11 turns it into a ValueError once the GIL is back.
      if (!root_) throw std::invalid_argument("closed");
      CallScope scope(options);
      ZelRep* reps[] = {root_};
      const ZelUnicodeString target(path);
      // edges matters only to wrl and separateBuffer only to the glTF formats; the other branches
      // ignore them.
      if (format == "wrl") {
        failed = ZelSaveVrmlWithOptions(reps, 1, nullptr, target, edges ? 1 : 0, scope.Write());
      } else if (format == "glb" || format == "gltf") {
        // Every camera of the file, each on a node of its own, as the tool
        // writes them.
        const std::vector<ZelSaveCamera> cameras = ZelSaveCamerasOf(info_.cameras);
        // The glTF call has no parameter for write options, so this object sets them for the call
        // and must live until it returns. It is a different class from the CallScope above.
        zelvrml::settings::CallScope call(scope.Write());
        failed =
            ZelSaveGltfWithCameras(reps, 1, nullptr, cameras.empty() ? nullptr : cameras.data(),
                                   static_cast<int>(cameras.size()), target,
                                   separateBuffer ? ZEL_GLTF_SEPARATE_BUFFER : 0);
      } else if (format == "obj") {
        failed = ZelSaveObjWithOptions(reps, 1, target, 0, scope.Write());
      } else if (format == "stl") {
        failed = ZelSaveStlWithOptions(reps, 1, target, 0, scope.Write());
        if (!failed) skipped = ZelStlLastSkippedCount();  // this thread's save
      }
      // Copied out, as the scope ends with this block while the Python list can only be built
      // after it.
      messages = scope.Messages();
    }
    // The third item is a number: the skipped count of a successful STL save, 0 in all other
    // cases.
    return py::make_tuple(failed == 0, MessageList(messages), skipped);
  }

  // (image or None, code, reason)
  py::tuple Render(int width, int height, int view, unsigned background, bool edges,
                   bool lightOffset) {
    Root();
    ZelRenderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.view = view;
    settings.background = background;
    settings.edges = edges;
    settings.lightOffset = lightOffset;
    // Declared out here because settings keeps only its address, which must stay valid until the
    // render call.
    ZelRenderCamera camera;
    if (view == ZEL_RENDER_VIEW_CAMERA) {
      // The code -1 is this module's own and has its text in RENDER_ERRORS.
      if (!info_.hasCamera) return py::make_tuple(py::none(), -1, std::string());
      camera = ZelRenderCameraOf(info_.camera);
      settings.camera = &camera;
    }
    // The scene's lights that are on, each lighting the whole scene (as the
    // tool's pictures); none: the headlight.
    const std::vector<ZelRenderLight> lights = ZelRenderLightsOf(info_.lights);
    // Points into the vector above, which must not change before the render call.
    settings.lights = lights.empty() ? nullptr : lights.data();
    settings.lightCount = static_cast<int>(lights.size());
    ZelRenderImage image;
    int code = ZEL_RENDER_NO_MEMORY;
    std::string reason;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> use(use_);
      if (!root_) throw std::invalid_argument("closed");
      // A render's messages end with this scope; only the code and the reason go back.
      CallScope scope(options_);
      ZelRep* reps[] = {root_};
      code = ZelRenderRepsWithOptions(reps, 1, settings, &image, scope.Write());
      // Read on the rendering thread right after the failed call, before another render can
      // replace it.
      if (code != ZEL_RENDER_OK) reason = ZelRenderLastError();
    }
    if (code != ZEL_RENDER_OK) return py::make_tuple(py::none(), code, reason);
    // Numpy wants rows first: a picture 640 wide and 480 high has the shape (480, 640, 3).
    const py::ssize_t h = image.height, w = image.width;
    return py::make_tuple(Owned<unsigned char, uint8_t>(std::move(image.rgb), {h, w, 3}), code,
                          std::string());
  }

  const std::string& SourceName() const { return name_; }
  const std::map<std::string, long>& NodeCounts() const { return info_.nodeCounts; }
  const SceneGeometry& Geometry() const { return geometry_; }
  std::string Profile() const { return options_.profile == Profile::kExact ? "exact" : "lenient"; }
  std::string UnitName() const { return options_.unit == Unit::kMetre ? "m" : "mm"; }

 private:
  // A null name becomes None, while an empty one stays an empty str.
  static py::object Name(const char* text) {
    if (!text) return py::none();
    return Text(text);
  }

  Zel3DBagRep* root_;
  CallOptions options_;
  std::string name_;
  // Not changed after construction, not even by Close, so cameras, lights and node counts are read
  // without the lock.
  ZelVrmlLoadInfo info_;
  SceneGeometry geometry_;
  // Scene units to the file's: 0.001 for metre files, 1 for millimetre files.
  float unitScale_;
  ZelColorMap* colourMap_;
  // Held by the scene's calls into the library and by Close.
  std::mutex use_;
};

// (scene or None, messages, omitted, error, error line)
py::tuple LoadFrom(std::FILE* file, const std::string& name, const char* resolveAgainst,
                   const CallOptions& options) {
  Zel3DBagRep* root = nullptr;
  ZelVrmlLoadInfo info;
  SceneGeometry geometry;
  std::string error;
  int errorLine = 0;
  float unitScale = 1;
  bool noMemory = false;
  std::vector<Message> messages;
  size_t omitted = 0;
  {
    py::gil_scoped_release unlocked;
    CallScope scope(options);
    root = ZelLoadVrmlStreamWithOptions(file, resolveAgainst, scope.Read(), &info);
    if (!root) {
      error = info.error;
      errorLine = info.errorLine;
      // The fallback when info names no cause. It replaces errorLine too, and must be asked on the
      // loading thread while its failure is still the latest.
      if (error.empty()) error = scope.LastError(&errorLine);
    }
    unitScale = scope.SaveUnitFactor();
    if (root) {
      // No Scene owns root yet, so an exception passing through would lose it. It is released
      // here, and the error is thrown again once the GIL is back.
      try {
        WalkScene(root, unitScale, geometry);
      } catch (const std::bad_alloc&) {
        noMemory = true;
        root->Release();
        root = nullptr;
      }
    }
    messages = scope.Messages();
    omitted = scope.Omitted();
  }
  if (noMemory) throw std::bad_alloc();
  py::object scene = py::none();
  // A failed load does not raise: the scene stays None and the tuple carries the error text and
  // line. On success Python owns the Scene, whose destructor closes it.
  if (root)
    scene =
        py::cast(new Scene(root, options, name, std::move(info), std::move(geometry), unitScale),
                 py::return_value_policy::take_ownership);
  return py::make_tuple(scene, MessageList(messages), omitted, Text(error), errorLine);
}

py::tuple LoadPath(const std::string& path, const std::string& profile, const std::string& unit) {
  const CallOptions options = Options(profile, unit);
  struct stat st;
  // On Linux fopen can open a directory for reading and only the reads fail, so directories are
  // told apart first and get the usual system text.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return py::make_tuple(py::none(), py::list(), 0,
                          "cannot open '" + path + "': " + std::strerror(EISDIR), 0);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    // Saved at once, because building the message may change errno.
    const int e = errno;
    return py::make_tuple(py::none(), py::list(), 0,
                          "cannot open '" + path + "': " + std::strerror(e), 0);
  }
  // Closes the file on each way out of LoadFrom, exceptions included.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  return LoadFrom(file, path, path.c_str(), options);
}

py::tuple LoadBytes(const py::bytes& data, const std::string& name, const std::string& folder,
                    const std::string& profile, const std::string& unit) {
  const CallOptions options = Options(profile, unit);
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  // Borrows the buffer of the bytes object without a copy. The caller's reference to data keeps it
  // alive, and bytes do not change, so it can be read while the GIL is released.
  if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
  // An empty buffer is read as an empty file.
  static char nothing[1] = {0};
  // fmemopen may refuse a size of zero, so empty input opens a one-byte buffer whose byte is then
  // read away.
  std::FILE* file =
      size > 0 ? fmemopen(bytes, static_cast<size_t>(size), "rb") : fmemopen(nothing, 1, "r");
  if (!file) throw std::bad_alloc();
  if (size == 0) std::fgetc(file);  // at the end: nothing to read
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  // An empty folder is passed as null, not as an empty path.
  return LoadFrom(file, name, folder.empty() ? nullptr : folder.c_str(), options);
}

}  // namespace
}  // namespace zelvrml::python

// Load results, meshes and renders reach Python as plain tuples, so their item order is part of
// the interface along with the names below.
PYBIND11_MODULE(_core, m) {
  using zelvrml::python::Scene;
  m.doc() = "The ZelVisVRML library's entry points (use the zelvrml package).";
  m.def("load_path", &zelvrml::python::LoadPath, py::arg("path"), py::arg("profile"),
        py::arg("unit"));
  m.def("load_bytes", &zelvrml::python::LoadBytes, py::arg("data"), py::arg("name"),
        py::arg("folder"), py::arg("profile"), py::arg("unit"));
  m.attr("VERSION") = ZELVRML_PYTHON_VERSION;
  m.attr("ERROR") = static_cast<int>(ZEL_VRML_ERROR);
  m.attr("WARNING") = static_cast<int>(ZEL_VRML_WARNING);
  m.attr("MAX_RENDER_SIZE") = kZelRenderMaxSize;
  py::dict views;
  views["iso"] = static_cast<int>(ZEL_RENDER_VIEW_ISO);
  views["front"] = static_cast<int>(ZEL_RENDER_VIEW_FRONT);
  views["back"] = static_cast<int>(ZEL_RENDER_VIEW_BACK);
  views["left"] = static_cast<int>(ZEL_RENDER_VIEW_LEFT);
  views["right"] = static_cast<int>(ZEL_RENDER_VIEW_RIGHT);
  views["top"] = static_cast<int>(ZEL_RENDER_VIEW_TOP);
  views["bottom"] = static_cast<int>(ZEL_RENDER_VIEW_BOTTOM);
  views["file"] = static_cast<int>(ZEL_RENDER_VIEW_CAMERA);
  m.attr("VIEWS") = views;
  py::dict codes;
  codes[py::int_(static_cast<int>(ZEL_RENDER_NOTHING_TO_DRAW))] = "nothing to draw";
  codes[py::int_(static_cast<int>(ZEL_RENDER_BAD_SETTINGS))] = "bad render settings";
  codes[py::int_(static_cast<int>(ZEL_RENDER_NO_MEMORY))] = "out of memory";
  codes[py::int_(static_cast<int>(ZEL_RENDER_OVER_BUDGET))] = "over a budget";
  codes[py::int_(static_cast<int>(ZEL_RENDER_TOO_LARGE))] = "above the render pixel limit";
  codes[py::int_(-1)] = "the file has no camera";
  m.attr("RENDER_ERRORS") = codes;

  // No constructor is bound, so scenes reach Python only through the two load functions. The
  // properties do not check for a closed scene and still answer after close().
  py::class_<Scene>(m, "Scene")
      .def("close", &Scene::Close)
      .def_property_readonly("bbox", &Scene::Box)
      .def("meshes", &Scene::Meshes, py::arg("world"))
      .def(
          "lines", [](Scene& s, bool world) { return s.Loose(false, world); }, py::arg("world"))
      .def(
          "points", [](Scene& s, bool world) { return s.Loose(true, world); }, py::arg("world"))
      .def_property_readonly("cameras", &Scene::Cameras)
      .def("save", &Scene::Save, py::arg("path"), py::arg("format"), py::arg("edges"),
           py::arg("separate_buffer"), py::arg("texture_files"))
      .def("render", &Scene::Render, py::arg("width"), py::arg("height"), py::arg("view"),
           py::arg("background"), py::arg("edges"), py::arg("light_offset") = false)
      .def_property_readonly("name", &Scene::SourceName)
      .def_property_readonly("node_counts", &Scene::NodeCounts)
      .def_property_readonly("profile", &Scene::Profile)
      .def_property_readonly("unit", &Scene::UnitName)
      .def_property_readonly("triangle_count",
                             [](const Scene& s) { return s.Geometry().triangles; })
      .def_property_readonly("segment_count", [](const Scene& s) { return s.Geometry().segments; })
      .def_property_readonly("point_count", [](const Scene& s) { return s.Geometry().points; });
}
