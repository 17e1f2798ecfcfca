/*
 * Serves the format writers with the state of the save running on a thread, the budget checks, and
 * the encoding of texture images and numbers. A save has to start with ClearSaveError, which
 * empties the reason and the byte count; the budget checks report through Fail, and the reason
 * stays readable until the next clear. Both values are thread_local, so saves on different threads
 * do not mix.
 */
#include "formats/format_common.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/material.h"

#include "platform/image_codec.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "formats/save_formats.h"

namespace zelvrml::formats {

namespace {
thread_local std::string tSaveError;
thread_local uint64_t tWrittenBytes = 0;

bool Within(uint64_t count, long long budget, const char* what, const char* budgetName,
            const char* setting) {
  // A budget of 0 or less refuses every count, even 0; it does not mean unlimited. A count equal
  // to the budget passes.
  if (budget > 0 && count <= static_cast<uint64_t>(budget)) return true;
  Fail("the scene expands to " + std::to_string(count) + " " + what + ", above the " + budgetName +
       " budget of " + std::to_string(budget) + " (raise it with " + setting + ")");
  return false;
}
}  // namespace

void ClearSaveError() {
  tSaveError.clear();
  tWrittenBytes = 0;
}

bool CountWrittenBytes(uint64_t bytes) {
  tWrittenBytes += bytes;
  // Checks the running total, not this call's bytes: with a budget of 100, a call of 60 passes and
  // a following one of 50 fails.
  return WithinByteBudget(tWrittenBytes);
}

int Fail(const std::string& reason) {
  // Only the first reason is kept and reported, so callers may call Fail again on the way out
  // without hiding the cause. A reason left from an earlier save would block the new one in the
  // same way.
  if (tSaveError.empty()) {
    tSaveError = reason;
    zelvrml::messages::Emit(ZEL_VRML_ERROR, 0, reason.c_str(), nullptr, nullptr);
  }
  return 1;
}

const std::string& SaveError() { return tSaveError; }

bool WithinBudgets(const ExpandedCounts& counts) {
  return Within(counts.triangles, ZelGetVrmlTriangleBudget(), "triangles", "triangle",
                "ZelSetVrmlTriangleBudget") &&
         Within(counts.segments, ZelGetVrmlSegmentBudget(), "line segments", "segment",
                "ZelSetVrmlSegmentBudget") &&
         Within(counts.points, ZelGetVrmlPointBudget(), "points", "point", "ZelSetVrmlPointBudget");
}

bool WithinByteBudget(uint64_t bytes) {
  const long long budget = ZelGetVrmlOutputByteBudget();
  if (budget > 0 && bytes <= static_cast<uint64_t>(budget)) return true;
  Fail("the output would be " + std::to_string(bytes) + " bytes, above the output byte budget of " +
       std::to_string(budget) + " (raise it with ZelSetVrmlOutputByteBudget)");
  return false;
}

bool EncodeTextureImage(const ZelTexturePixelImage& image, std::vector<unsigned char>* bytes,
                        bool* jpeg) {
  *jpeg = false;
  if (image.GetSourceFormat() == ZEL_IMAGE_JPEG && image.GetSourcePath()[0] != '\0') {
    std::string error;
    if (ZelReadJpegStream(image.GetSourcePath(), bytes, &error)) {
      int format = 0;
      // The file may have changed since it was loaded, so its bytes are used only when decoding
      // them gives the same size, format and pixels.
      ZelPixelImage* again = ZelDecodeImage(bytes->data(), bytes->size(),
                                            ZelImageFormatBit(ZEL_IMAGE_JPEG), &format, nullptr);
      const bool same =
          again && again->GetWidth() == image.GetWidth() &&
          again->GetHeight() == image.GetHeight() && again->GetFormat() == image.GetFormat() &&
          again->GetByteCount() == image.GetPixels().size() &&
          std::memcmp(again->GetPixels(), image.GetPixels().data(), image.GetPixels().size()) == 0;
      if (again) again->Release();
      if (same) {
        *jpeg = true;
        return true;
      }
    }
  }
  // Relies on the format values counting up from 0 by channels, so that value + 1 is the number of
  // components.
  const int components = image.GetFormat() + 1;
  if (image.GetSourceFormat() != ZEL_IMAGE_NONE)
    return ZelWritePngPixels(image.GetPixels().data(), image.GetWidth(), image.GetHeight(),
                             components, bytes);
  // In-file images keep the VRML file's order, bottom row first; image files
  // hold their rows from the top.
  const size_t row = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(components);
  const size_t rows = static_cast<size_t>(image.GetHeight());
  std::vector<unsigned char> flipped(row * rows);
  const unsigned char* pixels = image.GetPixels().data();
  // Row y goes to rows - 1 - y: of 3 rows, 0 lands on 2 and 1 stays.
  for (size_t y = 0; y < rows; ++y)
    std::memcpy(&flipped[(rows - 1 - y) * row], pixels + y * row, row);
  return ZelWritePngPixels(flipped.data(), image.GetWidth(), image.GetHeight(), components, bytes);
}

void AppendFloat(std::string& out, float v) {
  if (!std::isfinite(v)) v = 0;
  if (v == 0) v = 0;  // no "-0"
  char text[32];
  // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
  auto result = std::to_chars(text, text + sizeof(text), v);
  out.append(text, result.ptr);
}

}  // namespace zelvrml::formats

// The pointer is into the calling thread's string and holds until that thread's next save clears
// or sets it.
extern "C" const char* ZelSaveFormatsLastError() { return zelvrml::formats::SaveError().c_str(); }
