#include "base/date.h"

#include <fmt/format.h>

namespace fakturon {
namespace {

// Days from 0000-03-01 based civil calendar (H. Hinnant's algorithm), shifted to 1899-12-30.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

const std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);

} // namespace

bool Date::IsValidYmd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
    return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int limit = kDays[month - 1];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap)
    limit = 29;
  return day <= limit;
}

Date Date::FromYmd(int year, int month, int day) {
  if (!IsValidYmd(year, month, day))
    return Date();
  return Date(static_cast<std::int32_t>(DaysFromCivil(year, month, day) - kEpoch));
}

void Date::ToYmd(int& year, int& month, int& day) const {
  CivilFromDays(kEpoch + days_, year, month, day);
}

int Date::Year() const {
  int y, m, d;
  ToYmd(y, m, d);
  return y;
}

std::string Date::Format102() const {
  int y, m, d;
  ToYmd(y, m, d);
  return fmt::format("{:04}{:02}{:02}", y, m, d);
}

std::string Date::FormatGerman() const {
  int y, m, d;
  ToYmd(y, m, d);
  return fmt::format("{:02}.{:02}.{:04}", d, m, y);
}

std::string Date::FormatIso() const {
  int y, m, d;
  ToYmd(y, m, d);
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

} // namespace fakturon
