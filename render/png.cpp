// PNG output of rendered pictures.
#include "platform/image_codec.h"
#include "render/render.h"

// Clears png before checking that the image holds exactly three bytes per pixel, so a rejected
// image leaves it empty.
bool ZelEncodeRenderPng(const ZelRenderImage& image, std::vector<unsigned char>* png) {
  if (!png) return false;
  png->clear();
  if (image.width < 1 || image.height < 1 ||
      image.rgb.size() != 3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return false;
  return ZelWritePngPixels(image.rgb.data(), image.width, image.height, 3, png);
}
