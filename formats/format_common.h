// Pieces shared by the writers: texture image bytes and number text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ZelTexturePixelImage;

namespace zel_formats {

// The file bytes of a texture image: the JPEG file it was decoded from when
// that file still decodes to exactly these pixels (*jpeg true), else the
// pixels encoded as PNG. False when neither can be had.
bool EncodeTextureImage(const ZelTexturePixelImage& image, std::vector<unsigned char>* bytes,
                        bool* jpeg);

// Shortest text that reads back as the same float ("0" for non-finite).
void AppendFloat(std::string& out, float v);

}  // namespace zel_formats
