#pragma once
// Reading the few tables of a TrueType font file that a PDF font dictionary needs. Every read
// is checked against the data: a damaged font gives an Error, never a read outside the data.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace fakturon {

struct TrueTypeMetrics {
  std::array<std::int32_t, 256> Widths{}; // advance of each code page 1252 code, 1/1000 em
  std::int32_t Ascent = 0;                // 1/1000 em
  std::int32_t Descent = 0;               // 1/1000 em, normally negative
  std::int32_t CapHeight = 0;             // 1/1000 em
  std::array<std::int32_t, 4> BBox{};     // xMin, yMin, xMax, yMax, 1/1000 em
  double ItalicAngle = 0;                 // degrees
};

// Throws the "keine einfache TrueType-Datei" Error naming `face` unless the data is longer than
// 12 bytes and starts with the sfnt version 1.0 (00 01 00 00).
void CheckPlainTrueType(std::span<const std::uint8_t> data, std::string_view face);

// Reads head, hhea, hmtx, cmap (Windows Unicode BMP, format 4) and the optional OS/2 and post
// tables. Throws Error("Unvollständige TrueType-Schrift") for missing or damaged tables and
// Error("TrueType-Schrift ohne Unicode-cmap (Format 4)") without a usable character map.
TrueTypeMetrics ParseTrueType(std::span<const std::uint8_t> data);

} // namespace fakturon
