#pragma once
// Invoices built in code for the tests and the benchmarks: models at several levels of detail,
// generated invoices of any number of lines, and XML documents around a given body.

#include <string>
#include <vector>

#include "model/invoice.h"

namespace fakturon::test {

// The smallest invoice a reader can produce: number R-1, type 380, issue date, currency.
TXInvoice MinimalInvoice();
// A plain domestic invoice 4711 with one line, seller and buyer in Germany, totals that add up.
TXInvoice SimpleInvoice();
// An invoice in which every field of the model that the CII writer carries is filled, with two
// lines, a payee, a tax representative, two accounts, allowances, charges and attachments.
TXInvoice FullInvoice();

// The kind of the lines of a generated invoice.
enum class SampleLine {
  Typical,  // name, item number, quantity, price and VAT, as most real invoices have them
  Full,     // every field of a line: item data, prices, a period, an allowance, attributes
  Wrapping, // a name and a description that wrap in the rendered table, one attribute
  Detailed, // id P-001 and up, wrapping texts, two attributes, an allowance and a note
};

// SimpleInvoice() with its line replaced by `count` generated lines of the kind; the VAT
// breakdown and the totals follow the lines.
TXInvoice InvoiceWithLines(int count, SampleLine kind);

// A UBL document: the root (Invoice or CreditNote) with the usual namespaces around the body.
std::string UblDoc(const std::string& body, const std::string& root = "Invoice");
// UBL references to preceding invoices (BG-3), one BillingReference per number.
std::string UblPrecedingInvoices(const std::vector<std::string>& numbers);
// The UBL invoice text with references to the preceding invoices inserted before its first line.
std::string WithPrecedingInvoices(std::string ubl, const std::vector<std::string>& numbers);
// A CII document: the root with the rsm, ram and udt namespaces around the body.
std::string CiiDoc(const std::string& body);
// A CII document with the number R1 and the given parts of the transaction.
std::string CiiInvoice(const std::string& agreement, const std::string& delivery,
                       const std::string& settlement, const std::string& lines = "",
                       const std::string& header = "");
// A CII document with the guideline, the number and `lines` simple line items, each with an
// id, a name and an amount; a stand-in for the XML embedded in a PDF.
std::string CiiLineItemsDoc(const std::string& number, int lines);

} // namespace fakturon::test
