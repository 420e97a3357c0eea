/*
 * Reads the conveyor option as a constant speed or, when the value is not a number in range, as a
 * file of readings checked word by word. *conveyor is set only once the whole value has been
 * accepted.
 */
#include "host/conveyor_option.h"

#include <cctype>
#include <vector>

#include "host/command_line.h"
#include "host/tool_files.h"

namespace vantrel {
namespace {

constexpr double kLargest = 1e15;  // counts, and counts per millisecond, either way

bool ParseCount(const std::string& text, double* value) {
  return ParseNumber(text, -kLargest, kLargest, value);
}

}  // namespace

std::string TakeConveyor(const std::string& value,
                         std::optional<runner::ConveyorSettings>* conveyor) {
  double speed = 0;
  // The number is tried first, so "12" is a speed even where a file has that name; "./12" reaches
  // the file.
  if (ParseCount(value, &speed)) {
    *conveyor = runner::ConveyorSettings{speed, {}};
    return "";
  }
  Bytes bytes;
  std::string error;
  if (!ReadInputFile(value, "the encoder readings", &bytes, &error)) {
    return "expected encoder counts per millisecond, or a file of encoder readings (" + error +
           ")";
  }
  std::vector<double> readings;
  std::string word;
  // Ends the last word when the file does not end in white space.
  bytes.push_back(' ');
  for (uint8_t byte : bytes) {
    if (!std::isspace(byte)) {
      word.push_back(char(byte));
      continue;
    }
    if (word.empty()) continue;
    double reading = 0;
    if (!ParseCount(word, &reading)) {
      // At most 40 characters, with '?' for unprintable ones, so that a binary file does not
      // garble the message.
      std::string shown = word.substr(0, 40);
      for (char& c : shown) c = std::isprint(static_cast<unsigned char>(c)) ? c : '?';
      return "expected encoder readings, one number per millisecond; reading " +
             std::to_string(readings.size() + 1) + " is '" + shown + "'";
    }
    readings.push_back(reading);
    word.clear();
  }
  if (readings.empty()) return "expected encoder readings; the file holds none";
  *conveyor = runner::ConveyorSettings{0, std::move(readings)};
  return "";
}

}  // namespace vantrel
