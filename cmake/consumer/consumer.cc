// A program built against an installed Vantrel: one call into each library through its
// installed header, the device link reaching the installed simulated driver. Prints what it got
// and exits 1 when a library did not answer as it should.
#include <cstdio>
#include <string>

#include "barcodes/barcodes.h"
#include "engine/vantrel.h"
#include "glyphant/glyphant.h"
#include "link/kestrum.h"

namespace {

bool Check(bool ok, const char* what) {
  std::printf("%s: %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

bool Barcode() {
  InitBarcode();
  LinearBarcodeInfo info{};
  info.height = 10;
  info.width = 40;
  info.type = kBarcodeCode128Auto;
  info.DataString = u"VANTREL";
  info.LineGap = 0.1;
  info.PrintRatio = 3;
  FillBufferInfo* fill = GenerateLinearBarcode(&info);
  bool ok = fill != nullptr && fill->BufferLength > 0;
  FreeBarcodeData(fill);
  return ok;
}

bool DriverVersion() {
  KestrumChar text[12] = {};
  if (Connect() != 1 || GetVersion(text) != 1) return false;
  std::string version;
  for (const KestrumChar* c = text; *c != 0; ++c) version += static_cast<char>(*c);
  std::printf("driver version %s\n", version.c_str());
  return !version.empty();
}

bool EngineRefusesABadPackage() {
  const unsigned char package[8] = {};
  const unsigned char settings[22] = {};
  ExecuteScriptJob(package, sizeof package, settings);
  char message[256];
  message[0] = '\0';
  DequeueMessage(message, sizeof message);
  std::printf("engine said %s\n", message);
  return message[0] != '\0';
}

}  // namespace

int main() {
  bool ok = Check(ClearFontState() == 0 && AddFontData(nullptr, 0) == 0, "glyphant");
  ok = Check(Barcode(), "barcodes") && ok;
  ok = Check(DriverVersion(), "kestrum") && ok;
  ok = Check(EngineRefusesABadPackage(), "vantrel") && ok;
  return ok ? 0 : 1;
}
