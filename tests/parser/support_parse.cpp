/*
 * Reads VRML from memory or from disk into a ReadResult, and turns graphs and fields into text so
 * that tests can compare them as strings. Both readers go through readCollected, which gathers the
 * library's messages during the read and describes the graph afterwards. The ReadResult holds the
 * reference to the root, so nodes taken from it are usable while it lives. Graph walks keep their
 * own stack and a set of visited nodes, so depth and sharing do no harm.
 */
#include "tests/parser/support_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/messages.h"

namespace parsertest {

// The library keeps the address of this object, so it must not move while it is registered.
// Collectors do not nest: the destructor removes the handler and does not put an earlier one back.
MessageCollector::MessageCollector() { ZelSetVrmlMessageHandler(&MessageCollector::collect, this); }

MessageCollector::~MessageCollector() { ZelSetVrmlMessageHandler(nullptr, nullptr); }

void MessageCollector::collect(void* context, int severity, int line, const char* text) {
  // The text is copied into a std::string, so it outlives the call.
  static_cast<MessageCollector*>(context)->messages_.push_back({severity, line, text});
}

std::string MessageCollector::errors() const {
  std::string out;
  for (const Message& m : messages_)
    if (m.severity == ZEL_VRML_ERROR) out += readError(m.text, m.line);
  return out;
}

std::vector<std::string> MessageCollector::warnings() const {
  std::vector<std::string> out;
  for (const Message& m : messages_)
    if (m.severity == ZEL_VRML_WARNING) out.push_back(std::to_string(m.line) + ": " + m.text);
  return out;
}

namespace {

// Reads through `read` with the messages collected.
template <class Read>
ReadResult readCollected(Read read) {
  QvDB::init();
  ReadResult r;
  {
    // The inner block removes the handler before the graph is described.
    MessageCollector collector;
    r.ok = read(r.root);
    r.errors = collector.errors();
    r.warnings = collector.warnings();
    r.messages = collector.messages();
  }
  // Gives an empty string when the read left no root.
  r.graph = describe(r.root);
  return r;
}

}  // namespace

// Written by hand because root is a raw pointer: a default move would leave two results that both
// release the same node.
ReadResult::ReadResult(ReadResult&& other) noexcept
    : ok(other.ok),
      root(other.root),
      errors(std::move(other.errors)),
      warnings(std::move(other.warnings)),
      messages(std::move(other.messages)),
      graph(std::move(other.graph)) {
  other.root = nullptr;
}

ReadResult::~ReadResult() {
  if (root != nullptr) root->unref();
}

ReadResult readText(const std::string& text) {
  return readCollected(
      [&](QvNode*& root) { return QvDB::readBuffer(text.data(), text.size(), root); });
}

ReadResult readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    // ok stays 0 and root null, and the reason stands in errors, where a test that compares errors
    // will show it.
    ReadResult r;
    r.errors = "cannot open " + path;
    return r;
  }
  ReadResult r = readCollected([&](QvNode*& root) { return QvDB::readFile(f, root); });
  std::fclose(f);
  return r;
}

std::vector<QvNode*> nodesOf(QvNode* root) {
  std::vector<QvNode*> out;
  std::set<const QvNode*> seen;
  std::vector<QvNode*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    QvNode* n = stack.back();
    stack.pop_back();
    // Tested when a node is taken off the stack, not when it is pushed, to keep the depth-first
    // order: a root with children A, B and C, where A also holds C, gives root, A, C, B.
    if (!seen.insert(n).second) continue;
    out.push_back(n);
    if (QvGroup* g = dynamic_cast<QvGroup*>(n))
      for (int i = g->getNumChildren() - 1; i >= 0; --i)
        if (g->getChild(i) != nullptr) stack.push_back(g->getChild(i));
  }
  return out;
}

std::string typeName(const QvNode* node) { return node->getTypeName(); }

std::string describe(const QvNode* node) {
  if (node == nullptr) return "";
  std::set<const QvNode*> seen;
  std::ostringstream out;
  // Open groups with the index of their next child; no recursion, so that
  // graphs deeper than the nesting limit (through USE) can be described.
  std::vector<std::pair<const QvGroup*, int>> open;
  const QvNode* next = node;
  for (;;) {
    if (next != nullptr) {
      out << typeName(next);
      if (!!next->getName()) out << ':' << next->getName().getString();
      // A repeated node gets a star and its children are not written again: a Separator using a
      // cube X twice gives "Separator(Cube:X,Cube:X*)".
      if (!seen.insert(next).second) {
        out << '*';
      } else if (const QvGroup* g = dynamic_cast<const QvGroup*>(next)) {
        if (g->getNumChildren() > 0) {
          out << '(';
          open.push_back({g, 0});
        }
      }
      next = nullptr;
    }
    if (open.empty()) break;
    // A reference, because the child index is advanced in place; it is taken anew in each round,
    // as push_back may move the entries.
    auto& top = open.back();
    if (top.second == top.first->getNumChildren()) {
      out << ')';
      open.pop_back();
      continue;
    }
    if (top.second > 0) out << ',';
    next = top.first->getChild(top.second++);
  }
  return out.str();
}

std::string readError(const std::string& message, int line) {
  char location[64];
  std::snprintf(location, sizeof location, "\tOccurred at line %3d", line);
  return "VRML read error: " + message + "\n" + location + "\n";
}

// A file that cannot be opened gives an empty string.
std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
void floats(std::ostringstream& out, const float* v, int n) {
  char buffer[32];
  for (int i = 0; i < n; ++i) {
    // Hexadecimal notation loses no digits: 2 becomes "0x1p+1".
    std::snprintf(buffer, sizeof buffer, " %a", static_cast<double>(v[i]));
    out << buffer;
  }
}
}  // namespace

std::string fieldText(const QvField* f) {
  std::ostringstream out;
  // Bit mask fields such as a cone's parts are also QvSFEnum, so they are written as "enum" too.
  if (auto* e = dynamic_cast<const QvSFEnum*>(f)) {
    out << "enum " << e->value;
  } else if (auto* b = dynamic_cast<const QvSFBool*>(f)) {
    out << "bool " << b->value;
  } else if (auto* x = dynamic_cast<const QvSFFloat*>(f)) {
    out << "float";
    floats(out, &x->value, 1);
  } else if (auto* l = dynamic_cast<const QvSFLong*>(f)) {
    out << "long " << l->value;
  } else if (auto* v2 = dynamic_cast<const QvSFVec2f*>(f)) {
    out << "vec2";
    floats(out, v2->value, 2);
  } else if (auto* v3 = dynamic_cast<const QvSFVec3f*>(f)) {
    out << "vec3";
    floats(out, v3->value, 3);
  } else if (auto* c = dynamic_cast<const QvSFColor*>(f)) {
    out << "color";
    floats(out, c->value, 3);
  } else if (auto* r = dynamic_cast<const QvSFRotation*>(f)) {
    out << "rotation";
    floats(out, r->axis, 3);
    floats(out, &r->angle, 1);
  } else if (auto* m = dynamic_cast<const QvSFMatrix*>(f)) {
    out << "matrix";
    floats(out, &m->value[0][0], 16);
  } else if (auto* s = dynamic_cast<const QvSFString*>(f)) {
    out << "string \"" << s->value.getString() << '"';
  } else if (auto* im = dynamic_cast<const QvSFImage*>(f)) {
    // Only the dimensions and the byte count are written; the pixels take no part in a comparison.
    out << "image " << im->width << ' ' << im->height << ' ' << im->components << ' '
        << im->getByteCount();
  } else if (auto* mf = dynamic_cast<const QvMFFloat*>(f)) {
    out << "floats " << mf->valueCount;
    floats(out, mf->values, mf->valueCount);
  } else if (auto* ml = dynamic_cast<const QvMFLong*>(f)) {
    out << "longs " << ml->valueCount;
    for (int i = 0; i < ml->valueCount; ++i) out << ' ' << ml->values[i];
  } else if (auto* m2 = dynamic_cast<const QvMFVec2f*>(f)) {
    out << "vec2s " << m2->valueCount;
    // valueCount counts vectors, not floats.
    floats(out, m2->values, 2 * m2->valueCount);
  } else if (auto* m3 = dynamic_cast<const QvMFVec3f*>(f)) {
    out << "vec3s " << m3->valueCount;
    floats(out, m3->values, 3 * m3->valueCount);
  } else if (auto* ms = dynamic_cast<const QvMFString*>(f)) {
    out << "strings " << ms->valueCount;
    for (int i = 0; i < ms->valueCount; ++i) out << " \"" << ms->values[i]->getString() << '"';
  } else {
    out << "?";
  }
  return out.str();
}

}  // namespace parsertest
