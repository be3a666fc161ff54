#pragma once
// Defaults shared by the settings of the desktop program and the options of both programs.

namespace fakturon {

// File-name pattern of the PDFs: supplier, document type and invoice number.
inline constexpr const char* kDefaultPattern = "{Lieferant} - {Art} {Nummer}";
// Face of the rendering; resolves to a metric-compatible face where Arial is not installed.
inline constexpr const char* kDefaultFontName = "Arial";

} // namespace fakturon
