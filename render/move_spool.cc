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

// Up to size bytes from offset, fewer only at the end of the file; -1 on an error.
ssize_t ReadFully(int fd, uint8_t* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, buffer + done, size - done, offset + off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += size_t(got);
  }
  return ssize_t(done);
}

int16_t Low(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

void Extent::Add(double x, double y) {
  if (empty) {
    min_x = max_x = x;
    min_y = max_y = y;
    empty = false;
    return;
  }
  min_x = std::min(min_x, x);
  max_x = std::max(max_x, x);
  min_y = std::min(min_y, y);
  max_y = std::max(max_y, y);
}

void Extent::Add(const Extent& other) {
  if (other.empty) return;
  Add(other.min_x, other.min_y);
  Add(other.max_x, other.max_y);
}

MoveSpool::MoveSpool() = default;

MoveSpool::~MoveSpool() {
  if (file_ != nullptr) std::fclose(file_);
}

bool MoveSpool::Open(std::string* error) {
  file_ = std::tmpfile();
  if (file_ == nullptr) {
    *error = std::string("cannot create a temporary file for the preview: ") +
             std::strerror(errno);
    return false;
  }
  // Made here, not with the spool: a run without a preview has a spool it never opens, and
  // should not pay for a megabyte of tables its start would fault in.
  seen_ = std::make_unique<SeenMoves>();
  pending_.resize(size_t(1) << 16);
  return true;
}

void MoveSpool::Put(uint8_t tag, int16_t a, int16_t b) {
  uint8_t record[kRecordSize] = {tag, uint8_t(a), uint8_t(uint16_t(a) >> 8), uint8_t(b),
                                 uint8_t(uint16_t(b) >> 8)};
  if (pending_size_ + kRecordSize > pending_.size()) WritePending();
  std::memcpy(pending_.data() + pending_size_, record, kRecordSize);
  pending_size_ += kRecordSize;
}

void MoveSpool::WritePending() {
  if (pending_size_ != 0 &&
      std::fwrite(pending_.data(), 1, pending_size_, file_) != pending_size_) {
    write_failed_ = true;
  }
  pending_size_ = 0;
}

void MoveSpool::Add(const HeadMove& m) {
  if (file_ == nullptr) return;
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

bool MoveSpool::Replay(const std::function<bool(const HeadMove&)>& visit, std::string* error) {
  if (file_ == nullptr) return true;
  {
    std::lock_guard<std::mutex> lock(replay_mutex_);  // the first of several replays writes
    WritePending();
  }
  if (write_failed_ || std::fflush(file_) != 0) {
    *error = std::string("cannot write the preview's temporary file: ") + std::strerror(errno);
    return false;
  }
  // Read at offsets of its own, so that replays may run at the same time.
  const int fd = fileno(file_);
  off_t offset = 0;
  uint8_t buffer[kRecordSize * 4096];
  HeadMove move{MoveKind::kJump, 0, 0, 0, 0};
  HeadWobble wobble{};
  uint8_t level = 255;
  ssize_t got;
  while ((got = ReadFully(fd, buffer, sizeof(buffer), offset)) >= ssize_t(kRecordSize)) {
    offset += got;
    for (const uint8_t* p = buffer; p + kRecordSize <= buffer + got; p += kRecordSize) {
      int16_t a = Low(p + 1), b = Low(p + 3);
      switch (p[0]) {
        case kTagStart: move.x1 = a; move.y1 = b; continue;
        case kTagWobble: wobble.amplitude = uint16_t(a); wobble.phase_step = uint16_t(b); continue;
        case kTagAdvance: wobble.advance_bits = uint16_t(a); continue;
        case kTagLevel: level = uint8_t(a); continue;
        default: break;
      }
      move.kind = MoveKind(p[0]);
      move.x0 = move.x1;
      move.y0 = move.y1;
      move.x1 = a;
      move.y1 = b;
      move.wobble = move.kind == MoveKind::kMark ? wobble : HeadWobble{};
      move.level = move.kind == MoveKind::kRaster ? level : 255;
      if (!visit(move)) return false;
    }
  }
  if (got < 0) {
    *error = std::string("cannot read the preview's temporary file: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace vantrel
