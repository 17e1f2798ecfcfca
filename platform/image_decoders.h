// Decoders behind ZelDecodeImage, one per format, for the platform library's
// own use. Each decodes `size` bytes of memory, never reads outside them,
// refuses images beyond its Bounds from their header (before any pixel is
// allocated), and gives a new image or null with the reason.
#pragma once

#include <cstddef>
#include <string>

class ZelPixelImage;

namespace zelvrml::image {

// What one image may hold, in pixels: the largest image, and what is left of
// a load's texture budget (`budget` in all).
struct Bounds {
  long long limit;
  long long budgetLeft;
  long long budget;
};

ZelPixelImage* DecodeJpeg(const unsigned char* data, size_t size, const Bounds& bounds,
                          std::string* error);
ZelPixelImage* DecodePng(const unsigned char* data, size_t size, const Bounds& bounds,
                         std::string* error);
ZelPixelImage* DecodeGif(const unsigned char* data, size_t size, const Bounds& bounds,
                         std::string* error);
ZelPixelImage* DecodeBmp(const unsigned char* data, size_t size, const Bounds& bounds,
                         std::string* error);

// Sets *error (when not null) to `text`; always gives null, for returns.
ZelPixelImage* Fail(std::string* error, const std::string& text);

// True when width x height is positive and within the bounds; otherwise the
// image is refused and *error says why.
bool WithinLimit(long long width, long long height, const Bounds& bounds, const char* format,
                 std::string* error);

// True when `error` came from WithinLimit refusing a too large image.
bool IsLimitError(const std::string& error);

// A new zeroed image, or null with "out of memory" when it cannot be made.
ZelPixelImage* NewImage(int width, int height, int pixelFormat, std::string* error);

}  // namespace zelvrml::image
