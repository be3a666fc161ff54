#pragma once
// A reader of the PDF files this library writes, for checking their byte layout in tests:
// cross-reference table, object offsets, stream lengths. Independent of the writer's code.

#include <string>
#include <string_view>
#include <vector>

namespace fakturon::test {

class PdfInspector {
public:
  explicit PdfInspector(std::string bytes);

  // Empty when the layout is sound, else a description of the first fault: header, startxref,
  // 20-byte xref entries, every offset at "N 0 obj", objects back to back, every stream's
  // /Length equal to its bytes, trailer /Size, "%%EOF" at the end.
  std::string CheckLayout() const;

  int Size() const { return static_cast<int>(FOffsets.size()); } // /Size: object count + 1
  // The text of object n after "n 0 obj\n" up to its stream data (for streams) or "endobj".
  std::string Dict(int n) const;
  // The raw bytes between "stream\n" and "\nendstream" (empty for other objects).
  std::string RawStream(int n) const;
  // RawStream, inflated when the dictionary names /FlateDecode.
  std::string Stream(int n) const;
  std::string Trailer() const;
  const std::string& Bytes() const { return FBytes; }

private:
  std::string FBytes;
  std::vector<std::size_t> FOffsets; // from the xref table; index 0 unused
  std::size_t FXref = 0;
  std::string FError;
};

// The data of a zlib stream, checked against its Adler-32 sum by zlib; throws
// std::runtime_error unless the text is exactly one complete zlib stream.
std::string Inflate(std::string_view zlibStream);

// The value of "/Key <integer>" in a dictionary text, or -1.
long long DictInt(const std::string& dict, const std::string& key);

} // namespace fakturon::test
