// Counters kept in files: the numbers of a named counter handed out in turn, across jobs and
// processes, never one twice and never one lost (platform/locked_file.h). The file holds the last
// number given, in decimal, and a line feed; a missing file is a counter that has given none.
//
// Numbers are whole and within ±2^53, where a script's numbers are exact.
#ifndef VANTREL_ENGINE_LIBRARIES_COUNTER_STORE_H_
#define VANTREL_ENGINE_LIBRARIES_COUNTER_STORE_H_

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

inline constexpr int64_t kLargestCounterNumber = int64_t{1} << 53;

// How a counter counts: its first number, the step to the next (not 0) and, optionally, the
// last number before it starts again from the first (at or after start in the step's direction).
struct CounterRule {
  int64_t start = 1;
  int64_t step = 1;
  std::optional<int64_t> wrap;
};

// The number after last (start when the counter has given none); with a wrap, start again once
// the next number would pass the wrap or lies outside start to wrap. Nullopt when the next
// number would pass ±kLargestCounterNumber without a wrap.
std::optional<int64_t> NextCounterNumber(std::optional<int64_t> last, const CounterRule& rule);

struct CounterTake {
  bool ok = false;
  int64_t number = 0;     // the next number (ok)
  std::string error;      // why not (not ok): the file cannot be locked, read or written, ...
};

// The next number of the counter file at host_path, under the file's lock. With advance it is
// given: the file holds it on return. Without, the file is left as it was and the number is the
// one that the next advance would give; with `last` the caller's own last number stands in for
// the file's (a trial run that counts on its own, without writing).
CounterTake TakeCounterNumber(const std::string& host_path, const CounterRule& rule, bool advance,
                              std::optional<int64_t> last = std::nullopt);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_COUNTER_STORE_H_
