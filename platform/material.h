// Images and materials: pixel images read from JPEG files, texture images,
// mapping operators and graphic materials.
#pragma once

#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/system.h"

// Pixel formats: the number of components minus one.
enum ZelPixelFormat { ZelPixelGrey = 0, ZelPixelGreyAlpha = 1, ZelPixelRGB = 2, ZelPixelRGBA = 3 };

// Decoded pixels, rows from the top, components interleaved.
class ZEL_PLATFORM_API ZelPixelImage : public ZelBaseUnknown {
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
  // Hands the pixels over (the image is empty afterwards), so that a texture
  // can keep them without a copy.
  std::vector<unsigned char> TakePixels();

 private:
  int width_, height_, format_;
  std::vector<unsigned char> pixels_;
};

// Decodes a JPEG file (baseline or progressive, grey or colour) with
// libjpeg-turbo. Returns a new image with one reference, or null when the
// file is missing, not a regular file, truncated or corrupt; never ends the
// process and never blocks on a FIFO or a device. An image above
// ZelGetVrmlTexturePixelLimit() is refused from its header, before any pixel
// is allocated, with a warning. `flags` is reserved (0).
ZEL_PLATFORM_API ZelPixelImage* ReadJPEGPixelImage(const char* path, int flags);

// A texture's own pixels, and where they came from.
class ZEL_PLATFORM_API ZelTexturePixelImage : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  // Copies the pixels of `image` (which may then be released).
  explicit ZelTexturePixelImage(const ZelPixelImage* image);
  // Copies width * height * (format + 1) bytes.
  ZelTexturePixelImage(int width, int height, int format, const unsigned char* bytes);
  // Takes the pixels of `image` without copying them (the image is left
  // empty), and records the file and its ZelImageFormat.
  ZelTexturePixelImage(ZelPixelImage* image, const char* sourcePath, int sourceFormat);
  ~ZelTexturePixelImage() override;
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetFormat() const { return format_; }
  const std::vector<unsigned char>& GetPixels() const { return pixels_; }
  // The file the pixels were decoded from ("" for an in-file image) and its
  // ZelImageFormat (ZEL_IMAGE_NONE for an in-file image).
  const char* GetSourcePath() const { return sourcePath_.c_str(); }
  int GetSourceFormat() const { return sourceFormat_; }
  void SetSource(const char* path, int format);

 private:
  int width_ = 0, height_ = 0, format_ = 0;
  std::vector<unsigned char> pixels_;
  std::string sourcePath_;
  int sourceFormat_ = 0;
};

// Generates texture coordinates for the geometry a material is applied to;
// the default operator projects on the two largest axes of the bounding box.
class ZEL_PLATFORM_API ZelMappingOperator : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  ZelMappingOperator();
  ~ZelMappingOperator() override;
};

class ZEL_PLATFORM_API ZelGraphicMaterial : public ZelBaseUnknown {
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
