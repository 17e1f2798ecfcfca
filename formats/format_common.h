// Pieces shared by the writers: texture image bytes, number text, the
// reason of a failed save and the budgets on what a save expands to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/side_files.h"

class ZelTexturePixelImage;

namespace zelvrml::formats {

// The reason of the calling thread's last failed save ("" after a save that
// succeeded). Fail() keeps the reason and reports it as an error message
// (to the host's handler; nothing is printed by default); it returns 1, the
// savers' failure result.
void ClearSaveError();
int Fail(const std::string& reason);
const std::string& SaveError();

// What one save writes, counted with every use of shared parts.
struct ExpandedCounts {
  uint64_t triangles = 0, segments = 0, points = 0;
};
// False (with Fail's message naming the budget and the setting that raises
// it) when a count is above its budget.
bool WithinBudgets(const ExpandedCounts& counts);
// The same for the bytes a save writes.
bool WithinByteBudget(uint64_t bytes);
// Adds bytes to what the calling thread's save wrote so far (ClearSaveError
// starts it at 0); false with the budget's message once above the budget.
bool CountWrittenBytes(uint64_t bytes);

// The file bytes of a texture image: the JPEG file it was decoded from when
// that file still decodes to exactly these pixels (*jpeg true), else the
// pixels encoded as PNG. False when neither can be had.
bool EncodeTextureImage(const ZelTexturePixelImage& image, std::vector<unsigned char>* bytes,
                        bool* jpeg);

// Shortest text that reads back as the same float ("0" for non-finite).
void AppendFloat(std::string& out, float v);

}  // namespace zelvrml::formats
