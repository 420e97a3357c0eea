#include "render/preview.h"

#include <cairo.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_names.h"
#include "render/png_file.h"
#include "render/svg_number.h"

namespace vantrel {

namespace {

// What the picture shows, in millimetres.
Box PictureBox(MoveSpool* spool, const PreviewOptions& o, bool* field) {
  Extent bits = spool->marked_extent();
  if (o.show_jumps) bits.Add(spool->jump_extent());
  // A move that reached the field's edge was clipped there (or meant to go there): show the
  // field, so that a cut-off part reads as what it is.
  *field = o.show_field || bits.empty || bits.min_x <= -32768 || bits.max_x >= 32767 ||
           bits.min_y <= -32768 || bits.max_y >= 32767;
  if (bits.empty) {
    bits.Add(-32768, -32768);
    bits.Add(32767, 32767);
  }
  Box box = ToMillimetres(bits, o.calibration);
  if (*field) box = FieldBox(o.calibration);
  // The marks reach half a spot beyond their centre lines.
  double pad = o.spot_mm / 2;
  return {box.min_x - pad, box.min_y - pad, box.max_x + pad, box.max_y + pad};
}

// A length of 1, 2 or 5 times a power of ten, at most `limit`.
double RoundLength(double limit) {
  double power = std::pow(10.0, std::floor(std::log10(limit)));
  for (double f : {5.0, 2.0, 1.0}) {
    if (f * power <= limit) return f * power;
  }
  return power;
}

// Digits, '.' and 'm' as strokes on a grid of 6 by 10 pixels (y downward from the top), so
// that the scale bar's label needs no font: a digit is its seven segments.
void DrawLabel(cairo_t* cr, double x, double baseline, const char* text) {
  struct Segment {
    double x0, y0, x1, y1;
  };
  static const Segment kSegments[7] = {{0, 0, 6, 0},  {6, 0, 6, 5},   {6, 5, 6, 10}, {0, 10, 6, 10},
                                       {0, 5, 0, 10}, {0, 0, 0, 5},   {0, 5, 6, 5}};
  static const uint8_t kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  static const Segment kM[] = {{0, 4, 0, 10}, {0, 4, 8, 4}, {4, 4, 4, 10}, {8, 4, 8, 10}};
  cairo_set_line_width(cr, 1.2);
  double top = baseline - 10;
  auto line = [&](const Segment& g) {
    cairo_move_to(cr, x + g.x0, top + g.y0);
    cairo_line_to(cr, x + g.x1, top + g.y1);
  };
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9') {
      for (int i = 0; i < 7; ++i) {
        if (kDigits[*c - '0'] >> i & 1) line(kSegments[i]);
      }
      x += 9;
    } else if (*c == '.') {
      line({1, 9, 1, 10});
      x += 4;
    } else if (*c == 'm') {
      for (const Segment& g : kM) line(g);
      x += 11;
    } else {
      x += 5;
    }
  }
}

void DrawScaleBar(RasterCanvas* canvas, const Box& box) {
  cairo_t* cr = canvas->context();
  double length = RoundLength(box.width() / 3);  // fits beside its label
  double pixels = length * canvas->scale();
  double x = kPreviewMargin / 2, y = canvas->height() - kPreviewMargin / 2;
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, x, y - 5);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x + pixels, y);
  cairo_line_to(cr, x + pixels, y - 5);
  cairo_stroke(cr);
  char text[32];
  std::snprintf(text, sizeof(text), "%g mm", length);
  DrawLabel(cr, x + pixels + 6, y, text);
  cairo_stroke(cr);
}

// Drawing costs more than reading the moves again: each band of the picture replays the spool
// on a thread of its own and draws only what reaches its rows. Past about 8 bands the replays
// cost more than the rows they share out (3 million short lines on 15 cores: 0.07 s after the
// job with 6 to 8 bands, 0.10 s with 12).
constexpr unsigned kMaxBands = 8;
constexpr int kMinBandRows = 64;

// The cores this process may run on: a run pinned to a few of them (taskset, a container's
// share) would otherwise start a band for every core of the machine, each replaying the whole
// spool on the same few cores.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return unsigned(std::max(CPU_COUNT(&set), 1));
  return std::max(1u, std::thread::hardware_concurrency());
}

DrawResult DrawInBands(MoveSpool* spool, const Calibration& calibration,
                       const DrawOptions& draw, RasterCanvas* canvas, std::string* error) {
  const unsigned cores = UsableCores();
  const int bands = std::clamp(int(std::min(cores, kMaxBands)), 1,
                               std::max(1, canvas->height() / kMinBandRows));
  if (bands == 1) return DrawMoves(spool, calibration, draw, canvas, error);
  const int rows = (canvas->height() + bands - 1) / bands;
  std::vector<DrawResult> results(size_t(bands), DrawResult::kDrawn);
  std::vector<std::string> errors(static_cast<size_t>(bands));
  std::vector<std::thread> threads;
  for (int b = 0; b < bands; ++b) {
    threads.emplace_back([&, b] {
      const int first = b * rows;
      RasterCanvas band(*canvas, first, std::min(rows, canvas->height() - first));
      if (!band.Ok(&errors[size_t(b)])) {
        results[size_t(b)] = DrawResult::kFailed;
        return;
      }
      results[size_t(b)] = DrawMoves(spool, calibration, draw, &band, &errors[size_t(b)]);
      band.Flush();
    });
  }
  for (std::thread& thread : threads) thread.join();
  canvas->BandsDrawn();
  DrawResult result = DrawResult::kDrawn;
  for (int b = 0; b < bands; ++b) {
    if (results[size_t(b)] == DrawResult::kFailed) {
      *error = errors[size_t(b)];
      return DrawResult::kFailed;
    }
    if (results[size_t(b)] == DrawResult::kCancelled) result = DrawResult::kCancelled;
  }
  return result;
}

DrawResult WritePng(MoveSpool* spool, const std::string& path, const PreviewOptions& o,
                    std::string* error) {
  bool field = false;
  Box box = PictureBox(spool, o, &field);
  double scale = kPreviewSize / std::max(box.width(), box.height());
  RasterCanvas canvas(box, scale, kPreviewMargin, true);
  if (!canvas.Ok(error)) return DrawResult::kFailed;
  DrawOptions draw{o.spot_mm, o.show_jumps, field, o.cancel};
  DrawResult result = DrawInBands(spool, o.calibration, draw, &canvas, error);
  if (result == DrawResult::kFailed) return result;
  canvas.Flush();
  DrawScaleBar(&canvas, box);
  if (!canvas.Ok(error)) return DrawResult::kFailed;
  cairo_surface_t* surface = canvas.surface();
  cairo_surface_flush(surface);
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
  const size_t row_pixels = size_t(cairo_image_surface_get_stride(surface)) / sizeof(uint32_t);
  if (!WriteRgbPng(path, pixels, canvas.width(), canvas.height(), row_pixels, error)) {
    return DrawResult::kFailed;
  }
  return result;
}

// Writes SVG elements as they come, a path per run of strokes of one ink and width, so that
// only one path is ever held.
class SvgCanvas : public Canvas {
 public:
  explicit SvgCanvas(std::FILE* file) : file_(file) {}

  void Stroke(Ink ink, const Point* points, size_t count, double width) override {
    if (count == 0) return;
    Begin(ink, width, false);
    Add('M', points[0]);
    if (count == 1) Add('L', points[0]);
    for (size_t i = 1; i < count; ++i) Add('L', points[i]);
    segments_ += count;
    if (segments_ >= 1024) End();
  }

  void Spot(Ink ink, Point at, double diameter) override {
    // A spot is a zero-length stroke with round caps: one path holds many.
    Begin(ink, diameter, true);
    Add('M', at);
    path_ += "h0";
    if (++segments_ >= 1024) End();
  }

  void Shade(uint8_t level) override { shade_ = level; }

  void End() {
    if (segments_ == 0) return;
    path_ += "\"/>\n";
    std::fwrite(path_.data(), 1, path_.size(), file_);
    path_.clear();
    segments_ = 0;
  }

 private:
  void Begin(Ink ink, double width, bool spot) {
    bool same_shade = ink != Ink::kRaster || shade_ == path_shade_;
    if (segments_ != 0 && ink == ink_ && width == width_ && spot == spot_ && same_shade) return;
    End();
    ink_ = ink;
    width_ = width;
    spot_ = spot;
    path_shade_ = shade_;
    char style[200];
    switch (ink) {
      case Ink::kJump:
        std::snprintf(style, sizeof(style), "class=\"jump\"");
        break;
      case Ink::kField:
        std::snprintf(style, sizeof(style), "class=\"field\"");
        break;
      case Ink::kRaster: {
        // Raster pixels mark as dark as their pulses.
        int grey = 255 - shade_;
        std::snprintf(style, sizeof(style),
                      "class=\"raster\" stroke-width=\"%.4f\" style=\"stroke:#%02x%02x%02x\"", width,
                      grey, grey, grey);
        break;
      }
      default:
        std::snprintf(style, sizeof(style), "class=\"%s\" stroke-width=\"%.4f\"",
                      ink == Ink::kMark ? "mark" : "dot", width);
        break;
    }
    path_ = std::string("<path ") + style + " d=\"";
  }

  // Room for any two numbers: a coordinate cut short would break the file.
  void Add(char command, Point p) {
    char text[2 * kFixed4MaxRoom + 2];
    char* end = text;
    *end++ = command;
    // + 0.0 makes -0 a plain 0.
    end = FormatFixed4(p.x + 0.0, end, text + sizeof(text));
    *end++ = ' ';
    end = FormatFixed4(-p.y + 0.0, end, text + sizeof(text));
    path_.append(text, end);
  }

  std::FILE* file_;
  std::string path_;
  size_t segments_ = 0;
  Ink ink_ = Ink::kMark;
  double width_ = 0;
  bool spot_ = false;
  uint8_t shade_ = 255, path_shade_ = 255;  // asked for, and of the path being built
};

void WriteSvgHeader(std::FILE* file, Box box) {
  double margin = std::max(box.width(), box.height()) * kPreviewMargin / kPreviewSize;
  box = {box.min_x - margin, box.min_y - margin, box.max_x + margin, box.max_y + margin};
  // y grows upward on the field and downward in SVG: points are written with y negated.
  std::fprintf(file,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.4fmm\" height=\"%.4fmm\" "
               "viewBox=\"%.4f %.4f %.4f %.4f\">\n"
               "<style>path{fill:none;stroke-linecap:round;stroke-linejoin:round}"
               ".mark{stroke:#000}.raster{stroke:#595959}.dot{stroke:#c00}"
               ".jump{stroke:#73a6f2;stroke-width:1px;stroke-dasharray:4 3;"
               "vector-effect:non-scaling-stroke}"
               ".field{stroke:#f28c1a;stroke-width:1.5px;vector-effect:non-scaling-stroke}"
               "</style>\n"
               "<rect x=\"%.4f\" y=\"%.4f\" width=\"%.4f\" height=\"%.4f\" fill=\"#fff\"/>\n",
               box.width(), box.height(), box.min_x, -box.max_y, box.width(), box.height(),
               box.min_x, -box.max_y, box.width(), box.height());
}

bool IsPlainCopyEnough(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Appends the file `from` to `to` at to's offset, in the kernel where it can, and stops early
// (*cancelled) when cancel becomes true. False with errno set when it cannot.
bool AppendFile(int from, int to, const std::atomic<bool>* cancel, bool* cancelled) {
  constexpr size_t kChunk = size_t(8) << 20;
  struct stat info {};
  if (fstat(from, &info) != 0) return false;
  off_t offset = 0;
  bool plain = false;
  std::vector<char> buffer;
  while (offset < info.st_size) {
    if (cancel != nullptr && cancel->load()) {
      *cancelled = true;
      return true;
    }
    const size_t size = size_t(std::min<off_t>(info.st_size - offset, off_t(kChunk)));
    if (!plain) {
      ssize_t copied = copy_file_range(from, &offset, to, nullptr, size, 0);
      if (copied > 0) continue;
      if (copied == 0) return errno = EIO, false;
      if (errno == EINTR) continue;
      if (!IsPlainCopyEnough(errno)) return false;
      plain = true;
      buffer.resize(kChunk);
    }
    ssize_t got = pread(from, buffer.data(), size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 ? (errno = EIO, false) : false;
    for (ssize_t put = 0; put < got;) {
      ssize_t n = write(to, buffer.data() + put, size_t(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      put += n;
    }
    offset += got;
  }
  return true;
}

// Opens path for writing from its start without emptying it first: emptying a large file (an
// earlier preview) frees its blocks, and ext4 then starts writing the new text out at close, in
// case it replaces the old one. CutAtPosition ends the file where the writing ended. readable:
// for reading too.
std::FILE* OpenToOverwrite(const std::string& path, bool readable = false) {
  int fd = open(path.c_str(), (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, readable ? "r+" : "w");
  if (file == nullptr) {
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

// Ends a regular file at the stream's position (after a flush); false with errno set.
bool CutAtPosition(std::FILE* file) {
  struct stat info {};
  const int fd = fileno(file);
  if (std::fflush(file) != 0 || fstat(fd, &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return true;
  off_t end = lseek(fd, 0, SEEK_CUR);
  return end >= 0 && (end >= info.st_size || ftruncate(fd, end) == 0);
}

// Room kept at the start of an SVG written in place for its header and the field's outline,
// which need the frame of all the moves; what they leave of it is spaces.
constexpr off_t kHeaderRoom = 2048;

// The SVG's header, and the field's outline when the field is shown, as text.
bool SvgHead(MoveSpool* spool, const PreviewOptions& o, std::string* head) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr) return false;
  bool field = false;
  WriteSvgHeader(memory, PictureBox(spool, o, &field));
  if (field) {
    SvgCanvas outline(memory);
    DrawField(o.calibration, &outline);
    outline.End();
  }
  const bool written = std::fclose(memory) == 0;
  if (written) head->assign(text, size);
  std::free(text);
  return written;
}

// Moves the size bytes at `from` to `to` (> from) within one file, the last bytes first so
// that none is overwritten before it is read. False with errno set when it cannot.
bool MoveUp(int fd, off_t from, off_t to, off_t size) {
  std::vector<char> buffer(size_t(1) << 20);
  while (size > 0) {
    const off_t chunk = std::min<off_t>(size, off_t(buffer.size()));
    size -= chunk;
    const ssize_t got = pread(fd, buffer.data(), size_t(chunk), from + size);
    if (got != chunk) return errno = got < 0 ? errno : EIO, false;
    const ssize_t put = pwrite(fd, buffer.data(), size_t(chunk), to + size);
    if (put != chunk) return errno = put < 0 ? errno : EIO, false;
  }
  return true;
}

// The output opened to be written in place, positioned after the header's room; null with
// errno set when it cannot be (EINVAL: it is no longer a regular file).
std::FILE* OpenInPlace(const std::string& path) {
  // Readable for moving the paths up; a file its owner may only write is written all the same.
  std::FILE* file = OpenToOverwrite(path, true);
  if (file == nullptr && errno == EACCES) file = OpenToOverwrite(path);
  if (file == nullptr) return nullptr;
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) ||
      std::fseek(file, kHeaderRoom, SEEK_SET) != 0) {
    const int saved = S_ISREG(info.st_mode) ? errno : EINVAL;
    std::fclose(file);
    errno = saved;
    return nullptr;
  }
  return file;
}

// The SVG's paths are formatted on a thread of their own as the moves come; the header needs
// the frame of all the moves, so Finish writes it last. A regular file (or a new one) is written
// in place: once the first moves come (a job that never starts leaves the file as it was) the
// paths go behind room kept for the header, and the header fills it in at the end (moving the
// paths up in the rare case that it does not fit). Anything else (a device, a pipe) gets the
// paths in a temporary file, put behind the header at the end.
class SvgWriter : public PreviewWriter {
 public:
  // body: a temporary file for the paths, or null to write path in place.
  SvgWriter(MoveSpool* spool, std::string path, const PreviewOptions& o, std::FILE* body)
      : spool_(spool), path_(std::move(path)), options_(o), body_(body),
        in_place_(body == nullptr), formatter_([this] { Format(); }) {}

  ~SvgWriter() override {
    if (formatter_.joinable()) {
      stop_.store(true);
      spool_->Close();
      formatter_.join();
    }
    // Left without Finish after the paths began to go into the output: the header still goes
    // in, so that the file is a picture of what was drawn rather than paths without a frame.
    std::string ignored;
    if (in_place_ && body_ != nullptr && result_ != DrawResult::kFailed) FinishInPlace(&ignored);
    if (body_ != nullptr) std::fclose(body_);
  }

  DrawResult Finish(const std::atomic<bool>* cancel, std::string* error) override {
    spool_->Close();
    WaitUntilFormatted(cancel);
    formatter_.join();
    if (result_ == DrawResult::kFailed) {
      *error = format_error_;
      return DrawResult::kFailed;
    }
    if (body_errno_ != 0) {
      *error = in_place_ ? "cannot write " + path_ + ": " + std::strerror(body_errno_)
                         : std::string("cannot write the preview's temporary file: ") +
                               std::strerror(body_errno_);
      return DrawResult::kFailed;
    }
    return in_place_ ? FinishInPlace(error) : FinishBehindHeader(cancel, error);
  }

 private:
  DrawResult FinishInPlace(std::string* error) {
    // No moves came: nothing was opened yet.
    if (body_ == nullptr) body_ = OpenInPlace(path_);
    if (body_ == nullptr) {
      *error = "cannot write " + path_ + ": " + std::strerror(errno != 0 ? errno : EIO);
      return DrawResult::kFailed;
    }
    std::FILE* file = body_;
    body_ = nullptr;
    std::string head;
    int saved = 0;
    bool failed = !SvgHead(spool_, options_, &head);
    if (failed) saved = errno;
    const off_t end = failed ? 0 : lseek(fileno(file), 0, SEEK_CUR);
    off_t body_end = end;
    if (!failed && end < kHeaderRoom) failed = true, saved = EIO;
    if (!failed && off_t(head.size()) >= kHeaderRoom) {
      // Only a calibration that makes millimetres astronomically large gets here.
      body_end = end - kHeaderRoom + off_t(head.size()) + 1;
      if (!MoveUp(fileno(file), kHeaderRoom, off_t(head.size()) + 1, end - kHeaderRoom)) {
        failed = true;
        saved = errno;
      }
      head += '\n';
    } else if (!failed) {
      head.append(size_t(kHeaderRoom) - head.size() - 1, ' ');
      head += '\n';
    }
    if (!failed && pwrite(fileno(file), head.data(), head.size(), 0) != off_t(head.size())) {
      failed = true;
      saved = errno != 0 ? errno : EIO;
    }
    if (!failed && std::fseek(file, body_end, SEEK_SET) != 0) {
      failed = true;
      saved = errno;
    }
    if (!failed) std::fputs("</svg>\n", file);
    return Close(file, failed, saved, result_, error);
  }

  DrawResult FinishBehindHeader(const std::atomic<bool>* cancel, std::string* error) {
    std::FILE* file = OpenToOverwrite(path_);
    if (file == nullptr) {
      *error = "cannot write " + path_ + ": " + std::strerror(errno);
      return DrawResult::kFailed;
    }
    std::string head;
    bool failed = !SvgHead(spool_, options_, &head);
    int saved = errno;
    if (!failed) std::fwrite(head.data(), 1, head.size(), file);
    if (!failed && std::fflush(file) != 0) {
      failed = true;
      saved = errno;
    }
    DrawResult result = result_;
    bool cancelled = false;
    if (!failed && !AppendFile(fileno(body_), fileno(file), cancel, &cancelled)) {
      failed = true;
      saved = errno;
    }
    if (cancelled) result = DrawResult::kCancelled;
    // stdio learns where the copy left the file before it writes on.
    if (!failed && std::fseek(file, lseek(fileno(file), 0, SEEK_CUR), SEEK_SET) != 0) {
      failed = true;
      saved = errno;
    }
    std::fputs("</svg>\n", file);
    return Close(file, failed, saved, result, error);
  }

  // Flushes, cuts the file where the new text ends (whatever it held beyond goes, also after a
  // failed write) and closes it.
  DrawResult Close(std::FILE* file, bool failed, int saved, DrawResult result,
                   std::string* error) {
    if (!failed && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
      failed = true;
      saved = errno;
    }
    if (!CutAtPosition(file) && !failed) {
      failed = true;
      saved = errno;
    }
    if (std::fclose(file) != 0 && !failed) {
      failed = true;
      saved = errno;
    }
    if (failed) {
      *error = "cannot write " + path_ + ": " + std::strerror(saved);
      return DrawResult::kFailed;
    }
    return result;
  }

  void Format() {
    if (in_place_ && spool_->WaitForMoves() && !stop_.load()) {
      body_ = OpenInPlace(path_);
      if (body_ == nullptr) {
        Formatted(DrawResult::kDrawn, errno != 0 ? errno : EIO);
        return;
      }
    }
    if (body_ == nullptr) {
      Formatted(DrawResult::kDrawn, 0);
      return;
    }
    SvgCanvas canvas(body_);
    DrawOptions draw{options_.spot_mm, options_.show_jumps, false, &stop_, true};
    DrawResult result = DrawMoves(spool_, options_.calibration, draw, &canvas, &format_error_);
    canvas.End();
    errno = 0;
    bool body_failed = std::fflush(body_) != 0 || std::ferror(body_) != 0;
    Formatted(result, body_failed ? (errno != 0 ? errno : EIO) : 0);
  }

  void Formatted(DrawResult result, int body_errno) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      result_ = result;
      body_errno_ = body_errno;
      formatted_ = true;
    }
    formatted_cv_.notify_all();
  }

  // A Ctrl-C while the formatting catches up stops it.
  void WaitUntilFormatted(const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!formatted_) {
      if (cancel != nullptr && cancel->load()) stop_.store(true);
      formatted_cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  MoveSpool* const spool_;
  const std::string path_;
  const PreviewOptions options_;
  std::FILE* body_;
  const bool in_place_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable formatted_cv_;
  bool formatted_ = false;
  DrawResult result_ = DrawResult::kDrawn;
  std::string format_error_;
  int body_errno_ = 0;
  std::thread formatter_;  // last: it starts once everything it uses is made
};

// A PNG's frame scales every stroke, so it is drawn once all the moves are in.
class PngWriter : public PreviewWriter {
 public:
  PngWriter(MoveSpool* spool, std::string path, const PreviewOptions& o)
      : spool_(spool), path_(std::move(path)), options_(o) {}

  DrawResult Finish(const std::atomic<bool>* cancel, std::string* error) override {
    spool_->Close();
    PreviewOptions o = options_;
    o.cancel = cancel;
    return WritePng(spool_, path_, o, error);
  }

 private:
  MoveSpool* const spool_;
  const std::string path_;
  const PreviewOptions options_;
};

}  // namespace

std::unique_ptr<PreviewWriter> StartPreview(MoveSpool* spool, const std::string& path,
                                            const PreviewOptions& options, std::string* error) {
  if (HasExtension(path, ".png")) return std::make_unique<PngWriter>(spool, path, options);
  if (!HasExtension(path, ".svg")) {
    *error = "a preview file name must end in .svg or .png: " + path;
    return nullptr;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 ? S_ISREG(info.st_mode) : errno == ENOENT) {
    return std::make_unique<SvgWriter>(spool, path, options, nullptr);
  }
  std::FILE* body = std::tmpfile();
  if (body == nullptr) {
    *error = std::string("cannot create a temporary file for the preview: ") +
             std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<SvgWriter>(spool, path, options, body);
}

DrawResult WritePreview(MoveSpool* spool, const std::string& path, const PreviewOptions& options,
                        std::string* error) {
  std::unique_ptr<PreviewWriter> writer = StartPreview(spool, path, options, error);
  if (writer == nullptr) return DrawResult::kFailed;
  return writer->Finish(options.cancel, error);
}

}  // namespace vantrel
