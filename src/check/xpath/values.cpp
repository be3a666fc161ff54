// Atomic values: casts between the XPath 2.0 types the rules use, their canonical string forms,
// arithmetic with the numeric type promotion of XPath 2.0 and the comparison of atomic values.

#include "check/xpath/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace fakturon::check::xpath {

namespace {

// Only the four XML whitespace characters count here; other Unicode spaces and form feeds are kept
// as content by TrimSpace.
bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Wraps text in double quotes for error messages, shortening anything over 60 characters to its
// first 57 plus "...", so the quoted part never exceeds 60 characters.
std::string Quoted(std::string_view s) {
  std::string q = "\"";
  if (s.size() > 60) {
    q.append(s.substr(0, 57));
    q += "...";
  } else
    q.append(s);
  q += "\"";
  return q;
}

// Gives the XPath type name shown in XPTY0004 messages; "?" is reached only for a value outside
// the enum.
const char* TypeName(Type t) {
  switch (t) {
  case Type::Node:
    return "node()";
  case Type::Untyped:
    return "xs:untypedAtomic";
  case Type::String:
    return "xs:string";
  case Type::Boolean:
    return "xs:boolean";
  case Type::Integer:
    return "xs:integer";
  case Type::Decimal:
    return "xs:decimal";
  case Type::Double:
    return "xs:double";
  case Type::Date:
    return "xs:date";
  }
  return "?";
}

// days since 1970-01-01 of a proleptic Gregorian date
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so that the leap day falls at the end of the year, then splits them
  // into 400-year eras of 146097 days. Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy
  // 306, doe 135080, and 4*146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil with the same March-based eras; the result (y, m, d) is written through
// the reference parameters, and negative day counts give years before 1970.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// Accepts only the xs:date lexical form, without surrounding whitespace, because callers trim
// first. On success it replaces `out` with a Date item holding days since 1970-01-01 and the
// offset in minutes; on failure `out` is left untouched.
bool ParseDate(std::string_view s, Item& out) {
  // -?YYYY-MM-DD(Z|(+|-)hh:mm)?
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  std::size_t ys = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9')
    ++i;
  // The year needs at least four digits, and a longer year may not start with 0, so "0123" is
  // accepted but "01234" is rejected.
  if (i - ys < 4 || (i - ys > 4 && s[ys] == '0'))
    return false;
  std::int64_t year = 0;
  std::from_chars(s.data() + ys, s.data() + i, year);
  if (neg)
    year = -year;
  // Reads exactly two ASCII digits at `at` and checks the bounds first, so a short string fails
  // instead of reading past its end.
  auto two = [&](std::size_t at, unsigned& v) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9')
      return false;
    v = static_cast<unsigned>((s[at] - '0') * 10 + (s[at + 1] - '0'));
    return true;
  };
  unsigned month = 0, day = 0;
  if (i >= s.size() || s[i] != '-' || !two(i + 1, month) || i + 3 >= s.size() || s[i + 3] != '-' ||
      !two(i + 4, day))
    return false;
  // Skips "-MM-DD", six characters, which the checks above have already validated.
  i += 6;
  if (month < 1 || month > 12 || day < 1)
    return false;
  // February allows 29 here, and the leap-year test below rejects 29 February outside leap years.
  static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
    return false;
  // kNoTz marks a date without a timezone; "Z" stores 0, so a missing zone and UTC stay distinct.
  int tz = kNoTz;
  if (i < s.size()) {
    // A timezone must end the string: "Z" alone, or a sign with hh:mm exactly six characters long.
    if (s[i] == 'Z' && i + 1 == s.size())
      tz = 0;
    else if ((s[i] == '+' || s[i] == '-') && i + 6 == s.size() && s[i + 3] == ':') {
      unsigned hh = 0, mm = 0;
      if (!two(i + 1, hh) || !two(i + 4, mm) || hh > 14 || mm > 59 || (hh == 14 && mm != 0))
        return false;
      // Example "-05:30" gives -(5*60+30) = -330; offsets range from -840 to +840 because 14:00 is
      // the largest allowed.
      tz = static_cast<int>(hh * 60 + mm) * (s[i] == '-' ? -1 : 1);
    } else
      return false;
  }
  out = Item();
  out.T = Type::Date;
  out.Int = DaysFromCivil(year, month, day);
  out.TzMinutes = tz;
  return true;
}

// Writes the canonical form: the year is padded to at least four digits with its sign in front,
// then "Z" for offset 0, a signed hh:mm for any other offset, and nothing when there is no zone.
std::string DateToString(const Item& it) {
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(it.Int, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02u", y < 0 ? "-" : "",
                static_cast<long long>(y < 0 ? -y : y), m, d);
  std::string s = buf;
  if (it.TzMinutes == 0)
    s += "Z";
  else if (it.TzMinutes != kNoTz) {
    int tz = it.TzMinutes < 0 ? -it.TzMinutes : it.TzMinutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", it.TzMinutes < 0 ? '-' : '+', tz / 60, tz % 60);
    s += buf;
  }
  return s;
}

} // namespace

// Returns a view into `s`, so the result is valid only as long as the caller's text; an all-space
// string gives an empty view.
std::string_view TrimSpace(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsXmlSpace(s[b]))
    ++b;
  while (e > b && IsXmlSpace(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

// Checks the xs:double grammar by hand before strtod, because strtod would also accept forms such
// as "inf", "nan" or hex numbers that are not xs:double. "INF", "-INF" and "NaN" are matched
// exactly and are case-sensitive.
bool ParseDouble(std::string_view raw, double& out) {
  std::string_view s = TrimSpace(raw);
  if (s == "INF" || s == "+INF") {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == "-INF") {
    out = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == "NaN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    ++i;
  // Digits before and after the point are counted together, so "5.", ".5" and "5" pass but "." or
  // "+" alone do not.
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++digits;
    }
  }
  if (digits == 0)
    return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      ++i;
    std::size_t ed = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++ed;
    }
    if (ed == 0)
      return false;
  }
  // Trailing characters such as "1.5x" or "1 2" reject the whole string.
  if (i != s.size())
    return false;
  // The grammar check above guarantees s is non-empty here, so reading s[0] is in bounds.
  std::string copy(s[0] == '+' ? s.substr(1) : s);
  out = std::strtod(copy.c_str(), nullptr);
  return true;
}

// Builds the canonical xs:double string: plain decimals for magnitudes in [1e-6, 1e6), otherwise a
// mantissa with at least one fractional digit and "E" followed by an exponent without a plus sign
// or leading zeros.
std::string DoubleToString(double d) {
  if (std::isnan(d))
    return "NaN";
  if (std::isinf(d))
    return d > 0 ? "INF" : "-INF";
  if (d == 0)
    return std::signbit(d) ? "-0" : "0";
  // shortest digits that read back as the same double
  char buf[64];
  // With no precision given, to_chars yields the shortest scientific digits that round-trip to the
  // same double.
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  // sci: [-]D[.DDD]e[+-]XX
  bool neg = sci[0] == '-';
  std::string body = neg ? sci.substr(1) : sci;
  auto epos = body.find('e');
  std::string mant = body.substr(0, epos);
  int exp = std::stoi(body.substr(epos + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.')
      digits.push_back(c);
  // Keeps at least one digit, so for example 100 ("1e+02") reduces to the digits "1" with exponent
  // 2.
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  std::string out = neg ? "-" : "";
  double a = std::fabs(d);
  if (a >= 1e-6 && a < 1e6) {
    // plain decimal notation
    int point = exp + 1; // digits before the point
    // Example 0.00012: sci "1.2e-04", digits "12", exp -4, point -3, giving "0." + "000" + "12" =
    // "0.00012".
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += ".";
      out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
  }
  // Example 1e7: digits "1", exp 7, giving "1.0E7"; 1.5e-7 gives "1.5E-7".
  out += digits.substr(0, 1);
  out += ".";
  out += digits.size() > 1 ? digits.substr(1) : "0";
  out += 'E';
  out += std::to_string(exp);
  return out;
}

// Node items give an empty string here; node string values come from the document, which this
// function does not see.
std::string AtomicToString(const Item& it) {
  switch (it.T) {
  case Type::Untyped:
  case Type::String:
    return it.Text;
  case Type::Boolean:
    return it.Bool ? "true" : "false";
  case Type::Integer:
    return it.BigInt ? it.Num.ToString() : std::to_string(it.Int);
  case Type::Decimal:
    return it.Num.ToString();
  case Type::Double:
    return DoubleToString(it.Dbl);
  case Type::Date:
    return DateToString(it);
  case Type::Node:
    break;
  }
  return {};
}

// Widens an int64 Integer to BigDecimal; for every other type it returns Num as stored.
BigDecimal ToBig(const Item& it) {
  if (it.T == Type::Integer)
    return it.BigInt ? it.Num : BigDecimal::FromInt(it.Int);
  return it.Num;
}

double ToDouble(const Item& it) {
  switch (it.T) {
  case Type::Double:
    return it.Dbl;
  case Type::Integer:
    return it.BigInt ? it.Num.ToDouble() : static_cast<double>(it.Int);
  case Type::Decimal:
    return it.Num.ToDouble();
  case Type::Boolean:
    return it.Bool ? 1 : 0;
  // Strings, untyped values, dates and nodes give NaN rather than throwing; callers that need a
  // cast use CastAtomic.
  default:
    return std::numeric_limits<double>::quiet_NaN();
  }
}

// Keeps the int64 form whenever the value fits, which lets Arithmetic and CompareNumbers stay on
// their fast int64 paths.
Item MakeInteger(const BigDecimal& v) {
  Item it;
  it.T = Type::Integer;
  if (auto i = v.ToInt64())
    it.Int = *i;
  else {
    it.BigInt = true;
    it.Num = v;
  }
  return it;
}

// Raises FORG0001 quoting the source value in its canonical string form.
[[noreturn]] void CastError(const Item& a, const char* target) {
  throw XPathError("FORG0001",
                   "Cannot convert string " + Quoted(AtomicToString(a)) + " to " + target);
}

// Each target switches on the source type; any pair not handled there breaks out to the XPTY0004
// at the end, for example casting a Date to xs:double or any Node item.
Item CastAtomic(const Item& a, CastType target) {
  // Used only by the Date target, as ParseDate's output.
  Item out;
  switch (target) {
  case CastType::String:
  case CastType::Untyped:
    return Item::OfString(AtomicToString(a),
                          target == CastType::String ? Type::String : Type::Untyped);
  case CastType::Decimal:
    switch (a.T) {
    case Type::Untyped:
    case Type::String: {
      auto v = BigDecimal::Parse(TrimSpace(a.Text));
      if (!v)
        CastError(a, "xs:decimal");
      return Item::OfDecimal(*v);
    }
    case Type::Integer:
      return Item::OfDecimal(ToBig(a));
    case Type::Decimal:
      return a;
    // NaN and the infinities have no decimal value, so they raise FOCA0002 instead of FORG0001.
    case Type::Double:
      if (!std::isfinite(a.Dbl))
        throw XPathError("FOCA0002", "Cannot convert " + DoubleToString(a.Dbl) + " to xs:decimal");
      return Item::OfDecimal(BigDecimal::FromDouble(a.Dbl));
    case Type::Boolean:
      return Item::OfDecimal(BigDecimal::FromInt(a.Bool ? 1 : 0));
    default:
      break;
    }
    break;
  case CastType::Integer:
    switch (a.T) {
    case Type::Untyped:
    case Type::String: {
      auto v = BigDecimal::ParseInteger(TrimSpace(a.Text));
      if (!v)
        CastError(a, "xs:integer");
      return MakeInteger(*v);
    }
    case Type::Integer:
      return a;
    case Type::Decimal:
      return MakeInteger(a.Num.Truncated());
    case Type::Double:
      if (!std::isfinite(a.Dbl))
        throw XPathError("FOCA0002", "Cannot convert " + DoubleToString(a.Dbl) + " to xs:integer");
      return MakeInteger(BigDecimal::FromDouble(a.Dbl).Truncated());
    case Type::Boolean:
      return Item::OfInt(a.Bool ? 1 : 0);
    default:
      break;
    }
    break;
  case CastType::Double:
    switch (a.T) {
    case Type::Untyped:
    case Type::String: {
      double d = 0;
      if (!ParseDouble(a.Text, d))
        throw XPathError("FORG0001", "Cannot convert string " + Quoted(a.Text) + " to double");
      return Item::OfDouble(d);
    }
    case Type::Integer:
    case Type::Decimal:
    case Type::Double:
    case Type::Boolean:
      return Item::OfDouble(ToDouble(a));
    default:
      break;
    }
    break;
  case CastType::Boolean:
    switch (a.T) {
    case Type::Untyped:
    case Type::String: {
      std::string_view t = TrimSpace(a.Text);
      // Only the four forms "true", "1", "false" and "0" are accepted, compared after trimming and
      // case-sensitive.
      if (t == "true" || t == "1")
        return Item::OfBool(true);
      if (t == "false" || t == "0")
        return Item::OfBool(false);
      CastError(a, "xs:boolean");
    }
    case Type::Boolean:
      return a;
    case Type::Integer:
    case Type::Decimal:
    // Zero, negative zero and NaN give false; every other number gives true.
    case Type::Double: {
      double d = ToDouble(a);
      return Item::OfBool(d != 0 && !std::isnan(d));
    }
    default:
      break;
    }
    break;
  case CastType::Date:
    switch (a.T) {
    case Type::Untyped:
    case Type::String:
      if (!ParseDate(TrimSpace(a.Text), out))
        CastError(a, "xs:date");
      return out;
    case Type::Date:
      return a;
    default:
      break;
    }
    break;
  }
  throw XPathError("XPTY0004", std::string("Cannot cast ") + TypeName(a.T) + " to the target type");
}

bool InstanceOf(const Item& a, CastType target) {
  switch (target) {
  case CastType::String:
    return a.T == Type::String;
  case CastType::Untyped:
    return a.T == Type::Untyped;
  // xs:integer counts as an instance of xs:decimal, but neither counts as xs:double.
  case CastType::Decimal:
    return a.T == Type::Decimal || a.T == Type::Integer;
  case CastType::Integer:
    return a.T == Type::Integer;
  case CastType::Double:
    return a.T == Type::Double;
  case CastType::Boolean:
    return a.T == Type::Boolean;
  case CastType::Date:
    return a.T == Type::Date;
  }
  return false;
}

// An untyped operand that is not a valid xs:double raises FORG0001 through CastAtomic.
Item NumericOperand(const Item& a) {
  if (a.T == Type::Untyped)
    return CastAtomic(a, CastType::Double);
  if (!a.IsNumeric())
    throw XPathError("XPTY0004",
                     std::string("Arithmetic operator is not defined for ") + TypeName(a.T));
  return a;
}

Item Arithmetic(ArithOp op, const Item& x, const Item& y) {
  Item a = NumericOperand(x), b = NumericOperand(y);
  // If either operand is xs:double, both are promoted and IEEE rules apply: division by zero gives
  // INF or NaN, and mod uses fmod, which keeps the sign of the dividend.
  if (a.T == Type::Double || b.T == Type::Double) {
    double da = ToDouble(a), db = ToDouble(b);
    switch (op) {
    case ArithOp::Add:
      return Item::OfDouble(da + db);
    case ArithOp::Sub:
      return Item::OfDouble(da - db);
    case ArithOp::Mul:
      return Item::OfDouble(da * db);
    case ArithOp::Div:
      return Item::OfDouble(da / db);
    case ArithOp::Mod:
      return Item::OfDouble(std::fmod(da, db));
    // The quotient is truncated toward zero; a zero divisor raises FOAR0001, and a NaN or infinite
    // quotient raises FOAR0002, since neither can become an integer.
    case ArithOp::IDiv: {
      if (db == 0)
        throw XPathError("FOAR0001", "Integer division by zero");
      double q = da / db;
      if (!std::isfinite(q))
        throw XPathError("FOAR0002", "Integer division overflow");
      return MakeInteger(BigDecimal::FromDouble(std::trunc(q)));
    }
    }
  }
  // Fast path for two int64 integers. When a result overflows, the switch breaks and control falls
  // through to the BigDecimal code below.
  if (a.T == Type::Integer && b.T == Type::Integer && !a.BigInt && !b.BigInt) {
    std::int64_t r = 0;
    switch (op) {
    case ArithOp::Add:
      if (!__builtin_add_overflow(a.Int, b.Int, &r))
        return Item::OfInt(r);
      break;
    case ArithOp::Sub:
      if (!__builtin_sub_overflow(a.Int, b.Int, &r))
        return Item::OfInt(r);
      break;
    case ArithOp::Mul:
      if (!__builtin_mul_overflow(a.Int, b.Int, &r))
        return Item::OfInt(r);
      break;
    case ArithOp::Mod:
    case ArithOp::IDiv:
      if (b.Int == 0)
        throw XPathError("FOAR0001", "Integer division by zero");
      // A divisor of -1 goes to the BigDecimal path, because INT64_MIN / -1 overflows int64. C++
      // division truncates, so 7 idiv -2 is -3 and 7 mod -2 is 1.
      if (b.Int != -1)
        return Item::OfInt(op == ArithOp::Mod ? a.Int % b.Int : a.Int / b.Int);
      break;
    case ArithOp::Div:
      break;
    }
  }
  // Every remaining case lands here: decimals, big integers, overflowed int64 results and integer
  // `div`.
  BigDecimal da = ToBig(a), db = ToBig(b);
  bool integers = a.T == Type::Integer && b.T == Type::Integer;
  switch (op) {
  case ArithOp::Add:
    return integers ? MakeInteger(da + db) : Item::OfDecimal(da + db);
  case ArithOp::Sub:
    return integers ? MakeInteger(da - db) : Item::OfDecimal(da - db);
  case ArithOp::Mul:
    return integers ? MakeInteger(da * db) : Item::OfDecimal(da * db);
  // div always returns xs:decimal, even for two integers, so 6 div 3 gives a decimal 2.
  case ArithOp::Div: {
    if (db.IsZero())
      throw XPathError("FOAR0001", "Decimal divide by zero");
    // The quotient keeps at least 18 fractional digits, or more when an operand has more; for
    // example 1 div 3 is rounded to 18 places.
    int scale = std::max(18, std::max(da.Scale(), db.Scale()));
    return Item::OfDecimal(BigDecimal::Divide(da, db, scale, BigDecimal::Rounding::HalfDown));
  }
  case ArithOp::IDiv:
  case ArithOp::Mod: {
    if (db.IsZero())
      throw XPathError("FOAR0001",
                       integers ? "Integer division by zero" : "Decimal divide by zero");
    // The remainder is derived from the scale-0 quotient as da - db*q, so idiv and mod agree with
    // each other.
    BigDecimal q = BigDecimal::Divide(da, db, 0, BigDecimal::Rounding::Down);
    if (op == ArithOp::IDiv)
      return MakeInteger(q);
    BigDecimal r = da - db * q;
    return integers ? MakeInteger(r) : Item::OfDecimal(r);
  }
  }
  return Item();
}

namespace {

// Returns -1, 0 or 1. When either operand is NaN it sets `unordered` and returns 0, so callers
// must test the flag before using the result.
int CompareNumbers(const Item& a, const Item& b, bool& unordered) {
  unordered = false;
  if (a.T == Type::Double || b.T == Type::Double) {
    double da = ToDouble(a), db = ToDouble(b);
    if (std::isnan(da) || std::isnan(db)) {
      unordered = true;
      return 0;
    }
    return da < db ? -1 : da > db ? 1 : 0;
  }
  if (a.T == Type::Integer && b.T == Type::Integer && !a.BigInt && !b.BigInt)
    return a.Int < b.Int ? -1 : a.Int > b.Int ? 1 : 0;
  return BigDecimal::Compare(ToBig(a), ToBig(b));
}

} // namespace

// With `general` false, untyped values stay untyped and compare as strings, so comparing untyped
// with a number raises XPTY0004.
bool CompareAtomic(const Item& x, const Item& y, Cmp c, bool general) {
  const Item* a = &x;
  const Item* b = &y;
  Item ca, cb;
  if (general) {
    // untypedAtomic takes the type of the other operand (xs:double for numbers, xs:string
    // for strings and untypedAtomic)
    if (a->T == Type::Untyped && b->T != Type::Untyped && b->T != Type::String) {
      // An untyped value is cast to xs:double when the other operand is numeric, to xs:boolean
      // when it is boolean, and to xs:date otherwise. The cast can throw FORG0001.
      ca = CastAtomic(*a, b->IsNumeric()          ? CastType::Double
                          : b->T == Type::Boolean ? CastType::Boolean
                                                  : CastType::Date);
      a = &ca;
    } else if (b->T == Type::Untyped && a->T != Type::Untyped && a->T != Type::String) {
      cb = CastAtomic(*b, a->IsNumeric()          ? CastType::Double
                          : a->T == Type::Boolean ? CastType::Boolean
                                                  : CastType::Date);
      b = &cb;
    }
  }
  // Strings and untyped values compare byte by byte with std::string::compare, not with any
  // collation.
  bool sa = a->T == Type::String || a->T == Type::Untyped;
  bool sb = b->T == Type::String || b->T == Type::Untyped;
  if (sa && sb) {
    int r = a->Text.compare(b->Text);
    return Holds(c, r < 0 ? -1 : r > 0 ? 1 : 0);
  }
  if (a->IsNumeric() && b->IsNumeric()) {
    bool unordered = false;
    int r = CompareNumbers(*a, *b, unordered);
    // A NaN operand makes every comparison false except "not equal".
    if (unordered)
      return c == Cmp::Ne;
    return Holds(c, r);
  }
  // Subtracting the bools orders false before true.
  if (a->T == Type::Boolean && b->T == Type::Boolean)
    return Holds(c, static_cast<int>(a->Bool) - static_cast<int>(b->Bool));
  if (a->T == Type::Date && b->T == Type::Date) {
    // Converts a date to minutes in UTC; a date without a zone is treated as UTC. Example:
    // 2024-01-02+14:00 and 2024-01-01-10:00 both give d*1440 - 840 for the same d, so they compare
    // equal.
    auto minutes = [](const Item& d) {
      return d.Int * 1440 - (d.TzMinutes == kNoTz ? 0 : d.TzMinutes);
    };
    std::int64_t ma = minutes(*a), mb = minutes(*b);
    return Holds(c, ma < mb ? -1 : ma > mb ? 1 : 0);
  }
  throw XPathError("XPTY0004",
                   std::string("Cannot compare ") + TypeName(a->T) + " to " + TypeName(b->T));
}

// Unlike CompareAtomic, this never casts or throws: values of kinds that cannot be compared are
// simply not equal.
bool ValuesEqualForDistinct(const Item& a, const Item& b) {
  bool sa = a.T == Type::String || a.T == Type::Untyped;
  bool sb = b.T == Type::String || b.T == Type::Untyped;
  if (sa && sb)
    return a.Text == b.Text;
  if (a.IsNumeric() && b.IsNumeric()) {
    // Two xs:double NaN values count as one distinct value, although a NaN never compares equal to
    // itself.
    if (a.T == Type::Double && b.T == Type::Double && std::isnan(a.Dbl) && std::isnan(b.Dbl))
      return true;
    bool unordered = false;
    return CompareNumbers(a, b, unordered) == 0 && !unordered;
  }
  if (a.T == Type::Boolean && b.T == Type::Boolean)
    return a.Bool == b.Bool;
  if (a.T == Type::Date && b.T == Type::Date)
    return CompareAtomic(a, b, Cmp::Eq, false);
  // Mixed kinds, such as a string and a number or a node and anything else, are never equal here.
  return false;
}

// Makes the internal TypeName table available outside this file.
const char* TypeNameOf(Type t) {
  return TypeName(t);
}

} // namespace fakturon::check::xpath
