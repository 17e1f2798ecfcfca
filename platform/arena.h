// Scratch storage of the facet builder (internal).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace zelvrml::builder {

// A growable array of trivially copyable entries whose new entries are left
// unset for the caller to write: no per-entry size check and no zero fill.
// Storage is kept when cleared, for reuse by the next facet list.
template <typename T>
class ScratchArray {
 public:
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  void clear() { size_ = 0; }
  void swap(ScratchArray& other) {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  // n more entries, unset; returns where they start.
  T* Extend(size_t n) {
    if (capacity_ - size_ < n) Grow(size_ + n);
    T* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void Append(const T& value) { *Extend(1) = value; }
  // The entries of `other`, replacing these.
  void AssignFrom(const ScratchArray& other) {
    size_ = 0;
    if (other.size_) std::memcpy(Extend(other.size_), other.data(), other.size_ * sizeof(T));
  }
  // Room for at least n entries in all.
  void Reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  // Drops the entries from n on (n not above the size).
  void Truncate(size_t n) { size_ = std::min(n, size_); }
  // The first n entries set to value (n may exceed the size).
  void Assign(size_t n, const T& value) {
    size_ = 0;
    std::fill_n(Extend(n), n, value);
  }

 private:
  static constexpr size_t kMinimumCapacity = 16;
  void Grow(size_t needed) {
    const size_t capacity = std::max({needed, 2 * capacity_, kMinimumCapacity});
    std::unique_ptr<T[]> grown(new T[capacity]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
    data_.swap(grown);
    capacity_ = capacity;
  }
  std::unique_ptr<T[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace zelvrml::builder
