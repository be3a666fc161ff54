#pragma once
// Helpers shared by the CII writer tests: querying the produced XML, sample invoices built
// in code, and the UBL samples of the shared corpus.

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "base/bytes.h"
#include "model/invoice.h"

namespace fakturon::test {

// Parses a produced document; fails the current test when it is not well-formed.
void ParseXml(const Bytes& xml, pugi::xml_document& doc);
// Text of every element, or value of every attribute, that the XPath selects (qualified names
// as written, e.g. "//ram:SellerTradeParty/ram:Name"); an element with child elements gives
// the empty text.
std::vector<std::string> Texts(const pugi::xml_node& root, const char* xpath);
std::size_t Count(const pugi::xml_node& root, const char* xpath);

// The smallest invoice a reader can produce: number, type, issue date, currency.
TXInvoice MinimalInvoice();
// An invoice in which every field of the model that the writer carries is filled, with two
// lines, a payee, a tax representative, two accounts, allowances, charges and attachments.
TXInvoice FullInvoice();

// The UBL samples (root Invoice or CreditNote) of the shared corpus; empty when absent.
std::vector<std::string> UblSamples();
// A GoogleTest parameter name from a corpus path (letters, digits and underscores).
std::string SampleName(const std::string& path);

} // namespace fakturon::test
