// The controller's local calendar time, to the second.
#ifndef VANTREL_PLATFORM_LOCAL_TIME_H_
#define VANTREL_PLATFORM_LOCAL_TIME_H_

namespace vantrel {

struct LocalTime {
  int Year;       // e.g. 2026
  int Month;      // 1 to 12
  int DayOfWeek;  // 0 Sunday to 6 Saturday
  int Day;        // day of the month, 1 to 31
  int Hour;       // 0 to 23
  int Minute;     // 0 to 59
  int Second;     // 0 to 59 (60 in a leap second)
};

// The current local time in the time zone of the process.
LocalTime GetLocalTime();

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_LOCAL_TIME_H_
