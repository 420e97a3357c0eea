// The drawing of any moves a head can report, as a stream file's preview draws them. Input: a
// byte of choices (bit 0: jumps drawn), the calibration along x and y (16 bits each, 1 to 65536
// bits a millimetre), the spot (a byte, 0.005 mm steps), then moves of 14 bytes: the kind, the
// two ends, the wobble's amplitude, phase step and advance, and the raster darkness. Oracles: no
// crash or undefined behaviour in the colour drawing (the coverage mask) or the grey one
// (cairo), and a colour picture drawn in bands has exactly the pixels of the whole one.
#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "render/mark_renderer.h"
#include "render/move_spool.h"

namespace {

using krxsim::HeadMove;
using krxsim::MoveKind;

constexpr double kPictureSize = 160;  // pixels on the longer side: small, so runs stay fast
constexpr size_t kMaxMoves = 2000;

std::vector<uint8_t> Pixels(const vantrel::RasterCanvas& canvas) {
  cairo_surface_t* surface = canvas.surface();
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  return {data, data + size_t(cairo_image_surface_get_stride(surface)) * size_t(canvas.height())};
}

void Draw(vantrel::MoveSpool* spool, const vantrel::Calibration& calibration,
          const vantrel::DrawOptions& options, vantrel::Canvas* canvas) {
  std::string error;
  FUZZ_CHECK(vantrel::DrawMoves(spool, calibration, options, canvas, &error) ==
                 vantrel::DrawResult::kDrawn,
             "a spool of good moves draws");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::fuzz::InputReader input(data, size);
  const uint8_t choices = input.Byte();
  const vantrel::Calibration calibration{1.0 + input.U16(), 1.0 + input.U16()};
  vantrel::DrawOptions options;
  options.spot_mm = 0.005 * (1 + input.Byte());
  options.jumps = (choices & 1) != 0;

  vantrel::MoveSpool spool;
  std::string error;
  FUZZ_CHECK(spool.Open(&error), "the spool opens");
  spool.set_keep_jumps(options.jumps);
  for (size_t n = 0; n < kMaxMoves && !input.Rest().empty(); ++n) {
    HeadMove m{MoveKind(input.Byte() % 4), int16_t(input.U16()), int16_t(input.U16()),
               int16_t(input.U16()), int16_t(input.U16())};
    if (m.kind == MoveKind::kMark) {
      m.wobble.amplitude = input.U16();
      m.wobble.phase_step = input.U16();
      m.wobble.advance_bits = input.U16();
    }
    if (m.kind == MoveKind::kRaster) m.level = input.Byte();
    spool.Add(m);
  }
  vantrel::Extent bits = spool.marked_extent();
  if (options.jumps) bits.Add(spool.jump_extent());
  if (bits.empty) return 0;
  vantrel::Box box = vantrel::ToMillimetres(bits, calibration);
  const double pad = options.spot_mm / 2;
  box = {box.min_x - pad, box.min_y - pad, box.max_x + pad, box.max_y + pad};
  const double scale = kPictureSize / std::max(box.width(), box.height());

  vantrel::RasterCanvas whole(box, scale, 8, true);
  if (!whole.Ok(&error)) return 0;
  Draw(&spool, calibration, options, &whole);
  whole.Flush();

  vantrel::RasterCanvas banded(box, scale, 8, true);
  const int rows = banded.height() / 3 + 1;
  for (int first = 0; first < banded.height(); first += rows) {
    vantrel::RasterCanvas band(banded, first, std::min(rows, banded.height() - first));
    Draw(&spool, calibration, options, &band);
    band.Flush();
  }
  banded.BandsDrawn();
  FUZZ_CHECK(Pixels(whole) == Pixels(banded), "bands draw the pixels of the whole picture");

  vantrel::RasterCanvas grey(box, scale, 8, false);
  if (grey.Ok(&error)) {
    Draw(&spool, calibration, options, &grey);
    grey.Flush();
  }
  return 0;
}
