// Calendar numbers that the date tokens need beyond the local time's fields: the day of the year
// and the ISO 8601 week with its week-based year. Computed from the year, month and day alone
// (the proleptic Gregorian calendar), so they never depend on the platform's day of the week.
#ifndef VANTREL_ENGINE_LIBRARIES_ISO_CALENDAR_H_
#define VANTREL_ENGINE_LIBRARIES_ISO_CALENDAR_H_

namespace vantrel {

struct IsoWeek {
  int year;  // the week-based year: the year of the week's Thursday
  int week;  // 1 to 52 or 53
};

// Day of the year, 1 on 1 January to 365 or 366. Both functions take a real date (month 1 to
// 12, day within the month); fields out of range give some number, never undefined behaviour.
int DayOfYear(int year, int month, int day);

// The ISO 8601 week of a date: weeks start on Monday, and week 1 is the week that holds the
// year's first Thursday, so 1 January may lie in week 52 or 53 of the year before and
// 31 December in week 1 of the next.
IsoWeek IsoWeekOf(int year, int month, int day);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_ISO_CALENDAR_H_
