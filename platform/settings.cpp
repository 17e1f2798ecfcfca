#include "platform/settings.h"

#include <string>

namespace {
int gImportUnit = 0;
float gImportCreaseAngle = 0.5f;
int gImportProfile = ZEL_VRML_PROFILE_EXACT;
unsigned long long gGzipLimit = 0;
long long gTexturePixelLimit = ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT;
int gSaveTextureFiles = 0;
long long gTriangleBudget = ZEL_VRML_DEFAULT_TRIANGLE_BUDGET;
long long gSegmentBudget = ZEL_VRML_DEFAULT_SEGMENT_BUDGET;
long long gPointBudget = ZEL_VRML_DEFAULT_POINT_BUDGET;
long long gOutputByteBudget = ZEL_VRML_DEFAULT_OUTPUT_BYTE_BUDGET;
long long gTexturePixelBudget = ZEL_VRML_DEFAULT_TEXTURE_PIXEL_BUDGET;
long long gGlyphBudget = ZEL_VRML_DEFAULT_GLYPH_BUDGET;
long long gRenderPixelLimit = ZEL_VRML_DEFAULT_RENDER_PIXEL_LIMIT;
int gImportThreads = 1;
int gSaveNames = 0;
int gSaveUpAxis = ZEL_VRML_UP_Y;
constexpr int kFontFamilies = 3, kFontStyles = 4;
std::string gFontFiles[kFontFamilies][kFontStyles];

long long orDefault(long long value, long long fallback) { return value < 1 ? fallback : value; }
}  // namespace

int ZelGetVrmlImportUnit() { return gImportUnit; }
void ZelSetVrmlImportUnit(int unit) { gImportUnit = unit; }
float ZelGetVrmlImportCreaseAngle() { return gImportCreaseAngle; }
void ZelSetVrmlImportCreaseAngle(float radians) { gImportCreaseAngle = radians; }

void ZelSetVrmlImportProfile(int profile) {
  if (profile == ZEL_VRML_PROFILE_EXACT || profile == ZEL_VRML_PROFILE_LENIENT)
    gImportProfile = profile;
}
int ZelGetVrmlImportProfile() { return gImportProfile; }

void ZelSetVrmlGzipLimit(unsigned long long bytes) { gGzipLimit = bytes; }
unsigned long long ZelGetVrmlGzipLimit() { return gGzipLimit; }

void ZelSetVrmlTexturePixelLimit(long long pixels) {
  gTexturePixelLimit = pixels < 1 ? ZEL_VRML_DEFAULT_TEXTURE_PIXEL_LIMIT : pixels;
}
long long ZelGetVrmlTexturePixelLimit() { return gTexturePixelLimit; }

void ZelSetVrmlSaveTextureFiles(int files) { gSaveTextureFiles = files != 0; }
int ZelGetVrmlSaveTextureFiles() { return gSaveTextureFiles; }

void ZelSetVrmlTriangleBudget(long long triangles) {
  gTriangleBudget = orDefault(triangles, ZEL_VRML_DEFAULT_TRIANGLE_BUDGET);
}
long long ZelGetVrmlTriangleBudget() { return gTriangleBudget; }
void ZelSetVrmlSegmentBudget(long long segments) {
  gSegmentBudget = orDefault(segments, ZEL_VRML_DEFAULT_SEGMENT_BUDGET);
}
long long ZelGetVrmlSegmentBudget() { return gSegmentBudget; }
void ZelSetVrmlPointBudget(long long points) {
  gPointBudget = orDefault(points, ZEL_VRML_DEFAULT_POINT_BUDGET);
}
long long ZelGetVrmlPointBudget() { return gPointBudget; }
void ZelSetVrmlOutputByteBudget(long long bytes) {
  gOutputByteBudget = orDefault(bytes, ZEL_VRML_DEFAULT_OUTPUT_BYTE_BUDGET);
}
long long ZelGetVrmlOutputByteBudget() { return gOutputByteBudget; }

void ZelSetVrmlTexturePixelBudget(long long pixels) {
  gTexturePixelBudget = orDefault(pixels, ZEL_VRML_DEFAULT_TEXTURE_PIXEL_BUDGET);
}
long long ZelGetVrmlTexturePixelBudget() { return gTexturePixelBudget; }

void ZelSetVrmlGlyphBudget(long long glyphs) {
  gGlyphBudget = orDefault(glyphs, ZEL_VRML_DEFAULT_GLYPH_BUDGET);
}
long long ZelGetVrmlGlyphBudget() { return gGlyphBudget; }

void ZelSetVrmlRenderPixelLimit(long long pixels) {
  gRenderPixelLimit = orDefault(pixels, ZEL_VRML_DEFAULT_RENDER_PIXEL_LIMIT);
}
long long ZelGetVrmlRenderPixelLimit() { return gRenderPixelLimit; }

void ZelSetVrmlImportThreads(int threads) { gImportThreads = threads < 1 ? 1 : threads; }
int ZelGetVrmlImportThreads() { return gImportThreads; }

void ZelSetVrmlSaveNames(int names) { gSaveNames = names != 0; }
int ZelGetVrmlSaveNames() { return gSaveNames; }

void ZelSetVrmlSaveUpAxis(int axis) {
  if (axis == ZEL_VRML_UP_Y || axis == ZEL_VRML_UP_Z) gSaveUpAxis = axis;
}
int ZelGetVrmlSaveUpAxis() { return gSaveUpAxis; }

void ZelSetVrmlFontFile(int family, int style, const char* path) {
  if (family < 0 || family >= kFontFamilies || style < 0 || style >= kFontStyles) return;
  gFontFiles[family][style] = path ? path : "";
}
const char* ZelGetVrmlFontFile(int family, int style) {
  if (family < 0 || family >= kFontFamilies || style < 0 || style >= kFontStyles) return nullptr;
  const std::string& path = gFontFiles[family][style];
  return path.empty() ? nullptr : path.c_str();
}
