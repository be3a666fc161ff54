#pragma once
// The well-formedness rules that the DOM parser does not enforce itself: no DOCTYPE (so that no
// entity is ever declared, expanded or loaded), no text or second element outside the root, only
// the five predefined entities, and only characters that XML allows, by reference too.

#include <string>
#include <string_view>

namespace fakturon {

// Throws Error "Die Datei ist keine gültige XML-Datei: <cause> (Zeile l, Spalte c)." for the
// first violation. text is the document in UTF-8 or another ASCII-compatible encoding.
void CheckXmlStructure(std::string_view text);

// "Zeile l, Spalte c" (from 1, columns counted in characters) of a byte offset in UTF-8 text.
std::string XmlPosition(std::string_view text, std::size_t offset);

} // namespace fakturon
