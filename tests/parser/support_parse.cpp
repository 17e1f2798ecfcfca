#include "tests/parser/support_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace parsertest {

ReadResult::ReadResult(ReadResult&& other) noexcept
    : ok(other.ok),
      root(other.root),
      errors(std::move(other.errors)),
      graph(std::move(other.graph)) {
  other.root = nullptr;
}

ReadResult::~ReadResult() {
  if (root != nullptr) root->unref();
}

ReadResult readText(const std::string& text) {
  QvDB::init();
  ReadResult r;
  testing::internal::CaptureStderr();
  r.ok = QvDB::readBuffer(text.data(), text.size(), r.root);
  r.errors = testing::internal::GetCapturedStderr();
  r.graph = describe(r.root);
  return r;
}

ReadResult readFile(const std::string& path) {
  QvDB::init();
  ReadResult r;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    r.errors = "cannot open " + path;
    return r;
  }
  testing::internal::CaptureStderr();
  r.ok = QvDB::readFile(f, r.root);
  r.errors = testing::internal::GetCapturedStderr();
  std::fclose(f);
  r.graph = describe(r.root);
  return r;
}

std::string typeName(const QvNode* node) {
  if (const QvUnknownNode* u = dynamic_cast<const QvUnknownNode*>(node)) return u->getTypeName();
  static const char* const kNames[] = {"AsciiText",
                                       "Cone",
                                       "Coordinate3",
                                       "Cube",
                                       "Cylinder",
                                       "DirectionalLight",
                                       "FontStyle",
                                       "Group",
                                       "IndexedFaceSet",
                                       "IndexedLineSet",
                                       "Info",
                                       "LOD",
                                       "Material",
                                       "MaterialBinding",
                                       "MatrixTransform",
                                       "Normal",
                                       "NormalBinding",
                                       "OrthographicCamera",
                                       "PerspectiveCamera",
                                       "PointLight",
                                       "PointSet",
                                       "Rotation",
                                       "Scale",
                                       "Separator",
                                       "ShapeHints",
                                       "Sphere",
                                       "SpotLight",
                                       "Switch",
                                       "Texture2",
                                       "Texture2Transform",
                                       "TextureCoordinate2",
                                       "Transform",
                                       "TransformSeparator",
                                       "Translation",
                                       "WWWAnchor",
                                       "WWWInline",
                                       "ZelAssembly"};
  for (const char* n : kNames) {
    QvNode* probe = QvNode::createInstanceFromName(QvName(n));
    const bool same = probe != nullptr && typeid(*probe) == typeid(*node);
    if (probe != nullptr) probe->unref();
    if (same) return n;
  }
  return "?";
}

namespace {
void describeInto(const QvNode* node, std::set<const QvNode*>& seen, std::ostringstream& out) {
  out << typeName(node);
  if (!!node->getName()) out << ':' << node->getName().getString();
  if (!seen.insert(node).second) {
    out << '*';
    return;
  }
  const QvGroup* g = dynamic_cast<const QvGroup*>(node);
  if (g == nullptr || g->getNumChildren() == 0) return;
  out << '(';
  for (int i = 0; i < g->getNumChildren(); ++i) {
    if (i > 0) out << ',';
    describeInto(g->getChild(i), seen, out);
  }
  out << ')';
}
}  // namespace

std::string describe(const QvNode* node) {
  if (node == nullptr) return "";
  std::set<const QvNode*> seen;
  std::ostringstream out;
  describeInto(node, seen, out);
  return out.str();
}

std::string readError(const std::string& message, int line) {
  char location[64];
  std::snprintf(location, sizeof location, "\tOccurred at line %3d", line);
  return "VRML read error: " + message + "\n" + location + "\n";
}

std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace parsertest
