// Colour map, 3D viewpoint and the viewer that owns them.
#pragma once

#include "platform/api.h"

#include "platform/system.h"
#include "platform/vecmath.h"

// A table of 256 colours (index 255 is never looked up by callers: it means
// "the RGBA word applies"). The default map is the framework's standard
// palette; index 249 is the edge colour.
class ZEL_PLATFORM_API ZelColorMap : public ZelBaseUnknown {
  ZEL_DECLARE_META()
 public:
  static constexpr int kSize = 256;
  ZelColorMap();
  ~ZelColorMap() override;
  // Floats from 0 to 1; an index beyond the table gives black.
  void GetColor(unsigned index, float* r, float* g, float* b) const;
  void SetColor(unsigned index, float r, float g, float b);

 private:
  float rgb_[kSize][3];
};

// A perspective camera: eye point, sight and up directions, focus distance and
// half vertical view angle in degrees.
class ZEL_PLATFORM_API Zel3DViewpoint {
 public:
  // Looks from (0, 0, 10000) along -z with +y up, focus 10000, half angle 22.5.
  Zel3DViewpoint();
  void Set(const ZelMathPointf& eye, const ZelMathVectorf& sight, const ZelMathVectorf& up,
           float focusDistance, float halfViewAngleDegrees);
  ZelMathPointf EyePoint() const { return eye_; }
  ZelMathDirectionf SightDirection() const { return sight_; }
  ZelMathDirectionf UpDirection() const { return up_; }
  // sight x up.
  ZelMathDirectionf RightDirection() const;
  float FocusDistance() const { return focus_; }
  float HalfViewAngle() const { return halfAngle_; }

 private:
  ZelMathPointf eye_;
  ZelMathDirectionf sight_, up_;
  float focus_, halfAngle_;
};

// What the export needs of a viewer: its colour map and its main viewpoint,
// both owned by the viewer.
class ZEL_PLATFORM_API ZelViewer {
 public:
  ZelViewer();
  virtual ~ZelViewer();
  ZelViewer(const ZelViewer&) = delete;
  ZelViewer& operator=(const ZelViewer&) = delete;
  ZelColorMap& GetZelColormap() { return *colorMap_; }
  Zel3DViewpoint& GetMain3DViewpoint() { return viewpoint_; }

 private:
  ZelColorMap* colorMap_;
  Zel3DViewpoint viewpoint_;
};
