// zelvrml --version: the tool's version and those of the libraries it reads
// and writes files with. zlib, libpng and FreeType say their own version at
// run time; libjpeg and giflib have no such call, so theirs are the versions
// the tool was built against (the same shared libraries on a packaged
// system).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <string>

// jpeglib.h needs the declarations of <cstdio> first.
#include <jpeglib.h>

#include "tools/cli.h"
#include "tools/commands.h"

namespace zelvrml::tool {

namespace {

#define ZELTOOL_TEXT(x) #x
#define ZELTOOL_EXPAND(x) ZELTOOL_TEXT(x)

std::string JpegVersion() {
#ifdef LIBJPEG_TURBO_VERSION
  return "libjpeg-turbo " ZELTOOL_EXPAND(LIBJPEG_TURBO_VERSION);
#else
  return "libjpeg " + std::to_string(JPEG_LIB_VERSION / 10) + "." +
         std::to_string(JPEG_LIB_VERSION % 10);
#endif
}

std::string FreeTypeVersion() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "FreeType (not usable)";
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  FT_Done_FreeType(library);
  return "FreeType " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(patch);
}

}  // namespace

std::string VersionText(const char* version) {
  std::string text = std::string(kProgramName) + " (ZelVisVRML) " + version + "\n";
  text += "libraries: zlib " + std::string(zlibVersion());
  text += ", libpng " + std::string(png_get_libpng_ver(nullptr));
  text += ", " + JpegVersion();
  text += ", giflib " + std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
          std::to_string(GIFLIB_RELEASE);
  text += ", " + FreeTypeVersion() + "\n";
  return text;
}

}  // namespace zelvrml::tool
