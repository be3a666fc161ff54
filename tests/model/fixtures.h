#pragma once
// Small invoice documents for reader tests: a root element with the usual namespaces around
// the body the test gives.

#include <string>

#include "model/load.h"

namespace fakturon::test {

inline std::string UblDoc(const std::string& body, const std::string& root = "Invoice") {
  const std::string ns = root == "CreditNote" ? "CreditNote" : "Invoice";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
         " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + ns +
         "-2\" xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:"
         "CommonAggregateComponents-2\" xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:"
         "xsd:CommonBasicComponents-2\">\n" +
         body + "\n</" + root + ">\n";
}

inline std::string CiiDoc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice "
         "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
         "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
         "ReusableAggregateBusinessInformationEntity:100\" "
         "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n" +
         body + "\n</rsm:CrossIndustryInvoice>\n";
}

// A CII document with the number R1 and the given parts of the transaction.
inline std::string CiiInvoice(const std::string& agreement, const std::string& delivery,
                              const std::string& settlement, const std::string& lines = "",
                              const std::string& header = "") {
  return CiiDoc(
      "<rsm:ExchangedDocument><ram:ID>R1</ram:ID>" + header +
      "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>" + lines +
      "<ram:ApplicableHeaderTradeAgreement>" + agreement +
      "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeDelivery>" + delivery +
      "</ram:ApplicableHeaderTradeDelivery><ram:ApplicableHeaderTradeSettlement>" + settlement +
      "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>");
}

inline TXInvoice LoadText(const std::string& xml, const std::string& name = "test.xml") {
  return LoadInvoiceFromBytes(Bytes(xml.begin(), xml.end()), name);
}

} // namespace fakturon::test
