/*
 * Ends with JPEG data of one or three components: such JPEG files are kept as read, and anything
 * else goes through ConvertToJpeg. takeHeader reads the size and component count from whatever
 * FData holds.
 */
#include "pdf/pdf_image.h"

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "pdf/image_codec.h"

namespace fakturon {

TPdfImage::TPdfImage(const std::string& fileName, std::string resName)
    : FResName(std::move(resName)) {
  if (!FileExists(fileName))
    throw Error("Bilddatei nicht gefunden: " + fileName);
  Bytes file = ReadFileBytes(fileName);

  auto takeHeader = [this] {
    const JpegInfo info = ParseJpegHeader(FData);
    FWidth = info.Width;
    FHeight = info.Height;
    FComponents = info.Components;
  };
  const std::string ext = AsciiLower(ExtensionOf(fileName));
  if (ext == ".jpg" || ext == ".jpeg") {
    FData = std::move(file);
    takeHeader();
    if (FComponents == 1 || FComponents == 3)
      return;
    // A JPEG with another component count, e.g. 4, hands its bytes back so the conversion starts
    // from the file as read.
    file = std::move(FData);
  }
  if (FComponents != 1 && FComponents != 3) {
    FData = ConvertToJpeg(file, fileName);
    takeHeader();
  }
  // Even the converted data is unusable.
  if (FComponents != 1 && FComponents != 3)
    throw Error("Bild kann nicht verwendet werden: " + fileName);
}

TPdfImage::~TPdfImage() = default;

} // namespace fakturon
