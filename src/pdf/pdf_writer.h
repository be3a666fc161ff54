#pragma once
// Pieces of the PDF/A-3 file writer that are tested on their own.

#include <cstdint>
#include <string>
#include <string_view>

namespace fakturon {

class TPdfDocument;

struct PdfDates {
  std::string Pdf; // D:20250314093005+01'00'
  std::string Xmp; // 2025-03-14T09:30:05+01:00
};

// The PDF and XMP dates of an instant (seconds since 1970, UTC) shown in a time zone with the
// given UTC offset in minutes.
PdfDates MakeDates(std::int64_t unixSeconds, int utcOffsetMinutes);

// The dates of this save: SOURCE_DATE_EPOCH (seconds since 1970, shown with offset +00:00)
// when the environment sets it, else the current time in the local time zone.
PdfDates MakeDatesNow();

// The XMP metadata packet of the document as UTF-8.
std::string BuildXmp(const TPdfDocument& doc, std::string_view xmpDate);

} // namespace fakturon
