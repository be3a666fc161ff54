// UBL -> model -> CII -> model: every field of the two models is compared, and every
// difference must be one that the writer's rules imply (the allow-list below, each entry a
// field path, the condition under which it may differ, and why).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "cii/cii_test_util.h"
#include "cii/cii_writer.h"
#include "cii/xml_out.h"
#include "model/load.h"
#include "model/xml_access.h"
#include "support/decimal_literal.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using namespace test::literals;

// How a field is written, which decides how its value may change on the way.
enum class Kind { Text, Amount, Price, Quantity, Percent, Flag, Date, Count, Other };

// One mismatch found by the Comparer. want and got are display strings for failure messages.
// wantNum and gotNum carry the same values as numbers so that allow-list rules can test them:
// flags become 0 or 1, dates their serial, counts the list size. Text and Other diffs leave both
// unset.
struct Diff {
  std::string path; // e.g. Lines[3].AllowCharges[0].VatCategory
  Kind kind;
  std::string want;                              // the value in the source model, printable
  std::string got;                               // the value after the round trip, printable
  std::optional<Decimal> wantNum = std::nullopt; // numbers, flags, dates and counts; nullopt: none
  std::optional<Decimal> gotNum = std::nullopt;
};

// Wraps s in double quotes and writes CR and LF as the two-character escapes \r and \n, so a
// message stays on one line and line-end changes stay visible: "a\r\nb" prints as "a\r\nb" in
// quotes. Found::GotText builds its expected value with the same function, so both sides agree.
std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char ch : s) {
    if (ch == '\r')
      q += "\\r";
    else if (ch == '\n')
      q += "\\n";
    else
      q += ch;
  }
  return q + "\"";
}

// Prints a list size or byte count in decimal, for Count and byte-size messages.
std::string Num(std::size_t v) {
  return std::to_string(v);
}

// Prints a present number through its own ToString and an absent one as none.
std::string Num(const std::optional<Decimal>& v) {
  return v ? v->ToString() : "none";
}

// Gives flags, date serials and sizes a Decimal form, so GotEmpty and the rules can treat them
// like other numbers.
Decimal Dec(std::int64_t v) {
  return Decimal::FromInt(v);
}

// Collects the differences between two invoices, field by field, lists element by element.
class Comparer {
public:
  // Filled in the order Invoice visits fields, and Classify keeps that order in its messages.
  // Nothing clears it, so each Comparer serves one Invoice call.
  std::vector<Diff> diffs;

  // Walks every model field in a fixed order and hands each one to a typed helper that builds the
  // path and records a Diff on mismatch. Any field a helper does not visit is never compared, so a
  // new model field needs its own call here.
  void Invoice(const TXInvoice& a, const TXInvoice& b) {
    // Syntax is an enum, so it is compared directly and printed through SyntaxText. The allow-list
    // checks that exact text.
    if (a.Syntax != b.Syntax)
      diffs.push_back({"Syntax", Kind::Other, a.SyntaxText(), b.SyntaxText()});
    Text("SourceFile", a.SourceFile, b.SourceFile);
    // Raw bytes are only reported by size, to keep the message short. Any byte difference still
    // counts.
    if (a.RawXml != b.RawXml)
      diffs.push_back({"RawXml", Kind::Other, Num(a.RawXml.size()) + " bytes",
                       Num(b.RawXml.size()) + " bytes"});
    Text("CustomizationId", a.CustomizationId, b.CustomizationId);
    Text("ProcessId", a.ProcessId, b.ProcessId);
    Text("Number", a.Number, b.Number);
    Text("TypeCode", a.TypeCode, b.TypeCode);
    Flag("CreditNoteDocument", a.CreditNoteDocument, b.CreditNoteDocument);
    DateField("IssueDate", a.IssueDate, b.IssueDate);
    DateField("DueDate", a.DueDate, b.DueDate);
    DateField("TaxPointDate", a.TaxPointDate, b.TaxPointDate);
    Text("TaxPointDateCode", a.TaxPointDateCode, b.TaxPointDateCode);
    Text("Currency", a.Currency, b.Currency);
    Text("TaxCurrency", a.TaxCurrency, b.TaxCurrency);
    Text("BuyerReference", a.BuyerReference, b.BuyerReference);
    Text("OrderRef", a.OrderRef, b.OrderRef);
    Text("SalesOrderRef", a.SalesOrderRef, b.SalesOrderRef);
    Text("ContractRef", a.ContractRef, b.ContractRef);
    Text("ProjectRef", a.ProjectRef, b.ProjectRef);
    Text("ProjectName", a.ProjectName, b.ProjectName);
    Text("ReceivingAdviceRef", a.ReceivingAdviceRef, b.ReceivingAdviceRef);
    Text("DespatchAdviceRef", a.DespatchAdviceRef, b.DespatchAdviceRef);
    Text("TenderRef", a.TenderRef, b.TenderRef);
    Text("ObjectRef", a.ObjectRef, b.ObjectRef);
    Text("ObjectScheme", a.ObjectScheme, b.ObjectScheme);
    Text("AccountingRef", a.AccountingRef, b.AccountingRef);
    // Notes are paired by position. A note is found under Notes[i], which is the index the
    // subject-code rule reads from idx[0].
    List("Notes", a.Notes, b.Notes,
         [&](const std::string& p, const std::string& x, const std::string& y) { Text(p, x, y); });
    List("Preceding", a.Preceding, b.Preceding,
         [&](const std::string& p, const TXPrecedingInvoice& x, const TXPrecedingInvoice& y) {
           Text(p + ".Number", x.Number, y.Number);
           DateField(p + ".Date", x.Date, y.Date);
         });
    Party("Seller", a.Seller, b.Seller);
    Party("Buyer", a.Buyer, b.Buyer);
    Party("Payee", a.Payee, b.Payee);
    Party("TaxRep", a.TaxRep, b.TaxRep);
    Text("DeliveryName", a.DeliveryName, b.DeliveryName);
    Text("DeliveryLocationId", a.DeliveryLocationId, b.DeliveryLocationId);
    Text("DeliveryLocationScheme", a.DeliveryLocationScheme, b.DeliveryLocationScheme);
    Address("DeliveryAddress", a.DeliveryAddress, b.DeliveryAddress);
    DateField("DeliveryDate", a.DeliveryDate, b.DeliveryDate);
    DateField("PeriodStart", a.PeriodStart, b.PeriodStart);
    DateField("PeriodEnd", a.PeriodEnd, b.PeriodEnd);
    // Receives whole invoices, not the list, because which instructions are expected back depends
    // on a plan computed from the source invoice.
    PaymentMeans(a, b);
    Text("CreditorId", a.CreditorId, b.CreditorId);
    Text("PaymentTerms", a.PaymentTerms, b.PaymentTerms);
    List("AllowCharges", a.AllowCharges, b.AllowCharges,
         [&](const std::string& p, const TXAllowCharge& x, const TXAllowCharge& y) {
           AllowCharge(p, x, y);
         });
    List("Vats", a.Vats, b.Vats, [&](const std::string& p, const TXVat& x, const TXVat& y) {
      Text(p + ".Category", x.Category, y.Category);
      Number(p + ".Rate", Kind::Percent, x.Rate, y.Rate);
      Number(p + ".Basis", Kind::Amount, x.Basis, y.Basis);
      Number(p + ".Amount", Kind::Amount, x.Amount, y.Amount);
      Text(p + ".ExemptReason", x.ExemptReason, y.ExemptReason);
      Text(p + ".ExemptCode", x.ExemptCode, y.ExemptCode);
    });
    List("Lines", a.Lines, b.Lines,
         [&](const std::string& p, const TXLine& x, const TXLine& y) { Line(p, x, y); });
    Number("LineTotal", Kind::Amount, a.LineTotal, b.LineTotal);
    Number("AllowanceTotal", Kind::Amount, a.AllowanceTotal, b.AllowanceTotal);
    Number("ChargeTotal", Kind::Amount, a.ChargeTotal, b.ChargeTotal);
    Number("TaxBasisTotal", Kind::Amount, a.TaxBasisTotal, b.TaxBasisTotal);
    Number("TaxTotal", Kind::Amount, a.TaxTotal, b.TaxTotal);
    Number("GrandTotal", Kind::Amount, a.GrandTotal, b.GrandTotal);
    Number("Prepaid", Kind::Amount, a.Prepaid, b.Prepaid);
    Number("Rounding", Kind::Amount, a.Rounding, b.Rounding);
    Number("DuePayable", Kind::Amount, a.DuePayable, b.DuePayable);
    Number("TaxTotalTaxCurrency", Kind::Amount, a.TaxTotalTaxCurrency, b.TaxTotalTaxCurrency);
    List("ThirdPartyPayments", a.ThirdPartyPayments, b.ThirdPartyPayments,
         [&](const std::string& p, const TXThirdPartyPayment& x, const TXThirdPartyPayment& y) {
           Text(p + ".Type", x.Type, y.Type);
           Number(p + ".Amount", Kind::Amount, x.Amount, y.Amount);
           Text(p + ".Description", x.Description, y.Description);
         });
    // Handled apart from List because some source entries are expected to have no counterpart, so
    // the positions of the two lists stop lining up.
    Attachments(a.Attachments, b.Attachments);
    Flag("PartialAsInvoice", a.PartialAsInvoice, b.PartialAsInvoice);
  }

private:
  // Exact byte comparison: case, whitespace and line-end changes all count as differences.
  void Text(const std::string& path, const std::string& a, const std::string& b) {
    if (a != b)
      diffs.push_back({path, Kind::Text, Quote(a), Quote(b)});
  }
  // Numbers compare by value (1.50 equals 1.5); a number not given differs from 0.
  void Number(const std::string& path, Kind kind, const std::optional<Decimal>& a,
              const std::optional<Decimal>& b) {
    // The second clause is reached only when both presence flags agree, so b is present whenever a
    // is. Both absent counts as equal.
    if (a.has_value() != b.has_value() || (a && *a != *b))
      diffs.push_back({path, kind, Num(a), Num(b), a, b});
  }
  // false and true are stored as 0 and 1, so GotEmpty treats a flag read back as false as empty.
  void Flag(const std::string& path, bool a, bool b) {
    if (a != b)
      diffs.push_back(
          {path, Kind::Flag, a ? "true" : "false", b ? "true" : "false", Dec(a), Dec(b)});
  }
  // A Date that tests false prints as none. The serials in wantNum and gotNum let GotEmpty and the
  // numeric rules work on dates too.
  void DateField(const std::string& path, Date a, Date b) {
    if (a == b)
      return;
    diffs.push_back({path, Kind::Date, a ? a.FormatIso() : "none", b ? b.FormatIso() : "none",
                     Dec(a.Serial()), Dec(b.Serial())});
  }
  // A length mismatch gives one path.size diff of kind Count, then only the common prefix is
  // compared. For example, 3 source elements against 2 read back give X.size (3 against 2) plus
  // diffs from X[0] and X[1], and nothing for X[2]. Elements are paired by position, so one lost
  // element in the middle also shows as field diffs in every later pair.
  template <class T, class F>
  void List(const std::string& path, const std::vector<T>& a, const std::vector<T>& b, F each) {
    if (a.size() != b.size())
      diffs.push_back({path + ".size", Kind::Count, Num(a.size()), Num(b.size()),
                       Dec(static_cast<std::int64_t>(a.size())),
                       Dec(static_cast<std::int64_t>(b.size()))});
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      each(path + "[" + std::to_string(i) + "]", a[i], b[i]);
  }

  // Compares only the seven listed fields. A field TXAddress gains later is not checked until it
  // is added here.
  void Address(const std::string& p, const TXAddress& a, const TXAddress& b) {
    Text(p + ".Line1", a.Line1, b.Line1);
    Text(p + ".Line2", a.Line2, b.Line2);
    Text(p + ".Line3", a.Line3, b.Line3);
    Text(p + ".Zip", a.Zip, b.Zip);
    Text(p + ".City", a.City, b.City);
    Text(p + ".Subdivision", a.Subdivision, b.Subdivision);
    Text(p + ".Country", a.Country, b.Country);
  }

  // Both sides are put in the same identifier order before pairing, so a writer that reorders
  // identifiers by scheme produces no diff.
  void Party(const std::string& p, const TXParty& a, const TXParty& b) {
    // CII writes the identifiers without scheme first.
    auto ordered = [](const std::vector<TXIdentifier>& ids) {
      std::vector<TXIdentifier> r;
      for (bool schemed : {false, true})
        for (const TXIdentifier& id : ids)
          if (id.Scheme.empty() != schemed)
            r.push_back(id);
      return r;
    };
    List(p + ".Ids", ordered(a.Ids), ordered(b.Ids),
         [&](const std::string& q, const TXIdentifier& x, const TXIdentifier& y) {
           Text(q + ".Id", x.Id, y.Id);
           Text(q + ".Scheme", x.Scheme, y.Scheme);
         });
    Text(p + ".Name", a.Name, b.Name);
    Text(p + ".TradingName", a.TradingName, b.TradingName);
    Text(p + ".LegalId", a.LegalId, b.LegalId);
    Text(p + ".LegalScheme", a.LegalScheme, b.LegalScheme);
    Text(p + ".LegalInfo", a.LegalInfo, b.LegalInfo);
    Text(p + ".VatId", a.VatId, b.VatId);
    Text(p + ".TaxNo", a.TaxNo, b.TaxNo);
    Text(p + ".EndpointId", a.EndpointId, b.EndpointId);
    Text(p + ".EndpointScheme", a.EndpointScheme, b.EndpointScheme);
    Address(p + ".Address", a.Address, b.Address);
    Text(p + ".ContactName", a.ContactName, b.ContactName);
    Text(p + ".ContactPhone", a.ContactPhone, b.ContactPhone);
    Text(p + ".ContactMail", a.ContactMail, b.ContactMail);
  }

  // Serves both document-level and line-level allowances and charges. Only the path prefix tells
  // them apart, which lets the allow-list target line entries alone through
  // Lines[*].AllowCharges[*].
  void AllowCharge(const std::string& p, const TXAllowCharge& a, const TXAllowCharge& b) {
    Flag(p + ".IsCharge", a.IsCharge, b.IsCharge);
    Number(p + ".Amount", Kind::Amount, a.Amount, b.Amount);
    Number(p + ".BaseAmount", Kind::Amount, a.BaseAmount, b.BaseAmount);
    Number(p + ".Percent", Kind::Percent, a.Percent, b.Percent);
    Text(p + ".Reason", a.Reason, b.Reason);
    Text(p + ".ReasonCode", a.ReasonCode, b.ReasonCode);
    Text(p + ".VatCategory", a.VatCategory, b.VatCategory);
    Number(p + ".VatRate", Kind::Percent, a.VatRate, b.VatRate);
  }

  // Used for both class codes and item attributes, paired by position.
  void Attributes(const std::string& p, const std::vector<TXAttribute>& a,
                  const std::vector<TXAttribute>& b) {
    List(p, a, b, [&](const std::string& q, const TXAttribute& x, const TXAttribute& y) {
      Text(q + ".Name", x.Name, y.Name);
      Text(q + ".Value", x.Value, y.Value);
      Text(q + ".ListVersion", x.ListVersion, y.ListVersion);
    });
  }

  // Recursive through SubLines, so paths nest, as in Lines[0].SubLines[1].Name. Locate collects
  // every index along such a path.
  void Line(const std::string& p, const TXLine& a, const TXLine& b) {
    Text(p + ".Id", a.Id, b.Id);
    Text(p + ".Note", a.Note, b.Note);
    Text(p + ".Name", a.Name, b.Name);
    Text(p + ".Description", a.Description, b.Description);
    Text(p + ".SellerItemId", a.SellerItemId, b.SellerItemId);
    Text(p + ".BuyerItemId", a.BuyerItemId, b.BuyerItemId);
    Text(p + ".StdItemId", a.StdItemId, b.StdItemId);
    Text(p + ".StdItemScheme", a.StdItemScheme, b.StdItemScheme);
    Text(p + ".OriginCountry", a.OriginCountry, b.OriginCountry);
    Text(p + ".ObjectId", a.ObjectId, b.ObjectId);
    Text(p + ".ObjectScheme", a.ObjectScheme, b.ObjectScheme);
    Text(p + ".OrderLineRef", a.OrderLineRef, b.OrderLineRef);
    Text(p + ".AccountingRef", a.AccountingRef, b.AccountingRef);
    List(p + ".DocumentRefs", a.DocumentRefs, b.DocumentRefs,
         [&](const std::string& q, const TXDocumentRef& x, const TXDocumentRef& y) {
           Text(q + ".Id", x.Id, y.Id);
           Text(q + ".TypeCode", x.TypeCode, y.TypeCode);
         });
    Attributes(p + ".ClassCodes", a.ClassCodes, b.ClassCodes);
    Number(p + ".Quantity", Kind::Quantity, a.Quantity, b.Quantity);
    Text(p + ".UnitCode", a.UnitCode, b.UnitCode);
    Number(p + ".NetPrice", Kind::Price, a.NetPrice, b.NetPrice);
    Number(p + ".GrossPrice", Kind::Price, a.GrossPrice, b.GrossPrice);
    Number(p + ".PriceDiscount", Kind::Price, a.PriceDiscount, b.PriceDiscount);
    Number(p + ".BaseQuantity", Kind::Quantity, a.BaseQuantity, b.BaseQuantity);
    Text(p + ".BaseQuantityUnit", a.BaseQuantityUnit, b.BaseQuantityUnit);
    Number(p + ".LineTotal", Kind::Amount, a.LineTotal, b.LineTotal);
    Text(p + ".VatCategory", a.VatCategory, b.VatCategory);
    Number(p + ".VatRate", Kind::Percent, a.VatRate, b.VatRate);
    DateField(p + ".PeriodStart", a.PeriodStart, b.PeriodStart);
    DateField(p + ".PeriodEnd", a.PeriodEnd, b.PeriodEnd);
    List(p + ".AllowCharges", a.AllowCharges, b.AllowCharges,
         [&](const std::string& q, const TXAllowCharge& x, const TXAllowCharge& y) {
           AllowCharge(q, x, y);
         });
    Attributes(p + ".Attributes", a.Attributes, b.Attributes);
    List(p + ".SubLines", a.SubLines, b.SubLines,
         [&](const std::string& q, const TXLine& x, const TXLine& y) { Line(q, x, y); });
  }

  // The instructions the CII plan writes are compared one by one with those read back; each one
  // it leaves out is a difference of its own ("PaymentMeans[i]": "left out").
  void PaymentMeans(const TXInvoice& a, const TXInvoice& b) {
    // plan.Written holds indices into a.PaymentMeans. Each source instruction not named there
    // becomes a whole-entry diff, and the named ones are gathered in source order for pairing with
    // what was read back.
    const TCiiPaymentPlan plan = PlanCiiPayment(a);
    std::vector<TXPaymentMeans> written;
    for (std::size_t i = 0; i < a.PaymentMeans.size(); ++i) {
      if (std::find(plan.Written.begin(), plan.Written.end(), i) != plan.Written.end())
        written.push_back(a.PaymentMeans[i]);
      else
        diffs.push_back(
            {"PaymentMeans[" + std::to_string(i) + "]", Kind::Other, "present", "left out"});
    }
    // The list is named Written, not PaymentMeans, so the index k in Written[k] counts kept
    // instructions only. The allow-list maps k back to a source index through plan.Written[k], and
    // its patterns for kept instructions never collide with PaymentMeans[*].
    List("Written", written, b.PaymentMeans,
         [&](const std::string& p, const TXPaymentMeans& x, const TXPaymentMeans& y) {
           Text(p + ".Code", x.Code, y.Code);
           Text(p + ".Text", x.Text, y.Text);
           Text(p + ".RemittanceInfo", x.RemittanceInfo, y.RemittanceInfo);
           Text(p + ".MandateRef", x.MandateRef, y.MandateRef);
           Text(p + ".CardPan", x.CardPan, y.CardPan);
           Text(p + ".CardHolder", x.CardHolder, y.CardHolder);
           Text(p + ".DebitedAccount", x.DebitedAccount, y.DebitedAccount);
           // A present/absent mismatch is one Kind::Other diff, which GotEmpty never counts as
           // empty. Rules for it must therefore test got directly. Sub-fields, BIC included, are
           // compared only when both sides have an account.
           if (x.Account.has_value() != y.Account.has_value())
             diffs.push_back({p + ".Account", Kind::Other, x.Account ? "present" : "none",
                              y.Account ? "present" : "none"});
           if (x.Account && y.Account) {
             Text(p + ".Account.Iban", x.Account->Iban, y.Account->Iban);
             Text(p + ".Account.Name", x.Account->Name, y.Account->Name);
             Text(p + ".Account.Bic", x.Account->Bic, y.Account->Bic);
           }
         });
  }

  // CII reads a referenced document of type 50 or 130 as tender or object reference, not as
  // an attachment: such source entries are matched with nothing and reported as omitted.
  void Attachments(const std::vector<TXAttachment>& a, const std::vector<TXAttachment>& b) {
    // j walks the list read back, and only source entries that are not type 50 or 130 consume one.
    // For example, source [50, X, Y] against [X', Y'] gives Attachments[0] omitted, then [1]
    // against X' and [2] against Y'. Paths keep the source index i.
    std::size_t j = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::string p = "Attachments[" + std::to_string(i) + "]";
      if (a[i].TypeCode == "50" || a[i].TypeCode == "130") {
        diffs.push_back({p, Kind::Other, "type " + a[i].TypeCode, "omitted"});
        continue;
      }
      // The list read back is exhausted, so this source entry has no partner.
      if (j >= b.size()) {
        diffs.push_back({p, Kind::Other, "present", "missing"});
        continue;
      }
      const TXAttachment& x = a[i];
      const TXAttachment& y = b[j++];
      Text(p + ".Id", x.Id, y.Id);
      Text(p + ".Description", x.Description, y.Description);
      Text(p + ".FileName", x.FileName, y.FileName);
      Text(p + ".MimeType", x.MimeType, y.MimeType);
      Text(p + ".Uri", x.Uri, y.Uri);
      Text(p + ".TypeCode", x.TypeCode, y.TypeCode);
      // Embedded content is compared byte for byte but reported only by size.
      if (x.Data != y.Data)
        diffs.push_back({p + ".Data", Kind::Other, Num(x.Data.size()) + " bytes",
                         Num(y.Data.size()) + " bytes"});
      Flag(p + ".InvalidData", x.InvalidData, y.InvalidData);
      Flag(p + ".EmptyData", x.EmptyData, y.EmptyData);
    }
    // Entries left in the list read back get a path with + and no brackets. Locate then extracts
    // no index and no allow-list pattern matches, so such extras are always unexplained.
    for (; j < b.size(); ++j)
      diffs.push_back({"Attachments+" + std::to_string(j), Kind::Other, "absent", "extra"});
  }
};

// ---- The allow-list ----------------------------------------------------------------------

// A difference with its path split into the pattern (indices replaced by *) and indices.
struct Found {
  // Found keeps references to the invoice and the Diff, so it must not outlive them. Classify uses
  // each one only inside its loop.
  const TXInvoice& src;
  const Diff& diff;
  // The path with every bracketed index replaced by [*]. Allow-list patterns are written in this
  // form.
  std::string pattern;
  // The indices in order of appearance. Lines[3].AllowCharges[0].VatCategory gives pattern
  // Lines[*].AllowCharges[*].VatCategory and idx {3, 0}.
  std::vector<std::size_t> idx;

  // Tells whether the value read back is empty. Text is empty only when got is exactly two quote
  // marks. Other is never empty. For numbers, flags, dates and counts, both absent and zero count
  // as empty, so a false flag, a list size of 0 and a missing amount all qualify.
  bool GotEmpty() const {
    switch (diff.kind) {
    case Kind::Text:
      return diff.got == "\"\"";
    case Kind::Other:
      return false;
    default:
      return !diff.gotNum || diff.gotNum->IsZero();
    }
  }
  // The got value written the way the comparer prints texts.
  bool GotText(const std::string& s) const { return diff.got == Quote(s); }
};

// Copies the path character by character. Each [digits] group is parsed with stoul into idx and
// replaced by [*] in the pattern, then i jumps to the closing bracket. Paths built by the Comparer
// always use closed brackets around decimal indices.
Found Locate(const TXInvoice& src, const Diff& d) {
  Found f{src, d, {}, {}};
  for (std::size_t i = 0; i < d.path.size(); ++i) {
    if (d.path[i] == '[') {
      const std::size_t close = d.path.find(']', i);
      f.idx.push_back(std::stoul(d.path.substr(i + 1, close - i - 1)));
      f.pattern += "[*]";
      i = close;
    } else {
      f.pattern += d.path[i];
    }
  }
  return f;
}

// Finds the party a pattern starts with, testing prefixes at position 0 through rfind. The
// trailing dot keeps a bare name from matching longer words. Returns nullptr otherwise; the rules
// that dereference the result match only Seller, Buyer, Payee or TaxRep patterns.
const TXParty* PartyOf(const TXInvoice& inv, const std::string& pattern) {
  const std::pair<const char*, const TXParty*> parties[] = {{"Seller.", &inv.Seller},
                                                            {"Buyer.", &inv.Buyer},
                                                            {"Payee.", &inv.Payee},
                                                            {"TaxRep.", &inv.TaxRep}};
  for (const auto& [prefix, party] : parties)
    if (pattern.rfind(prefix, 0) == 0)
      return party;
  return nullptr;
}

// The note rule of the writer: "#" + three characters + "#" + text.
bool HasSubjectCode(const std::string& note) {
  // second is searched from index 1 only when the note is longer than 5 bytes and starts with #.
  // The part before the second # must be 4 UTF-16 units, and the whole note over 5. For
  // #AAI#Betreff, second is 4, the prefix #AAI has length 4 and the note 12, so it qualifies.
  // #AAI# fails the size test, and ohne Code has no leading #.
  const std::size_t second = note.size() > 5 && note[0] == '#' ? note.find('#', 1) : note.npos;
  return second != note.npos && Utf16Length(std::string_view(note).substr(0, second)) == 4 &&
         Utf16Length(note) > 5;
}

// CR LF is replaced before lone CR. In the other order each CR LF would become two LFs.
std::string XmlLineEnds(const std::string& s) {
  return ReplaceAll(ReplaceAll(s, "\r\n", "\n"), "\r", "\n");
}

// The writer's conditions, restated: a payee or tax representative is written with anything of
// its reduced form, a payment instruction with anything of a payment means group.
bool HasReducedParty(const TXParty& p) {
  // Only these fields make a party count. Contact data, endpoint and tax number alone do not, so a
  // payee holding only a contact mail is treated as empty. A subdivision is tested on its own
  // beside IsEmpty, so an address holding only a subdivision still counts.
  return !p.DisplayName().empty() || !p.Ids.empty() || !p.LegalId.empty() || !p.VatId.empty() ||
         !p.Address.IsEmpty() || !p.Address.Subdivision.empty();
}
// Remittance info, mandate, card holder or a BIC without IBAN or name do not count. An instruction
// holding only a remittance reference has no group.
bool HasGroup(const TXPaymentMeans& m) {
  return !m.Code.empty() || !m.Text.empty() || !m.CardPan.empty() || !m.DebitedAccount.empty() ||
         (m.Account && (!m.Account->Iban.empty() || !m.Account->Name.empty()));
}

// One allow-list entry: which diffs it covers, the reason printed when it is used, and the
// condition that must hold.
struct Allowance {
  std::set<std::string> patterns; // field paths, indices written as [*]; "X.*" matches below X
  const char* reason;
  // Runs only after Matches has accepted the diff. Rules compare got with the value the writer is
  // expected to produce, so any other changed value stays unexplained.
  std::function<bool(const Found&)> applies;
  Kind kind = Kind::Other; // a number rule: matches every field of this kind, whatever its path
};

// A kind rule ignores paths and takes every diff of its kind. Otherwise a pattern matches exactly,
// or it ends in .* and matches every pattern that starts with it minus the star. Payee.* covers
// Payee.Name and Payee.Ids.size but not Payee itself.
bool Matches(const Allowance& a, const Found& f) {
  if (a.kind != Kind::Other)
    return a.kind == f.diff.kind;
  const std::string& pattern = f.pattern;
  for (const std::string& p : a.patterns) {
    if (p == pattern)
      return true;
    if (p.size() > 2 && p.compare(p.size() - 2, 2, ".*") == 0 &&
        pattern.rfind(p.substr(0, p.size() - 1), 0) == 0)
      return true;
  }
  return false;
}

// Builds every party and field pair. {Payee, TaxRep} with {TaxNo} gives Payee.TaxNo and
// TaxRep.TaxNo.
std::set<std::string> ForParties(std::initializer_list<const char*> parties,
                                 std::initializer_list<const char*> fields) {
  std::set<std::string> result;
  for (const char* party : parties)
    for (const char* field : fields)
      result.insert(std::string(party) + "." + field);
  return result;
}

// Built once. A position in this list is an entry's identity in Outcome::allowed and in the
// reachability test. Classify takes the first entry that matches and applies, so order decides
// which entry is credited. A payee diff with nothing of the reduced form goes to Payee.* before
// the reduced-form field entry is tried.
const std::vector<Allowance>& AllowList() {
  static const std::vector<Allowance> list = {
      {{"Syntax"},
       "the written document is read back by the CII reader",
       [](const Found& f) { return f.diff.got == "UN/CEFACT CII"; }},
      {{"RawXml"},
       "the bytes read back are the written CII document, not the UBL source",
       [](const Found&) { return true; }},

      // Value formats: the number is written in its CII lexical form and read back from it.
      // Prices, quantities and percentages are written with every decimal they have.
      {{},
       "amounts are written rounded to cents (CiiAmount)",
       [](const Found& f) {
         // The source amount is formatted through CiiAmount and parsed back with xml::ParseNum,
         // and got must equal the result. An amount absent on either side is not explained here.
         return f.diff.wantNum && f.diff.gotNum &&
                *f.diff.gotNum == xml::ParseNum(CiiAmount(*f.diff.wantNum));
       },
       Kind::Amount},
      {{"PaymentTerms"},
       "several terms are joined by CR LF; the CR is written as it is and every XML parser "
       "turns CR LF into LF",
       [](const Found& f) {
         // Applies only when the source terms contain a CR and the value read back equals them
         // with every CR LF and lone CR turned into LF.
         return f.src.PaymentTerms.find('\r') != std::string::npos &&
                f.GotText(XmlLineEnds(f.src.PaymentTerms));
       }},

      // Document header.
      {{"CustomizationId"},
       "an empty guideline is written as urn:cen.eu:en16931:2017",
       [](const Found& f) {
         // Applies only when the source guideline is empty.
         return f.src.CustomizationId.empty() && f.GotText("urn:cen.eu:en16931:2017");
       }},
      {{"Notes[*]"},
       "a leading #XXX# subject code goes to ram:SubjectCode, which the reader does not read",
       [](const Found& f) {
         // idx[0] is the note's index in the source list. The expected value is the text after the
         // second # with Trim applied, so #AAI#Betreff must read back as Betreff.
         const std::string& note = f.src.Notes[f.idx[0]];
         return HasSubjectCode(note) && f.GotText(Trim(note.substr(note.find('#', 1) + 1)));
       }},
      {{"Preceding.size"},
       "CII D16B carries one preceding invoice: only the first is written",
       [](const Found& f) { return f.src.Preceding.size() > 1 && f.diff.gotNum == Dec(1); }},
      {{"TaxPointDate", "TaxPointDateCode"},
       "the tax point date and its code are written inside the first VAT breakdown entry",
       [](const Found& f) { return f.src.Vats.empty() && f.GotEmpty(); }},
      {{"TypeCode"},
       "a missing type code is written as that of the document kind: 380, or 381 for a UBL "
       "credit note",
       [](const Found& f) {
         // The expected code follows the source document kind: 381 when CreditNoteDocument is set,
         // else 380.
         return f.src.TypeCode.empty() && f.GotText(f.src.CreditNoteDocument ? "381" : "380");
       }},
      {{"CreditNoteDocument"},
       "CII has no document kind beside the type code",
       [](const Found& f) { return f.src.CreditNoteDocument && f.GotEmpty(); }},

      // Parties.
      {{"Payee.*", "TaxRep.*"},
       "a payee or tax representative with nothing of its reduced form is not written",
       [](const Found& f) { return !HasReducedParty(*PartyOf(f.src, f.pattern)) && f.GotEmpty(); }},
      {ForParties({"Payee", "TaxRep"}, {"LegalInfo", "TradingName", "ContactName", "ContactPhone",
                                        "ContactMail", "EndpointId", "EndpointScheme", "TaxNo"}),
       "payee and tax representative are written in the reduced form",
       [](const Found& f) { return f.GotEmpty(); }},
      {ForParties({"Seller", "Buyer", "Payee", "TaxRep"}, {"LegalScheme", "EndpointScheme"}),
       "a scheme is written only as an attribute of its identifier",
       [](const Found& f) {
         // PartyOf returns a party here because every pattern of this entry starts with a party
         // name.
         const TXParty& p = *PartyOf(f.src, f.pattern);
         // The field name after the first dot, as in LegalScheme from Buyer.LegalScheme.
         const std::string field = f.pattern.substr(f.pattern.find('.') + 1);
         // The scheme is tied to its own identifier: LegalScheme to LegalId, EndpointScheme to
         // EndpointId.
         const std::string& id = field == "LegalScheme" ? p.LegalId : p.EndpointId;
         return id.empty() && f.GotEmpty();
       }},

      // Payment: CII holds instructions of one code with one text, one payment reference and
      // one mandate for the whole invoice (CII-SR-467 to CII-SR-469); the conversion names
      // what is left out in a notice.
      {{"PaymentMeans[*]"},
       "instructions of another code than the first are left out, and so are those with "
       "nothing of a payment means group",
       [](const Found& f) {
         // idx[0] is a source index here, because the Comparer reports left-out instructions under
         // their source position.
         const TXPaymentMeans& m = f.src.PaymentMeans[f.idx[0]];
         const TCiiPaymentPlan plan = PlanCiiPayment(f.src);
         // Left out is expected when the plan writes nothing, when the instruction has no payment
         // means group, or when its code differs from that of the first written instruction.
         return plan.Written.empty() || !HasGroup(m) ||
                m.Code != f.src.PaymentMeans[plan.Written.front()].Code;
       }},
      {{"Written[*].Text"},
       "a text that differs from the first one written is left out",
       [](const Found& f) {
         const TCiiPaymentPlan plan = PlanCiiPayment(f.src);
         // idx[0] counts kept instructions and is mapped back through plan.Written. Applies only
         // when that source text differs from the plan's single text and nothing was read back.
         return f.src.PaymentMeans[plan.Written[f.idx[0]]].Text != plan.Text && f.GotEmpty();
       }},
      {{"Written[*].RemittanceInfo", "Written[*].MandateRef"},
       "CII carries one payment reference and one mandate for the invoice: read back, each "
       "instruction has the first one given",
       [](const Found& f) {
         const TCiiPaymentPlan plan = PlanCiiPayment(f.src);
         // Every kept instruction must read back the plan's single value: Mandate for MandateRef,
         // Reference for RemittanceInfo.
         return f.GotText(f.pattern == "Written[*].MandateRef" ? plan.Mandate : plan.Reference);
       }},
      {{"Written[*].Account"},
       "an account with neither identifier nor name is not written",
       [](const Found& f) {
         const TCiiPaymentPlan plan = PlanCiiPayment(f.src);
         const TXPaymentMeans& m = f.src.PaymentMeans[plan.Written[f.idx[0]]];
         // Account diffs are Kind::Other, which GotEmpty never treats as empty, so got is tested
         // for none directly.
         return m.Account && m.Account->Iban.empty() && m.Account->Name.empty() &&
                f.diff.got == "none";
       }},
      {{"Written.size"},
       "a payment reference or mandate without any payment means group is read back as an "
       "instruction without code",
       [](const Found& f) {
         const TCiiPaymentPlan plan = PlanCiiPayment(f.src);
         // The plan writes no instruction yet carries a reference or mandate, and exactly one
         // instruction is read back.
         return plan.Written.empty() && (!plan.Reference.empty() || !plan.Mandate.empty()) &&
                f.diff.gotNum == Dec(1);
       }},

      // References and attachments.
      {{"ProjectName"},
       "a project reference without a name is written with the name Projekt",
       [](const Found& f) {
         // Applies only when a project reference exists without a name.
         return !f.src.ProjectRef.empty() && f.src.ProjectName.empty() && f.GotText("Projekt");
       }},
      {{"Attachments[*].TypeCode"},
       "an attachment without type code is written as 916",
       [](const Found& f) {
         // Applies only when the source attachment has no type code.
         return f.src.Attachments[f.idx[0]].TypeCode.empty() && f.GotText("916");
       }},
      {{"Attachments[*].EmptyData", "Attachments[*].InvalidData"},
       "an embedded document that is empty or no readable Base64 is not written (a notice says "
       "so)",
       [](const Found& f) { return f.GotEmpty(); }},
      {{"Attachments[*].MimeType", "Attachments[*].FileName"},
       "MIME code and file name are attributes of the embedded object, written only with data",
       [](const Found& f) { return f.src.Attachments[f.idx[0]].Data.empty() && f.GotEmpty(); }},
      {{"Attachments[*]"},
       "CII reads a referenced document of type 50 as tender reference and of type 130 as "
       "object reference, not as an attachment (a Peppol credit note gives its project "
       "reference this way)",
       [](const Found& f) {
         // Covers the whole-entry diff that Attachments records for type 50 and 130. The missing
         // diff for other types never passes this test.
         const std::string& type = f.src.Attachments[f.idx[0]].TypeCode;
         return type == "50" || type == "130";
       }},
      {{"TenderRef"},
       "an attachment of type 50 is read back as tender reference when the invoice has none",
       [](const Found& f) {
         // An invoice that already has a tender reference keeps it, so no attachment can explain a
         // change.
         if (!f.src.TenderRef.empty())
           return false;
         // Searches from the end, so with several type-50 attachments the last one's Id is the
         // expected value.
         for (auto it = f.src.Attachments.rbegin(); it != f.src.Attachments.rend(); ++it)
           if (it->TypeCode == "50")
             return f.GotText(it->Id);
         return false;
       }},
      {{"ObjectRef", "ObjectScheme"},
       "an attachment of type 130 is read back as object reference when the invoice has none",
       [](const Found& f) {
         if (!f.src.ObjectRef.empty())
           return false;
         for (auto it = f.src.Attachments.rbegin(); it != f.src.Attachments.rend(); ++it)
           if (it->TypeCode == "130")
             return f.pattern == "ObjectScheme" ? f.GotEmpty() : f.GotText(it->Id);
         return false;
       }},

      // VAT.
      {{"AllowCharges[*].VatRate"},
       "category O is written without a rate",
       [](const Found& f) {
         // idx[0] selects the source allowance or charge.
         return f.src.AllowCharges[f.idx[0]].VatCategory == "O" && f.GotEmpty();
       }},
      {{"Lines[*].VatRate"},
       "category O is written without a rate",
       [](const Found& f) { return f.src.Lines[f.idx[0]].VatCategory == "O" && f.GotEmpty(); }},
      {{"Lines[*].AllowCharges[*].VatCategory", "Lines[*].AllowCharges[*].VatRate"},
       "line allowances and charges are written without tax category",
       [](const Found& f) { return f.GotEmpty(); }},

      // Lines.
      {{"Lines[*].GrossPrice"},
       "a price discount without gross price is written with the gross price it was taken from: "
       "net price plus discount",
       [](const Found& f) {
         const TXLine& l = f.src.Lines[f.idx[0]];
         // Applies only without a gross price but with a discount. For example, net 9.00 and
         // discount 1.00 must read back as gross 10.00.
         return !l.GrossPrice && l.PriceDiscount && f.diff.gotNum &&
                *f.diff.gotNum == l.NetPrice + *l.PriceDiscount;
       }},
      {{"Lines[*].DocumentRefs.size"},
       "a line document reference without type code 130 is no object identifier and has no "
       "place in CII (a notice says so)",
       [](const Found& f) { return f.GotEmpty(); }},
      {{"Lines[*].BaseQuantityUnit"},
       "the base quantity is written with the line's unit when it has none of its own",
       [](const Found& f) {
         const TXLine& l = f.src.Lines[f.idx[0]];
         // Applies only when a base quantity exists without its own unit. The unit read back must
         // be the line's unit code.
         return l.BaseQuantity && l.BaseQuantityUnit.empty() && f.GotText(l.UnitCode);
       }},
      {{"Lines[*].StdItemScheme", "Lines[*].ObjectScheme"},
       "a scheme is written only with its identifier",
       [](const Found& f) {
         const TXLine& l = f.src.Lines[f.idx[0]];
         // The scheme is tied to its own identifier: StdItemScheme to StdItemId, ObjectScheme to
         // ObjectId.
         const std::string& id = f.pattern == "Lines[*].StdItemScheme" ? l.StdItemId : l.ObjectId;
         return id.empty() && f.GotEmpty();
       }},

      // The XRechnung extension: the page shows these and the UBL original keeps them.
      {{"Lines[*].SubLines.size"},
       "CII has no place for the sub-lines of the XRechnung extension (BG-DEX-01)",
       [](const Found& f) { return f.GotEmpty(); }},
      {{"ThirdPartyPayments.size"},
       "CII has no place for the third-party payments of the XRechnung extension (BG-DEX-09)",
       [](const Found& f) { return f.GotEmpty(); }},
  };
  return list;
}

// Result of classifying one invoice's diffs. std::map keeps the allowed groups in allow-list order
// for printing.
struct Outcome {
  std::vector<std::string> unexplained;
  std::map<std::size_t, std::vector<std::string>> allowed; // allow-list entry -> paths
};

// For each diff, finds the first entry that matches and applies. A rule that reads idx or indexes
// source lists runs only for patterns that carry those indices. Diffs no entry explains become
// want/got messages in Comparer order.
Outcome Classify(const TXInvoice& src, const std::vector<Diff>& diffs) {
  Outcome out;
  for (const Diff& d : diffs) {
    const Found f = Locate(src, d);
    const std::vector<Allowance>& list = AllowList();
    std::size_t hit = 0;
    while (hit < list.size() && !(Matches(list[hit], f) && list[hit].applies(f)))
      ++hit;
    if (hit < list.size())
      out.allowed[hit].push_back(d.path);
    else
      out.unexplained.push_back(d.path + ": want " + d.want + ", got " + d.got);
  }
  return out;
}

// Indents each message by two spaces and ends it with a newline, for gtest failure output.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += "  " + l + "\n";
  return s;
}

// Writes the invoice, reads the CII back under the same source name and compares.
Outcome RoundTrip(const TXInvoice& src) {
  // Reads the written bytes back under the source's file name, so SourceFile compares equal. The
  // Syntax entry expects the model read back to name UN/CEFACT CII.
  const TXInvoice back = LoadInvoiceFromBytes(BuildCiiXml(src), src.SourceFile);
  Comparer cmp;
  cmp.Invoice(src, back);
  return Classify(src, cmp.diffs);
}

class CiiRoundTrip : public ::testing::TestWithParam<test::SampleFile> {};

// Only differences of the allow-list; which of them the sample has is printed for the record.
TEST_P(CiiRoundTrip, AsAllowed) {
  // Each UBL sample is loaded, round-tripped and classified.
  const Outcome out = RoundTrip(LoadInvoice(GetParam().path));
  EXPECT_TRUE(out.unexplained.empty()) << out.unexplained.size() << " unexplained difference(s):\n"
                                       << Join(out.unexplained);
  // For each allow-list entry used, prints its reason, the number of paths and at most three of
  // them.
  for (const auto& [entry, paths] : out.allowed) {
    std::printf("[allowed] %s: %zu\n", AllowList()[entry].reason, paths.size());
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i)
      std::printf("            e.g. %s\n", paths[i].c_str());
  }
}

// Names each case through SampleCaseName and leaves the suite prefix empty.
INSTANTIATE_TEST_SUITE_P(, CiiRoundTrip, ::testing::ValuesIn(test::SampleFiles(test::UblSamples())),
                         test::SampleCaseName);
// Keeps gtest from reporting the suite as uninstantiated when the sample list produces no cases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CiiRoundTrip);

// Allowed differences may occur but are not required here.
TEST(CiiRoundTripTest, FullInvoice) {
  TXInvoice src = test::FullInvoice();
  src.SourceFile = "full.xml";
  const Outcome out = RoundTrip(src);
  EXPECT_TRUE(out.unexplained.empty()) << Join(out.unexplained);
}

// An invoice that needs most entries of the allow-list: each of them must be used, which
// shows that the writer really leaves those values out or changes them as described.
TEST(CiiRoundTripTest, EveryAllowanceIsReachable) {
  TXInvoice src = test::FullInvoice();
  src.SourceFile = "awkward.xml";
  // Empty guideline, for the default-URN entry.
  src.CustomizationId.clear();
  // The first note carries a subject code and the second does not, so only the first may change.
  src.Notes = {"#AAI#Betreff", "ohne Code"};
  // A further preceding invoice, for the entry that writes only the first.
  src.Preceding.push_back({"R-00", Date::FromYmd(2023, 1, 1)});
  src.TaxCurrency = "eur";
  src.TaxTotalTaxCurrency.reset();
  // No type code on a credit-note document, which exercises both the 381 default and the
  // CreditNoteDocument entry.
  src.TypeCode.clear();
  src.CreditNoteDocument = true;
  src.Payee = TXParty{};
  // Only contact data, so HasReducedParty is false and the Payee.* entry applies.
  src.Payee.ContactMail = "p@example.com"; // nothing of the payee group
  src.Buyer.Address = TXAddress{};
  // An address holding only a subdivision, which HasReducedParty still counts.
  src.Buyer.Address.Subdivision = "Hessen";
  src.Buyer.LegalId.clear(); // its scheme stays
  src.DeliveryAddress = TXAddress{};
  src.DeliveryAddress.Subdivision = "Tirol";
  // The project reference stays, so the name is read back as Projekt.
  src.ProjectName.clear();
  // Tender and object references are emptied so the type-50 and type-130 attachments below can be
  // read back as them.
  src.ObjectRef.clear();
  src.ObjectScheme.clear();
  src.TenderRef.clear();
  // Two terms joined by CR LF, for the line-end entry.
  src.PaymentTerms = "30 Tage\r\n2 % Skonto bei Zahlung in 10 Tagen";
  src.Attachments.push_back({"PRJ-1", "", "", "", "", "50", Bytes()});
  src.Attachments.push_back({"OBJ-9", "", "", "", "", "130", Bytes()});
  // File name and MIME code without data, for the entry that writes them only with data.
  src.Attachments.push_back({"A", "", "name.txt", "text/plain", "", "", Bytes()});
  src.Attachments.push_back({"LEER", "", "leer.pdf", "application/pdf", "", "", Bytes()});
  src.Attachments.back().EmptyData = true;
  src.Attachments.push_back({"KAPUTT", "", "kaputt.pdf", "application/pdf", "", "", Bytes()});
  src.Attachments.back().InvalidData = true;
  // A second text, another code, an account with neither identifier nor name.
  src.PaymentMeans[1].Text = "anders";
  // Another code, so this instruction is left out.
  TXPaymentMeans cash;
  cash.Code = "10";
  // An account with only a BIC, for the entry on accounts without IBAN or name.
  TXPaymentMeans bicOnly;
  bicOnly.Code = "58";
  bicOnly.Account = TXAccount{"", "", "BYLADEM1001"};
  src.PaymentMeans.push_back(cash);
  src.PaymentMeans.push_back(bicOnly);
  // Category O breakdown entry, which carries the VAT rate rules for category O.
  src.Vats.push_back({"O", 0_d, 10_d, 0_d, "Nicht steuerbar", ""});
  src.AllowCharges[0].VatCategory = "O";
  // Three decimals, so the cent-rounding amount entry is used.
  src.LineTotal = 150.004_d;
  TXLine& l0 = src.Lines[0];
  l0.VatCategory = "O";
  // Line allowance with category and rate, which are written without tax category.
  l0.AllowCharges[0].VatCategory = "S";
  l0.AllowCharges[0].VatRate = 19_d;
  l0.BaseQuantityUnit.clear();
  // Many decimals, which prices and quantities keep without any allowance.
  l0.NetPrice = 1.23456789_d;
  l0.Quantity = 1.23456_d;
  l0.VatRate = 7.125_d; // written and read back exactly
  // Nested sub-lines, for the sub-line entry.
  l0.SubLines = {src.Lines[1], src.Lines[1]};
  l0.SubLines[0].SubLines = {src.Lines[1]};
  src.ThirdPartyPayments = {{"MobilesBezahlen", 19.96_d, "Mobiles Bezahlen"}};
  TXLine& l1 = src.Lines[1];
  // Discount without gross price, for the net-plus-discount entry.
  l1.GrossPrice.reset();
  // Identifiers cleared while their schemes stay, for the scheme-only-with-identifier entry.
  l1.StdItemId.clear();
  l1.ObjectId.clear();
  l1.VatRate = 7.125_d;
  // A line reference not of type 130, for the DocumentRefs.size entry.
  l1.DocumentRefs = {{"LS-1", "916"}};

  const Outcome out = RoundTrip(src);
  EXPECT_TRUE(out.unexplained.empty()) << Join(out.unexplained);
  // A second invoice for the two entries the first cannot reach: a reference without any payment
  // means group, and a tax point without VAT breakdown.
  TXInvoice noMeans = test::FullInvoice();
  noMeans.PaymentMeans = {TXPaymentMeans{}};
  noMeans.PaymentMeans[0].RemittanceInfo = "VZ"; // nothing of a payment means group
  noMeans.Vats.clear(); // the tax point date and its code have no place then
  noMeans.TaxPointDateCode = "35";
  const Outcome out2 = RoundTrip(noMeans);
  EXPECT_TRUE(out2.unexplained.empty()) << Join(out2.unexplained);

  // Union of the entry indices credited in both runs.
  std::set<std::size_t> used;
  for (const Outcome* o : {&out, &out2})
    for (const auto& [entry, paths] : o->allowed)
      used.insert(entry);
  // Every allow-list index must have been used at least once. The message names the entry's first
  // pattern in set order, or nothing for a kind rule, plus its reason.
  for (std::size_t i = 0; i < AllowList().size(); ++i) {
    const Allowance& a = AllowList()[i];
    EXPECT_TRUE(used.count(i)) << "not exercised: "
                               << (a.patterns.empty() ? "" : *a.patterns.begin()) << " ("
                               << a.reason << ")";
  }
}

// Compares two models directly, without writing, to show that changed fields the list does not
// cover come out as unexplained.
TEST(CiiRoundTripTest, UnexplainedDifferencesAreListed) {
  // The comparison itself: a field the writer carries must not be let through.
  TXInvoice src = test::FullInvoice();
  TXInvoice changed = src;
  changed.Lines[1].AllowCharges[0].Reason = "anders";
  changed.Seller.Ids.pop_back();
  Comparer cmp;
  cmp.Invoice(src, changed);
  const Outcome out = Classify(src, cmp.diffs);
  // The expected vector also fixes order: party fields are visited before lines.
  EXPECT_EQ(out.unexplained,
            (std::vector<std::string>{"Seller.Ids.size: want 3, got 2",
                                      "Lines[1].AllowCharges[0].Reason: want \"Rabatt\", got "
                                      "\"anders\""}));
}

} // namespace
} // namespace fakturon
