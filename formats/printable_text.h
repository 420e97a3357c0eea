// Text from a file or the network, made safe to print in a message: control characters (C0, DEL
// and the C1 range, which terminals read as commands) and bytes that are not UTF-8 become escapes
// such as \x1b, so that a file cannot put terminal control sequences into the tool's output.
#ifndef VANTREL_FORMATS_PRINTABLE_TEXT_H_
#define VANTREL_FORMATS_PRINTABLE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// The text with its unprintable bytes escaped, cut to at most `limit` bytes of the original
// (with "..." after it when cut).
std::string PrintableText(std::string_view text, size_t limit = 80);

}  // namespace vantrel

#endif  // VANTREL_FORMATS_PRINTABLE_TEXT_H_
