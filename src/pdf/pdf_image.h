#pragma once
// One raster image of a PDF document, always held as JPEG data that the PDF embeds unchanged
// with the DCT filter.

#include <string>

#include "base/bytes.h"

namespace fakturon {

class TPdfDocument;

class TPdfImage {
public:
  // Loads the image file. A ".jpg"/".jpeg" file (any letter case) with one or three colour
  // components is taken byte for byte; anything else (other formats, CMYK JPEGs, transparency)
  // is decoded, flattened onto white and re-encoded as JPEG of quality 90. Throws Error with
  // the German message when the file is missing or cannot be used.
  TPdfImage(const std::string& fileName, std::string resName);
  ~TPdfImage();
  TPdfImage(const TPdfImage&) = delete;
  TPdfImage& operator=(const TPdfImage&) = delete;

  const Bytes& Data() const { return FData; } // the JPEG data
  int Width() const { return FWidth; }        // pixels
  int Height() const { return FHeight; }
  int Components() const { return FComponents; }          // 1 (grey) or 3 (colour)
  const std::string& ResName() const { return FResName; } // "Im1", "Im2", ...
  const std::string& Source() const { return FSource; }   // the path given to AddImageFile
  int Obj() const { return FObj; }                        // object number, while saving

private:
  friend class TPdfDocument;
  friend class PdfFileWriter; // numbers the objects while saving

  Bytes FData;
  int FWidth = 0;
  int FHeight = 0;
  int FComponents = 0;
  std::string FResName;
  std::string FSource;
  int FObj = 0;
};

} // namespace fakturon
