// Test harness of the maker tests: writes objects through their makers with a
// real writer and returns the text between the file's header and closing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "export/maker.h"
#include "export/options.h"
#include "platform/reps.h"
#include "platform/viewer.h"

namespace makers_test {

constexpr const char* kHeader = "#VRML V1.0 ascii\nSeparator{\n";
constexpr const char* kClosing = "\n}\n";

// Holds the creator's reference of every object made by a test.
class Owned {
 public:
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) (*it)->Release();
  }
  template <class T>
  T* operator()(T* object) {
    objects_.push_back(object);
    return object;
  }

 private:
  std::vector<ZelBaseUnknown*> objects_;
};

inline ZelGraphicAttributeSet Rgb(unsigned r, unsigned g, unsigned b) {
  ZelGraphicAttributeSet set;
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.SetColorRGBA(r, g, b, 255);
  return set;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The colour map of every test: entry 249 (edges) is 0.25 0.5 0.75.
inline ZelColorMap* TestColorMap() {
  static ZelColorMap* map = [] {
    ZelColorMap* m = new ZelColorMap;
    m->SetColor(249, 0.25f, 0.5f, 0.75f);
    return m;
  }();
  return map;
}

// Visits `objects` in order with one writer (after `setup`) and returns the
// body of the file; the header and the closing text are checked here.
inline std::string Write(std::initializer_list<ZelBaseUnknown*> objects, int saveEdges = 0,
                         const std::function<void(ZelVrmlOptions&)>& setup = {}) {
  // One file per process: test cases may run in parallel processes.
  const std::string path =
      ::testing::TempDir() + "makers_test_" + std::to_string(getpid()) + ".wrl";
  {
    ZelVrmlOptions writer(TestColorMap(), ZelUnicodeString(path), saveEdges);
    EXPECT_EQ(0, writer.IsFileNameCorrect());
    if (setup) setup(writer);
    for (ZelBaseUnknown* object : objects) ZelVrmlVisit(object, &writer);
    EXPECT_EQ(1, writer.Close());
  }
  std::string text = ReadFile(path);
  std::remove(path.c_str());
  const std::string header = kHeader, closing = kClosing;
  if (text.compare(0, header.size(), header) != 0 || text.size() < header.size() + closing.size() ||
      text.compare(text.size() - closing.size(), closing.size(), closing) != 0) {
    ADD_FAILURE() << "file without header or closing:\n" << text;
    return text;
  }
  return text.substr(header.size(), text.size() - header.size() - closing.size());
}

// Pieces of the expected texts.
inline std::string ShapeHints(const char* type) {
  return std::string("ShapeHints {\nvertexOrdering COUNTERCLOCKWISE\nshapeType ") + type +
         "\nfaceType CONVEX\n}\n";
}
inline std::string Diffuse(const char* rgb) {
  return std::string("Material {\ndiffuseColor ") + rgb + "\n}\n";
}
inline std::string Emissive(const char* rgb) {
  return std::string("Material {\nemissiveColor ") + rgb + "\n}\n";
}
inline std::string Def(const char* name) { return std::string("DEF ") + name + " \n"; }
inline std::string Use(const char* name) { return std::string("USE ") + name + " \n"; }
inline std::string Sep(const std::string& inside) { return "Separator {\n" + inside + "}\n"; }
// A point list "\t\t x y z,\n" per point, from "x y z" strings.
inline std::string Points(std::initializer_list<const char*> points) {
  std::string text = "Coordinate3 {\n\tpoint\t[\n";
  for (const char* p : points) text += std::string("\t\t ") + p + ",\n";
  return text;
}
inline std::string Normals(std::initializer_list<const char*> normals) {
  std::string text = "Normal {\n\tvector\t[\n";
  for (const char* n : normals) text += std::string("\t\t") + n + ",\n";
  return text + "\t\t]}\n";
}
inline std::string LineSet(const char* indices) {
  return std::string("\t\t]}\nIndexedLineSet {\n\tcoordIndex\t[") + indices + "]\n}\n";
}
// An IndexedFaceSet of coordinate and normal triples given as "a,b,c" strings.
inline std::string FaceSet(std::initializer_list<const char*> coords,
                           std::initializer_list<const char*> normals) {
  std::string text = "IndexedFaceSet {\n\tcoordIndex [";
  for (const char* c : coords) text += std::string(" ") + c + ",-1,\n";
  text += "]\n\tnormalIndex [";
  for (const char* n : normals) text += std::string(" ") + n + ",-1,\n";
  return text + "]\n}";
}

}  // namespace makers_test
