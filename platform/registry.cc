/*
 * Looks up one value in the text of a registry file by scanning it from the top.
 * QueryRegistryValue loads the file and hands its text to FindRegistryValue, which notes at each
 * key line whether the wanted key has begun and parses the data of the first value whose name
 * matches. The helpers work on views into that text, and only the returned value owns its string.
 * Nothing is kept between lookups.
 */
#include "platform/registry.h"

#include <fstream>
#include <sstream>

#include "platform/settings.h"

namespace vantrel {
namespace {

// Folds ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters must
// match exactly.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// Taking '\r' as blank lets files with CRLF line ends parse like those with LF. The result points
// into `text`.
std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Lets "\Drivers\BuiltIn" and "Drivers\BuiltIn" name the same key. Backslashes inside the path are
// left alone.
std::string_view StripBackslashes(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

bool IsRootName(std::string_view name, RegistryRoot root) {
  if (root == RegistryRoot::kLocalMachine) {
    return EqualsIgnoringCase(name, "HKEY_LOCAL_MACHINE") || EqualsIgnoringCase(name, "HKLM");
  }
  return EqualsIgnoringCase(name, "HKEY_CURRENT_USER") || EqualsIgnoringCase(name, "HKCU");
}

// A key line "[ROOT\path]" names the wanted key when its root and its path both match.
bool KeyLineMatches(std::string_view line, RegistryRoot root, std::string_view key) {
  // The caller has checked both brackets and a length of at least 2, so the subtraction cannot
  // wrap.
  std::string_view inside = line.substr(1, line.size() - 2);
  size_t slash = inside.find('\\');
  // Without a backslash, as in "[HKLM]", the whole text is the root name and the path is empty.
  std::string_view root_name = inside.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{}
                                                          : inside.substr(slash + 1);
  return IsRootName(root_name, root) &&
         EqualsIgnoringCase(StripBackslashes(path), StripBackslashes(key));
}

// Reads a quoted text with \\ and \" escapes at the start of `text`; advances past it.
std::optional<std::string> ReadQuoted(std::string_view* text) {
  // On failure `text` is left as it was; only a closing quote moves it forward.
  if (text->empty() || text->front() != '"') return std::nullopt;
  std::string result;
  for (size_t i = 1; i < text->size(); ++i) {
    char c = (*text)[i];
    if (c == '"') {
      text->remove_prefix(i + 1);
      return result;
    }
    // The character after a backslash is taken literally, so an escaped quote does not end the
    // text.
    if (c == '\\' && i + 1 < text->size()) c = (*text)[++i];
    result.push_back(c);
  }
  return std::nullopt;
}

std::optional<uint32_t> ParseDword(std::string_view hex) {
  // Eight hex digits are exactly 32 bits, so the sum below cannot overflow.
  if (hex.empty() || hex.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : hex) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

RegistryValue ParseValueData(std::string_view data) {
  RegistryValue value;
  std::string_view rest = data;
  // Anything but blanks after the closing quote disqualifies the string. Data that fits neither
  // form, including a malformed dword, keeps the default type kOther.
  if (std::optional<std::string> text = ReadQuoted(&rest); text && Trim(rest).empty()) {
    value.type = RegistryValue::Type::kString;
    value.text = std::move(*text);
  } else if (data.substr(0, 6) == "dword:") {
    if (std::optional<uint32_t> number = ParseDword(data.substr(6))) {
      value.type = RegistryValue::Type::kDword;
      value.number = *number;
    }
  }
  return value;
}

}  // namespace

std::optional<RegistryValue> FindRegistryValue(std::string_view file_text, RegistryRoot root,
                                               std::string_view key, std::string_view name) {
  // Values before the first key line belong to no key and are skipped. A key that appears twice is
  // searched in both places.
  bool in_key = false;
  while (!file_text.empty()) {
    size_t end = file_text.find('\n');
    std::string_view line = Trim(file_text.substr(0, end));
    // Consumed before any `continue`, so the loop always advances. A last line without '\n'
    // empties the text.
    file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      in_key = KeyLineMatches(line, root, key);
      continue;
    }
    if (!in_key) continue;
    std::string_view rest = line;
    // The name is read as a quoted text first, so an '=' inside it is not taken for the separator.
    std::optional<std::string> value_name = ReadQuoted(&rest);
    rest = Trim(rest);
    if (!value_name || rest.empty() || rest.front() != '=') continue;
    if (!EqualsIgnoringCase(*value_name, name)) continue;
    // The first match decides, even when its data comes out as kOther.
    return ParseValueData(Trim(rest.substr(1)));
  }
  return std::nullopt;
}

std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::string_view key,
                                                std::string_view name) {
  std::string path = GetSetting("REGISTRY_FILE", "");
  if (path.empty()) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // The temporary string lives until the call returns, and the result holds its own copy of the
  // text.
  return FindRegistryValue(text.str(), root, key, name);
}

}  // namespace vantrel
