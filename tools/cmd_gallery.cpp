// zelvrml gallery: an archive of VRML files as a web page to browse.
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "tools/cli.h"
#include "tools/commands.h"

namespace zeltool {

void PrintGalleryHelp() {
  std::printf(
      "Usage: zelvrml gallery --out-dir DIR FILE...\n"
      "\n"
      "Writes a web page of the files' pictures into DIR.\n");
}

void AddGalleryCommand(CLI::App& tool, std::deque<Command>& commands) {
  Command& command = AddCommand(tool, commands, "gallery",
                                "a web page of the files, with a picture and a 3D view of each",
                                PrintGalleryHelp);
  command.run = [](const Command&) {
    std::fprintf(stderr, "zelvrml gallery: not available in this build\n");
    return kExitFailure;
  };
}

}  // namespace zeltool
