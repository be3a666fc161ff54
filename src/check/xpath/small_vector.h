/*
 * Keeps up to N elements in an inline buffer and moves them to heap storage once push_back or
 * reserve needs more room. FPtr points either at the inline buffer or at a heap block; FCap is N
 * while inline, and Release returns the vector to that state. Elements are built with placement
 * new and destroyed explicitly, so only the first FSize slots are live. Moving from a heap-backed
 * vector takes over its block, while moving from an inline one moves each element and leaves the
 * source empty.
 */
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
  // Reserves once, so the copy makes at most one heap allocation.
  SmallVector(const SmallVector& o) {
    reserve(o.FSize);
    for (const T& x : o)
      new (FPtr + FSize++) T(x);
  }
  SmallVector(SmallVector&& o) noexcept { Take(std::move(o)); }
  SmallVector& operator=(const SmallVector& o) {
    if (this != &o) {
      clear();
      reserve(o.FSize);
      for (const T& x : o)
        new (FPtr + FSize++) T(x);
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& o) noexcept {
    if (this != &o) {
      clear();
      // Frees a heap block before Take, which expects this vector empty and inline.
      Release();
      Take(std::move(o));
    }
    return *this;
  }
  ~SmallVector() {
    clear();
    Release();
  }

  T* data() { return FPtr; }
  const T* data() const { return FPtr; }
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  std::size_t capacity() const { return FCap; }
  iterator begin() { return FPtr; }
  iterator end() { return FPtr + FSize; }
  const_iterator begin() const { return FPtr; }
  const_iterator end() const { return FPtr + FSize; }
  T& operator[](std::size_t i) { return FPtr[i]; }
  const T& operator[](std::size_t i) const { return FPtr[i]; }
  T& front() { return FPtr[0]; }
  const T& front() const { return FPtr[0]; }
  T& back() { return FPtr[FSize - 1]; }
  const T& back() const { return FPtr[FSize - 1]; }

  // Never shrinks. Elements are moved into the new block and the old ones destroyed; a request of
  // N or less on an inline vector does nothing.
  void reserve(std::size_t n) {
    if (n <= FCap)
      return;
    T* p = static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    for (std::size_t i = 0; i < FSize; ++i) {
      new (p + i) T(std::move(FPtr[i]));
      FPtr[i].~T();
    }
    Release();
    FPtr = p;
    FCap = n;
  }
  void push_back(const T& x) {
    if (FSize == FCap) {
      T copy(x); // x may be an element of this vector
      // Grow destroys the old elements, so x is copied out first in case it is one of them.
      Grow();
      new (FPtr + FSize) T(std::move(copy));
    } else
      new (FPtr + FSize) T(x);
    ++FSize;
  }
  void push_back(T&& x) {
    if (FSize == FCap) {
      T moved(std::move(x));
      Grow();
      new (FPtr + FSize) T(std::move(moved));
    } else
      new (FPtr + FSize) T(std::move(x));
    ++FSize;
  }
  void pop_back() { FPtr[--FSize].~T(); }
  void clear() {
    for (std::size_t i = 0; i < FSize; ++i)
      FPtr[i].~T();
    FSize = 0;
  }
  void resize(std::size_t n) {
    while (FSize > n)
      pop_back();
    reserve(n);
    while (FSize < n)
      new (FPtr + FSize++) T();
  }
  // removes [first, last)
  iterator erase(iterator first, iterator last) {
    // Example: erasing [1,3) from five elements moves elements 3 and 4 to slots 1 and 2, then pops
    // two.
    iterator out = std::move(last, end(), first);
    while (end() != out)
      pop_back();
    return first;
  }
  // appends [first, last); `pos` must be end()
  template <class It> void insert(iterator pos, It first, It last) {
    (void)pos;
    reserve(FSize + static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first)
      new (FPtr + FSize++) T(*first);
  }
  void swap(SmallVector& o) {
    // Three moves, each either taking over a heap block or moving inline elements.
    SmallVector t(std::move(o));
    o = std::move(*this);
    *this = std::move(t);
  }

private:
  T* Inline() { return reinterpret_cast<T*>(FInline); }
  // 4 while the capacity is below 4, then doubling. Example with N = 2: 2, 4, 8.
  void Grow() { reserve(FCap < 4 ? 4 : FCap * 2); }
  void Release() {
    if (FPtr != Inline()) {
      ::operator delete(FPtr, std::align_val_t(alignof(T)));
      FPtr = Inline();
      FCap = N;
    }
  }
  // takes o's elements; this is empty and inline
  void Take(SmallVector&& o) {
    if (o.FPtr == o.Inline()) {
      for (std::size_t i = 0; i < o.FSize; ++i)
        new (FPtr + i) T(std::move(o.FPtr[i]));
      FSize = o.FSize;
      o.clear();
      return;
    }
    FPtr = o.FPtr;
    FSize = o.FSize;
    FCap = o.FCap;
    o.FPtr = o.Inline();
    o.FSize = 0;
    o.FCap = N;
  }

  // Raw storage; no T lives here until placement new constructs one.
  alignas(T) unsigned char FInline[sizeof(T) * N];
  T* FPtr = Inline();
  std::size_t FSize = 0;
  std::size_t FCap = N;
};

} // namespace fakturon::check::xpath
