#include "barcodes/datamatrix_encodation.h"

#include <array>
#include <utility>

#include "barcodes/datamatrix_lookahead.h"

namespace barcodes::datamatrix {
namespace {

constexpr uint8_t kLatchC40 = 230;
constexpr uint8_t kLatchBase256 = 231;
constexpr uint8_t kFnc1 = 232;
constexpr uint8_t kUpperShift = 235;
constexpr uint8_t kMacro05 = 236;
constexpr uint8_t kMacro06 = 237;
constexpr uint8_t kLatchX12 = 238;
constexpr uint8_t kLatchText = 239;
constexpr uint8_t kLatchEdifact = 240;
constexpr uint8_t kEci = 241;
constexpr uint8_t kUnlatchTriplets = 254;
constexpr uint8_t kEdifactUnlatch = 31;
// C40 and Text reach bytes from 128 up through shift 2 and this value.
constexpr uint8_t kTripletUpperShift = 30;

bool IsDigit(char16_t u) { return u >= '0' && u <= '9'; }

// The values one character (at most 255) takes in C40 or Text.
struct TripletValues {
  std::array<uint8_t, 4> value{};
  int count = 0;
  void Add(int v) { value[count++] = static_cast<uint8_t>(v); }
};

int BasicValue(char16_t c, Mode mode) {
  if (c == ' ') return 3;
  if (IsDigit(c)) return 4 + (c - '0');
  const char16_t first = mode == Mode::kC40 ? 'A' : 'a';
  if (c >= first && c < first + 26) return 14 + (c - first);
  return -1;
}

// A character below 128: its basic value, or a shift and a value.
void AddLowValues(char16_t c, Mode mode, TripletValues& out) {
  const int basic = BasicValue(c, mode);
  if (basic >= 0) {
    out.Add(basic);
  } else if (c < 32) {
    out.Add(0);
    out.Add(c);
  } else if (c >= 33 && c <= 47) {
    out.Add(1);
    out.Add(c - 33);
  } else if (c >= 58 && c <= 64) {
    out.Add(1);
    out.Add(c - 58 + 15);
  } else if (c >= 91 && c <= 95) {
    out.Add(1);
    out.Add(c - 91 + 22);
  } else if (mode == Mode::kText && c >= 'A' && c <= 'Z') {
    out.Add(2);
    out.Add(c - 'A' + 1);
  } else {  // 96 to 127: shift 3 in both sets (Text's letters are upper case)
    out.Add(2);
    out.Add(c - 96);
  }
}

TripletValues ValuesOf(char16_t c, Mode mode) {
  TripletValues out;
  if (c >= 128) {
    out.Add(1);
    out.Add(kTripletUpperShift);
    c = static_cast<char16_t>(c - 128);
  }
  AddLowValues(c, mode, out);
  return out;
}

int X12Value(char16_t c) {
  switch (c) {
    case 13: return 0;
    case '*': return 1;
    case '>': return 2;
    case ' ': return 3;
    default: break;
  }
  if (IsDigit(c)) return 4 + (c - '0');
  if (c >= 'A' && c <= 'Z') return 14 + (c - 'A');
  return -1;
}

int EdifactValue(char16_t c) { return c >= 32 && c <= 94 ? (c & 0x3F) : -1; }

// The 255-state randomising of Base 256 fields; `position` counts from 1.
uint8_t Randomise255(uint8_t value, size_t position) {
  const int pseudo = static_cast<int>((149 * position) % 255) + 1;
  const int sum = value + pseudo;
  return static_cast<uint8_t>(sum <= 255 ? sum : sum - 256);
}

// The data codewords of one encodation, bounded by the largest symbol.
class CodewordList {
 public:
  void Push(uint8_t cw) {
    if (count_ >= words_.size()) {
      overflow_ = true;
      return;
    }
    words_[count_++] = cw;
  }
  void Truncate(size_t count) {
    if (count < count_) count_ = count;
  }
  int size() const { return static_cast<int>(count_); }
  bool overflow() const { return overflow_; }
  uint8_t& operator[](size_t i) { return words_[i]; }
  std::vector<uint8_t> ToVector() const { return {words_.begin(), words_.begin() + count_}; }

 private:
  std::array<uint8_t, kMaxDataCodewords> words_{};
  size_t count_ = 0;
  bool overflow_ = false;
};

class Encoder {
 public:
  Encoder(std::u16string_view text, const SizeRequest& request)
      : text_(text), request_(request), lookahead_(text) {}

  bool Run(int32_t format);
  std::vector<uint8_t> Codewords() const { return out_.ToVector(); }

 private:
  bool Failed() const { return refused_ || out_.overflow(); }
  size_t Left() const { return text_.size() - pos_; }
  bool DigitPairAt(size_t i) const {
    return i + 1 < text_.size() && IsDigit(text_[i]) && IsDigit(text_[i + 1]);
  }
  bool X12GroupAt(size_t i) const {
    return i + 2 < text_.size() && X12Value(text_[i]) >= 0 && X12Value(text_[i + 1]) >= 0 &&
           X12Value(text_[i + 2]) >= 0;
  }
  Mode Choose(Mode current) const;

  void Step();
  void AsciiStep();
  void TripletStep(bool latched);
  void X12Step(bool latched);
  void EdifactStep(bool latched);
  void Base256Step(bool latched);
  void EndEdifact();
  int AsciiCodewords(size_t from, size_t to) const;

  void Latch(Mode mode);
  void Leave();
  void ChangeMode(Mode mode);

  void WriteApplicationIndicator();
  void WriteAsciiChar(char16_t c);
  void WriteAsciiRun(size_t from, size_t to);
  void WriteEci(char16_t c);

  void EndTriplets();
  void LastTwo(const TripletValues& a, const TripletValues& b);
  void EncodeTripletGroup();
  void EmitTriplets(size_t from, size_t to);
  void PushTriplet(int a, int b, int c);

  void AddEdifact(int value);
  void UnlatchEdifact();
  void CloseBase256Field();

  std::u16string_view text_;
  const SizeRequest& request_;
  LookAhead lookahead_;
  CodewordList out_;
  size_t pos_ = 0;
  Mode mode_ = Mode::kAscii;
  bool just_latched_ = false;
  bool refused_ = false;
  size_t field_start_ = 0;  // first byte of the open Base 256 field
  std::array<uint8_t, 4> edifact_{};
  int edifact_count_ = 0;
};

bool Encoder::Run(int32_t format) {
  if (format == kCodeFormatMacro05) out_.Push(kMacro05);
  if (format == kCodeFormatMacro06) out_.Push(kMacro06);
  if (format == kCodeFormatIndustry && !text_.empty()) WriteApplicationIndicator();
  while (!Failed() && (pos_ < text_.size() || mode_ != Mode::kAscii)) Step();
  return !Failed();
}

// The look-ahead's answer, less the modes that cannot take what comes next.
Mode Encoder::Choose(Mode current) const {
  const Mode m = lookahead_.Choose(pos_, current);
  if (m == Mode::kX12 && !X12GroupAt(pos_)) return Mode::kAscii;
  if (m == Mode::kEdifact && (pos_ >= text_.size() || EdifactValue(text_[pos_]) < 0))
    return Mode::kAscii;
  return m;
}

void Encoder::Step() {
  // A mode just latched into encodes its first group without asking again,
  // so every change of mode is followed by progress.
  const bool latched = std::exchange(just_latched_, false);
  switch (mode_) {
    case Mode::kAscii: AsciiStep(); break;
    case Mode::kC40:
    case Mode::kText: TripletStep(latched); break;
    case Mode::kX12: X12Step(latched); break;
    case Mode::kEdifact: EdifactStep(latched); break;
    case Mode::kBase256: Base256Step(latched); break;
  }
}

void Encoder::AsciiStep() {
  const char16_t c = text_[pos_];
  if (c > 255) {
    WriteEci(c);
    ++pos_;
  } else if (DigitPairAt(pos_)) {
    out_.Push(static_cast<uint8_t>(130 + (c - '0') * 10 + (text_[pos_ + 1] - '0')));
    pos_ += 2;
  } else if (const Mode next = Choose(Mode::kAscii); next != Mode::kAscii) {
    Latch(next);
  } else {
    WriteAsciiChar(c);
    ++pos_;
  }
}

void Encoder::TripletStep(bool latched) {
  if (Left() == 0) return EndTriplets();
  if (text_[pos_] > 255) return Leave();
  if (Left() == 1) return EndTriplets();
  if (Left() == 2 && text_[pos_ + 1] <= 255) {
    const TripletValues a = ValuesOf(text_[pos_], mode_);
    const TripletValues b = ValuesOf(text_[pos_ + 1], mode_);
    if (a.count <= 2 && b.count <= 2) return LastTwo(a, b);
  }
  if (!latched) {
    if (const Mode next = Choose(mode_); next != mode_) return ChangeMode(next);
  }
  EncodeTripletGroup();
}

void Encoder::X12Step(bool latched) {
  if (Left() == 0) return EndTriplets();
  if (text_[pos_] > 255) return Leave();
  if (Left() == 1) return EndTriplets();
  if (Left() == 2) {
    out_.Push(kUnlatchTriplets);
    mode_ = Mode::kAscii;
    return WriteAsciiRun(pos_, pos_ + 2);
  }
  if (!latched) {
    if (const Mode next = Choose(Mode::kX12); next != Mode::kX12) return ChangeMode(next);
  }
  if (!X12GroupAt(pos_)) return Leave();
  PushTriplet(X12Value(text_[pos_]), X12Value(text_[pos_ + 1]), X12Value(text_[pos_ + 2]));
  pos_ += 3;
}

void Encoder::EdifactStep(bool latched) {
  bool at_end = Left() <= 3;
  for (size_t i = pos_; at_end && i < text_.size(); ++i) at_end = text_[i] <= 255;
  if (at_end) return EndEdifact();
  if (text_[pos_] > 255) return Leave();
  if (!latched) {
    if (const Mode next = Choose(Mode::kEdifact); next != Mode::kEdifact) return ChangeMode(next);
  }
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= text_.size() || EdifactValue(text_[pos_]) < 0) return Leave();
    AddEdifact(EdifactValue(text_[pos_++]));
  }
}

// EDIFACT at a group boundary with at most three characters (none above
// 255) left. A decoder that finds two codewords or fewer left at a group
// boundary reads them in ASCII: so when the symbol will end within two
// codewords, the rest goes in ASCII without an unlatch. Otherwise the
// characters EDIFACT holds close the mode with the unlatch value inside
// their group, and any others follow in ASCII; that needs three codewords or
// more left in the symbol, or the unlatch itself would be read as ASCII. A
// size request that allows neither gets no symbol.
void Encoder::EndEdifact() {
  const int count = out_.size();
  const int ascii_end = count + AsciiCodewords(pos_, text_.size());
  const int ascii_capacity = ChosenCapacity(ascii_end, request_);
  if (ascii_capacity >= ascii_end && ascii_capacity - count <= 2) {
    mode_ = Mode::kAscii;
    return WriteAsciiRun(pos_, text_.size());
  }
  size_t held = pos_;
  while (held < text_.size() && EdifactValue(text_[held]) >= 0) ++held;
  const int unlatch_words = held == pos_ ? 1 : held == pos_ + 1 ? 2 : 3;
  const int unlatch_end = count + unlatch_words + AsciiCodewords(held, text_.size());
  const int unlatch_capacity = ChosenCapacity(unlatch_end, request_);
  if (unlatch_capacity < unlatch_end || unlatch_capacity - count < 3) {
    refused_ = true;
    return;
  }
  while (pos_ < held) AddEdifact(EdifactValue(text_[pos_++]));
  Leave();
  WriteAsciiRun(pos_, text_.size());
}

void Encoder::Base256Step(bool latched) {
  if (pos_ >= text_.size() || text_[pos_] > 255) return Leave();
  if (!latched) {
    if (const Mode next = Choose(Mode::kBase256); next != Mode::kBase256) return ChangeMode(next);
  }
  out_.Push(static_cast<uint8_t>(text_[pos_++]));
}

void Encoder::Latch(Mode mode) {
  switch (mode) {
    case Mode::kC40: out_.Push(kLatchC40); break;
    case Mode::kText: out_.Push(kLatchText); break;
    case Mode::kX12: out_.Push(kLatchX12); break;
    case Mode::kEdifact: out_.Push(kLatchEdifact); break;
    case Mode::kBase256: out_.Push(kLatchBase256); break;
    case Mode::kAscii: return;
  }
  if (mode == Mode::kBase256) field_start_ = static_cast<size_t>(out_.size());
  mode_ = mode;
  just_latched_ = true;
}

// Back to ASCII from wherever the encoder is, at a group boundary.
void Encoder::Leave() {
  switch (mode_) {
    case Mode::kC40:
    case Mode::kText:
    case Mode::kX12: out_.Push(kUnlatchTriplets); break;
    case Mode::kEdifact: UnlatchEdifact(); break;
    case Mode::kBase256: CloseBase256Field(); break;
    case Mode::kAscii: break;
  }
  mode_ = Mode::kAscii;
}

void Encoder::ChangeMode(Mode mode) {
  Leave();
  Latch(mode);
}

// Industry format: FNC1 in second place makes the first codeword an
// application indicator, so that codeword must hold the first character
// (or digit pair) whole. A first character that needs two codewords would
// leave FNC1 third, where it reads as a group separator: no symbol then.
void Encoder::WriteApplicationIndicator() {
  if (DigitPairAt(0)) {
    out_.Push(static_cast<uint8_t>(130 + (text_[0] - '0') * 10 + (text_[1] - '0')));
    pos_ = 2;
  } else if (text_[0] < 128) {
    out_.Push(static_cast<uint8_t>(text_[0] + 1));
    pos_ = 1;
  } else {
    refused_ = true;
    return;
  }
  out_.Push(kFnc1);
}

void Encoder::WriteAsciiChar(char16_t c) {
  if (c < 128) {
    out_.Push(static_cast<uint8_t>(c + 1));
  } else if (c <= 255) {
    out_.Push(kUpperShift);
    out_.Push(static_cast<uint8_t>(c - 128 + 1));
  } else {
    WriteEci(c);
  }
}

// What WriteAsciiRun would write for the characters from `from` to `to`.
int Encoder::AsciiCodewords(size_t from, size_t to) const {
  int words = 0;
  for (size_t i = from; i < to; ++i) {
    const char16_t c = text_[i];
    if (i + 1 < to && DigitPairAt(i)) {
      ++i;
      words += 1;
    } else {
      words += c < 128 ? 1 : c <= 255 ? 2 : c < 16383 ? 3 : 4;
    }
  }
  return words;
}

void Encoder::WriteAsciiRun(size_t from, size_t to) {
  size_t i = from;
  while (i < to) {
    if (i + 1 < to && DigitPairAt(i)) {
      out_.Push(static_cast<uint8_t>(130 + (text_[i] - '0') * 10 + (text_[i + 1] - '0')));
      i += 2;
    } else {
      WriteAsciiChar(text_[i++]);
    }
  }
  pos_ = to;
}

// A unit no mode holds becomes an ECI whose designator is the unit itself.
void Encoder::WriteEci(char16_t c) {
  out_.Push(kEci);
  const int v = c;
  if (v < 127) {
    out_.Push(static_cast<uint8_t>(v + 1));
  } else if (v <= 16382) {
    out_.Push(static_cast<uint8_t>((v - 127) / 254 + 128));
    out_.Push(static_cast<uint8_t>((v - 127) % 254 + 1));
  } else {
    out_.Push(static_cast<uint8_t>((v - 16383) / 64516 + 192));
    out_.Push(static_cast<uint8_t>((v - 16383) / 254 % 254 + 1));
    out_.Push(static_cast<uint8_t>((v - 16383) % 254 + 1));
  }
}

// C40, Text or X12 at a group boundary with at most one character (at most
// 255) left. The decoder reads a lone last codeword in ASCII, so the unlatch
// is left out exactly when the chosen symbol keeps one codeword after the
// last triplet and the character, if any, fits in it.
void Encoder::EndTriplets() {
  const bool has_char = Left() == 1;
  const int ascii_words = AsciiCodewords(pos_, text_.size());
  const int count = out_.size();
  const bool lone_last_word =
      ascii_words <= 1 && ChosenCapacity(count + ascii_words, request_) == count + 1;
  if (!lone_last_word) out_.Push(kUnlatchTriplets);
  mode_ = Mode::kAscii;
  if (has_char) WriteAsciiChar(text_[pos_++]);
}

// C40 or Text with two characters left, each taking one or two values.
void Encoder::LastTwo(const TripletValues& a, const TripletValues& b) {
  if ((a.count == 1) != (b.count == 1)) {
    TripletValues all = a;
    for (int i = 0; i < b.count; ++i) all.Add(b.value[i]);
    PushTriplet(all.value[0], all.value[1], all.value[2]);
    pos_ += 2;
    return;
  }
  if (a.count == 1) {
    PushTriplet(a.value[0], b.value[0], 0);
    pos_ += 2;
  }
  out_.Push(kUnlatchTriplets);
  mode_ = Mode::kAscii;
  if (a.count > 1) WriteAsciiRun(pos_, pos_ + 2);  // both need a shift
}

// A group is the fewest characters whose values fill whole triplets. When
// the text, or the characters a triplet mode holds, end first, the values
// left over are one or two: two are closed with a zero (a shift that adds
// nothing); for one, characters are handed back to ASCII from the end until
// that holds.
void Encoder::EncodeTripletGroup() {
  size_t end = pos_;
  int values = 0;
  while (end < text_.size() && text_[end] <= 255) {
    values += ValuesOf(text_[end++], mode_).count;
    if (values % 3 == 0) break;
  }
  size_t keep = end;
  while (values % 3 == 1) values -= ValuesOf(text_[--keep], mode_).count;
  EmitTriplets(pos_, keep);
  pos_ = keep;
  if (keep < end) {
    out_.Push(kUnlatchTriplets);
    mode_ = Mode::kAscii;
    WriteAsciiRun(keep, end);
  }
}

void Encoder::EmitTriplets(size_t from, size_t to) {
  std::array<int, 3> t{};
  int n = 0;
  for (size_t i = from; i < to; ++i) {
    const TripletValues v = ValuesOf(text_[i], mode_);
    for (int k = 0; k < v.count; ++k) {
      t[n++] = v.value[k];
      if (n == 3) {
        PushTriplet(t[0], t[1], t[2]);
        n = 0;
      }
    }
  }
  if (n == 2) PushTriplet(t[0], t[1], 0);
  if (n == 1) refused_ = true;  // callers never leave one value; refuse rather than misencode
}

void Encoder::PushTriplet(int a, int b, int c) {
  const int v = 1600 * a + 40 * b + c + 1;
  out_.Push(static_cast<uint8_t>(v >> 8));
  out_.Push(static_cast<uint8_t>(v & 0xFF));
}

void Encoder::AddEdifact(int value) {
  edifact_[edifact_count_++] = static_cast<uint8_t>(value);
  if (edifact_count_ < 4) return;
  const uint32_t bits = (uint32_t{edifact_[0]} << 18) | (uint32_t{edifact_[1]} << 12) |
                        (uint32_t{edifact_[2]} << 6) | edifact_[3];
  out_.Push(static_cast<uint8_t>(bits >> 16));
  out_.Push(static_cast<uint8_t>(bits >> 8));
  out_.Push(static_cast<uint8_t>(bits));
  edifact_count_ = 0;
}

// The unlatch value ends the group; the rest of its last byte is zero. At a
// group boundary that is the single codeword 124.
void Encoder::UnlatchEdifact() {
  AddEdifact(kEdifactUnlatch);
  if (edifact_count_ == 0) return;
  uint32_t bits = 0;
  for (int i = 0; i < edifact_count_; ++i) bits = (bits << 6) | edifact_[i];
  const int bit_count = 6 * edifact_count_;
  const int bytes = (bit_count + 7) / 8;
  bits <<= 8 * bytes - bit_count;
  for (int i = bytes - 1; i >= 0; --i) out_.Push(static_cast<uint8_t>(bits >> (8 * i)));
  edifact_count_ = 0;
}

void Encoder::CloseBase256Field() {
  const size_t end = static_cast<size_t>(out_.size());
  std::vector<uint8_t> bytes(end - field_start_);
  for (size_t i = field_start_; i < end; ++i) bytes[i - field_start_] = out_[i];
  const std::vector<uint8_t> field = Base256Field(bytes, field_start_ + 1);
  out_.Truncate(field_start_);
  for (uint8_t cw : field) out_.Push(cw);
}

}  // namespace

std::vector<uint8_t> Base256Field(std::span<const uint8_t> bytes, size_t first_position) {
  const size_t length = bytes.size();
  if (length > static_cast<size_t>(kMaxDataCodewords)) return {};
  std::vector<uint8_t> field;
  field.reserve(length + 2);
  if (length < 250) {
    field.push_back(static_cast<uint8_t>(length));
  } else {
    field.push_back(static_cast<uint8_t>(length / 250 + 249));
    field.push_back(static_cast<uint8_t>(length % 250));
  }
  field.insert(field.end(), bytes.begin(), bytes.end());
  for (size_t i = 0; i < field.size(); ++i) field[i] = Randomise255(field[i], first_position + i);
  return field;
}

std::optional<std::vector<uint8_t>> EncodeText(std::u16string_view text, int32_t format,
                                               const SizeRequest& request) {
  if (text.size() > static_cast<size_t>(kMaxDataMatrixText)) return std::nullopt;
  Encoder encoder(text, request);
  if (!encoder.Run(format)) return std::nullopt;
  return encoder.Codewords();
}

}  // namespace barcodes::datamatrix
