#include "engine/libraries/counter_store.h"

#include <charconv>

#include "platform/locked_file.h"

namespace vantrel {
namespace {

// A counter file: optional sign, digits, optional line feed; nothing else.
std::optional<int64_t> ParseCounterFile(const std::string& text) {
  std::string_view digits(text);
  if (!digits.empty() && digits.back() == '\n') digits.remove_suffix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      value > kLargestCounterNumber || value < -kLargestCounterNumber) {
    return std::nullopt;
  }
  return value;
}

bool Within(int64_t value, int64_t from, int64_t to) {
  return from <= to ? value >= from && value <= to : value <= from && value >= to;
}

}  // namespace

std::optional<int64_t> NextCounterNumber(std::optional<int64_t> last, const CounterRule& rule) {
  if (!last) return rule.start;
  // Both within ±2^53, so the sum cannot overflow 64 bits.
  int64_t next = *last + rule.step;
  if (rule.wrap) return Within(next, rule.start, *rule.wrap) ? next : rule.start;
  if (next > kLargestCounterNumber || next < -kLargestCounterNumber) return std::nullopt;
  return next;
}

CounterTake TakeCounterNumber(const std::string& host_path, const CounterRule& rule, bool advance,
                              std::optional<int64_t> last) {
  CounterTake take;
  // Only a writer locks: a reader sees the file whole, before or after a replacement, and a
  // read leaves nothing behind (not even the lock file).
  std::optional<LockedFile> lock;
  if (advance) {
    lock.emplace(host_path);
    if (!lock->ok()) {
      take.error = lock->error();
      return take;
    }
  }
  if (!last) {
    std::optional<std::string> text;
    if (!ReadSmallFile(host_path, 64, &text, &take.error)) return take;
    if (text) {
      last = ParseCounterFile(*text);
      if (!last) {
        take.error = "it holds no counter number";
        return take;
      }
    }
  }
  std::optional<int64_t> next = NextCounterNumber(last, rule);
  if (!next) {
    take.error = "it has no number left";
    return take;
  }
  if (advance && !lock->Replace(std::to_string(*next) + "\n")) {
    take.error = lock->error();
    return take;
  }
  take.ok = true;
  take.number = *next;
  return take;
}

}  // namespace vantrel
