/*
 * Converts between the day serial that Date stores and year, month and day through std::chrono,
 * and formats dates as zero-padded text. Both directions pass through sys_days: a serial is the
 * distance from kEpoch, and a Unix day count is the distance from chrono's epoch.
 */
#include "base/date.h"

#include <chrono>

#include <fmt/format.h>

namespace fakturon {
namespace {

namespace chrono = std::chrono;

constexpr chrono::sys_days kEpoch = chrono::year{1899} / 12 / 30;

CivilDay CivilDayOf(chrono::sys_days day) {
  const chrono::year_month_day ymd{day};
  return CivilDay{static_cast<int>(ymd.year()), static_cast<int>(unsigned{ymd.month()}),
                  static_cast<int>(unsigned{ymd.day()})};
}

} // namespace

CivilDay CivilDayFromUnixDays(std::int64_t days) {
  return CivilDayOf(chrono::sys_days{chrono::days{days}});
}

bool Date::IsValidYmd(int year, int month, int day) {
  // The range checks come first: chrono keeps month and day in a byte.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
    return false;
  // ok() rejects a day beyond the end of its month, such as the 30th of February.
  return (chrono::year{year} / month / day).ok();
}

Date Date::FromYmd(int year, int month, int day) {
  if (!IsValidYmd(year, month, day))
    return Date();
  const chrono::sys_days date = chrono::year{year} / month / day;
  // 1900-01-01 gives 2 and 1970-01-01 gives 25569; 1899-12-30 itself gives 0, the value IsSet
  // reads as not given.
  return Date(static_cast<std::int32_t>((date - kEpoch).count()));
}

void Date::ToYmd(int& year, int& month, int& day) const {
  const CivilDay c = CivilDayOf(kEpoch + chrono::days{FDays});
  year = c.year;
  month = c.month;
  day = c.day;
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
