// Shared by the renderer's tests and the reference-picture generator: the
// test scenes, how each is rendered, and PNG reading for the comparison.
#pragma once

#include <string>
#include <vector>

#include "render/render.h"

namespace render_test {

struct SceneCase {
  const char* name;  // also the reference picture's name: tests/data/render/NAME.png
  const char* vrml;  // the scene as a VRML 1.0 file
  int view;
  bool edges;
  bool withCamera;  // render through `camera` instead of a named view
  ZelRenderCamera camera;
  bool fileCamera = false;  // render through the camera the load reports
};

// The cases with a reference picture.
const std::vector<SceneCase>& Cases();

// Loads the case's text (written to a temporary file) and renders it at the
// test size; returns the renderer's result.
int RenderCase(const SceneCase& c, ZelRenderImage* image);

// Reads an 8-bit RGB PNG; false when it cannot.
bool ReadPng(const std::string& path, ZelRenderImage* image);

constexpr int kTestWidth = 96;
constexpr int kTestHeight = 72;

}  // namespace render_test
