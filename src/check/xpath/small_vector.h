#pragma once
// A vector that holds its first N elements inline: the sequences and node lists of the evaluator
// are almost always empty or short, and building them must not cost a heap allocation each.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace fakturon::check::xpath {

template <class T, std::size_t N> class SmallVector {
public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = std::size_t;

  SmallVector() noexcept = default;
  // one element: {x} builds the vector without copying a temporary x
  SmallVector(const T& x) { push_back(x); }
  SmallVector(T&& x) { push_back(std::move(x)); }
  SmallVector(const SmallVector& o) {
    reserve(o.size_);
    for (const T& x : o)
      new (ptr_ + size_++) T(x);
  }
  SmallVector(SmallVector&& o) noexcept { Take(std::move(o)); }
  SmallVector& operator=(const SmallVector& o) {
    if (this != &o) {
      clear();
      reserve(o.size_);
      for (const T& x : o)
        new (ptr_ + size_++) T(x);
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& o) noexcept {
    if (this != &o) {
      clear();
      Release();
      Take(std::move(o));
    }
    return *this;
  }
  ~SmallVector() {
    clear();
    Release();
  }

  T* data() { return ptr_; }
  const T* data() const { return ptr_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return cap_; }
  iterator begin() { return ptr_; }
  iterator end() { return ptr_ + size_; }
  const_iterator begin() const { return ptr_; }
  const_iterator end() const { return ptr_ + size_; }
  T& operator[](std::size_t i) { return ptr_[i]; }
  const T& operator[](std::size_t i) const { return ptr_[i]; }
  T& front() { return ptr_[0]; }
  const T& front() const { return ptr_[0]; }
  T& back() { return ptr_[size_ - 1]; }
  const T& back() const { return ptr_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n <= cap_)
      return;
    T* p = static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    for (std::size_t i = 0; i < size_; ++i) {
      new (p + i) T(std::move(ptr_[i]));
      ptr_[i].~T();
    }
    Release();
    ptr_ = p;
    cap_ = n;
  }
  void push_back(const T& x) {
    if (size_ == cap_) {
      T copy(x); // x may be an element of this vector
      Grow();
      new (ptr_ + size_) T(std::move(copy));
    } else
      new (ptr_ + size_) T(x);
    ++size_;
  }
  void push_back(T&& x) {
    if (size_ == cap_) {
      T moved(std::move(x));
      Grow();
      new (ptr_ + size_) T(std::move(moved));
    } else
      new (ptr_ + size_) T(std::move(x));
    ++size_;
  }
  void pop_back() { ptr_[--size_].~T(); }
  void clear() {
    for (std::size_t i = 0; i < size_; ++i)
      ptr_[i].~T();
    size_ = 0;
  }
  void resize(std::size_t n) {
    while (size_ > n)
      pop_back();
    reserve(n);
    while (size_ < n)
      new (ptr_ + size_++) T();
  }
  // removes [first, last)
  iterator erase(iterator first, iterator last) {
    iterator out = std::move(last, end(), first);
    while (end() != out)
      pop_back();
    return first;
  }
  // appends [first, last); `pos` must be end()
  template <class It> void insert(iterator pos, It first, It last) {
    (void)pos;
    reserve(size_ + static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first)
      new (ptr_ + size_++) T(*first);
  }
  void swap(SmallVector& o) {
    SmallVector t(std::move(o));
    o = std::move(*this);
    *this = std::move(t);
  }

private:
  T* Inline() { return reinterpret_cast<T*>(inline_); }
  void Grow() { reserve(cap_ < 4 ? 4 : cap_ * 2); }
  void Release() {
    if (ptr_ != Inline()) {
      ::operator delete(ptr_, std::align_val_t(alignof(T)));
      ptr_ = Inline();
      cap_ = N;
    }
  }
  // takes o's elements; this is empty and inline
  void Take(SmallVector&& o) {
    if (o.ptr_ == o.Inline()) {
      for (std::size_t i = 0; i < o.size_; ++i)
        new (ptr_ + i) T(std::move(o.ptr_[i]));
      size_ = o.size_;
      o.clear();
      return;
    }
    ptr_ = o.ptr_;
    size_ = o.size_;
    cap_ = o.cap_;
    o.ptr_ = o.Inline();
    o.size_ = 0;
    o.cap_ = N;
  }

  alignas(T) unsigned char inline_[sizeof(T) * N];
  T* ptr_ = Inline();
  std::size_t size_ = 0;
  std::size_t cap_ = N;
};

} // namespace fakturon::check::xpath
