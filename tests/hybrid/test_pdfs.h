#pragma once
// Small PDFs with embedded files, built with qpdf's library: hybrid invoices under every name and
// relation the reader must accept, and the damaged, encrypted and foreign PDFs it must refuse.

#include <string>
#include <utility>
#include <vector>

namespace fakturon::test {

struct TestEmbeddedFile {
  std::string Name;
  std::string Data;         // the file's bytes (already encoded when Filter is given)
  std::string Relationship; // "/AFRelationship" without the slash; empty: none
  bool InNameTree = true;   // listed in the catalog's /Names /EmbeddedFiles
  bool Associated = false;  // listed in the catalog's /AF
  std::string Filter;       // written as it is with this /Filter, e.g. "/FlateDecode"
};

struct TestPdf {
  std::vector<TestEmbeddedFile> Files;
  std::string XmpProfile;       // fx:ConformanceLevel; no metadata when both are empty
  std::string XmpFileName;      // fx:DocumentFileName
  bool XmpAsAttributes = false; // the properties as attributes of rdf:Description
  std::string UserPassword;     // encrypted (AES-256) when this or OwnerPassword is set
  std::string OwnerPassword;
  bool ObjectStreams = false; // objects and cross-references compressed in streams
};

// A file to embed; associated files are listed in the catalog's /AF too.
TestEmbeddedFile Embed(std::string name, std::string data, std::string relationship = "",
                       bool associated = false);

// The PDF's bytes.
std::string BuildTestPdf(const TestPdf& wanted);

// A minimal document of the kind: the start of a CII, UBL or ZUGFeRD 1.0 invoice.
extern const std::string kCiiHead;
extern const std::string kUblHead;
extern const std::string kZugferdOneHead;

} // namespace fakturon::test
