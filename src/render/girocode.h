#pragma once
// The GiroCode of an invoice: the EPC QR code for a SEPA credit transfer (EPC069-12, version
// 002) that German banking apps scan to fill in payee, IBAN, amount and reference. Whether an
// invoice can carry one, the text it carries and its modules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/invoice.h"

namespace fakturon {

// The longest payload of a GiroCode in bytes: a QR code of version 13 at error correction
// level M holds no more.
inline constexpr std::size_t kGiroCodeMaxPayload = 331;

// An IBAN in its electronic form: blanks removed, letters in upper case.
std::string CompactIban(std::string_view iban);

// What is wrong with an IBAN, in the words of a notice; empty for a valid one (ISO 13616: two
// letters of the country, two check digits, 11 to 30 letters and digits, and the whole taken
// modulo 97 gives 1). Blanks and letter case do not matter.
std::string IbanProblem(std::string_view iban);

// The payload of the invoice's GiroCode, or why an invoice that asks for a SEPA credit transfer
// cannot have one.
struct TGiroCodeData {
  std::optional<std::string> Payload; // UTF-8, the elements separated by line feeds
  std::string Notice;                 // set when a transfer is asked for but no code is possible
};

// A code is made for a SEPA credit transfer (payment means 30 or 58) of a positive amount due up
// to 999 999 999,99 EUR to exactly one account with a valid IBAN. Refunds, other payment means
// and nothing to pay give neither a payload nor a notice.
TGiroCodeData GiroCodeFor(const TXInvoice& inv);

// The modules of a QR code, without its quiet zone.
struct TQrCode {
  int Width = 0;                  // modules per side
  std::vector<std::uint8_t> Dark; // Width × Width, row by row: 1 for a dark module
  bool IsDark(int row, int column) const {
    return Dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(Width) +
                static_cast<std::size_t>(column)] != 0;
  }
};

// The payload as one 8-bit segment at error correction level M, in the smallest version that
// holds it. Throws Error when it cannot be encoded (more than kGiroCodeMaxPayload bytes).
TQrCode EncodeGiroCode(std::string_view payload);

// A horizontal run of dark modules in one row.
struct TModuleRun {
  int Row = 0, Column = 0, Length = 0;
};
// The dark modules of each row merged into runs, top to bottom, left to right.
std::vector<TModuleRun> DarkRuns(const TQrCode& code);

} // namespace fakturon
