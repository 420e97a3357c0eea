// Writes the seed corpora of the fuzz targets, one folder per target under the folder given,
// from the package and image builders, the job harness (for real command streams) and the
// fonts installed with the project's packages. scripts/fuzz_corpus.sh runs it.
//   fuzz_seed_corpus OUT_FOLDER [JOB_SCRIPT.lua ...]
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/extensions/static_vector_image.h"
#include "formats/package_builder.h"
#include "formats/static_vector_image_format.h"
#include "fuzz/job_sandbox.h"

namespace {

using namespace vantrel;

// Absolute path of the output folder. main sets it before the first Write, which joins the target
// and the file name onto it.
std::string g_out;

// Makes the target's folder on demand; if it is there already, mkdir fails and the write goes on.
// mkdir makes one level only, so g_out must exist first. A file of the same name is replaced.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  std::string folder = g_out + "/" + target;
  mkdir(folder.c_str(), 0777);
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as empty, so on a machine without the fonts a font seed holds
// only the bytes put before the font data.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the image_section target's choice byte ahead of a section: main passes 0 for a vector
// image, 1 for a raster image and 2 for a static vector image.
Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Bytes VectorImage() {
  VectorImageBuilder v;
  v.JumpSpeed(2000);
  v.MarkSpeedPair(10, 20);
  v.MarkSpeed(500);
  v.JumpDelay(10);
  v.MarkDelay(20);
  v.PolygonDelay(5);
  v.VariablePolygonDelay(true);
  v.LaserOffDelay(3);
  v.LaserOnDelay(4);
  v.PipelineDelay(2);
  v.LaserPower(50);
  v.LaserPulse(1, 20, 50);
  v.DigitalOut(3, 1);
  v.Wobble(0.2f, 50);
  v.WobbleEnabled(true);
  v.Jump(0, 0, 0);
  v.Mark(1, 0, 0);
  v.Mark(1, 1, 0);
  v.Dwell(100);
  v.Word(0xDEADBEEF);
  v.Mark(0, 0, 0);
  return v.Data();
}

// The table entries run from 0 to 765 (255 * 3), more than a byte can hold. The second line takes
// just the first three pixels (0, 10, 200), so one section has lines of unequal length.
Bytes RasterImage(unsigned format) {
  std::array<uint32_t, 256> table;
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = i * 3;
  RasterImageBuilder r;
  r.Header(format, 0, 16, table);
  const uint8_t pixels[] = {0, 10, 200, 255, 7};
  r.Jump(0, 0, 0);
  r.Line(1, 0, 0, pixels);
  r.Jump(0, 0.1f, 0);
  r.Line(1, 0.1f, 0, std::span<const uint8_t>(pixels, 3));
  return r.Data();
}

// The words are first laid out plain. The call at the end scrambles the finished buffer, so new
// records must be appended before it.
Bytes StaticVectorImage() {
  Bytes f;
  AppendU32(&f, kSviMagic);
  AppendU32(&f, 0);
  AppendU32(&f, 0x5A5A1234);  // the scramble key
  AppendU32(&f, 4);           // a block of one word
  AppendU32(&f, 0);
  auto setting = [&](uint32_t code, float value) {
    AppendU32(&f, code);
    AppendF32(&f, value);
  };
  setting(kSviMarkSpeed, 10);
  setting(kSviJumpSpeed, 20);
  setting(kSviFrequency, 20);
  setting(kSviDutyCycle1, 50);
  setting(kSviLaserPower, 40);
  setting(kSviWobbleThickness, 0);
  // The delay and the repeat count are stored as integers, so they bypass the setting lambda,
  // which would store the bits of a float.
  AppendU32(&f, kSviJumpDelay);
  AppendU32(&f, 10);
  AppendU32(&f, kSviRepeatCount);
  AppendU32(&f, 2);
  AppendU32(&f, kSviDot);
  for (float v : {0.1f, 0.1f, 0.0f, 1.0f}) AppendF32(&f, v);
  AppendU32(&f, kSviLine);
  for (float v : {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f}) AppendF32(&f, v);
  AppendU32(&f, kSviArc);
  for (float v : {0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 3.14f}) AppendF32(&f, v);
  AppendU32(&f, kSviPolyline);
  AppendU32(&f, 3);
  AppendU32(&f, 1);
  for (float v : {0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.2f, 0.2f, 0.0f}) AppendF32(&f, v);
  AppendU32(&f, 0);                                 // the trailer
  UnscrambleStaticVectorImage(f.data(), f.size());  // scrambles, as the file is stored
  return f;
}

Bytes HersheyBlockFile(const std::string& name, const std::string& path) {
  Bytes file;
  std::string tag = "HERSHEY:" + name + "\n";
  file.insert(file.end(), tag.begin(), tag.end());
  Bytes jhf = ReadFile(path);
  file.insert(file.end(), jhf.begin(), jhf.end());
  return file;
}

// The font target's input: kind, font name, text, five layout numbers (plain), the font file.
Bytes FontInput(bool arc, const std::string& name, const std::string& text, const Bytes& file) {
  // Each length takes one byte, so name and text may have 255 bytes at most; with a longer one the
  // length would no longer match what follows. The name "roman" gives 0, 5 and then its five
  // letters when arc is false.
  Bytes in{static_cast<uint8_t>(arc), static_cast<uint8_t>(name.size())};
  in.insert(in.end(), name.begin(), name.end());
  in.push_back(static_cast<uint8_t>(text.size()));
  in.insert(in.end(), text.begin(), text.end());
  for (uint8_t n : {0, 15, 7, 7, 1}) in.push_back(n);
  in.insert(in.end(), file.begin(), file.end());
  return in;
}

std::vector<Bytes> Packages(const std::vector<std::string>& scripts) {
  std::vector<Bytes> packages;
  for (const std::string& script : scripts) {
    packages.push_back(JobHarness::ScriptPackage("", script));
  }
  // The version doubles as the raster format, so format 3 appears only in the image_section seeds.
  // The job script relies on the other parts: count comes from the prologue, and images 1 and 2
  // and the font Roman are added below it.
  for (uint32_t version : {0u, 1u, 2u}) {
    PackageBuilder b(version);
    JobSettings settings;
    settings.Units = 1;
    settings.SpeedOverride = true;
    settings.OverrideSpeed = 100;
    settings.Park = true;
    settings.ParkX = 1;
    b.AddJobSettings(settings);
    b.AddPrologueScript("count = 1");
    b.AddJobScript(
        "image.line(0, 0, count, 1) scanvectorimage(1) laser.markspeed = 100 "
        "scanrasterimage(2) text.horizontal.font = 'Roman'");
    b.AddFontTable({HersheyBlockFile("Roman", "/usr/share/hershey-fonts/rowmans.jhf")});
    b.AddVectorImage(1, VectorImage());
    b.AddRasterImage(2, RasterImage(version));
    b.AddSection(9, 0, Bytes{1, 2, 3, 4});
    packages.push_back(b.Finish());
  }
  return packages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_FOLDER [JOB_SCRIPT.lua ...]\n", argv[0]);
    return 2;
  }
  // The result is ignored because the folder may exist already; realpath then fails if there is
  // still no such folder.
  mkdir(argv[1], 0777);
  char* out = realpath(argv[1], nullptr);  // the job sandbox changes the working folder
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  g_out = out;
  std::free(out);
  std::vector<std::string> scripts = {
      "image.line(0, 0, 1, 1)",
      "laser.markspeed = 500 image.arc(0, 0, 1, 0, 90) image.dot(1, 1, 10)",
      "report('hello') setunits(units.millimeters) image.polyline({0, 0, 1, 0, 1, 1})",
  };
  // Relative script paths must be read here, before the sandbox is made and the working folder
  // changes.
  for (int i = 2; i < argc; ++i) {
    Bytes text = ReadFile(argv[i]);
    scripts.emplace_back(text.begin(), text.end());
  }

  std::vector<Bytes> packages = Packages(scripts);
  for (size_t i = 0; i < packages.size(); ++i) {
    std::string name = "package" + std::to_string(i);
    Write("package_reader", name, packages[i]);
    Write("package_job", name, packages[i]);
  }

  // Real command streams: what each package sent to the device.
  fuzz::JobSandbox& sandbox = fuzz::JobSandbox::Get();
  for (size_t i = 0; i < packages.size(); ++i) {
    // The budget is 20 seconds instead of the default one, so a long script can send more before
    // the watchdog stops it. The recorder is read before the next run, which keeps stream i paired
    // with package i.
    sandbox.Run(packages[i], 20000);
    std::vector<uint8_t> stream = JobHarness::Driver().Recorder()->Bytes();
    // Short streams keep the runs fast; the start of a job holds every kind of record it has.
    if (stream.size() > 4096) stream.resize(4096);
    Write("command_decoder", "stream" + std::to_string(i), stream);
    // Three cuts, somewhere in the stream.
    Bytes cut{3, 5, 0, 17, 0, 200, 1};
    // The cuts are stored low byte first: 5, 17 and 200 + 256 = 456. A 4096-byte stream splits
    // into segments of 5, 12, 439 and 3640 bytes. The target takes each cut modulo the stream size
    // plus one, so in a 100-byte stream 456 becomes 52.
    cut.insert(cut.end(), stream.begin(), stream.end());
    Write("scan_head", "stream" + std::to_string(i), cut);
  }

  Write("image_section", "vector", Prefixed(0, VectorImage()));
  for (unsigned format = 0; format < 4; ++format) {
    Write("image_section", "raster" + std::to_string(format), Prefixed(1, RasterImage(format)));
  }
  Write("image_section", "svi", Prefixed(2, StaticVectorImage()));

  // Barcodes: a record of each kind and symbology, the setters, a module string.
  for (uint8_t type = 0; type <= 22; ++type) {
    Bytes linear{0, 8, 32, 4, 16, type, static_cast<uint8_t>(type % 7), 2, 0, 0, 0};
    // The literal is in two pieces because a hex escape takes in every hex digit after it, and the
    // text starts with digits. The first piece is the text length, 12, low byte first.
    const char text[] =
        "\x0c\x00"
        "012345678905";
    // sizeof is used because the length's zero byte would stop strlen. It counts 15 bytes, and
    // dropping the terminator leaves 2 of length and 12 of text.
    linear.insert(linear.end(), text, text + sizeof text - 1);
    Write("barcode", "linear" + std::to_string(type), linear);
  }
  for (uint8_t format = 0; format < 4; ++format) {
    Bytes matrix{1, 16, 16, 4, 16, format, static_cast<uint8_t>(format + 2), 2, 0, 12, 12};
    const char text[] =
        "\x0b\x00"
        "Hello 12345";
    matrix.insert(matrix.end(), text, text + sizeof text - 1);
    Write("barcode", "matrix" + std::to_string(format), matrix);
  }
  Write("barcode", "setters",
        Bytes{2, 4, 3, 5, 5, 8, 0, 4, 5, 0, 'A', 'B', '1', '2', '3', 6, 32, 16});
  {
    Bytes modules{3, 4, 0};
    for (char c : std::string("AaBbAaAbBaAABBaab")) modules.push_back(static_cast<uint8_t>(c));
    Write("barcode", "modules", modules);
  }

  Bytes roman = HersheyBlockFile("Roman", "/usr/share/hershey-fonts/rowmans.jhf");
  // The requested name differs in case from the Roman in the block, which a lookup by SameName
  // must accept.
  Write("font", "hershey", FontInput(false, "roman", "Hello 123", roman));
  Write("font", "hershey_arc", FontInput(true, "Roman", "Ring", roman));
  Write("font", "hershey_script",
        FontInput(false, "Script", "ab",
                  HersheyBlockFile("Script", "/usr/share/hershey-fonts/scripts.jhf")));
  Bytes dejavu = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // The two TrueType seeds ask for the same file by its spaced name and by its PostScript name.
  Write("font", "truetype", FontInput(false, "DejaVu Sans", "Wq", dejavu));
  Write("font", "truetype_arc", FontInput(true, "DejaVuSans", "o", dejavu));

  // Job scripts: every function index in turn, with three values each, then member steps.
  for (int seed = 0; seed < 48; ++seed) {
    Bytes in;
    for (int step = 0; step < 16; ++step) {
      int function = seed * 16 + step;
      // The first byte, 24, holds the count of values above three zero bits. The function index
      // runs from 0 to 767 over all seeds, so it needs two bytes: seed 20, step 5 gives 325,
      // stored as 69, 1.
      in.insert(in.end(),
                {static_cast<uint8_t>(3 << 3), static_cast<uint8_t>(function),
                 static_cast<uint8_t>(function >> 8), static_cast<uint8_t>(step * 7),
                 static_cast<uint8_t>(seed + step), static_cast<uint8_t>(12 + step % 12)});
    }
    // These come after the calls so that objects the calls returned are there to be used.
    for (uint8_t step = 0; step < 8; ++step) {  // write, read and call members of objects
      in.insert(in.end(),
                {5, static_cast<uint8_t>(seed + step), static_cast<uint8_t>(seed * 8 + step),
                 static_cast<uint8_t>(step), static_cast<uint8_t>(13 + step)});
    }
    Write("job_script", "calls" + std::to_string(seed), in);
  }

  // Drawings: the calibration, the spot and moves of every kind (0 jump, 1 mark, 2 dot, 3
  // raster): a square of marks, a wobbled mark, raster runs of two darknesses, a dot and a jump.
  {
    // Negative values go out as two's complement, low byte first: -500 becomes 12, 254.
    auto put16 = [](Bytes* in, int v) { in->insert(in->end(), {uint8_t(v), uint8_t(v >> 8)}); };
    // Writes the fields in the order the target reads them. Wobble follows only a mark and
    // darkness only a raster run; a stray byte would shift every later move. A mark takes 15
    // bytes, a raster run 10, a jump or dot 9.
    auto move = [&](Bytes* in, uint8_t kind, std::initializer_list<int> ends,
                    std::initializer_list<int> wobble = {0, 0, 0}, uint8_t level = 255) {
      in->push_back(kind);
      for (int v : ends) put16(in, v);
      if (kind == 1) {
        for (int v : wobble) put16(in, v);
      }
      if (kind == 3) in->push_back(level);
    };
    // The target adds 1 to each number: 0x01F3 is 499, giving 500 bits a millimetre, and 5 gives 6
    // * 0.005 mm.
    Bytes in{1, 0xF3, 0x01, 0xF3, 0x01, 5};  // jumps drawn, 500 bits a mm, a 0.03 mm spot
    move(&in, 1, {0, 0, 1000, 0});
    move(&in, 1, {1000, 0, 1000, 1000});
    move(&in, 1, {1000, 1000, 0, 1000});
    move(&in, 1, {0, 1000, 0, 0});
    move(&in, 1, {-2000, -500, 2000, -500}, {60, 40, 10});
    move(&in, 3, {-1000, 2000, 1000, 2000}, {}, 255);
    // Runs the other way, 10 bits (0.02 mm) from the run before, so with a 0.03 mm spot the two
    // overlap.
    move(&in, 3, {1000, 2010, -1000, 2010}, {}, 90);
    move(&in, 2, {300, 300, 300, 300});
    move(&in, 0, {300, 300, -3000, 3000});
    Write("mark_renderer", "moves", in);
  }
  return 0;
}
