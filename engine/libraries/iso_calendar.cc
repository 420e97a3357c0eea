#include "engine/libraries/iso_calendar.h"

namespace vantrel {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil). Fields
// are taken as long, so that no value a platform hands out overflows.
long DaysFromCivil(long year, long month, long day) {
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long year_of_era = year - era * 400;
  const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// 1 Monday to 7 Sunday; 1970-01-01 was a Thursday.
long IsoWeekday(long days) {
  long weekday = (days + 3) % 7;
  return (weekday < 0 ? weekday + 7 : weekday) + 1;
}

}  // namespace

int DayOfYear(int year, int month, int day) {
  return int(DaysFromCivil(year, month, day) - DaysFromCivil(year, 1, 1) + 1);
}

IsoWeek IsoWeekOf(int year, int month, int day) {
  const long days = DaysFromCivil(year, month, day);
  // A week belongs to the year of its Thursday, and counts from that year's first Thursday.
  const long thursday = days - IsoWeekday(days) + 4;
  long week_year = year;
  if (thursday < DaysFromCivil(week_year, 1, 1)) --week_year;
  if (thursday >= DaysFromCivil(week_year + 1, 1, 1)) ++week_year;
  const long week = (thursday - DaysFromCivil(week_year, 1, 1)) / 7 + 1;
  return IsoWeek{int(week_year), int(week)};
}

}  // namespace vantrel
