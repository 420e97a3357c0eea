// The artwork conversions beside the time their libraries take only to read the same files:
// a 1000 x 1000 grey-and-colour PNG (libpng decoding alone), and DXF drawings of 1k to 64k
// entities (dxflib parsing into an adapter that keeps nothing). The ratios of each pair are the
// conversion's own cost; the DXF rows show how the import grows with the drawing (it should stay
// within a small factor of the parse at every size: the order is O(n log n)).
#include <benchmark/benchmark.h>
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <png.h>

#include <random>
#include <sstream>
#include <string>

#include "artwork/dxf_vector_image.h"
#include "artwork/png_raster_image.h"

namespace vantrel {
namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

const Bytes& SamplePng() {
  static const Bytes png = [] {
    Bytes out;
    constexpr uint32_t kSize = 1000;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(p, &out, Append, nullptr);
    png_set_IHDR(p, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<uint8_t> row(kSize * 3);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        row[3 * x] = uint8_t(x ^ y);
        row[3 * x + 1] = uint8_t(x + y);
        row[3 * x + 2] = uint8_t(x * y >> 4);
      }
      png_write_row(p, row.data());
    }
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
  }();
  return png;
}

// A drawing of n entities (lines, circles, arcs and bulged polylines in turn) scattered over
// 200 x 200 mm, so that the nearest-first order has real work at every size.
Bytes SampleDxf(int64_t n) {
  std::ostringstream text;
  text << "999\nbenchmark drawing\n0\nSECTION\n2\nENTITIES\n";
  std::mt19937 random(1);
  std::uniform_real_distribution<double> place(0, 200);
  for (int64_t i = 0; i < n; ++i) {
    double x = place(random), y = place(random);
    switch (i % 4) {
      case 0:
        text << "0\nLINE\n8\n0\n10\n" << x << "\n20\n" << y << "\n11\n" << x + 1 << "\n21\n"
             << y << "\n";
        break;
      case 1:
        text << "0\nCIRCLE\n8\n0\n10\n" << x << "\n20\n" << y << "\n40\n0.8\n";
        break;
      case 2:
        text << "0\nARC\n8\n0\n10\n" << x << "\n20\n" << y << "\n40\n0.5\n50\n0\n51\n180\n";
        break;
      default:
        text << "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n10\n" << x << "\n20\n" << y
             << "\n42\n0.5\n10\n" << x + 1 << "\n20\n" << y << "\n10\n" << x + 1 << "\n20\n"
             << y + 1 << "\n";
    }
  }
  text << "0\nENDSEC\n0\nEOF\n";
  std::string s = text.str();
  return Bytes(s.begin(), s.end());
}

void BM_PngDecodeOnly(benchmark::State& state) {
  const Bytes& png = SamplePng();
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, png.data(), png.size());
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PngDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_PngToRasterImage(benchmark::State& state) {
  const Bytes& png = SamplePng();
  RasterImageOptions options;
  options.format = unsigned(state.range(0));
  for (auto _ : state) {
    GreyImage image;
    Bytes section;
    std::string error;
    DecodePngGrey(png, &image, &error);
    BuildRasterImage(image, options, &section, &error);
    benchmark::DoNotOptimize(section.data());
  }
}
BENCHMARK(BM_PngToRasterImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DxfParseOnly(benchmark::State& state) {
  const Bytes dxf = SampleDxf(state.range(0));
  for (auto _ : state) {
    std::istringstream in(std::string(dxf.begin(), dxf.end()));
    DL_CreationAdapter nothing;
    DL_Dxf reader;
    reader.in(in, &nothing);
  }
}
BENCHMARK(BM_DxfParseOnly)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond);

void BM_DxfToVectorImage(benchmark::State& state) {
  const Bytes dxf = SampleDxf(state.range(0));
  VectorImageOptions options;
  for (auto _ : state) {
    Drawing drawing;
    Bytes section;
    std::string error;
    ReadDrawing(dxf, options, &drawing, &error);
    BuildVectorImage(drawing, options, &section, &error);
    benchmark::DoNotOptimize(section.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DxfToVectorImage)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// The nearest-first order alone, on n scattered two-point paths: O(n log n).
void BM_PathOrder(benchmark::State& state) {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> place(0, 200);
  std::vector<DrawingPath> paths(size_t(state.range(0)));
  for (DrawingPath& path : paths) {
    double x = place(random), y = place(random);
    path.points = {{x, y}, {x + 1, y}};
  }
  for (auto _ : state) benchmark::DoNotOptimize(OrderNearestFirst(paths, {0, 0}).data());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PathOrder)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
