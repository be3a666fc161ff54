/*
 * Checks that a generated PDF has a strict, byte-exact layout and lets tests read its objects. The
 * constructor parses the single cross-reference table found through the last startxref, fills
 * FOffsets, and stores its first problem in FError instead of throwing. CheckLayout reports that
 * problem first, then walks objects 1 to Size()−1 in order and requires each one to start exactly
 * where the previous one ended. Dict, RawStream and Stream find an object through FOffsets and
 * split it at its ">>\nstream\n" keyword; Stream also inflates the data when the dictionary names
 * FlateDecode.
 */
#include "pdf/pdf_inspect.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include <zlib.h>

namespace fakturon::test {
namespace {

// Checking pos <= size first keeps compare from throwing out_of_range when pos lies past the end.
bool StartsAt(const std::string& s, std::size_t pos, const std::string& what) {
  return pos <= s.size() && s.compare(pos, what.size(), what) == 0;
}

} // namespace

// Finds "/Key " followed by at least one digit that ends at a space, at '>' or at the end of the
// text, and returns −1 if no match qualifies. For example, "/Size 12>>" gives 12, while "/Size /X"
// is skipped and the search goes on.
long long DictInt(const std::string& dict, const std::string& key) {
  const std::string needle = "/" + key + " ";
  for (std::size_t pos = dict.find(needle); pos != std::string::npos;
       pos = dict.find(needle, pos + 1)) {
    std::size_t end = pos + needle.size();
    while (end < dict.size() && std::isdigit(static_cast<unsigned char>(dict[end])))
      ++end;
    const bool whole = end < dict.size() ? dict[end] == ' ' || dict[end] == '>' : true;
    if (end > pos + needle.size() && whole)
      return std::stoll(dict.substr(pos + needle.size(), end - pos - needle.size()));
  }
  return -1;
}

PdfInspector::PdfInspector(std::string bytes) : FBytes(std::move(bytes)) {
  // The last startxref counts, and the offset is read from the text after its 10 characters.
  const std::size_t sx = FBytes.rfind("startxref\n");
  if (sx == std::string::npos) {
    FError = "no startxref";
    return;
  }
  FXref = std::strtoull(FBytes.c_str() + sx + 10, nullptr, 10);
  // Only a single subsection that starts at object 0 is accepted.
  if (!StartsAt(FBytes, FXref, "xref\n0 ")) {
    FError = "startxref does not point at xref";
    return;
  }
  // 7 is the length of "xref\n0 ", so the object count is read from here.
  std::size_t pos = FXref + 7;
  const int count = std::atoi(FBytes.c_str() + pos);
  pos = FBytes.find('\n', pos) + 1;
  FOffsets.assign(count, 0);
  // Each entry has a 10-digit offset, a space, a 5-digit generation, a space, a type letter and
  // CRLF, which makes 20 bytes.
  for (int n = 0; n < count; ++n, pos += 20) {
    const std::string entry = FBytes.substr(pos, 20);
    if (entry.size() != 20 || entry.compare(18, 2, "\r\n") != 0 || entry[10] != ' ' ||
        entry[16] != ' ') {
      FError = "xref entry " + std::to_string(n) + " is not 20 bytes";
      return;
    }
    if (n == 0) {
      if (entry != "0000000000 65535 f\r\n")
        FError = "bad xref entry 0";
      continue;
    }
    // Every object after 0 must be in use with generation 0.
    if (entry.compare(10, 8, " 00000 n") != 0) {
      FError = "xref entry " + std::to_string(n) + " is not in use";
      return;
    }
    FOffsets[n] = std::stoull(entry.substr(0, 10));
  }
  // After the loop, pos points just past the last entry.
  if (!StartsAt(FBytes, pos, "trailer\n"))
    FError = "no trailer after the xref entries";
}

std::string PdfInspector::CheckLayout() const {
  if (!FError.empty())
    return FError;
  // The header is 9 bytes for "%PDF-1.7\n" plus "%", four bytes and "\n", which makes the 15 used
  // below.
  if (!StartsAt(FBytes, 0, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"))
    return "bad header";
  if (FBytes.size() < 6 || FBytes.compare(FBytes.size() - 6, 6, "%%EOF\n") != 0)
    return "no %%EOF at the end";
  if (DictInt(Trailer(), "Size") != Size())
    return "trailer /Size differs from the xref";
  std::size_t expectedStart = 15; // objects follow the header back to back
  // Object 0 is the free list head and has no body.
  for (int n = 1; n < Size(); ++n) {
    const std::string head = std::to_string(n) + " 0 obj\n";
    if (FOffsets[n] != expectedStart)
      return "object " + std::to_string(n) + " not where expected";
    if (!StartsAt(FBytes, FOffsets[n], head))
      return "xref offset of " + std::to_string(n) + " wrong";
    const std::size_t body = FOffsets[n] + head.size();
    const std::size_t streamKw = FBytes.find(">>\nstream\n", body);
    const std::size_t endobj = FBytes.find("endobj\n", body);
    if (endobj == std::string::npos)
      return "object " + std::to_string(n) + " has no endobj";
    // A stream keyword found after endobj belongs to a later object, so it is ignored here.
    if (streamKw != std::string::npos && streamKw < endobj) {
      const long long length = DictInt(FBytes.substr(body, streamKw - body), "Length");
      const std::size_t data = streamKw + 10;
      if (length < 0)
        return "stream " + std::to_string(n) + " without /Length";
      if (!StartsAt(FBytes, data + length, "\nendstream\nendobj\n"))
        return "/Length of stream " + std::to_string(n) + " wrong";
      // 10 is the length of ">>\nstream\n" and 18 is the length of "\nendstream\nendobj\n", so the
      // next object must start right after this one.
      expectedStart = data + length + 18;
    } else {
      if (FBytes.compare(endobj - 4, 4, " >>\n") != 0)
        return "object " + std::to_string(n) + " does not end with >>";
      // 7 is the length of "endobj\n".
      expectedStart = endobj + 7;
    }
  }
  // FXref is the startxref value, so the xref table must follow the last object with no gap.
  if (expectedStart != FXref)
    return "xref does not follow the last object";
  return "";
}

std::string PdfInspector::Dict(int n) const {
  // The body starts after the "n 0 obj" line, and at() throws for an object number outside the
  // table.
  const std::size_t body = FBytes.find('\n', FOffsets.at(n)) + 1;
  const std::size_t streamKw = FBytes.find(">>\nstream\n", body);
  const std::size_t endobj = FBytes.find("endobj\n", body);
  if (streamKw != std::string::npos && streamKw < endobj)
    return FBytes.substr(body, streamKw + 2 - body);
  // The newline before endobj is dropped, so a well-formed object yields text that ends in " >>".
  return FBytes.substr(body, endobj - 1 - body);
}

std::string PdfInspector::RawStream(int n) const {
  const std::size_t body = FBytes.find('\n', FOffsets.at(n)) + 1;
  const std::size_t streamKw = FBytes.find(">>\nstream\n", body);
  const std::size_t endobj = FBytes.find("endobj\n", body);
  // An object without a stream gives an empty string.
  if (streamKw == std::string::npos || streamKw > endobj)
    return "";
  const long long length = DictInt(FBytes.substr(body, streamKw - body), "Length");
  return FBytes.substr(streamKw + 10, static_cast<std::size_t>(length));
}

std::string PdfInspector::Stream(int n) const {
  const std::string raw = RawStream(n);
  // The filter is detected by a plain text search in the dictionary.
  if (Dict(n).find("/FlateDecode") == std::string::npos)
    return raw;
  try {
    return Inflate(raw);
  } catch (const std::runtime_error&) {
    throw std::runtime_error("stream " + std::to_string(n) + " does not inflate");
  }
}

// Inflates the input in 64 KiB steps until inflate stops returning Z_OK. Anything other than a
// clean Z_STREAM_END with all input consumed throws, so trailing bytes after the stream are
// refused as well.
std::string Inflate(std::string_view zlibStream) {
  std::string out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    throw std::runtime_error("inflateInit");
  // zlib declares next_in as non-const, although inflate only reads it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlibStream.data()));
  z.avail_in = static_cast<uInt>(zlibStream.size());
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  const bool allUsed = z.avail_in == 0;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || !allUsed)
    throw std::runtime_error("not a complete zlib stream");
  return out;
}

std::string PdfInspector::Trailer() const {
  // Returns everything from the last "trailer\n" to the end of the file, including startxref and
  // %%EOF.
  const std::size_t t = FBytes.rfind("trailer\n");
  return t == std::string::npos ? "" : FBytes.substr(t);
}

} // namespace fakturon::test
