// The moves of the virtual scan head kept for drawing after the job: in an unlinked temporary
// file, five bytes a move (its kind and end; a start that is not the previous end and a wobble
// change are records of their own), so memory stays the same however long the job runs. The
// extent of what can be drawn is kept as the moves arrive, so the picture's frame is known
// before the moves are read back. The moves can also be read while they are added, from another
// thread (Follow), so that a drawing whose form does not need the frame can be made as the job
// runs. A move that repeats one of the moves kept lately (the same kind
// and ends, either way round, without wobble) is not kept again: drawing opaque ink a second
// time changes nothing, so a deep engraving or a repeated line costs neither disk nor drawing.
#ifndef VANTREL_RENDER_MOVE_SPOOL_H_
#define VANTREL_RENDER_MOVE_SPOOL_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "render/followed_file.h"

namespace vantrel {

// A rectangle in bits; empty until something is added.
struct Extent {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool empty = true;
  // Inline: the spool adds to an extent twice for every move the head makes.
  void Add(double x, double y) {
    if (empty) {
      min_x = max_x = x;
      min_y = max_y = y;
      empty = false;
      return;
    }
    min_x = x < min_x ? x : min_x;
    max_x = x > max_x ? x : max_x;
    min_y = y < min_y ? y : min_y;
    max_y = y > max_y ? y : max_y;
  }
  void Add(const Extent& other);
};

class SeenMoves;

class MoveSpool {
 public:
  MoveSpool();
  ~MoveSpool();
  MoveSpool(const MoveSpool&) = delete;
  MoveSpool& operator=(const MoveSpool&) = delete;

  // Creates the temporary file; false with *error set when it cannot.
  bool Open(std::string* error);
  // Takes one move (the head's on_move); jumps are kept only with keep_jumps.
  void Add(const krxsim::HeadMove& move);
  void set_keep_jumps(bool keep) { keep_jumps_ = keep; }

  // The extent of the marks, dots and raster lines (wobble included), and of the jumps. They
  // close the spool first: the extents are whole only once every move is in.
  const Extent& marked_extent() {
    Close();
    return marked_;
  }
  const Extent& jump_extent() {
    Close();
    return jumps_;
  }

  using Visit = std::function<bool(const krxsim::HeadMove&)>;
  // Says that every move has been added (call it on the thread that added them, or after it):
  // what is still buffered goes to the file, and Follow returns once it has read it all.
  void Close();
  // Reads every move back in order, waiting for moves while the spool is not closed; stops
  // early, returning false, when `visit` returns false. False with *error set when the file
  // cannot be written or read. May run on another thread than Add, and several at a time.
  bool Follow(const Visit& visit, std::string* error);
  // Waits until the first moves are in the file or the spool is closed: false when it closed
  // with none (or the file failed).
  bool WaitForMoves();
  // Close, then Follow: the moves once they are all added.
  bool Replay(const Visit& visit, std::string* error);

 private:
  void Put(uint8_t tag, int16_t a, int16_t b);
  void WritePending();

  std::unique_ptr<SeenMoves> seen_;
  FollowedFile file_;
  bool keep_jumps_ = false;
  // Records not yet handed to the file: a system call for every five bytes costs more than
  // making the move did. Written in blocks of whole records, so that a reader never sees half
  // of one.
  std::vector<uint8_t> pending_;
  size_t pending_size_ = 0;
  std::mutex close_mutex_;  // several replays may close at once
  bool closed_ = false;
  int16_t x_ = 0, y_ = 0;  // where the last kept move ended
  krxsim::HeadWobble wobble_{};
  uint8_t level_ = 255;  // of the last raster run kept
  Extent marked_, jumps_;
};

}  // namespace vantrel

#endif  // VANTREL_RENDER_MOVE_SPOOL_H_
