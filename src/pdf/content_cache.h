#pragma once
// A per-process cache of values derived from large byte strings (a font file, a colour
// profile) that many documents embed unchanged: the value is made once and shared.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace fakturon {

// Entries are looked up by a content hash and the size, then compared byte for byte. Safe to
// use from several threads; a value is made without holding the lock, so that other documents
// are not held up (two threads may then make the same value once each; the first one kept
// wins). Past maxEntries the cache starts afresh: the limit only keeps a pathological caller
// from growing it without end.
template <class Value> class TContentCache {
public:
  explicit TContentCache(std::size_t maxEntries) : FMaxEntries(maxEntries) {}

  // The value kept for data, or make(data) kept for later calls; a null value is kept too.
  template <class Make>
  std::shared_ptr<const Value> Get(std::span<const std::uint8_t> data, std::size_t hash,
                                   Make&& make) {
    const Key key{hash, data.size()};
    {
      std::lock_guard lock(FMutex);
      if (const Entry* hit = FindLocked(key, data))
        return hit->value;
    }
    std::shared_ptr<const Value> value = make(data);
    std::lock_guard lock(FMutex);
    if (const Entry* hit = FindLocked(key, data))
      return hit->value;
    if (FCount >= FMaxEntries) {
      FEntries.clear();
      FCount = 0;
    }
    FEntries[key].push_back(Entry{Bytes(data.begin(), data.end()), value});
    ++FCount;
    return value;
  }

  // The value kept for data, or null when there is none (or it is null).
  std::shared_ptr<const Value> Find(std::span<const std::uint8_t> data, std::size_t hash) {
    std::lock_guard lock(FMutex);
    const Entry* hit = FindLocked(Key{hash, data.size()}, data);
    return hit ? hit->value : nullptr;
  }

  void Clear() {
    std::lock_guard lock(FMutex);
    FEntries.clear();
    FCount = 0;
  }

private:
  using Key = std::pair<std::size_t, std::size_t>; // content hash, size
  struct Entry {
    Bytes data;
    std::shared_ptr<const Value> value;
  };

  const Entry* FindLocked(const Key& key, std::span<const std::uint8_t> data) const {
    const auto it = FEntries.find(key);
    if (it == FEntries.end())
      return nullptr;
    for (const Entry& e : it->second)
      if (e.data.size() == data.size() &&
          (data.empty() || std::memcmp(e.data.data(), data.data(), data.size()) == 0))
        return &e;
    return nullptr;
  }

  const std::size_t FMaxEntries;
  std::mutex FMutex;
  std::map<Key, std::vector<Entry>> FEntries;
  std::size_t FCount = 0;
};

} // namespace fakturon
