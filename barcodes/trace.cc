/*
 * Formats trace text and writes it to a single stream, kept in a function-local static that the
 * setter, the writers and the flush share. The printf-style entry points hand their argument lists
 * to one writer, which drops the text while no stream is set. TraceText prepares UTF-16 strings as
 * UTF-8 for use as arguments.
 */
#include "barcodes/trace.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace barcodes {
namespace {

// Destroyed at unload, which flushes and closes the stream.
std::unique_ptr<std::ostream>& TraceStreamSlot() {
  static std::unique_ptr<std::ostream> stream;
  return stream;
}

// Picks one to four bytes by the size of code: 0xE9 gives C3 A9. Surrogates are not filtered here;
// TraceText replaces unpaired ones first.
void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void WriteTrace(const char* format, va_list args) {
  auto& stream = TraceStreamSlot();
  if (!stream) return;
  va_list measure;
  // Formatting uses up a va_list, so the measuring pass takes a copy and args stays fresh for the
  // second pass.
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    // One more char for the terminator, which vsnprintf writes and the stream does not get.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    stream->write(text.data(), length);
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool Tracing() { return TraceStreamSlot() != nullptr; }

void SetTraceStream(std::unique_ptr<std::ostream> stream) {
  auto& slot = TraceStreamSlot();
  if (slot) slot->flush();
  slot = std::move(stream);
}

void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTrace(format, args);
  va_end(args);
}

void FlushTrace() {
  if (auto& stream = TraceStreamSlot()) stream->flush();
}

void TraceCall(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTrace(format, args);
  va_end(args);
  FlushTrace();
}

std::string TraceText(const char16_t* text) {
  if (text == nullptr) return "(null)";
  std::string out;
  for (size_t i = 0; text[i] != 0; ++i) {
    char16_t unit = text[i];
    // Reading one unit ahead stays inside the text: unit is not the terminator, and a terminator
    // there is no low surrogate.
    if (IsHighSurrogate(unit) && IsLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      AppendUtf8(code, &out);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(0xFFFD, &out);
    } else {
      AppendUtf8(unit, &out);
    }
  }
  return out;
}

}  // namespace barcodes
