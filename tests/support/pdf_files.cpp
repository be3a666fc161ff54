/*
 * Writes atomically the document's bytes, which are built for this file name.
 */
#include "support/pdf_files.h"

#include "base/files.h"

namespace fakturon::test {

void SavePdf(TPdfDocument& doc, const std::string& fileName) {
  WriteFileAtomic(fileName, doc.SaveToBytes(fileName));
}

} // namespace fakturon::test
