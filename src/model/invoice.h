#pragma once
// The in-memory invoice: one plain data model whatever syntax it was read from, following
// the semantic model of EN 16931. Empty text, 0 and the empty date mean "not given"; a
// companion flag named Has... marks numbers for which 0 is a real value. Texts are UTF-8,
// trimmed, and codes are kept exactly as the input spells them.

#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/date.h"

namespace fakturon {

enum class TXSyntax { sxUBL, sxCII };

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

struct TXParty {
  std::vector<std::string> Ids; // identifiers without scheme (BT-29, BT-46, BT-60)
  std::string GlobalId;         // the identifier that carries a scheme
  std::string GlobalScheme;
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
  double Amount = 0;     // BT-92, BT-99, BT-136, BT-141
  double BaseAmount = 0; // BT-93, BT-100, BT-137, BT-142
  double Percent = 0;    // BT-94, BT-101, BT-138, BT-143
  bool HasBase = false;
  bool HasPercent = false;
  std::string Reason;      // BT-97, BT-104, BT-139, BT-144
  std::string ReasonCode;  // UNTDID 5189 / 7161
  std::string VatCategory; // BT-95, BT-102
  double VatRate = 0;      // BT-96, BT-103
  bool HasVatRate = false;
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
  std::string OrderLineRef;            // BT-132
  std::string AccountingRef;           // BT-133
  std::vector<TXAttribute> ClassCodes; // BT-158; only entries with a code
  double Quantity = 0;                 // BT-129
  std::string UnitCode;                // BT-130
  double NetPrice = 0;                 // BT-146
  double GrossPrice = 0;               // BT-148
  double PriceDiscount = 0;            // BT-147
  double BaseQuantity = 0;             // BT-149
  bool HasGross = false;
  bool HasPriceDiscount = false;
  bool HasBaseQuantity = false;
  std::string BaseQuantityUnit; // BT-150
  double LineTotal = 0;         // BT-131
  std::string VatCategory;      // BT-151
  double VatRate = 0;           // BT-152
  bool HasVatRate = false;
  Date PeriodStart;                        // BT-134
  Date PeriodEnd;                          // BT-135
  std::vector<TXAllowCharge> AllowCharges; // BG-27, BG-28 in document order
  std::vector<TXAttribute> Attributes;     // BG-32, also with empty values
};

struct TXVat {
  std::string Category; // BT-118
  double Rate = 0;      // BT-119
  bool HasRate = false;
  double Basis = 0;         // BT-116
  double Amount = 0;        // BT-117
  std::string ExemptReason; // BT-120
  std::string ExemptCode;   // BT-121
};

struct TXAccount {
  std::string Iban; // BT-84 (CII: a proprietary identifier when no IBAN is given)
  std::string Name; // BT-85
  std::string Bic;  // BT-86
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
};

class TXInvoice {
public:
  TXSyntax Syntax = TXSyntax::sxUBL;
  std::string SourceFile;         // path exactly as passed to LoadInvoice
  std::string SourceEmbeddedName; // read from a hybrid PDF: the name the XML is embedded under
  Bytes RawXml;                   // the input file's bytes, unchanged
  std::string CustomizationId;    // BT-24
  std::string ProcessId;          // BT-23
  std::string Number;             // BT-1
  std::string TypeCode;           // BT-3
  Date IssueDate;                 // BT-2
  Date DueDate;                   // BT-9
  Date TaxPointDate;              // BT-7
  std::string TaxPointDateCode;   // BT-8, UNTDID 2005 (3, 35, 432) as in UBL
  std::string Currency;           // BT-5
  std::string TaxCurrency;        // BT-6
  std::string BuyerReference;     // BT-10
  std::string OrderRef;           // BT-13
  std::string SalesOrderRef;      // BT-14
  std::string ContractRef;        // BT-12
  std::string ProjectRef;         // BT-11
  std::string ProjectName;        // CII only
  std::string ReceivingAdviceRef; // BT-15
  std::string DespatchAdviceRef;  // BT-16
  std::string TenderRef;          // BT-17
  std::string ObjectRef;          // BT-18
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
  TXAddress DeliveryAddress;       // BG-15
  Date DeliveryDate;               // BT-72
  Date PeriodStart;                // BT-73
  Date PeriodEnd;                  // BT-74
  std::string PaymentMeansCode;    // BT-81
  std::string PaymentMeansText;    // BT-82 as given in the input
  std::string RemittanceInfo;      // BT-83
  std::vector<TXAccount> Accounts; // BG-17
  std::string CardPan;             // BT-87
  std::string CardHolder;          // BT-88
  std::string MandateRef;          // BT-89
  std::string CreditorId;          // BT-90
  std::string DebitedAccount;      // BT-91
  // BT-20, several joined by CR LF. Trimmed, but a final line break stays: XRechnung ends
  // each "#SKONTO#...#" line with one.
  std::string PaymentTerms;
  std::vector<TXAllowCharge> AllowCharges; // BG-20, BG-21
  std::vector<TXVat> Vats;                 // BG-23
  std::vector<TXLine> Lines;               // BG-25
  double LineTotal = 0;                    // BT-106
  double AllowanceTotal = 0;               // BT-107
  double ChargeTotal = 0;                  // BT-108
  double TaxBasisTotal = 0;                // BT-109
  double TaxTotal = 0;                     // BT-110
  double GrandTotal = 0;                   // BT-112
  double Prepaid = 0;                      // BT-113
  double Rounding = 0;                     // BT-114
  double DuePayable = 0;                   // BT-115
  double TaxTotalTaxCurrency = 0;          // BT-111
  bool HasTaxTotalTaxCurrency = false;
  std::vector<TXAttachment> Attachments; // BG-24
  // What a UBL source carries that neither the model nor a CII document can hold: XRechnung
  // extension sub-lines (BG-DEX-01, all levels) and third-party payments (BG-DEX-09).
  int SubLineCount = 0;
  int ThirdPartyPaymentCount = 0;
  bool PartialAsInvoice = false; // set by the conversion: show a partial invoice as invoice

  // Type code 381, 261, 262, 396 or 532 exactly.
  bool IsCreditNote() const;
  // A partial invoice (326) that is to be presented as an ordinary invoice.
  bool DocTypeOverridden() const;
  // German name of the document type, honouring DocTypeOverridden.
  std::string DocTypeText() const;
  // "UBL 2.1" or "UN/CEFACT CII".
  std::string SyntaxText() const;
  // A readable name of the profile that CustomizationId names.
  std::string ProfileText() const;
};

// Factur-X conformance level for a specification identifier (BT-24).
std::string FacturXLevel(const std::string& customizationId);

// The name of the embedded invoice XML for a conformance level: "xrechnung.xml" for the
// XRECHNUNG reference profile (ZUGFeRD 2.1.1 and later, Factur-X 1.07), "factur-x.xml" for
// every other level.
std::string InvoiceXmlFileName(const std::string& level);

} // namespace fakturon
