#pragma once
// PDFs of the tests and benchmarks saved as files the way the conversion saves them: the bytes
// made for the file's name (it enters the file ID), written through WriteFileAtomic.

#include <string>

#include "pdf/pdf_document.h"

namespace fakturon::test {

// The document saved at fileName; throws as SaveToBytes and WriteFileAtomic do.
void SavePdf(TPdfDocument& doc, const std::string& fileName);

} // namespace fakturon::test
