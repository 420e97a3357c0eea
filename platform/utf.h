// UTF-8 and UTF-16 conversions for file names, directory listings and the unicode text encoding.
#ifndef VANTREL_PLATFORM_UTF_H_
#define VANTREL_PLATFORM_UTF_H_

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Converts UTF-8 to UTF-16. Characters above U+FFFF become surrogate pairs. A byte that does not
// start a well-formed sequence (a stray continuation byte, a truncated or overlong sequence, an
// encoded surrogate or a value above U+10FFFF) becomes U+FFFD, as the controller's code page 65001
// conversion does, so the result always has text for every input.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The offset of the first byte of utf8 that does not begin a well-formed sequence (the bytes that
// Utf8ToUtf16 turns into U+FFFD), or std::string_view::npos when the text is valid UTF-8.
size_t FindInvalidUtf8(std::string_view utf8);

// Converts UTF-16 to UTF-8. A lone or reversed surrogate makes the conversion incomplete, and an
// incomplete conversion gives no text at all.
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_UTF_H_
