/*
 * Checks that Date numbers days from 1899-12-30 as serial 0. It checks that FromYmd, Serial,
 * FromSerial and ToYmd invert each other over every day of the years 1 to 9999, that impossible
 * dates give an empty Date, and that the formatters pad year, month and day. CivilDayFromUnixDays
 * is checked on its own scale, where 1970-01-01 is day 0. The tables show that the two scales
 * differ by 25569 days, e.g. 9999-12-31 is 2958465 on one and 2932896 on the other.
 */
#include <gtest/gtest.h>

#include "base/date.h"

namespace fakturon {
namespace {

struct DayCase {
  int year, month, day;
  std::int32_t serial;
};

// The serials run straight across 1900: 1900-01-01 is 2, and 1900-03-01 is 2 plus 31 January days
// plus 28 February days, which is 61. Negative serials reach back to year 1.
TEST(Date, SerialsCountFromTheEpoch) {
  // Serials after February 1900 agree with the day numbers of spreadsheet programs.
  static const DayCase kCases[] = {
      {1899, 12, 30, 0},   {1899, 12, 31, 1},       {1900, 1, 1, 2},      {1900, 3, 1, 61},
      {1970, 1, 1, 25569}, {2000, 2, 29, 36585},    {2024, 3, 15, 45366}, {1, 1, 1, -693593},
      {1899, 12, 29, -1},  {9999, 12, 31, 2958465},
  };
  for (const DayCase& c : kCases) {
    const Date date = Date::FromYmd(c.year, c.month, c.day);
    EXPECT_EQ(date.Serial(), c.serial) << c.year << "-" << c.month << "-" << c.day;
    int y = 0, m = 0, d = 0;
    Date::FromSerial(c.serial).ToYmd(y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
  // A default Date tests false because it is unset, yet it still formats as serial 0.
  EXPECT_FALSE(Date());
  EXPECT_EQ(Date().FormatIso(), "1899-12-30");
}

TEST(Date, EveryDayOfYearsOneTo9999FollowsThePreviousOne) {
  Date previous = Date::FromYmd(1, 1, 1);
  int days = 1;
  for (int year = 1; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        if (!Date::IsValidYmd(year, month, day))
          continue;
        const Date date = Date::FromYmd(year, month, day);
        // The first day has no predecessor, so only the later days are checked for a step of
        // exactly one.
        if (year > 1 || month > 1 || day > 1) {
          ASSERT_EQ(date.Serial(), previous.Serial() + 1) << year << "-" << month << "-" << day;
          ++days;
        }
        int y = 0, m = 0, d = 0;
        date.ToYmd(y, m, d);
        // Packing year, month and day into one number, e.g. 20240315, lets a single assertion
        // compare all three.
        ASSERT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day);
        previous = date;
      }
    }
  }
  // The count equals the span of serials: 2958465 minus -693593 plus one.
  EXPECT_EQ(days, 3652059); // 9999 years of 365 days and 2424 leap days
}

TEST(Date, InvalidDatesAreEmpty) {
  static const int kInvalid[][3] = {
      {0, 12, 31},    {10000, 1, 1}, {2024, 0, 1},  {2024, 13, 1}, {2024, 1, 0},
      {2024, 1, 32},  {2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 4, 31},
      {2024, 1, 257}, {2024, -1, 1}, {2024, 1, -1},
  };
  for (const auto& [y, m, d] : kInvalid) {
    EXPECT_FALSE(Date::IsValidYmd(y, m, d)) << y << "-" << m << "-" << d;
    EXPECT_FALSE(Date::FromYmd(y, m, d)) << y << "-" << m << "-" << d;
  }
  EXPECT_TRUE(Date::IsValidYmd(2000, 2, 29));
  EXPECT_TRUE(Date::IsValidYmd(2024, 2, 29));
}

TEST(Date, Formats) {
  const Date date = Date::FromYmd(987, 6, 5);
  EXPECT_EQ(date.Format102(), "09870605");
  EXPECT_EQ(date.FormatGerman(), "05.06.0987");
  EXPECT_EQ(date.FormatIso(), "0987-06-05");
  EXPECT_EQ(date.Year(), 987);
}

TEST(Date, CivilDayFromUnixDays) {
  static const DayCase kCases[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},      {2000, 3, 1, 11017},
      {2023, 11, 14, 19675}, {9999, 12, 31, 2932896}, {1, 1, 1, -719162},
  };
  for (const DayCase& c : kCases) {
    const CivilDay day = CivilDayFromUnixDays(c.serial);
    EXPECT_EQ(day.year, c.year) << c.serial;
    EXPECT_EQ(day.month, c.month) << c.serial;
    EXPECT_EQ(day.day, c.day) << c.serial;
  }
}

} // namespace
} // namespace fakturon
