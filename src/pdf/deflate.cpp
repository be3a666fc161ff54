#include "pdf/deflate.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#include "base/error.h"

namespace fakturon {
namespace {

struct CacheEntry {
  Bytes original;
  std::shared_ptr<const Bytes> compressed;
};

constexpr const char* kDeflateFailed = "Die Daten konnten nicht komprimiert werden.";

// A handful of distinct files per process is the normal case; the limit only keeps a
// pathological caller from growing the cache without end.
constexpr std::size_t kMaxCacheEntries = 32;

class DeflateCache {
public:
  std::shared_ptr<const Bytes> Get(std::span<const std::uint8_t> data, std::size_t hash) {
    const Key key{hash, data.size()};
    if (auto hit = Find(key, data))
      return hit;
    // Compress without holding the lock, so that other documents are not held up.
    auto compressed = std::make_shared<const Bytes>(Deflate(data));
    std::lock_guard lock(mutex_);
    if (auto hit = FindLocked(key, data))
      return hit;
    if (count_ >= kMaxCacheEntries) {
      entries_.clear();
      count_ = 0;
    }
    entries_[key].push_back(CacheEntry{Bytes(data.begin(), data.end()), compressed});
    ++count_;
    return compressed;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    count_ = 0;
  }

private:
  using Key = std::pair<std::size_t, std::size_t>; // content hash, size

  std::shared_ptr<const Bytes> Find(const Key& key, std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    return FindLocked(key, data);
  }
  std::shared_ptr<const Bytes> FindLocked(const Key& key, std::span<const std::uint8_t> data) {
    const auto it = entries_.find(key);
    if (it == entries_.end())
      return nullptr;
    for (const CacheEntry& e : it->second)
      if (e.original.size() == data.size() &&
          (data.empty() || std::memcmp(e.original.data(), data.data(), data.size()) == 0))
        return e.compressed;
    return nullptr;
  }

  std::mutex mutex_;
  std::map<Key, std::vector<CacheEntry>> entries_;
  std::size_t count_ = 0;
};

} // namespace

Bytes Deflate(std::span<const std::uint8_t> data) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (const int rc = deflateInit(&z, 9); rc != Z_OK) {
    if (rc == Z_MEM_ERROR)
      throw std::bad_alloc();
    throw Error(kDeflateFailed);
  }
  // zlib counts in 32-bit units; feed larger data in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  std::size_t inPos = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const std::size_t inPiece = std::min(data.size() - inPos, kPiece);
    z.next_in = const_cast<Bytef*>(data.data() + inPos);
    z.avail_in = static_cast<uInt>(inPiece);
    const int flush = inPos + inPiece == data.size() ? Z_FINISH : Z_NO_FLUSH;
    if (out.size() - z.total_out < 64)
      out.resize(out.size() * 2 + 64);
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(std::min(out.size() - z.total_out, kPiece));
    rc = deflate(&z, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      break;
    inPos += inPiece - z.avail_in;
  }
  const std::size_t produced = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END)
    throw Error(kDeflateFailed);
  out.resize(produced);
  return out;
}

namespace {

DeflateCache& SharedCache() {
  static DeflateCache cache;
  return cache;
}

} // namespace

std::size_t ContentHash(std::span<const std::uint8_t> data) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::shared_ptr<const Bytes> DeflateShared(std::span<const std::uint8_t> data) {
  return SharedCache().Get(data, ContentHash(data));
}

std::shared_ptr<const Bytes> DeflateShared(std::span<const std::uint8_t> data, std::size_t hash) {
  return SharedCache().Get(data, hash);
}

void ClearSharedDeflateStreams() {
  SharedCache().Clear();
}

} // namespace fakturon
