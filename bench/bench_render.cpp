// Renderer benchmark: a surface of N triangles (a wavy grid, every triangle
// visible) drawn at W x H with 2 x 2 supersampling.
//   zelvrml_bench_render [google benchmark flags]
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ZelVisVRML.h"
#include "render/render.h"

namespace {

// A grid of side x side quads (two triangles each) over a shared vertex
// buffer, with smooth normals.
ZelSurfacicRep* MakeGrid(int side) {
  const int n = side + 1;
  std::vector<float> vertices, normals;
  vertices.reserve(3 * static_cast<size_t>(n) * n);
  normals.reserve(vertices.capacity());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i) / side, y = static_cast<float>(j) / side;
      const float z = 0.05f * std::sin(20 * x) * std::cos(20 * y);
      vertices.insert(vertices.end(), {x, y, z});
      float nx = -std::cos(20 * x) * std::cos(20 * y), ny = std::sin(20 * x) * std::sin(20 * y);
      const float length = std::sqrt(nx * nx + ny * ny + 1);
      normals.insert(normals.end(), {nx / length, ny / length, 1 / length});
    }
  std::vector<int> triangles;
  triangles.reserve(6 * static_cast<size_t>(side) * side);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int a = 3 * (j * n + i), b = a + 3, c = a + 3 * n, d = c + 3;
      triangles.insert(triangles.end(), {a, b, d, a, d, c});
    }
  ZelVizVertexBuffer* buffer = new ZelVizVertexBuffer(std::move(vertices), std::move(normals));
  Zel3DFaceGP* face = new Zel3DFaceGP(buffer, std::move(triangles));
  ZelSurfacicRep* rep = new ZelSurfacicRep;
  ZelGraphicAttributeSet set;
  set.SetColorIndex(ZelGraphicAttributeSet::kRGBAColorIndex);
  set.SetColorRGBA(200, 120, 40, 255);
  rep->AddGeomFace(face, &set);
  face->Release();
  buffer->Release();
  return rep;
}

// Arguments: grid side (triangles = 2 side^2), picture width; height = 3/4 width.
void BM_Render(benchmark::State& state) {
  ZelSurfacicRep* rep = MakeGrid(static_cast<int>(state.range(0)));
  ZelRep* reps[] = {rep};
  ZelRenderSettings settings;
  settings.width = static_cast<int>(state.range(1));
  settings.height = settings.width * 3 / 4;
  for (auto _ : state) {
    ZelRenderImage image;
    if (ZelRenderReps(reps, 1, settings, &image) != ZEL_RENDER_OK) state.SkipWithError("not drawn");
    benchmark::DoNotOptimize(image.rgb.data());
  }
  const double triangles = 2.0 * state.range(0) * state.range(0);
  state.counters["triangles"] = triangles;
  state.counters["Mtri/s"] =
      benchmark::Counter(triangles / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  rep->Release();
}
// 1 million triangles at 800 x 600, then growth in triangles and in pixels.
BENCHMARK(BM_Render)
    ->Args({708, 800})
    ->Args({354, 800})
    ->Args({1416, 800})
    ->Args({708, 400})
    ->Args({708, 1600})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
