// What the fuzz targets share: a check that ends the run as a finding when an oracle fails, and a
// reader that takes the choices of a target from the front of its input.
#ifndef VANTREL_FUZZ_FUZZ_CHECK_H_
#define VANTREL_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::fuzz {

// An oracle failed: print why and abort, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: oracle failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(condition, what)                                    \
  do {                                                                 \
    if (!(condition)) ::vantrel::fuzz::Fail(__FILE__, __LINE__, what); \
  } while (0)

// Takes little-endian numbers and byte runs from the front of the input; past its end every
// number is 0 and every run empty, so a short input still makes a complete case.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  float F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double F64() {
    uint64_t bits = U32() | static_cast<uint64_t>(U32()) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Up to `count` bytes.
  std::span<const uint8_t> Bytes(size_t count) {
    size_t n = count < size_ - pos_ ? count : size_ - pos_;
    std::span<const uint8_t> run(data_ + pos_, n);
    pos_ += n;
    return run;
  }
  std::span<const uint8_t> Rest() { return Bytes(size_ - pos_); }
  // Up to `units` UTF-16 units without a NUL, one byte each; a byte from 0xF0 on starts a unit
  // of two bytes, so that now and then a text leaves Latin-1.
  std::u16string Text(size_t units) {
    std::u16string text;
    for (; units > 0 && Remaining() > 0; --units) {
      char16_t c = Byte();
      if (c >= 0xF0) c = static_cast<char16_t>(c << 8 | Byte());
      text.push_back(c == 0 ? u' ' : c);
    }
    return text;
  }
  size_t Remaining() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace vantrel::fuzz

#endif  // VANTREL_FUZZ_FUZZ_CHECK_H_
