#include "pdf/deflate.h"

#include <functional>
#include <memory>
#include <new>
#include <string_view>

#include <libdeflate.h>
#include <pthread.h>

#include "base/error.h"
#include "pdf/content_cache.h"

namespace fakturon {
namespace {

constexpr const char* kDeflateFailed = "Die Daten konnten nicht komprimiert werden.";

// Chosen by measurement. On the XML of the invoices levels 6 and 9 take the same time and
// differ by under 1 %; on the font files (compressed once per process, so they make the cold
// start) level 6 takes half the time of 9 (6 against 12 ms per face) for 0.5 % more bytes.
// Levels 1 to 5 save little more time for up to 8 % more bytes; 10 to 12 (near-optimal
// parsing) take two to three times as long as 9 for 2 % less.
constexpr int kDeflateLevel = 6;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

extern "C" void FreeThreadCompressor(void* compressor) {
  libdeflate_free_compressor(static_cast<libdeflate_compressor*>(compressor));
}

// The key under which each thread keeps its compressor, which is freed when the thread ends.
// Not a thread_local object with a destructor: glibc registers that destructor on the first use
// in each thread and ends the whole process when it finds no memory for it.
pthread_key_t CompressorKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    if (pthread_key_create(&k, FreeThreadCompressor) != 0)
      throw std::bad_alloc();
    return k;
  }();
  return key;
}

// One compressor per thread, made on first use and kept: a document compresses one stream per
// page and per embedded file, and a compressor holds its hash tables.
libdeflate_compressor* ThreadCompressor() {
  const pthread_key_t key = CompressorKey();
  if (void* kept = pthread_getspecific(key))
    return static_cast<libdeflate_compressor*>(kept);
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> made(
      libdeflate_alloc_compressor(kDeflateLevel));
  if (!made || pthread_setspecific(key, made.get()) != 0)
    throw std::bad_alloc();
  return made.release();
}

} // namespace

Bytes Deflate(std::span<const std::uint8_t> data) {
  libdeflate_compressor* compressor = ThreadCompressor();
  // Compressed into room for the worst case, left uninitialised so that the pages it does not
  // use are never touched, then copied into a buffer of the exact size: a document keeps its
  // streams until it is written.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, data.size());
  const auto room = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
  const std::size_t produced =
      libdeflate_zlib_compress(compressor, data.data(), data.size(), room.get(), bound);
  if (produced == 0)
    throw Error(kDeflateFailed);
  return Bytes(room.get(), room.get() + produced);
}

bool IsCompressedFormat(std::span<const std::uint8_t> data) {
  static constexpr std::string_view kSignatures[] = {
      {"%PDF", 4},         {"\x89PNG\r\n\x1A\n", 8},
      {"\xFF\xD8\xFF", 3}, {"PK\x03\x04", 4}, // ZIP: local file header
      {"PK\x05\x06", 4},                      // ZIP: end of an empty archive
      {"PK\x07\x08", 4},                      // ZIP: spanned archive
      {"\x1F\x8B", 2},                        // gzip
  };
  const std::string_view head(reinterpret_cast<const char*>(data.data()), data.size());
  for (std::string_view signature : kSignatures)
    if (head.starts_with(signature))
      return true;
  return false;
}

namespace {

// A handful of distinct files per process is the normal case.
TContentCache<Bytes>& SharedCache() {
  static TContentCache<Bytes> cache(32);
  return cache;
}

std::shared_ptr<const Bytes> DeflateMade(std::span<const std::uint8_t> data) {
  return std::make_shared<const Bytes>(Deflate(data));
}

} // namespace

std::size_t ContentHash(std::span<const std::uint8_t> data) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::shared_ptr<const Bytes> DeflateShared(std::span<const std::uint8_t> data) {
  return SharedCache().Get(data, ContentHash(data), DeflateMade);
}

std::shared_ptr<const Bytes> DeflateShared(std::span<const std::uint8_t> data, std::size_t hash) {
  return SharedCache().Get(data, hash, DeflateMade);
}

std::shared_ptr<const Bytes> FindDeflateShared(std::span<const std::uint8_t> data,
                                               std::size_t hash) {
  return SharedCache().Find(data, hash);
}

void ClearSharedDeflateStreams() {
  SharedCache().Clear();
}

} // namespace fakturon
