// Vector and raster image sections and static vector image files on any bytes. Input: a byte
// choosing the kind, then the section (or the file as it is stored). Each is checked directly,
// then played by a job: the section in a package with a script that scans it, the file under
// the controller root with a script that preloads and replays it. Oracle: the job reports the
// section damaged exactly when the check refuses it, with the check's own description, and the
// sandbox's oracles hold (the device's records tile the stream, no file outside the root).
#include <bit>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/extensions/static_vector_image.h"
#include "engine/geometry/raster_image_player.h"
#include "engine/geometry/vector_image_player.h"
#include "formats/coding.h"
#include "formats/static_vector_image_format.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/job_sandbox.h"

namespace {

using namespace vantrel;

// A job script that sets a mark speed (raster pixels of formats 0 and 1 need one) and runs `body`.
constexpr const char* kSpeeds = "laser.markspeed = 1000 laser.jumpspeed = 2000\n";

bool Reported(const fuzz::SandboxOutcome& outcome, const std::string& text) {
  for (const std::string& message : outcome.messages) {
    if (message.find(text) != std::string::npos) return true;
  }
  return false;
}

void CheckAgreement(bool accepted, const fuzz::SandboxOutcome& outcome,
                    const std::string& refusal) {
  FUZZ_CHECK(Reported(outcome, refusal) == !accepted,
             "the job reports damage exactly when the check refuses the section");
}

void VectorSection(std::span<const uint8_t> section) {
  char problem[256] = "";
  bool accepted = CheckVectorImage(section.data(), section.size(), problem, sizeof problem);
  PackageBuilder builder;
  builder.AddJobScript(std::string(kSpeeds) + "scanvectorimage(1)\n");
  builder.AddVectorImage(1, section);
  fuzz::SandboxOutcome outcome = fuzz::JobSandbox::Get().Run(builder.Finish());
  CheckAgreement(accepted, outcome, std::string("Vector image 1 is damaged: ") + problem);
}

void RasterSection(std::span<const uint8_t> section) {
  char problem[256] = "";
  RasterImageLayout layout;
  bool accepted =
      CheckRasterImage(section.data(), section.size(), &layout, problem, sizeof problem);
  PackageBuilder builder;
  builder.AddJobScript(std::string(kSpeeds) + "scanrasterimage(1)\n");
  builder.AddRasterImage(1, section);
  fuzz::SandboxOutcome outcome = fuzz::JobSandbox::Get().Run(builder.Finish());
  CheckAgreement(accepted, outcome, std::string("Raster image 1 is damaged: ") + problem);
}

// Keeps the file's repeat counts and arc sweeps small: a huge one marks until the watchdog's
// stop, hundreds of megabytes of records to check, which would only slow the runs (the stop of a
// long replay has tests of its own).
void TameLoops(std::vector<uint8_t>* plain) {
  uint8_t* data = plain->data();
  size_t size = plain->size();
  if (size < kSviHeaderSize + kSviTrailerSize) return;
  uint32_t block = DecodeFixed32(data + kSviBlockLengthOffset);
  size_t end = size - kSviTrailerSize;
  for (size_t at = kSviHeaderSize + block; block <= end && at + 4 <= end && at >= kSviHeaderSize;) {
    uint32_t code = DecodeFixed32(data + at);
    size_t record = kSviUnknownSize;
    if (code >= kSviMarkSpeed && code <= kSviDutyCycle2) record = kSviSettingSize;
    if (code == kSviDot) record = kSviDotSize;
    if (code == kSviLine) record = kSviLineSize;
    if (code == kSviArc) record = kSviArcSize;
    if (code == kSviPolyline && at + kSviPolylineFixedSize <= end) {
      int32_t points = static_cast<int32_t>(DecodeFixed32(data + at + 4));
      record = kSviPolylineFixedSize + (points > 0 ? static_cast<size_t>(points) * kSviPointSize : 0);
    }
    if (record > end - at) return;
    if (code == kSviRepeatCount) {
      EncodeFixed32(data + at + 4, DecodeFixed32(data + at + 4) % 16);
    }
    if (code == kSviArc && !(std::fabs(DecodeFloat32(data + at + 24)) <= 64)) {
      EncodeFixed32(data + at + 24, std::bit_cast<uint32_t>(6.5f));
    }
    at += record;
  }
}

void StaticVectorImage(std::span<const uint8_t> stored) {
  std::vector<uint8_t> plain(stored.begin(), stored.end());
  UnscrambleStaticVectorImage(plain.data(), plain.size());
  TameLoops(&plain);
  std::vector<uint8_t> file = plain;
  UnscrambleStaticVectorImage(file.data(), file.size());  // scrambles again
  char problem[256] = "";
  SviCheck check = CheckStaticVectorImage(plain.data(), plain.size(), problem, sizeof problem);
  fuzz::JobSandbox& sandbox = fuzz::JobSandbox::Get();
  std::ofstream(sandbox.Root() + "/f.svi", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  fuzz::SandboxOutcome outcome = sandbox.Run(JobHarness::ScriptPackage(
      "", std::string(kSpeeds) + "local v = io.preloadvectorimage('/f.svi')\nv.execute()\n"));
  FUZZ_CHECK(
      Reported(outcome, "File is not a Static Vector Image.") == (check == SviCheck::kNotAnImage),
      "the job tells a file that is no image exactly when the check does");
  CheckAgreement(check != SviCheck::kDamaged, outcome,
                 std::string("Static Vector Image is damaged: ") + problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  uint8_t kind = input.Byte() % 3;
  std::span<const uint8_t> bytes = input.Rest();
  switch (kind) {
    case 0:
      VectorSection(bytes);
      break;
    case 1:
      RasterSection(bytes);
      break;
    case 2:
      StaticVectorImage(bytes);
      break;
  }
  return 0;
}
