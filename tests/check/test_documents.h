#pragma once
// The documents of the official rule test sets, expanded from their files: the EN 16931 unit
// tests (VEFA test sets: several invoices per file, each judging one rule) and the XRechnung
// Schematron test instances (an invoice with <?xmute …?> instructions, each describing a
// mutation of the element after it and which rules must or must not fire on the result).

#include <string>
#include <vector>

namespace fakturon::check::testing {

struct Expectation {
  enum class Kind { MustNotFire, MustFire, MustFireAsError, MustFireAsWarning };
  std::string Rule;
  Kind What = Kind::MustNotFire;
};

struct TestDocument {
  std::string Name; // relative file name with a suffix naming the test or mutation
  std::string Xml;
  std::vector<Expectation> Expect;
};

// Every <test> of a VEFA test set file; `relName` is the file's name relative to its folder.
std::vector<TestDocument> ExpandVefa(const std::string& path, const std::string& relName);

// Every mutation of an XRechnung test instance; `relName` as above.
std::vector<TestDocument> ExpandXmute(const std::string& path, const std::string& relName);

// The *.xml files below `dir`, sorted, as paths relative to it.
std::vector<std::string> XmlFilesBelow(const std::string& dir);

} // namespace fakturon::check::testing
