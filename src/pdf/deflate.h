#pragma once
// Deflate compression of PDF streams (zlib format, libdeflate level 6).

#include <cstdint>
#include <memory>
#include <span>

#include "base/bytes.h"

namespace fakturon {

// The zlib stream (RFC 1950 header, Adler-32 trailer) of the data at level 6.
Bytes Deflate(std::span<const std::uint8_t> data);

// True for data that starts like a file format that is compressed already: PDF ("%PDF"), PNG,
// JPEG, ZIP (and the formats built on it, such as XLSX or ODT) and gzip. Deflating such data
// again costs time and saves next to nothing, so it is stored as it is.
bool IsCompressedFormat(std::span<const std::uint8_t> data);

// Deflate(data) for data that many documents embed unchanged (font files, the ICC profile):
// computed once per process and shared by later calls with the same bytes (looked up by a hash
// of the content and its size, then compared byte for byte). Safe to call from several threads.
std::shared_ptr<const Bytes> DeflateShared(std::span<const std::uint8_t> data);
// The same with the content hash already known (ContentHash of data), for data that is
// embedded often, such as a font file.
std::shared_ptr<const Bytes> DeflateShared(std::span<const std::uint8_t> data, std::size_t hash);

// The stream DeflateShared keeps for the data (hash as there), or null when it has none yet:
// tells a caller whether DeflateShared would have to compress.
std::shared_ptr<const Bytes> FindDeflateShared(std::span<const std::uint8_t> data,
                                               std::size_t hash);

// The hash that DeflateShared uses to look data up.
std::size_t ContentHash(std::span<const std::uint8_t> data);

// Forgets the streams DeflateShared keeps, so that benchmarks can measure a first save.
void ClearSharedDeflateStreams();

} // namespace fakturon
