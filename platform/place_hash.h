// Hash tables of the facet builder (internal): points joined by place, and
// the vertices of points that carry many normals.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/arena.h"
#include "platform/attributes.h"

namespace zelvrml::builder {

inline uint32_t FloatBits(float f) {
  if (f == 0) f = 0;  // -0 and +0 are the same place
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The four bytes of a colour as one word.
inline uint32_t ColourBits(const ZelRGBA& c) {
  uint32_t u;
  static_assert(sizeof(ZelRGBA) == sizeof u, "ZelRGBA is four bytes");
  std::memcpy(&u, &c, sizeof u);
  return u;
}

// Joins points that lie at exactly the same place: an open-addressing table
// of point numbers keyed by their three coordinates. Reset keeps the storage.
class PlaceTable {
 public:
  void Reset(const float* world, size_t expected) {
    world_ = world;
    // At most three quarters full, so probes stay short.
    size_t capacity = 16;
    while (3 * capacity < 4 * expected) capacity *= 2;
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
  }
  // Frees the storage.
  void Release() {
    std::vector<int>().swap(slots_);
    mask_ = 0;
  }
  // The first point entered at the place of point c: c itself when no
  // earlier one lies there.
  int FirstAt(int c) {
    const float* w = &world_[3 * static_cast<size_t>(c)];
    uint32_t bits[3] = {FloatBits(w[0]), FloatBits(w[1]), FloatBits(w[2])};
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    for (size_t i = static_cast<size_t>(h ^ (h >> 29)) & mask_;; i = (i + 1) & mask_) {
      int& slot = slots_[i];
      if (slot < 0) {
        slot = c;
        return c;
      }
      const float* o = &world_[3 * static_cast<size_t>(slot)];
      if (FloatBits(o[0]) == bits[0] && FloatBits(o[1]) == bits[1] && FloatBits(o[2]) == bits[2])
        return slot;
    }
  }

 private:
  const float* world_ = nullptr;
  std::vector<int> slots_;
  size_t mask_ = 0;
};

// Vertices of points that carry many different normals (a hostile fan, or
// a point shared by many sharp faces): an open-addressing set of vertex
// numbers keyed by point and normal (and colour, for lists with per-vertex
// colours), so that finding a point's vertex never walks a long chain. The
// normals and colours are read from the caller's arrays.
class VertexTable {
 public:
  // `colours` null: vertices differ by point and normal only.
  void Clear(const std::vector<float>* normals, const std::vector<ZelRGBA>* colours = nullptr) {
    slots_.clear();
    mask_ = 0;
    count_ = 0;
    normals_ = normals;
    colours_ = colours;
  }
  // The vertex of point `point` with normal n (and colour `colour`) among
  // those inserted, or -1.
  int Find(int point, const float* n, uint32_t colour = 0) const {
    if (slots_.empty()) return -1;
    for (size_t i = Hash(point, n, colour) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.vertex < 0) return -1;
      if (slot.point == point && std::memcmp(Normal(slot.vertex), n, 3 * sizeof(float)) == 0 &&
          Colour(slot.vertex) == colour)
        return slot.vertex;
    }
  }
  void Insert(int vertex, int point, const float* n, uint32_t colour = 0) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(Slot{vertex, point}, n, colour);
    ++count_;
  }

 private:
  struct Slot {
    int vertex, point;
  };
  const float* Normal(int vertex) const { return &(*normals_)[3 * static_cast<size_t>(vertex)]; }
  uint32_t Colour(int vertex) const {
    return colours_ ? ColourBits((*colours_)[static_cast<size_t>(vertex)]) : 0;
  }
  static size_t Hash(int point, const float* n, uint32_t colour) {
    uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(point);
    h *= 1099511628211ull;
    for (int c = 0; c < 3; ++c) {
      uint32_t b;
      std::memcpy(&b, &n[c], sizeof b);
      h = (h ^ b) * 1099511628211ull;
    }
    h = (h ^ colour) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void Place(const Slot& entry, const float* n, uint32_t colour) {
    for (size_t i = Hash(entry.point, n, colour) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].vertex < 0) {
        slots_[i] = entry;
        return;
      }
    }
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    size_t capacity = old.empty() ? 64 : 2 * old.size();
    slots_.assign(capacity, Slot{-1, -1});
    mask_ = capacity - 1;
    for (const Slot& entry : old)
      if (entry.vertex >= 0) Place(entry, Normal(entry.vertex), Colour(entry.vertex));
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  const std::vector<float>* normals_ = nullptr;
  const std::vector<ZelRGBA>* colours_ = nullptr;
};

// Numbers 64-bit keys in the order they are first entered: an
// open-addressing table of (key, number). Clear keeps the storage.
class KeyNumbers {
 public:
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{0, -1});
    count_ = 0;
  }
  int Count() const { return count_; }
  // The number of `key`, or -1 when it was never entered.
  int Find(uint64_t key) const {
    if (slots_.empty()) return -1;
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.number < 0) return -1;
      if (slot.key == key) return slot.number;
    }
  }
  // The number of `key`, entering it as the next number when new.
  int NumberOf(uint64_t key) {
    if (2 * (static_cast<size_t>(count_) + 1) > slots_.size()) Grow();
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.number < 0) {
        slot = Slot{key, count_};
        return count_++;
      }
      if (slot.key == key) return slot.number;
    }
  }

 private:
  struct Slot {
    uint64_t key;
    int number;
  };
  static size_t Hash(uint64_t key) {
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(key ^ (key >> 29));
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const size_t capacity = old.empty() ? 16 : 2 * old.size();
    slots_.assign(capacity, Slot{0, -1});
    mask_ = capacity - 1;
    for (const Slot& entry : old) {
      if (entry.number < 0) continue;
      for (size_t i = Hash(entry.key) & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].number < 0) {
          slots_[i] = entry;
          break;
        }
      }
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int count_ = 0;
};

}  // namespace zelvrml::builder
