#include "model/xml_check.h"

#include <cstring>

#include <fmt/format.h>

#include "base/error.h"

namespace fakturon {
namespace {

// A character that XML 1.0 allows in a document (production Char).
bool IsXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Scanner {
public:
  explicit Scanner(std::string_view text) : s_(text) {}

  void Run() {
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '<')
        Markup();
      else if (c == '&')
        Reference();
      else
        Character(c);
    }
  }

private:
  [[noreturn]] void Fail(std::size_t at, std::string_view what) const {
    throw Error(
        fmt::format("Die Datei ist keine gültige XML-Datei: {} ({}).", what, XmlPosition(s_, at)));
  }

  bool At(std::string_view token) const { return s_.compare(i_, token.size(), token) == 0; }

  // Moves past the next occurrence of end; a missing end is left to the parser's message.
  void SkipPast(std::string_view end) {
    const std::size_t hit = s_.find(end, i_);
    i_ = hit == std::string_view::npos ? s_.size() : hit + end.size();
  }

  // Text outside the root element: before it, between two roots, or after it.
  void OutsideRoot(std::size_t at) const {
    Fail(at, rootSeen_ ? "Inhalt nach dem Wurzelelement" : "Text außerhalb des Wurzelelements");
  }

  void Markup() {
    const std::size_t start = i_;
    if (At("<!--")) {
      SkipPast("-->");
    } else if (At("<![CDATA[")) {
      if (depth_ == 0)
        OutsideRoot(start);
      SkipPast("]]>");
    } else if (At("<?")) {
      SkipPast("?>");
    } else if (At("<!DOCTYPE") || At("<!doctype")) {
      Fail(start, "DOCTYPE-Deklarationen werden nicht unterstützt");
    } else if (At("</")) {
      Tag();
      if (depth_ > 0 && --depth_ == 0)
        rootSeen_ = true;
    } else if (i_ + 1 < s_.size() && IsNameStart(static_cast<unsigned char>(s_[i_ + 1]))) {
      if (depth_ == 0 && rootSeen_)
        OutsideRoot(start);
      const bool empty = Tag();
      if (empty) {
        if (depth_ == 0)
          rootSeen_ = true;
      } else {
        ++depth_;
      }
    } else {
      ++i_; // malformed markup: the parser names it
    }
  }

  // Moves past a start or end tag, attribute values included; true for "<x/>".
  bool Tag() {
    char quote = 0;
    for (++i_; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (quote) {
        if (c == quote)
          quote = 0;
        else if (c == '&')
          CheckReferenceAt(i_);
        else
          CheckCharacterAt(i_);
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        ++i_;
        return s_[i_ - 2] == '/';
      }
    }
    return false;
  }

  void Reference() {
    if (depth_ == 0)
      OutsideRoot(i_);
    CheckReferenceAt(i_);
    i_ = s_.find(';', i_) + 1;
  }

  // A character or entity reference starting at the "&" at pos.
  void CheckReferenceAt(std::size_t pos) const {
    const std::size_t semi = s_.find(';', pos);
    const std::size_t next = s_.find_first_of("<&\"' \t\r\n", pos + 1);
    if (semi == std::string_view::npos || (next != std::string_view::npos && next < semi) ||
        semi == pos + 1)
      Fail(pos, "nicht maskiertes &-Zeichen");
    const std::string_view ref = s_.substr(pos, semi - pos + 1);
    const std::string_view body = ref.substr(1, ref.size() - 2);
    if (body[0] != '#') {
      if (body != "lt" && body != "gt" && body != "amp" && body != "apos" && body != "quot")
        Fail(pos, fmt::format("unbekannter Entitätsverweis {}", ref));
      return;
    }
    const bool hex = body.size() > 1 && body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    bool ok = !digits.empty() && digits.size() <= 8;
    for (char d : digits) {
      int v;
      if (d >= '0' && d <= '9')
        v = d - '0';
      else if (hex && d >= 'a' && d <= 'f')
        v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F')
        v = d - 'A' + 10;
      else
        v = -1;
      if (v < 0) {
        ok = false;
        break;
      }
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
    }
    if (!ok || !IsXmlChar(value))
      Fail(pos, fmt::format("unzulässige Zeichenreferenz {}", ref));
  }

  void CheckCharacterAt(std::size_t pos) const {
    const unsigned char c = static_cast<unsigned char>(s_[pos]);
    if (c < 0x20 && !IsBlank(c))
      Fail(pos, fmt::format("unzulässiges Steuerzeichen U+{:04X}", c));
  }

  void Character(unsigned char c) {
    CheckCharacterAt(i_);
    if (depth_ == 0 && !IsBlank(c) && !(i_ == 0 && At("\xEF\xBB\xBF")))
      OutsideRoot(i_);
    i_ += (i_ == 0 && At("\xEF\xBB\xBF")) ? 3 : 1;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t depth_ = 0;
  bool rootSeen_ = false; // the root element has been closed
};

} // namespace

std::string XmlPosition(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
      col = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++col;
    }
  }
  return fmt::format("Zeile {}, Spalte {}", line, col);
}

void CheckXmlStructure(std::string_view text) {
  Scanner(text).Run();
}

} // namespace fakturon
