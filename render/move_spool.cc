#include "render/move_spool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vantrel {

using krxsim::HeadMove;
using krxsim::HeadWobble;
using krxsim::MoveKind;

// Tags below 4 are the move kinds; the others set state for the moves that follow.
constexpr uint8_t kTagStart = 4;       // a, b: where the next move starts
constexpr uint8_t kTagWobble = 5;      // a: amplitude, b: phase step
constexpr uint8_t kTagAdvance = 6;     // a: the wobble's advance in bits
constexpr uint8_t kTagLevel = 7;       // a: the darkness of the raster runs that follow
constexpr size_t kRecordSize = 5;

// Remembers recently kept moves. A fixed table indexed by a hash, so memory stays the same
// however many moves repeat.
class SeenMoves {
 public:
  SeenMoves() : slots_(kSlots) {}
  // True when m (in either direction) was among the moves the table remembers.
  bool CheckAndAdd(const HeadMove& m) {
    Key key = m.x0 < m.x1 || (m.x0 == m.x1 && m.y0 <= m.y1)
                  ? Key{uint8_t(m.kind), m.level, m.x0, m.y0, m.x1, m.y1, true}
                  : Key{uint8_t(m.kind), m.level, m.x1, m.y1, m.x0, m.y0, true};
    uint64_t h = (uint64_t(uint16_t(key.x0)) << 48 | uint64_t(uint16_t(key.y0)) << 32 |
                  uint64_t(uint16_t(key.x1)) << 16 | uint16_t(key.y1)) ^ key.kind ^
                 uint64_t(key.level) << 8;
    h *= 0x9E3779B97F4A7C15ull;
    Key& slot = slots_[h >> (64 - kBits)];
    if (slot == key) return true;
    slot = key;
    return false;
  }

 private:
  struct Key {
    uint8_t kind, level;
    int16_t x0, y0, x1, y1;
    bool used;
    bool operator==(const Key&) const = default;
  };
  static constexpr int kBits = 16;
  static constexpr size_t kSlots = size_t(1) << kBits;
  std::vector<Key> slots_;
};

namespace {

int16_t Low(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Turns records back into moves, carrying the state they set from one block to the next.
class RecordReader {
 public:
  // The whole records of data; false when visit said to stop.
  bool Read(const uint8_t* data, size_t size, const MoveSpool::Visit& visit) {
    for (const uint8_t* p = data; p + kRecordSize <= data + size; p += kRecordSize) {
      int16_t a = Low(p + 1), b = Low(p + 3);
      switch (p[0]) {
        case kTagStart: move_.x1 = a; move_.y1 = b; continue;
        case kTagWobble:
          wobble_.amplitude = uint16_t(a);
          wobble_.phase_step = uint16_t(b);
          continue;
        case kTagAdvance: wobble_.advance_bits = uint16_t(a); continue;
        case kTagLevel: level_ = uint8_t(a); continue;
        default: break;
      }
      move_.kind = MoveKind(p[0]);
      move_.x0 = move_.x1;
      move_.y0 = move_.y1;
      move_.x1 = a;
      move_.y1 = b;
      move_.wobble = move_.kind == MoveKind::kMark ? wobble_ : HeadWobble{};
      move_.level = move_.kind == MoveKind::kRaster ? level_ : 255;
      if (!visit(move_)) return false;
    }
    return true;
  }

 private:
  HeadMove move_{MoveKind::kJump, 0, 0, 0, 0};
  HeadWobble wobble_{};
  uint8_t level_ = 255;
};

}  // namespace

void Extent::Add(const Extent& other) {
  if (other.empty) return;
  Add(other.min_x, other.min_y);
  Add(other.max_x, other.max_y);
}

MoveSpool::MoveSpool() = default;

MoveSpool::~MoveSpool() { Close(); }

bool MoveSpool::Open(std::string* error) {
  if (!file_.Open("the preview", error)) return false;
  // Made here, not with the spool: a run without a preview has a spool it never opens, and
  // should not pay for a megabyte of tables its start would fault in.
  seen_ = std::make_unique<SeenMoves>();
  pending_.resize(size_t(1) << 16);
  return true;
}

inline void MoveSpool::Put(uint8_t tag, int16_t a, int16_t b) {
  if (pending_size_ + kRecordSize > pending_.size()) WritePending();
  uint8_t* record = pending_.data() + pending_size_;
  record[0] = tag;
  record[1] = uint8_t(a);
  record[2] = uint8_t(uint16_t(a) >> 8);
  record[3] = uint8_t(b);
  record[4] = uint8_t(uint16_t(b) >> 8);
  pending_size_ += kRecordSize;
}

void MoveSpool::WritePending() {
  if (pending_size_ == 0) return;
  file_.Append(pending_.data(), pending_size_);
  pending_size_ = 0;
}

void MoveSpool::Add(const HeadMove& m) {
  if (!file_.is_open()) return;
  bool jump = m.kind == MoveKind::kJump;
  if (jump) {
    jumps_.Add(m.x0, m.y0);
    jumps_.Add(m.x1, m.y1);
    if (!keep_jumps_) return;
  } else {
    double r = m.kind == MoveKind::kMark ? m.wobble.amplitude : 0;
    marked_.Add(std::min(m.x0, m.x1) - r, std::min(m.y0, m.y1) - r);
    marked_.Add(std::max(m.x0, m.x1) + r, std::max(m.y0, m.y1) + r);
  }
  bool wobbled = m.kind == MoveKind::kMark && m.wobble.amplitude != 0;
  if (!wobbled && seen_->CheckAndAdd(m)) return;
  if (m.x0 != x_ || m.y0 != y_) Put(kTagStart, m.x0, m.y0);
  if (m.kind == MoveKind::kMark && !(m.wobble == wobble_)) {
    if (m.wobble.amplitude != wobble_.amplitude || m.wobble.phase_step != wobble_.phase_step) {
      Put(kTagWobble, int16_t(m.wobble.amplitude), int16_t(m.wobble.phase_step));
    }
    if (m.wobble.advance_bits != wobble_.advance_bits) {
      Put(kTagAdvance, int16_t(m.wobble.advance_bits), 0);
    }
    wobble_ = m.wobble;
  }
  if (m.kind == MoveKind::kRaster && m.level != level_) {
    Put(kTagLevel, m.level, 0);
    level_ = m.level;
  }
  Put(uint8_t(m.kind), m.x1, m.y1);
  x_ = m.x1;
  y_ = m.y1;
}

void MoveSpool::Close() {
  if (!file_.is_open()) return;
  std::lock_guard<std::mutex> close(close_mutex_);
  if (closed_) return;
  WritePending();
  file_.Close();
  closed_ = true;
}

bool MoveSpool::Follow(const Visit& visit, std::string* error) {
  if (!file_.is_open()) return true;
  RecordReader reader;
  uint64_t offset = 0, length = 0;
  uint8_t buffer[kRecordSize * 4096];
  while (file_.WaitBeyond(offset, &length, error)) {
    if (length == offset) return true;  // closed, and everything read
    // Blocks of whole records come in, so every read ends on a record's end.
    while (offset < length) {
      size_t size = size_t(std::min<uint64_t>(sizeof(buffer), length - offset));
      if (!file_.Read(buffer, size, offset, error)) return false;
      offset += size;
      if (!reader.Read(buffer, size, visit)) return false;
    }
  }
  return false;
}

bool MoveSpool::WaitForMoves() {
  if (!file_.is_open()) return false;
  uint64_t length = 0;
  std::string error;
  return file_.WaitBeyond(0, &length, &error) && length > 0;
}

bool MoveSpool::Replay(const Visit& visit, std::string* error) {
  Close();
  return Follow(visit, error);
}

}  // namespace vantrel
