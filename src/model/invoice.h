#pragma once
// The in-memory invoice: one plain data model whatever syntax it was read from, following
// the semantic model of EN 16931. Empty text, 0 and the empty date mean "not given"; a number
// for which 0 is a real value is a std::optional that is empty when not given. Amounts,
// prices, quantities and percentages are exact decimals with the scale the input wrote. Texts
// are UTF-8, trimmed, and codes are kept exactly as the input spells them.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/date.h"
#include "base/decimal.h"

namespace fakturon {

enum class TXSyntax { Ubl, Cii };

struct TXAddress {
  std::string Line1;       // BT-35
  std::string Line2;       // BT-36
  std::string Line3;       // BT-162
  std::string Zip;         // BT-38
  std::string City;        // BT-37
  std::string Subdivision; // BT-39
  std::string Country;     // BT-40, ISO 3166-1 alpha-2

  // True when lines, post code, city and country are all empty (the subdivision is ignored).
  bool IsEmpty() const;
};

// An identifier with the scheme it is given in (ISO/IEC 6523 ICD, or none).
struct TXIdentifier {
  std::string Id;
  std::string Scheme; // empty: given without scheme
  friend bool operator==(const TXIdentifier&, const TXIdentifier&) = default;
};

struct TXParty {
  // BT-29, BT-46, BT-60: every identifier in document order, each with its own scheme (a seller
  // identifier with the scheme SEPA is the creditor identifier BT-90, not one of these).
  std::vector<TXIdentifier> Ids;
  std::string Name;        // registration name (BT-27, BT-44, BT-59, BT-62)
  std::string TradingName; // BT-28, BT-45
  std::string LegalId;     // BT-30, BT-47, BT-61
  std::string LegalScheme;
  std::string LegalInfo;  // BT-33
  std::string VatId;      // BT-31, BT-48, BT-63
  std::string TaxNo;      // BT-32
  std::string EndpointId; // BT-34, BT-49
  std::string EndpointScheme;
  TXAddress Address;
  std::string ContactName;  // BT-41, BT-56
  std::string ContactPhone; // BT-42, BT-57
  std::string ContactMail;  // BT-43, BT-58

  // Name, or the trading name when the name is empty.
  const std::string& DisplayName() const;
  // True when names, identifiers and the address are empty; VAT, legal and contact data are
  // not looked at.
  bool IsEmpty() const;
};

struct TXAllowCharge {
  bool IsCharge = false;
  Decimal Amount;                    // BT-92, BT-99, BT-136, BT-141
  std::optional<Decimal> BaseAmount; // BT-93, BT-100, BT-137, BT-142
  std::optional<Decimal> Percent;    // BT-94, BT-101, BT-138, BT-143
  std::string Reason;                // BT-97, BT-104, BT-139, BT-144
  std::string ReasonCode;            // UNTDID 5189 / 7161
  std::string VatCategory;           // BT-95, BT-102
  std::optional<Decimal> VatRate;    // BT-96, BT-103
};

// A name/value pair: item attribute (BT-160/161) or classification (list id BT-158-1, code
// BT-158, list version BT-158-2).
struct TXAttribute {
  TXAttribute() = default;
  TXAttribute(std::string name, std::string value, std::string listVersion = {})
      : Name(std::move(name)), Value(std::move(value)), ListVersion(std::move(listVersion)) {}

  std::string Name;
  std::string Value;
  std::string ListVersion; // classifications only
};

// A referenced document by its identifier and UNTDID 1001 type code (empty when not given).
struct TXDocumentRef {
  std::string Id;
  std::string TypeCode;
};

// An invoice line (BG-25), or a sub-line of the XRechnung extension (BG-DEX-01), which has the
// same parts.
struct TXLine {
  std::string Id;           // BT-126
  std::string Note;         // BT-127
  std::string Name;         // BT-153
  std::string Description;  // BT-154
  std::string SellerItemId; // BT-155
  std::string BuyerItemId;  // BT-156
  std::string StdItemId;    // BT-157
  std::string StdItemScheme;
  std::string OriginCountry; // BT-159
  std::string ObjectId;      // BT-128
  std::string ObjectScheme;
  std::string OrderLineRef;  // BT-132
  std::string AccountingRef; // BT-133
  // Document references of the line that are no invoiced object identifier (no type code 130):
  // the source has them, EN 16931 has no place for them.
  std::vector<TXDocumentRef> DocumentRefs;
  std::vector<TXAttribute> ClassCodes;     // BT-158; only entries with a code
  Decimal Quantity;                        // BT-129
  std::string UnitCode;                    // BT-130
  Decimal NetPrice;                        // BT-146
  std::optional<Decimal> GrossPrice;       // BT-148
  std::optional<Decimal> PriceDiscount;    // BT-147
  std::optional<Decimal> BaseQuantity;     // BT-149
  std::string BaseQuantityUnit;            // BT-150
  Decimal LineTotal;                       // BT-131
  std::string VatCategory;                 // BT-151
  std::optional<Decimal> VatRate;          // BT-152
  Date PeriodStart;                        // BT-134
  Date PeriodEnd;                          // BT-135
  std::vector<TXAllowCharge> AllowCharges; // BG-27, BG-28 in document order
  std::vector<TXAttribute> Attributes;     // BG-32, also with empty values
  // Sub-lines of the XRechnung extension (BG-DEX-01) in document order, each with its own
  // sub-lines. Only a UBL source has them; a CII document cannot hold them.
  std::vector<TXLine> SubLines;

  // The sub-lines at every depth below this line.
  std::size_t SubLineCount() const;
  // The gross price (BT-148), or, when the source gives only the price discount (BT-147), the
  // net price plus that discount: the price the discount was taken from.
  std::optional<Decimal> GrossPriceOrDerived() const;
};

struct TXVat {
  std::string Category;        // BT-118
  std::optional<Decimal> Rate; // BT-119
  Decimal Basis;               // BT-116
  Decimal Amount;              // BT-117
  std::string ExemptReason;    // BT-120
  std::string ExemptCode;      // BT-121
};

struct TXAccount {
  std::string Iban; // BT-84 (CII: a proprietary identifier when no IBAN is given)
  std::string Name; // BT-85
  std::string Bic;  // BT-86
};

// One payment instruction (BG-16) as the source gives it: a UBL cac:PaymentMeans or a CII
// ram:SpecifiedTradeSettlementPaymentMeans, each with its own code. CII carries the payment
// reference and the mandate once for the whole invoice: read from CII, every entry has them.
struct TXPaymentMeans {
  std::string Code;                 // BT-81, UNTDID 4461; empty when the source gives none
  std::string Text;                 // BT-82 as given in the input
  std::string RemittanceInfo;       // BT-83
  std::optional<TXAccount> Account; // BG-17: UBL and CII give at most one per instruction
  std::string CardPan;              // BT-87
  std::string CardHolder;           // BT-88
  std::string MandateRef;           // BT-89
  std::string DebitedAccount;       // BT-91
};

// A payment to a third party that the invoice collects (BG-DEX-09 of the XRechnung extension):
// its amount is added to the amount due (BR-DEX-09). UBL only.
struct TXThirdPartyPayment {
  std::string Type;        // BT-DEX-001, e.g. "MobilesBezahlen"
  Decimal Amount;          // BT-DEX-002
  std::string Description; // BT-DEX-003
};

struct TXPrecedingInvoice {
  std::string Number;  // BT-25, never empty in a loaded invoice
  fakturon::Date Date; // BT-26
};

struct TXAttachment {
  std::string Id;           // BT-122
  std::string Description;  // BT-123
  std::string FileName;     // BT-125-2
  std::string MimeType;     // BT-125-1
  std::string Uri;          // BT-124
  std::string TypeCode;     // UNTDID 1001 as given
  Bytes Data;               // BT-125, Base64-decoded; empty when nothing is embedded
  bool InvalidData = false; // BT-125 was given but is no readable Base64: Data stays empty
  bool EmptyData = false;   // BT-125 was given but holds nothing
};

class TXInvoice {
public:
  TXSyntax Syntax = TXSyntax::Ubl;
  std::string SourceFile;          // path exactly as passed to LoadInvoice
  std::string SourceEmbeddedName;  // read from a hybrid PDF: the name the XML is embedded under
  Bytes RawXml;                    // the input file's bytes, unchanged
  std::string CustomizationId;     // BT-24
  std::string ProcessId;           // BT-23
  std::string Number;              // BT-1
  std::string TypeCode;            // BT-3; empty when the source gives none
  bool CreditNoteDocument = false; // the source is a UBL CreditNote, whatever its type code
  Date IssueDate;                  // BT-2
  Date DueDate;                    // BT-9
  Date TaxPointDate;               // BT-7
  std::string TaxPointDateCode;    // BT-8, UNTDID 2005 (3, 35, 432) as in UBL
  std::string Currency;            // BT-5; empty when the source gives none
  std::string TaxCurrency;         // BT-6
  std::string BuyerReference;      // BT-10
  std::string OrderRef;            // BT-13
  std::string SalesOrderRef;       // BT-14
  std::string ContractRef;         // BT-12
  std::string ProjectRef;          // BT-11
  std::string ProjectName;         // CII only
  std::string ReceivingAdviceRef;  // BT-15
  std::string DespatchAdviceRef;   // BT-16
  std::string TenderRef;           // BT-17
  std::string ObjectRef;           // BT-18
  std::string ObjectScheme;
  std::string AccountingRef;                 // BT-19
  std::vector<std::string> Notes;            // BT-22, trimmed, none empty
  std::vector<TXPrecedingInvoice> Preceding; // BG-3
  TXParty Seller;
  TXParty Buyer;
  TXParty Payee;
  TXParty TaxRep;
  std::string DeliveryName;       // BT-70
  std::string DeliveryLocationId; // BT-71
  std::string DeliveryLocationScheme;
  TXAddress DeliveryAddress;                // BG-15
  Date DeliveryDate;                        // BT-72
  Date PeriodStart;                         // BT-73
  Date PeriodEnd;                           // BT-74
  std::vector<TXPaymentMeans> PaymentMeans; // BG-16 in document order
  std::string CreditorId;                   // BT-90
  // BT-20: every payment terms note, joined by CR LF. Trimmed, but a final line break stays:
  // XRechnung ends each "#SKONTO#...#" line with one.
  std::string PaymentTerms;
  std::vector<TXAllowCharge> AllowCharges;    // BG-20, BG-21
  std::vector<TXVat> Vats;                    // BG-23
  std::vector<TXLine> Lines;                  // BG-25
  Decimal LineTotal;                          // BT-106
  Decimal AllowanceTotal;                     // BT-107
  Decimal ChargeTotal;                        // BT-108
  Decimal TaxBasisTotal;                      // BT-109
  Decimal TaxTotal;                           // BT-110
  Decimal GrandTotal;                         // BT-112
  Decimal Prepaid;                            // BT-113
  Decimal Rounding;                           // BT-114
  Decimal DuePayable;                         // BT-115
  std::optional<Decimal> TaxTotalTaxCurrency; // BT-111
  // Third-party payments of the XRechnung extension (BG-DEX-09), UBL only; a CII document
  // cannot hold them.
  std::vector<TXThirdPartyPayment> ThirdPartyPayments;
  std::vector<TXAttachment> Attachments; // BG-24
  bool PartialAsInvoice = false;         // set by the conversion: show a partial invoice as invoice

  // The sub-lines of the XRechnung extension (BG-DEX-01) at every depth below all lines.
  std::size_t SubLineCount() const;

  // Type code 381, 261, 262, 396 or 532 exactly.
  bool IsCreditNote() const;
  // A partial invoice (326) that is to be presented as an ordinary invoice.
  bool DocTypeOverridden() const;
  // German name of the document type, honouring DocTypeOverridden; without a type code the
  // name of the document kind ("Gutschrift" for a UBL CreditNote, else "Rechnung").
  std::string DocTypeText() const;
  // The currency the page shows amounts in: Currency, EUR when the invoice names none.
  std::string DisplayCurrency() const;
  // "UBL 2.1" or "UN/CEFACT CII".
  std::string SyntaxText() const;
  // A readable name of the profile that CustomizationId names.
  std::string ProfileText() const;
};

// Factur-X conformance level for a customization identifier (BT-24).
std::string FacturXLevel(const std::string& customizationId);

// The name of the embedded invoice XML for a conformance level: "xrechnung.xml" for the
// XRECHNUNG reference profile (ZUGFeRD 2.1.1 and later, Factur-X 1.07), "factur-x.xml" for
// every other level.
std::string InvoiceXmlFileName(const std::string& level);

} // namespace fakturon
