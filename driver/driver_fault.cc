/*
 * Converts faults between text and value through one table of names, so a parsed kind is named
 * again by the same spelling.
 */
#include "driver/driver_fault.h"

#include <charconv>

namespace krxsim {
namespace {

struct NamedKind {
  const char* name;
  FaultKind kind;
};

// ParseFault's error message lists these names separately, so a new kind must be added there too.
constexpr NamedKind kKinds[] = {
    {"stall", FaultKind::kStall}, {"error", FaultKind::kError},
    {"write", FaultKind::kWrite}, {"ioctl", FaultKind::kRequest},
    {"no-event", FaultKind::kNoEvent}, {"pool", FaultKind::kPool},
    {"gone", FaultKind::kGone},
};

}  // namespace

const char* FaultName(FaultKind kind) {
  for (const NamedKind& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

std::optional<Fault> ParseFault(std::string_view text, std::string* error) {
  // Without an '@', find returns npos and the name is the whole text.
  std::string_view name = text.substr(0, text.find('@'));
  Fault fault;
  bool known = false;
  for (const NamedKind& k : kKinds) {
    if (name == k.name) {
      fault.kind = k.kind;
      known = true;
    }
  }
  if (!known) {
    *error = "unknown fault '" + std::string(name) +
             "': expected stall, error, write, ioctl, no-event, pool or gone";
    return std::nullopt;
  }
  // "stall" skips this and keeps at_byte 0; "stall@" enters with an empty count and is refused.
  if (name.size() < text.size()) {
    std::string_view count = text.substr(name.size() + 1);
    auto [end, status] = std::from_chars(count.data(), count.data() + count.size(), fault.at_byte);
    // from_chars stops quietly at the x of "12x", so end must be compared; status catches signs
    // and 64-bit overflow.
    if (count.empty() || status != std::errc() || end != count.data() + count.size()) {
      *error = "bad point '" + std::string(count) + "' of fault " + std::string(name) +
               ": expected a whole number of bytes";
      return std::nullopt;
    }
  }
  return fault;
}

}  // namespace krxsim
