#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).

#include <string>

#include "model/bytes.h"

namespace fakturon {

void AppendBase64(std::string& out, const Bytes& data);
std::string EncodeBase64(const Bytes& data);

} // namespace fakturon
