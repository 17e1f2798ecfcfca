// PNG encoding of texture pixels (libpng, into memory).
#pragma once

#include <vector>

namespace zel_formats {

// `components` 1 to 4 (grey, grey + alpha, RGB, RGBA), rows from the top,
// tightly packed. False (and *out cleared) when the image is empty or
// encoding fails.
bool EncodePng(const unsigned char* pixels, int width, int height, int components,
               std::vector<unsigned char>* out);

}  // namespace zel_formats
