#pragma once
// Calendar dates as a day count since 1899-12-30; 0 means "not given".

#include <cstdint>
#include <string>

namespace fakturon {

// A day of the proleptic Gregorian calendar as year, month (1..12) and day of the month.
struct CivilDay {
  int year = 0;
  int month = 0;
  int day = 0;
};

// The calendar day of a day count since 1970-01-01, for timestamps such as the PDF dates.
CivilDay CivilDayFromUnixDays(std::int64_t days);

class Date {
public:
  constexpr Date() = default;
  static constexpr Date FromSerial(std::int32_t days) { return Date(days); }
  // A valid Gregorian date (year 1..9999); an invalid one gives the empty date.
  static Date FromYmd(int year, int month, int day);
  static bool IsValidYmd(int year, int month, int day);

  constexpr std::int32_t Serial() const { return FDays; }
  constexpr bool IsSet() const { return FDays != 0; }
  constexpr explicit operator bool() const { return IsSet(); }

  // Year, month and day; the empty date gives 1899-12-30, the epoch.
  void ToYmd(int& year, int& month, int& day) const;
  int Year() const;

  // "yyyymmdd" (CII format 102), "dd.mm.yyyy" (German), "yyyy-mm-dd" (ISO). Each formats the
  // epoch for the empty date; callers decide whether an empty date is shown.
  std::string Format102() const;
  std::string FormatGerman() const;
  std::string FormatIso() const;

  friend constexpr bool operator==(Date a, Date b) { return a.FDays == b.FDays; }

private:
  constexpr explicit Date(std::int32_t days) : FDays(days) {}
  std::int32_t FDays = 0;
};

} // namespace fakturon
