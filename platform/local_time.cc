#include "platform/local_time.h"

#include <ctime>

namespace vantrel {

LocalTime GetLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm fields{};
  // localtime_r, not localtime: the job thread and the host's threads may both ask.
  if (localtime_r(&now, &fields) == nullptr) return LocalTime{1970, 1, 4, 1, 0, 0, 0};
  return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_wday, fields.tm_mday,
                   fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

}  // namespace vantrel
