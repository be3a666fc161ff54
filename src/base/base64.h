#pragma once
// Base64 (RFC 4648 alphabet): standard encoding with "=" padding and no line breaks, and the
// decoding of what invoices carry.

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace fakturon {

void AppendBase64(std::string& out, const Bytes& data);
std::string EncodeBase64(const Bytes& data);
// Decoding as invoices carry it: white space anywhere and missing padding are accepted; a
// character outside the alphabet, misplaced padding or a length that leaves a partial byte
// give nullopt, for a decoder must not guess.
std::optional<Bytes> DecodeBase64(std::string_view text);

} // namespace fakturon
