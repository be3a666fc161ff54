#pragma once
// Helpers shared by the CII writer tests: the UBL samples of the shared corpus.

#include <string>
#include <vector>

namespace fakturon::test {

// The UBL samples (root Invoice or CreditNote) of the shared corpus; empty when absent.
std::vector<std::string> UblSamples();
// The UBL files (root Invoice or CreditNote) below a folder.
std::vector<std::string> UblFilesBelow(const std::string& folder);

} // namespace fakturon::test
