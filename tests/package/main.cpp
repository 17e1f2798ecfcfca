// A host of the installed library: reads a VRML 1.0 file leniently with its
// own message handler, walks the parsed graph, and writes the scene as VRML,
// binary glTF and a picture. Built against the installed headers only.
#include <cstdio>
#include <vector>

#include "ZelVisVRML.h"
#include "export/save_options.h"
#include "parser/input.h"
#include "parser/node.h"

namespace {

void CountMessages(void* context, int, int, const char*) { ++*static_cast<int*>(context); }
void CountFileMessages(void* context, const ZelVrmlMessage*) { ++*static_cast<int*>(context); }

int CountNodes(const QvNode* node) {
  int n = 1;
  if (const QvGroup* group = dynamic_cast<const QvGroup*>(node))
    for (int i = 0; i < group->getNumChildren(); ++i) n += CountNodes(group->getChild(i));
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int messages = 0;
  ZelSetVrmlMessageHandler(CountMessages, &messages);
  ZelSetVrmlImportProfile(ZEL_VRML_PROFILE_LENIENT);

  // The parser's reading API: a host may walk a parsed graph.
  QvDB::init();
  QvNode* graph = nullptr;
  if (std::FILE* f = std::fopen(argv[1], "r")) {
    QvDB::readFile(f, graph);
    std::fclose(f);
  }
  if (!graph) return 1;
  std::printf("host: %d nodes, %d messages\n", CountNodes(graph), messages);
  graph->unref();

  // A load and a save with options of their own.
  ZelVrmlReadOptions read;
  ZelInitVrmlReadOptions(&read);
  read.messageHandler = CountFileMessages;
  read.messageContext = &messages;
  ZelVrmlLoadInfo info;
  Zel3DBagRep* root = ZelLoadVrmlWithOptions(argv[1], &read, &info);
  if (!root) return 1;
  ZelRep* reps[] = {root};
  ZelVrmlWriteOptions write;
  ZelInitVrmlWriteOptions(&write);
  int result = ZelSaveVrml(reps, 1, nullptr, ZelUnicodeString(argv[2]), 0);
  result |= ZelSaveGltfWithOptions(reps, 1, nullptr, ZelUnicodeString(argv[3]), 0, &write);
  ZelRenderSettings settings;
  settings.width = 64;
  settings.height = 48;
  ZelRenderImage image;
  std::vector<unsigned char> png;
  result |=
      ZelRenderReps(reps, 1, settings, &image) != ZEL_RENDER_OK || !ZelEncodeRenderPng(image, &png);
  root->Release();
  ZelSetVrmlMessageHandler(nullptr, nullptr);
  return result;
}
