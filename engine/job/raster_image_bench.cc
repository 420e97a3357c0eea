// Cost of playing raster lines against the least a player must do with them: copying each
// line's pixel bytes into a block and handing the block to the sink. Prints, for the byte
// formats (a table lookup per pixel) and the timed format (an entry per marked pixel), the
// median time per pixel over several alternating rounds and its ratio to that copy. Blocks go to
// a device sink that drops them: the device link has a benchmark of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/geometry/raster_image_player.h"
#include "engine/job/script_state.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "formats/package_builder.h"
#include "lua.hpp"

namespace {

constexpr size_t kLines = 400;
constexpr size_t kPixels = 4000;
constexpr int kRounds = 7;

void DropBlock(const uint8_t*, int32_t) {}

std::vector<uint8_t> LinePixels() {
  std::vector<uint8_t> pixels(kPixels);
  for (size_t i = 0; i < kPixels; ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  return pixels;
}

vantrel::Bytes Image(unsigned format, const std::vector<uint8_t>& pixels) {
  std::vector<uint32_t> table(256);
  for (uint32_t g = 0; g < 256; ++g) table[g] = g % 3 == 0 ? 0 : g;  // a third do not mark
  vantrel::RasterImageBuilder image;
  image.Header(format, 0, kPixels, table);
  for (size_t i = 0; i < kLines; ++i) {
    image.Jump(0, static_cast<float>(i), 0);
    image.Line(4000, static_cast<float>(i), 0, pixels);
  }
  return image.Data();
}

template <typename F>
double Seconds(F run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: every line's pixels copied behind a 36-byte head and handed to the sink.
void CopyLines(const std::vector<uint8_t>& pixels) {
  static std::vector<uint8_t> block(36 + kPixels);
  for (size_t i = 0; i < kLines; ++i) {
    std::memcpy(block.data() + 36, pixels.data(), kPixels);
    vantrel::GetCommandStream().SendUnbuffered(block.data(), static_cast<int32_t>(block.size()));
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Compare(lua_State* L, unsigned format) {
  std::vector<uint8_t> pixels = LinePixels();
  vantrel::Bytes section = Image(format, pixels);
  std::vector<double> plays, copies, ratios;
  for (int round = 0; round < kRounds; ++round) {
    double play = Seconds([&] { vantrel::PlayRasterImage(L, 1, section.data(), section.size()); });
    double copy = Seconds([&] { CopyLines(pixels); });
    plays.push_back(play);
    copies.push_back(copy);
    ratios.push_back(play / copy);
  }
  double per_pixel = 1e9 / (kLines * kPixels);
  std::printf("%-8u %12.2f %12.2f %8.2f\n", format, Median(plays) * per_pixel,
              Median(copies) * per_pixel, Median(ratios));
}

}  // namespace

int main() {
  vantrel::GetCommandStream().SetDeviceSink(&DropBlock);
  vantrel::SetUnits(vantrel::kUnitsBits);
  vantrel::JobContext& context = vantrel::GetJobContext();
  context.LaserTick = 20;
  context.MarkInterval = 10;
  context.MarkStep = 10;
  lua_State* L = vantrel::BuildScriptState();
  std::printf("%zu lines of %zu pixels, median of %d rounds\n", kLines, kPixels, kRounds);
  std::printf("%-8s %12s %12s %8s\n", "format", "play ns/px", "copy ns/px", "ratio");
  for (unsigned format : {0u, 1u, 2u, 3u}) Compare(L, format);
  lua_close(L);
  vantrel::GetCommandStream().SetDeviceSink(nullptr);
  return 0;
}
