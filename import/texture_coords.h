// Texture coordinates that the lenient profile puts on faces: the
// Texture2Transform nodes in effect, and the default projection of a shape's
// texture onto its bounding box. Internal to the import.
#pragma once

class QvState;

namespace zelvrml::detail {

// Applies the Texture2Transform nodes in effect to `count` (s, t) pairs in
// place. Each node scales about its center, rotates about it and then
// translates; the nodes accumulate, the innermost (the last one read)
// applying first. Non-finite results are left as computed.
void transformTextureCoords(const QvState* state, float* st, int count);

// The default texture projection of a shape whose object-space points lie
// in the box [low, high]: its longest side gives s from 0 to 1, the second
// longest t from 0 up to the ratio of the two lengths (ties in the order x,
// y, z). Writes the (s, t) of `point` to st[0], st[1].
class BoxProjection {
 public:
  BoxProjection(const float low[3], const float high[3]);
  void map(const float point[3], float st[2]) const;

 private:
  int sAxis_ = 0, tAxis_ = 1;
  float origin_[3] = {0, 0, 0};
  float scale_ = 0;  // 1 / the longest side, 0 when the box is a point
};

}  // namespace zelvrml::detail
