#include "render/girocode.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include <fmt/format.h>
#include <qrencode.h>

#include "base/error.h"
#include "base/text.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"

namespace fakturon {
namespace {

// Longest name, remittance text and information for the payer, in characters.
constexpr std::size_t kNameChars = 70;
constexpr std::size_t kRemittanceChars = 140;
constexpr std::size_t kInformationChars = 70;

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// Text for one element of the payload: a line break, tab or other control character would
// split or spoil the element, so each becomes a blank; runs of blanks become one.
std::string OneLine(std::string_view s) {
  std::u32string out;
  for (char32_t c : DecodeUtf8(s)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
      c = U' ';
    if (c == U' ' && (out.empty() || out.back() == U' '))
      continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == U' ')
    out.pop_back();
  return EncodeUtf8(out);
}

// A BIC as the payload may carry it: 4 letters of the bank, 2 of the country, 2 letters or
// digits of the location, optionally 3 of the branch. Anything else is left out (version 002
// does without), since a banking app may refuse the whole code for it.
std::string UsableBic(std::string_view bic) {
  std::string b = AsciiUpper(ReplaceAll(Trim(bic), " ", ""));
  if (b.size() != 8 && b.size() != 11)
    return std::string();
  for (std::size_t i = 0; i < b.size(); ++i) {
    const bool ok = i < 6 ? IsAsciiLetter(b[i]) : IsAsciiLetter(b[i]) || IsAsciiDigit(b[i]);
    if (!ok)
      return std::string();
  }
  return b;
}

bool IsTransfer(const std::string& code) {
  return code == "30" || code == "58";
}

// The elements joined by line feeds; the empty elements at the end are left out, and the last
// element is followed by nothing.
std::string JoinElements(const std::vector<std::string>& elements) {
  std::size_t count = elements.size();
  while (count > 0 && elements[count - 1].empty())
    --count;
  std::string payload;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      payload += '\n';
    payload += elements[i];
  }
  return payload;
}

// Shortens the element by up to `excess` bytes at a character boundary, keeping at least its
// first keepChars characters; returns the excess that is left.
std::size_t Shrink(std::string& element, std::size_t excess, std::size_t keepChars) {
  const std::size_t kept = LeftChars(element, keepChars).size();
  const std::size_t cut = std::min(excess, element.size() - std::min(kept, element.size()));
  if (cut == 0)
    return excess;
  element = Trim(Utf8LeftBytes(element, element.size() - cut));
  return excess - cut;
}

} // namespace

std::string CompactIban(std::string_view iban) {
  std::string r;
  for (char c : iban)
    if (c != ' ')
      r.push_back(c);
  return AsciiUpper(r);
}

std::string IbanProblem(std::string_view iban) {
  const std::string s = CompactIban(iban);
  bool shape = s.size() >= 15 && s.size() <= 34 && IsAsciiLetter(s[0]) && IsAsciiLetter(s[1]) &&
               IsAsciiDigit(s[2]) && IsAsciiDigit(s[3]);
  for (std::size_t i = 4; shape && i < s.size(); ++i)
    shape = IsAsciiLetter(s[i]) || IsAsciiDigit(s[i]);
  if (!shape)
    return "hat nicht die Form einer IBAN";
  // The first four characters moved to the end, letters as 10 to 35, taken modulo 97 digit by
  // digit.
  const std::string rotated = s.substr(4) + s.substr(0, 4);
  unsigned rest = 0;
  for (char c : rotated) {
    if (IsAsciiDigit(c))
      rest = (rest * 10 + static_cast<unsigned>(c - '0')) % 97;
    else
      rest = (rest * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
  }
  return rest == 1 ? std::string() : "hat falsche Prüfziffern";
}

TGiroCodeData GiroCodeFor(const TXInvoice& inv) {
  TGiroCodeData data;
  const Decimal amount = inv.DuePayable.Rounded(2);
  // The transfers the invoice asks for, with the accounts they name (each IBAN once).
  std::vector<const TXPaymentMeans*> transfers;
  std::vector<const TXPaymentMeans*> accounts;
  for (const TXPaymentMeans& m : inv.PaymentMeans) {
    if (!IsTransfer(m.Code))
      continue;
    transfers.push_back(&m);
    if (m.Account && !IsBlank(m.Account->Iban) &&
        std::none_of(accounts.begin(), accounts.end(), [&](const TXPaymentMeans* a) {
          return CompactIban(a->Account->Iban) == CompactIban(m.Account->Iban);
        }))
      accounts.push_back(&m);
  }
  // An amount the page says is debited or charged to a card is not to be transferred as well,
  // even where the invoice offers a transfer besides.
  const TXPaymentMeans* main = MainPaymentMeans(inv);
  static const std::string kCollected[] = {"3", "7", "48", "49", "54", "55", "59"};
  const bool collected = main != nullptr && std::find(std::begin(kCollected), std::end(kCollected),
                                                      main->Code) != std::end(kCollected);
  if (transfers.empty() || collected || IsRefund(inv) || amount.Sign() <= 0)
    return data;
  if (inv.Currency != "EUR") {
    data.Notice = fmt::format("Kein GiroCode: Ein GiroCode gilt nur für Beträge in Euro, die "
                              "Rechnung ist in {} ausgestellt.",
                              inv.Currency.empty() ? "keiner Währung" : inv.Currency);
    return data;
  }
  if (accounts.empty()) {
    data.Notice = "Kein GiroCode: Die Rechnung nennt kein Konto (IBAN) für die Überweisung.";
    return data;
  }
  if (accounts.size() > 1) {
    data.Notice = fmt::format("Kein GiroCode: Die Rechnung nennt {} Konten für die Überweisung, "
                              "ein GiroCode kann nur eines enthalten; die Seite zeigt alle.",
                              accounts.size());
    return data;
  }
  const TXAccount& account = *accounts.front()->Account;
  if (const std::string problem = IbanProblem(account.Iban); !problem.empty()) {
    data.Notice = fmt::format("Kein GiroCode: Das Konto \"{}\" {} (ISO 13616).",
                              OneLine(account.Iban), problem);
    return data;
  }
  static const Decimal kMax = *Decimal::Parse("999999999.99");
  if (amount > kMax) {
    data.Notice = fmt::format("Kein GiroCode: Der Zahlbetrag {} ist größer als der höchste "
                              "Betrag eines GiroCodes ({}).",
                              FmtMoney(amount, "EUR"), FmtMoney(kMax, "EUR"));
    return data;
  }

  // The name belongs to the account in the code, not to an account of another instruction.
  std::string name = LeftChars(OneLine(PaymentRecipient(inv, &account)), kNameChars);
  if (name.empty()) {
    data.Notice = "Kein GiroCode: Die Rechnung nennt keinen Zahlungsempfänger.";
    return data;
  }
  // The reference of the instruction that names the account, else of another transfer.
  std::string given = accounts.front()->RemittanceInfo;
  for (const TXPaymentMeans* m : transfers)
    if (IsBlank(given))
      given = m->RemittanceInfo;
  std::string remittance =
      LeftChars(OneLine(!IsBlank(given) ? given : inv.Number), kRemittanceChars);
  std::string information = LeftChars(OneLine("Rechnung " + inv.Number), kInformationChars);
  auto elements = [&] {
    return std::vector<std::string>{"BCD",
                                    "002",
                                    "1", // UTF-8
                                    "SCT",
                                    UsableBic(account.Bic),
                                    name,
                                    CompactIban(account.Iban),
                                    "EUR" + amount.ToString(),
                                    "", // purpose
                                    "", // structured creditor reference
                                    remittance,
                                    information};
  };
  // Texts of many multi-byte characters may pass the byte limit of the code: the information
  // for the payer gives way first, then the name down to half its length, then the remittance
  // text, then the rest of the name but its first character.
  std::string payload = JoinElements(elements());
  if (payload.size() > kGiroCodeMaxPayload) {
    std::size_t excess = payload.size() - kGiroCodeMaxPayload;
    excess = Shrink(information, excess, 0);
    excess = Shrink(name, excess, kNameChars / 2);
    excess = Shrink(remittance, excess, 0);
    Shrink(name, excess, 1);
    payload = JoinElements(elements());
  }
  data.Payload = std::move(payload);
  return data;
}

TQrCode EncodeGiroCode(std::string_view payload) {
  if (payload.empty() || payload.size() > kGiroCodeMaxPayload)
    throw Error(fmt::format("Der GiroCode kann {} Byte nicht aufnehmen.", payload.size()));
  struct Free {
    void operator()(QRcode* c) const { QRcode_free(c); }
  };
  errno = 0;
  const std::unique_ptr<QRcode, Free> qr(
      QRcode_encodeData(static_cast<int>(payload.size()),
                        reinterpret_cast<const unsigned char*>(payload.data()), 0, QR_ECLEVEL_M));
  if (!qr) {
    if (errno == ENOMEM)
      throw std::bad_alloc();
    throw Error("Der GiroCode konnte nicht erzeugt werden.");
  }
  TQrCode code;
  code.Width = qr->width;
  const std::size_t n = static_cast<std::size_t>(qr->width) * static_cast<std::size_t>(qr->width);
  code.Dark.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    code.Dark[i] = qr->data[i] & 1; // the lowest bit: dark module
  return code;
}

std::vector<TModuleRun> DarkRuns(const TQrCode& code) {
  std::vector<TModuleRun> runs;
  for (int row = 0; row < code.Width; ++row)
    for (int column = 0; column < code.Width;) {
      if (!code.IsDark(row, column)) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < code.Width && code.IsDark(row, column))
        ++column;
      runs.push_back({row, start, column - start});
    }
  return runs;
}

} // namespace fakturon
