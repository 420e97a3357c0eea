#include "engine/extensions/wide_text.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/utf.h"

namespace vantrel {

char16_t* NewWideText(const char* utf8, size_t length) {
  std::u16string wide = Utf8ToUtf16(std::string_view(utf8, length));
  char16_t* copy = new char16_t[wide.size() + 1];
  std::memcpy(copy, wide.data(), wide.size() * sizeof(char16_t));
  copy[wide.size()] = u'\0';
  return copy;
}

}  // namespace vantrel
