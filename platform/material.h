// Images and materials: pixel images read from JPEG files, texture images,
// mapping operators and graphic materials.
#pragma once

#include <vector>

#include "platform/system.h"

// Pixel formats: the number of components minus one.
enum ZelPixelFormat { ZelPixelGrey = 0, ZelPixelGreyAlpha = 1, ZelPixelRGB = 2, ZelPixelRGBA = 3 };

// Decoded pixels, rows from the top, components interleaved.
class ZelPixelImage : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  ZelPixelImage(int width, int height, int format);
  ~ZelPixelImage() override;
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetFormat() const { return format_; }
  int GetComponents() const { return format_ + 1; }
  unsigned char* GetPixels() { return pixels_.data(); }
  const unsigned char* GetPixels() const { return pixels_.data(); }
  size_t GetByteCount() const { return pixels_.size(); }

 private:
  int width_, height_, format_;
  std::vector<unsigned char> pixels_;
};

// Decodes a JPEG file (baseline or progressive, grey or colour) with
// libjpeg-turbo. Returns a new image with one reference, or null when the
// file is missing, truncated or corrupt; never ends the process. `flags` is
// reserved (0).
ZelPixelImage* ReadJPEGPixelImage(const char* path, int flags);

// A texture's own copy of its pixels.
class ZelTexturePixelImage : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  // Copies the pixels of `image` (which may then be released).
  explicit ZelTexturePixelImage(const ZelPixelImage* image);
  // Copies width * height * (format + 1) bytes.
  ZelTexturePixelImage(int width, int height, int format, const unsigned char* bytes);
  ~ZelTexturePixelImage() override;
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetFormat() const { return format_; }
  const std::vector<unsigned char>& GetPixels() const { return pixels_; }

 private:
  int width_ = 0, height_ = 0, format_ = 0;
  std::vector<unsigned char> pixels_;
};

// Generates texture coordinates for the geometry a material is applied to;
// the default operator projects on the two largest axes of the bounding box.
class ZelMappingOperator : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  ZelMappingOperator();
  ~ZelMappingOperator() override;
};

class ZelGraphicMaterial : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  ZelGraphicMaterial();
  ~ZelGraphicMaterial() override;
  // Both setters keep a reference to the new object and release the old one.
  void SetTextureImage(ZelTexturePixelImage* image);
  ZelTexturePixelImage* GetTextureImage() const { return image_; }
  void SetMappingOperator(ZelMappingOperator* op);
  ZelMappingOperator* GetMappingOperator() const { return operator_; }
  // direction 0 (s) or 1 (t); repeat 1, clamp 0. Other directions are ignored.
  void SetTextureWrapping(int direction, int repeat);
  int GetTextureWrapping(int direction) const;
  void SetMaterialPropertiesActivation(int on) { active_ = on; }
  int GetMaterialPropertiesActivation() const { return active_; }

 private:
  ZelTexturePixelImage* image_ = nullptr;
  ZelMappingOperator* operator_ = nullptr;
  int wrap_[2] = {1, 1};
  int active_ = 0;
};
