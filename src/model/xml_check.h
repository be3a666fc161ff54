#pragma once
// The XML text of an input file: its encoding found and decoded to UTF-8, and its
// well-formedness judged by libxml2 in a strict mode that never reads anything but the given
// text (no network, no DTD, no entity but the five predefined ones, a document type declaration
// refused), with libxml2's default size limits and at most kMaxXmlDepth nested elements.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fakturon {

// The deepest nesting of elements a document may have. Invoices need about 15 levels; the
// limit bounds every reader that walks the tree.
inline constexpr int kMaxXmlDepth = 256;

// The document in UTF-8. nullopt when the bytes are UTF-8 already (with or without a byte order
// mark): they are used as they are. Otherwise the transcoding of the bytes from the encoding
// that their byte order mark, their first bytes or their XML declaration name (UTF-16 and
// UTF-32 in either byte order, ISO-8859-x, windows-125x and whatever else libxml2 can decode),
// without byte order mark and with an XML declaration that names UTF-8. Throws Error with a
// German message for an unknown encoding or bytes the encoding does not allow.
std::optional<std::string> TranscodeXmlToUtf8(std::string_view bytes);

// Checks that UTF-8 text is a well-formed XML document, namespaces included. Throws Error:
// "Die XML-Datei ist leer." when it holds no element, else "Die Datei ist keine gültige
// XML-Datei: <cause> (Zeile l, Spalte c)." with the position where the parser stopped, or
// "Die XML-Datei ist zu tief verschachtelt: ..." beyond kMaxXmlDepth levels. Throws
// std::bad_alloc when the parser runs out of memory.
void CheckWellFormedXml(std::string_view utf8);

// Sets up libxml2 for the process and its state for the calling thread, which it otherwise
// allocates on the first document. A thread that is to parse calls it while memory is still to
// be had: libxml2 does not survive failing to allocate that state in the middle of a parse.
void PrepareXmlParser() noexcept;

// Puts libxml2's error reports of the calling thread aside while it lives: libxml2 would print
// them to standard error (out of memory above all); its callers raise their own German errors.
class QuietXmlErrors {
public:
  QuietXmlErrors();
  ~QuietXmlErrors();
  QuietXmlErrors(const QuietXmlErrors&) = delete;
  QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
  void* FHandler; // the thread's structured error handler before
  void* FContext;
};

// "Zeile l, Spalte c" (from 1, columns counted in characters) of a byte offset in UTF-8 text.
std::string XmlPosition(std::string_view text, std::size_t offset);

} // namespace fakturon
