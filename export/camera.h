// The PerspectiveCamera of a save, computed from a viewpoint: a pure
// function, so that the arithmetic is tested apart from the text.
//
// Usage:
//   ZelVrmlSaveCamera c = ZelVrmlCameraFromViewpoint(eye, focus, halfAngle, sight, up, right);
//   // c.position, c.axis + c.angle (orientation), c.focalDistance, c.heightAngle
//
// Input: the eye point and focus distance in millimetres, the half vertical
// view angle in degrees, and the unit sight, up and right directions (right
// is sight x up). The orientation is the rotation whose columns are right,
// up and -sight: it turns VRML's default camera (looking along -z, up +y)
// into this one. Position and focal distance are in metres; the height angle
// is the full vertical angle in radians (with 3.1415 for pi, as files
// written so far have it). Any input gives finite-or-propagated numbers and
// never reads outside its arguments.
#pragma once

#include "platform/vecmath.h"

// The camera a save writes (a load's camera is ZelVrmlCamera, import/load.h).
struct ZelVrmlSaveCamera {
  double position[3];
  float axis[3];
  float angle;
  double focalDistance;
  double heightAngle;
};

ZelVrmlSaveCamera ZelVrmlCameraFromViewpoint(const ZelMathPointf& eye, float focusDistance,
                                             float halfViewAngle, const ZelMathDirectionf& sight,
                                             const ZelMathDirectionf& up,
                                             const ZelMathDirectionf& right);
