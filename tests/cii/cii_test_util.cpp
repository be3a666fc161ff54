/*
 * Picks the UBL documents out of the XML files below a folder. Each file is parsed with pugixml;
 * unreadable files are skipped. A file is kept when its root name, with any namespace prefix
 * removed, is Invoice or CreditNote. The corpus list is this filter applied to the corpus folder.
 */
#include "cii/cii_test_util.h"

#include <pugixml.hpp>

#include "support/test_support.h"

namespace fakturon::test {

std::vector<std::string> UblSamples() {
  return UblFilesBelow(CorpusDir());
}

std::vector<std::string> UblFilesBelow(const std::string& folder) {
  std::vector<std::string> result;
  for (const std::string& file : XmlFilesBelow(folder)) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
      continue;
    std::string_view name = doc.document_element().name();
    if (const std::size_t colon = name.find(':'); colon != name.npos)
      name.remove_prefix(colon + 1);
    if (name == "Invoice" || name == "CreditNote")
      result.push_back(file);
  }
  return result;
}

} // namespace fakturon::test
