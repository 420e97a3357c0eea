#include "artwork/dxf_groups.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/printable_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kBinarySentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF");
// dxflib reads a line into 1024 bytes; longer strings are cut here (they are names and texts,
// never geometry), longer numbers are not numbers.
constexpr size_t kMaxValue = 1000;
// The highest spline degree that is flattened (de Boor's work grows with its square).
constexpr int64_t kMaxSplineDegree = 25;

enum class ValueType { kString, kReal, kInt16, kInt32, kInt64 };

// The type of a group's value by its code, as the DXF reference lists them.
ValueType TypeOf(int code) {
  auto in = [code](int low, int high) { return code >= low && code <= high; };
  if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059)) {
    return ValueType::kReal;
  }
  if (in(60, 79) || in(170, 179) || in(270, 299) || in(370, 389) || in(400, 409) ||
      in(1060, 1070)) {
    return ValueType::kInt16;
  }
  if (in(90, 99) || in(420, 429) || in(440, 449) || code == 1071) return ValueType::kInt32;
  if (in(160, 169) || in(450, 459)) return ValueType::kInt64;
  return ValueType::kString;
}

// The lines of the text: LF, CRLF or CR ends, each with its number from 1.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Next(std::string_view* line) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", at_);
    if (end == std::string_view::npos) end = text_.size();
    *line = text_.substr(at_, end - at_);
    at_ = end;
    if (at_ < text_.size() && text_[at_] == '\r') ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    ++number_;
    return true;
  }
  size_t Number() const { return number_; }
  // Whether the rest holds anything but white space.
  bool AtEnd() const { return text_.find_first_not_of(" \t\r\n", at_) == std::string_view::npos; }
  void SkipBlankLines() {
    while (at_ < text_.size()) {
      size_t end = text_.find_first_of("\r\n", at_);
      if (end == std::string_view::npos) end = text_.size();
      if (text_.substr(at_, end - at_).find_first_not_of(" \t") != std::string_view::npos) return;
      std::string_view skipped;
      Next(&skipped);
    }
  }

 private:
  std::string_view text_;
  size_t at_ = 0, number_ = 0;
};

std::string_view Trim(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool ParseInteger(std::string_view text, int64_t* value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseReal(std::string_view text, double* value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 100 || text[0] == '+') return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

struct Group {
  int code;
  std::string_view value;
  size_t line;  // of the value
  int64_t number = 0;
};

std::string At(size_t line) { return "line " + std::to_string(line) + ": "; }

// Checks a group's value against its code's type.
bool CheckValue(Group* group, std::string* error) {
  ValueType type = TypeOf(group->code);
  if (type == ValueType::kString) {
    if (group->value.size() > kMaxValue) group->value = group->value.substr(0, kMaxValue);
    return true;
  }
  bool whole = type != ValueType::kReal;
  double real;
  bool number = whole ? ParseInteger(group->value, &group->number) : ParseReal(group->value, &real);
  if (!number) {
    *error = At(group->line) + "\"" + PrintableText(group->value, 40) + "\" is not " +
             (whole ? "a whole number" : "a finite number") + " (group code " +
             std::to_string(group->code) + ")";
    return false;
  }
  static const struct { int64_t low, high; } kRange[] = {
      {0, 0}, {0, 0}, {INT16_MIN, UINT16_MAX}, {INT32_MIN, INT32_MAX}, {INT64_MIN, INT64_MAX}};
  const auto& range = kRange[int(type)];
  if (whole && (group->number < range.low || group->number > range.high)) {
    *error = At(group->line) + std::to_string(group->number) + " is out of range for group code " +
             std::to_string(group->code);
    return false;
  }
  return true;
}

// The counts that dxflib allocates for, by entity type: the group that announces the count and
// the group that starts each counted item.
struct Count {
  const char* entity;
  int count_code, item_code;
  const char* items;
};
constexpr Count kCounts[] = {
    {"LWPOLYLINE", 90, 10, "vertices"}, {"SPLINE", 72, 40, "knots"},
    {"SPLINE", 73, 10, "control points"}, {"SPLINE", 74, 11, "fit points"},
    {"LEADER", 76, 10, "vertices"},
};

// Checks the counts that one entity (its groups from its 0 group on) announces.
bool CheckEntity(const std::vector<Group>& entity, std::string* error) {
  if (entity.empty()) return true;
  std::string_view type = entity.front().value;
  for (const Count& count : kCounts) {
    if (type != count.entity) continue;
    int64_t items = 0;
    for (const Group& g : entity) items += g.code == count.item_code;
    for (const Group& g : entity) {
      if (g.code == count.count_code && g.number > items) {
        *error = At(g.line) + "the " + std::string(type) + " announces " +
                 std::to_string(g.number) + " " + count.items + " but holds " +
                 std::to_string(items);
        return false;
      }
    }
  }
  if (type == "SPLINE") {
    for (const Group& g : entity) {
      if (g.code == 71 && (g.number < 1 || g.number > kMaxSplineDegree)) {
        *error = At(g.line) + "a SPLINE of degree " + std::to_string(g.number) +
                 " (1 to " + std::to_string(kMaxSplineDegree) + " are read)";
        return false;
      }
    }
  }
  return true;
}

// Follows the sections, the header's $INSUNITS and the entity types as the groups go by.
class Tracker {
 public:
  explicit Tracker(DxfGroups* out) : out_(out) {}
  void Take(const Group& g) {
    if (section_name_follows_ && g.code == 2) section_ = g.value;
    if (units_follow_ && g.code == 70) out_->insunits = int(g.number);
    units_follow_ = section_ == "HEADER" &&
                    ((g.code == 9 && g.value == "$INSUNITS") || (units_follow_ && g.code != 9));
    section_name_follows_ = g.code == 0 && g.value == "SECTION";
    if (g.code != 0) return;
    if (g.value == "ENDSEC") section_ = {};
    if ((section_ == "ENTITIES" || section_ == "BLOCKS") && g.value != "SECTION") {
      ++out_->entities[std::string(g.value)];
    }
  }

 private:
  DxfGroups* out_;
  std::string_view section_;
  bool section_name_follows_ = false, units_follow_ = false;
};

void Write(const Group& g, std::string* text) {
  *text += std::to_string(g.code);
  *text += '\n';
  text->append(g.value);
  *text += '\n';
}

std::string_view Text(const Bytes& bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// The next group: its code line and its value line. False at the end of the text; *error is set
// when the text ends inside a group or a code is not a group code.
bool NextGroup(Lines* lines, Group* group, std::string* error) {
  std::string_view code_line, value_line;
  if (!lines->Next(&code_line)) return false;
  size_t code_number = lines->Number();
  int64_t code;
  if (!ParseInteger(Trim(code_line), &code) || code < -5 || code > 1071) {
    *error = At(code_number) + "\"" + PrintableText(Trim(code_line), 40) +
             "\" is not a group code";
    return false;
  }
  if (!lines->Next(&value_line)) {
    *error = At(code_number) + "the file ends inside a group (truncated?)";
    return false;
  }
  *group = Group{int(code), Trim(value_line), lines->Number()};
  return true;
}

}  // namespace

DxfKind DxfKindOf(const Bytes& bytes) {
  std::string_view text = Text(bytes);
  if (text.starts_with(kBinarySentinel)) return DxfKind::kBinary;
  Lines lines(text.substr(0, std::min<size_t>(text.size(), 64 * 1024)));
  lines.SkipBlankLines();
  Group g;
  std::string error;
  while (NextGroup(&lines, &g, &error)) {
    if (g.code == 999) continue;
    return g.code == 0 && g.value == "SECTION" ? DxfKind::kAscii : DxfKind::kNone;
  }
  return DxfKind::kNone;
}

bool ReadDxfGroups(const Bytes& bytes, DxfGroups* out, std::string* error) {
  if (bytes.size() > kMaxDxfBytes) {
    *error = "the file is larger than " + std::to_string(kMaxDxfBytes >> 20) + " MiB";
    return false;
  }
  Lines lines(Text(bytes));
  lines.SkipBlankLines();
  out->text.reserve(bytes.size());
  Tracker tracker(out);
  std::vector<Group> entity;
  Group g;
  error->clear();
  while (NextGroup(&lines, &g, error)) {
    if (g.code == 999) continue;
    if (!CheckValue(&g, error)) return false;
    if (g.code == 0) {
      if (!CheckEntity(entity, error)) return false;
      for (const Group& e : entity) Write(e, &out->text);
      entity.clear();
    }
    tracker.Take(g);
    entity.push_back(g);
    if (g.code == 0 && g.value == "EOF") {
      Write(g, &out->text);
      return true;
    }
  }
  if (error->empty()) *error = "the file ends before its EOF group (truncated?)";
  return false;
}

}  // namespace vantrel
