#include "host/conveyor_option.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/job_options.h"

namespace vantrel {
namespace {

// A whole text that is one finite number.
bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(*value);
}

}  // namespace

bool ParseConveyorOption(const std::string& text, std::optional<krxsim::Conveyor>* conveyor,
                         std::string* error) {
  double speed = 0;
  if (ParseNumber(text, &speed)) {
    *conveyor = krxsim::Conveyor::Steady(speed);
    return true;
  }
  Bytes bytes;
  if (!ReadFile(text, &bytes)) {
    *error = "--conveyor needs counts per millisecond or a file of encoder readings: " + text;
    return false;
  }
  std::vector<double> readings;
  std::string word;
  bytes.push_back(' ');
  for (uint8_t byte : bytes) {
    if (!std::isspace(byte)) {
      word.push_back(char(byte));
      continue;
    }
    if (word.empty()) continue;
    double reading = 0;
    if (!ParseNumber(word, &reading)) {
      *error = text + ": reading " + std::to_string(readings.size() + 1) + " is no number: " +
               word.substr(0, 40);
      return false;
    }
    readings.push_back(reading);
    word.clear();
  }
  if (readings.empty()) {
    *error = text + ": no encoder readings";
    return false;
  }
  *conveyor = krxsim::Conveyor::Recorded(std::move(readings));
  return true;
}

}  // namespace vantrel
