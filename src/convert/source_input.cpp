/*
 * Turns a conversion's input into a TSourceXml. ReadInputBytes drains a descriptor under a size
 * cap, and SourceXmlFromBytes passes plain XML through and unpacks a PDF's embedded invoice. The
 * two text helpers then build the result's source line and the notice about a PDF's embedded files
 * that are not carried over.
 */
#include "convert/source_input.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include <fmt/format.h>

#include "base/error.h"
#include "hybrid/hybrid_pdf.h"

namespace fakturon {
namespace {

// The notice names this many files and counts the rest.
constexpr std::size_t kNamedFiles = 10;

} // namespace

TSourceXml SourceXmlFromBytes(Bytes bytes) {
  TSourceXml source;
  // Anything not recognised as PDF keeps Kind Xml and its bytes are moved in untouched; errors
  // from ExtractInvoiceXml reach the caller.
  if (!IsPdfData(bytes)) {
    source.Xml = std::move(bytes);
    return source;
  }
  TEmbeddedInvoice found = ExtractInvoiceXml(bytes);
  source.Kind = SourceKind::HybridPdf;
  source.Xml = std::move(found.Xml);
  source.EmbeddedName = std::move(found.FileName);
  source.Profile = std::move(found.Profile);
  source.OtherFiles = std::move(found.OtherFiles);
  return source;
}

Bytes ReadInputBytes(int fd, std::size_t maxBytes) {
  Bytes data;
  std::size_t size = 0;
  for (;;) {
    if (size == data.size()) {
      if (size > maxBytes)
        throw Error(fmt::format("Die Eingabe ist zu groß (mehr als {} MB).", maxBytes >> 20));
      // The buffer doubles from 64 KiB but never beyond maxBytes + 1, so a single byte too many
      // trips the check above. With a 10 MiB limit it grows 64 KiB, 128 KiB, and so on up to 10
      // MiB + 1.
      data.resize(std::min(maxBytes + 1, std::max<std::size_t>(size * 2, 65536)));
    }
    const ssize_t n = read(fd, data.data() + size, data.size() - size);
    if (n < 0) {
      // An interrupted read is retried rather than reported as a failure.
      if (errno == EINTR)
        continue;
      throw Error(
          fmt::format("Die Eingabe kann nicht gelesen werden: {}.", SystemErrorText(errno)));
    }
    if (n == 0)
      break;
    size += static_cast<std::size_t>(n);
  }
  if (size > maxBytes)
    throw Error(fmt::format("Die Eingabe ist zu groß (mehr als {} MB).", maxBytes >> 20));
  data.resize(size);
  return data;
}

std::string HybridSourceText(const TSourceXml& source) {
  return source.Profile.empty() ? std::string("ZUGFeRD-PDF")
                                : fmt::format("ZUGFeRD-PDF ({})", source.Profile);
}

std::string LeftBehindNotice(const TSourceXml& source, const std::vector<std::string>& carried) {
  std::vector<std::string> left;
  for (const std::string& name : source.OtherFiles)
    if (std::find(carried.begin(), carried.end(), name) == carried.end())
      left.push_back(name);
  if (left.empty())
    return std::string();
  std::string names;
  // Names keep the source's order, and duplicates count separately; with 13 files left, 10 are
  // listed and " und 3 weitere" follows.
  for (std::size_t i = 0; i < left.size() && i < kNamedFiles; ++i)
    names += (i == 0 ? "" : ", ") + left[i];
  if (left.size() > kNamedFiles)
    names += fmt::format(" und {} weitere", left.size() - kNamedFiles);
  if (left.size() == 1)
    return fmt::format("Die PDF-Datei enthält eine weitere eingebettete Datei, die nicht in die "
                       "neue PDF-Datei übernommen wird: {}.",
                       names);
  return fmt::format("Die PDF-Datei enthält {} weitere eingebettete Dateien, die nicht in die neue "
                     "PDF-Datei übernommen werden: {}.",
                     left.size(), names);
}

} // namespace fakturon
