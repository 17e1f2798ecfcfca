// Texture coordinates of the lenient profile: Texture2Transform and the
// bounding-box projection.
#include "import/texture_coords.h"

#include <cmath>

#include "import/state.h"
#include "parser/nodes.h"

namespace zelvrml::detail {

// Each node rewrites the whole array before the next one is read, so an outer node works on the
// results of the inner ones. A null state or array, or a count of zero or less, changes nothing.
void transformTextureCoords(const QvState* state, float* st, int count) {
  if (!state || !st || count <= 0) return;
  for (const QvElement* e = state->getTopElement(QvState::Texture2TransformationIndex); e;
       e = e->next) {
    const QvTexture2Transform* t = static_cast<const QvTexture2Transform*>(e->node);
    if (!t) continue;
    const double c = std::cos(static_cast<double>(t->rotation.value));
    const double s = std::sin(static_cast<double>(t->rotation.value));
    const double cx = t->center.value[0], cy = t->center.value[1];
    const double sx = t->scaleFactor.value[0], sy = t->scaleFactor.value[1];
    const double tx = t->translation.value[0], ty = t->translation.value[1];
    for (int i = 0; i < count; ++i) {
      float* p = st + 2 * static_cast<long>(i);
      // Both offsets are taken before p[0] is overwritten, since each output needs both. With
      // centre 0.5, scale 2, no rotation and no translation, s = 1 becomes 0.5 * 2 + 0.5 = 1.5.
      const double x = (p[0] - cx) * sx, y = (p[1] - cy) * sy;
      p[0] = static_cast<float>(c * x - s * y + cx + tx);
      p[1] = static_cast<float>(s * x + c * y + cy + ty);
    }
  }
}

BoxProjection::BoxProjection(const float low[3], const float high[3]) {
  float size[3];
  for (int i = 0; i < 3; ++i) {
    origin_[i] = low[i];
    size[i] = high[i] - low[i];
    // A side with high below low also counts as flat.
    if (!(size[i] > 0)) size[i] = 0;  // also NaN
  }
  // The two longest sides, ties in axis order.
  sAxis_ = 0;
  for (int i = 1; i < 3; ++i)
    if (size[i] > size[sAxis_]) sAxis_ = i;
  // Starts at the lowest axis other than sAxis_, so the two always differ; sizes (2, 4, 4) give s
  // on y and t on z.
  tAxis_ = sAxis_ == 0 ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    if (i != sAxis_ && size[i] > size[tAxis_]) tAxis_ = i;
  // One scale serves both axes, which keeps the texture's proportions; a zero or infinite longest
  // side is never divided by.
  scale_ = size[sAxis_] > 0 && std::isfinite(size[sAxis_]) ? 1.0f / size[sAxis_] : 0.0f;
}

// Nothing is clamped, so a point outside the box can leave the 0 to 1 range.
void BoxProjection::map(const float point[3], float st[2]) const {
  st[0] = (point[sAxis_] - origin_[sAxis_]) * scale_;
  st[1] = (point[tAxis_] - origin_[tAxis_]) * scale_;
}

}  // namespace zelvrml::detail
