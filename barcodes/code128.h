// Code 128 (ISO/IEC 15417): barcode types 5 (automatic code set), 6 (set A first), 7 (set B)
// and 8 (set C first). The four share the symbol table, the check character, the module
// writer and the limits, and differ in how the text becomes codewords.
#ifndef BARCODES_CODE128_H_
#define BARCODES_CODE128_H_

#include <array>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

// Codeword values besides data.
inline constexpr int kCode128CodeC = 99;
inline constexpr int kCode128CodeB = 100;
inline constexpr int kCode128StartA = 103;
inline constexpr int kCode128StartB = 104;
inline constexpr int kCode128StartC = 105;
inline constexpr int kCode128Stop = 106;
inline constexpr int kCode128Modulus = 103;
// Data stops being taken once the list holds this many codewords (start included).
inline constexpr int kCode128DataLimit = 80;
inline constexpr int kCode128ListRoom = 3117;

// The 11-module pattern of a codeword, '1' dark and '0' light; entry 106 is the stop pattern
// without its final two-module bar. Empty for a value outside 0 to 106.
std::string_view Code128Pattern(int value);

// The common machinery: validation, check character and module string. A subclass decides
// how the text becomes codewords.
class Code128Base : public BarcodeEncoder {
 public:
  using BarcodeEncoder::BarcodeEncoder;
  ModuleString GenerateModules() override;

  // The codeword list of the last GenerateModules: start, data and switches, check.
  int codeword_count() const { return count_; }
  int codeword(int index) const { return codewords_[index]; }

 protected:
  // Appends the start codeword and the data codewords of text (non-empty, characters 32 to
  // 127), stopping once the list holds kCode128DataLimit codewords.
  virtual void BuildCodewords(std::string_view text) = 0;

  void Emit(int value) { codewords_[count_++] = static_cast<unsigned char>(value); }
  bool Full() const { return count_ >= kCode128DataLimit; }

 private:
  void AppendCheckCodeword();
  ModuleString WriteModules() const;

  std::array<unsigned char, kCode128ListRoom> codewords_{};
  int count_ = 0;
};

// Type 5: the code set chosen from the text, set C for runs of digits.
class Code128Encoder : public Code128Base {
 public:
  using Code128Base::Code128Base;

 protected:
  void BuildCodewords(std::string_view text) override;

 private:
  void BuildShort(std::string_view text);
  void BuildLong(std::string_view text);
};

// Type 6: set A, switching to set B for good at the first character only set B has.
class Code128AEncoder : public Code128Base {
 public:
  using Code128Base::Code128Base;

 protected:
  void BuildCodewords(std::string_view text) override;
};

// Type 7: set B throughout.
class Code128BEncoder : public Code128Base {
 public:
  using Code128Base::Code128Base;

 protected:
  void BuildCodewords(std::string_view text) override;
};

// Type 8: set C while digit pairs last, then set B to the end.
class Code128CEncoder : public Code128Base {
 public:
  using Code128Base::Code128Base;

 protected:
  void BuildCodewords(std::string_view text) override;
};

}  // namespace barcodes

#endif  // BARCODES_CODE128_H_
