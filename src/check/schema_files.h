#pragma once
// The XML Schema files compiled into the program, by their path below the schema folder
// ("ubl-2.1/maindoc/UBL-Invoice-2.1.xsd"); an empty span for any other name.

#include <cstdint>
#include <span>
#include <string_view>

namespace fakturon::check {

std::span<const std::uint8_t> EmbeddedSchemaFile(std::string_view name);

} // namespace fakturon::check
