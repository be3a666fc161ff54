#pragma once
// Base64 (RFC 4648 alphabet): standard encoding with "=" padding and no line breaks, and a
// lenient decoder for what invoices carry.

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace fakturon {

void AppendBase64(std::string& out, const Bytes& data);
std::string EncodeBase64(const Bytes& data);
// Lenient decoding: characters outside the alphabet (white space, padding) are skipped.
Bytes DecodeBase64(std::string_view text);

} // namespace fakturon
