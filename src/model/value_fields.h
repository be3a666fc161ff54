#pragma once
// The names under which the readers report a value they cannot read: the German term and the
// EN 16931 business term, for a line with its identifier.

#include <string>
#include <string_view>

namespace fakturon::xml {

// "Nettobetrag (BT-131) der Position 3"; the field alone without a line identifier.
inline std::string OfLine(std::string_view field, std::string_view lineId) {
  std::string r(field);
  if (!lineId.empty()) {
    r += " der Position ";
    r += lineId;
  }
  return r;
}

// The four numbers of an allowance or charge: on the document (BG-20, BG-21) or on a line
// (BG-27, BG-28, lineId not empty).
struct AllowChargeFields {
  std::string Amount, Base, Percent, Rate;
};

inline AllowChargeFields AllowChargeFieldsOf(bool charge, std::string_view lineId) {
  const char* what = charge ? "des Zuschlags" : "des Nachlasses";
  auto f = [&](const char* name, int bt) {
    return OfLine(std::string(name) + " " + what + " (BT-" + std::to_string(bt) + ")", lineId);
  };
  if (lineId.empty())
    return charge ? AllowChargeFields{f("Betrag", 99), f("Grundbetrag", 100), f("Prozentsatz", 101),
                                      f("Steuersatz", 103)}
                  : AllowChargeFields{f("Betrag", 92), f("Grundbetrag", 93), f("Prozentsatz", 94),
                                      f("Steuersatz", 96)};
  return charge ? AllowChargeFields{f("Betrag", 141), f("Grundbetrag", 142), f("Prozentsatz", 143),
                                    f("Steuersatz", 103)}
                : AllowChargeFields{f("Betrag", 136), f("Grundbetrag", 137), f("Prozentsatz", 138),
                                    f("Steuersatz", 96)};
}

} // namespace fakturon::xml
