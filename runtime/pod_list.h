#pragma once
// A growable array of trivially copyable values whose append is a compare and a store; for
// the lists a frame fills by the thousand (sequence waits), where a vector's append stays an
// out-of-line call.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace bl::rt {

template <class T>
class PodList {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodList() = default;
  PodList(const PodList&) = delete;
  PodList& operator=(const PodList&) = delete;
  ~PodList() { std::free(data_); }

  void push_back(const T& v) {
    if (size_ == capacity_) [[unlikely]]
      Grow();
    data_[size_++] = v;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  void resize_down(size_t n) { size_ = n; }
  void swap(PodList& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }
  void append(const T* first, const T* last) {
    for (; first != last; ++first) push_back(*first);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  [[gnu::noinline]] void Grow() {
    const size_t capacity = capacity_ ? capacity_ * 2 : 64;
    T* data = static_cast<T*>(std::malloc(capacity * sizeof(T)));
    if (!data) throw std::bad_alloc();
    if (size_) std::memcpy(static_cast<void*>(data), data_, size_ * sizeof(T));
    std::free(data_);
    data_ = data;
    capacity_ = capacity;
  }
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace bl::rt
