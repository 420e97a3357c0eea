// The optional trace stream: while one is set, each export writes a record of its call.
#ifndef BARCODES_TRACE_H_
#define BARCODES_TRACE_H_

#include <memory>
#include <ostream>
#include <string>

namespace barcodes {

// Whether a trace stream is set.
bool Tracing();

// Replaces the trace stream (flushing and closing the earlier one); null sets none. The
// library never calls this by itself; OpenBarcodeTrace and tests do.
void SetTraceStream(std::unique_ptr<std::ostream> stream);

// Writes printf-formatted text to the trace stream, if one is set.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes the trace stream, if one is set; each export calls it after its lines.
void FlushTrace();

// Trace, then FlushTrace: the whole record of an export whose record is one line.
void TraceCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

// UTF-16 text (up to its terminator) as UTF-8 for trace lines; "(null)" for null. Unpaired
// surrogates become U+FFFD.
std::string TraceText(const char16_t* text);

}  // namespace barcodes

#endif  // BARCODES_TRACE_H_
