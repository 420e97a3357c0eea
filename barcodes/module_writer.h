// Writers of module-string elements shared by the linear encoders. Each appends to a string
// that the encoder later hands out with MakeModuleString.
#ifndef BARCODES_MODULE_WRITER_H_
#define BARCODES_MODULE_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace barcodes {

// Fixed-module symbologies: one element per module, '1' dark ('A'), '0' light ('a'). Any
// other character of pattern is a programming error and is written as light.
void AppendModules(std::string* out, std::string_view pattern);

// One bar or space, narrow or wide.
void AppendElement(std::string* out, bool bar, bool wide);

// Two-width symbologies: the lowest `count` bits of pattern, highest first, as elements that
// alternate bar, space, bar, ... starting with a bar; a set bit is a wide element.
void AppendTwoWidthElements(std::string* out, uint32_t pattern, int count);

// `count` narrow spaces: a quiet zone, or a gap of light modules.
void AppendNarrowSpaces(std::string* out, int count);

}  // namespace barcodes

#endif  // BARCODES_MODULE_WRITER_H_
