// Barcode generation speed beside zint, in the same process on the same texts. For each
// symbology case it times the module string alone and the whole generation (our encoding plus
// hatching, zint's encoding plus its vector output), per symbol, and prints the ratio of our
// time to zint's. Symbologies add a row to Cases().
#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "barcodes/barcodes.h"

namespace {

// The constructor lets a row in Cases() leave out the last two arguments: the option then stays 0
// and zint is given texts itself.
struct SymbologyCase {
  SymbologyCase(std::string name, int32_t type, int zint_symbology, std::vector<std::string> texts,
                int zint_option_2 = 0, std::vector<std::string> zint_texts = {})
      : name(std::move(name)), type(type), zint_symbology(zint_symbology), texts(std::move(texts)),
        zint_option_2(zint_option_2), zint_texts(std::move(zint_texts)) {}

  std::string name;
  int32_t type;          // our barcode type number
  int zint_symbology;    // zint's nearest symbology
  std::vector<std::string> texts;
  int zint_option_2;                    // zint's option for the same symbol (check digits, ...)
  // When not empty it must hold as many entries as texts, in the same order: items and per-symbol
  // times for both sides are computed from texts.size().
  std::vector<std::string> zint_texts;  // zint's spelling of texts, where it differs
};

const std::vector<std::string>& Code128Texts() {
  static const std::vector<std::string> texts = {
      "Code 128", "12345678", "a12345b", "SN-2024-000123", "HELLO WORLD 2024",
      "01234567890123456789", "LOT 4711 / 2026-12-22 / Line 3", "x",
  };
  return texts;
}

const std::vector<std::string>& UpperCaseTexts() {
  static const std::vector<std::string> texts = {
      "CODE 39", "12345678", "A12", "SN-2024-000123", "HELLO WORLD 2024",
      "01234567890123456789", "LOT 4711/2026.12-22", "X",
  };
  return texts;
}

const std::vector<SymbologyCase>& Cases() {
  // An add-on row spells the same digits twice: ours takes them in one run, zint wants a plus sign
  // between. 40063813339352495 is the 12 digits 400638133393 followed by the add-on 52495, so zint
  // gets 400638133393+52495.
  static const std::vector<SymbologyCase> cases = {
      {"Code128Auto", kBarcodeCode128Auto, BARCODE_CODE128, Code128Texts()},
      {"Code128B", kBarcodeCode128B, BARCODE_CODE128B, Code128Texts()},
      {"Codabar", kBarcodeCodabar, BARCODE_CODABAR,
       {"A123456B", "A40156B", "C-$:/.+D", "A0123456789D", "B9D", "D2026122200417C"}},
      {"Code39", kBarcodeCode39, BARCODE_CODE39, UpperCaseTexts()},
      {"Code93", kBarcodeCode93, BARCODE_CODE93, UpperCaseTexts()},
      {"Code93Ascii", kBarcodeCode93FullAscii, BARCODE_CODE93, Code128Texts()},
      {"Ean13", kBarcodeEan13, BARCODE_EANX, {"400638133393", "590123412345", "000000000000"}},
      {"Ean13AddOn5", kBarcodeEan13AddOn5, BARCODE_EANX, {"40063813339352495", "59012341234500001"},
       8, {"400638133393+52495", "590123412345+00001"}},
      {"Ean8", kBarcodeEan8, BARCODE_EANX, {"9638507", "1234567", "0000000"}},
      {"UpcA", kBarcodeUpcA, BARCODE_UPCA, {"03600029145", "72527270270", "00000000000"}},
      {"UpcE", kBarcodeUpcE, BARCODE_UPCE, {"0425261", "1234565", "0000000"}},
      {"UpcEAddOn2", kBarcodeUpcEAddOn2, BARCODE_UPCE, {"042526112", "123456599"},
       8, {"0425261+12", "1234565+99"}},
      {"Msi", kBarcodeMsi, BARCODE_MSI_PLESSEY, {"1234", "80523", "9876543210", "0123456789012345"},
       1},  // zint's option 1: one modulo-10 check digit
      {"Code11", kBarcodeCode11, BARCODE_CODE11, {"123-45", "50", "987654321", "1-2-3"},
       1},  // zint's option 1: check character C alone, as for these short texts
      {"Interleaved2of5", kBarcodeInterleaved2of5, BARCODE_C25INTER,
       {"123456", "12345670", "00998877665544332211", "4711"}},
  };
  return cases;
}

// A marking-sized symbol: modules of 1 unit, 15 units high, four hatch lines per module.
struct OurInputs {
  // Owns the UTF-16 text that LinearBarcodeInfo::DataString points into, so it has to outlive the
  // timing loop.
  std::vector<std::u16string> texts;
  std::vector<double> widths;
};

// Runs before the timed loop. InitBarcode clears what an earlier benchmark left in the shared
// settings, so quiet zones and inversion are off when the module strings are measured.
OurInputs PrepareOurs(const SymbologyCase& c) {
  OurInputs inputs;
  InitBarcode();
  for (const std::string& text : c.texts) {
    // Widens byte by byte, which is correct only for ASCII texts such as those in Cases().
    inputs.texts.emplace_back(text.begin(), text.end());
    SetBarcodeType(c.type);
    SetDataString(inputs.texts.back().c_str());
    char* modules = GenerateBarcodeString();
    // A wide element is one character and counts as 1 here. Codabar A123456B has 8 characters of 7
    // elements and 7 gaps, giving a width of 63. A refused text gets width 1, so that widths keeps
    // the same indices as texts.
    inputs.widths.push_back(modules != nullptr ? static_cast<double>(std::strlen(modules)) : 1);
    FreeBarcodeString(modules);
  }
  return inputs;
}

void OursGenerate(benchmark::State& state, const SymbologyCase& c) {
  OurInputs inputs = PrepareOurs(c);
  // Zeroed fields leave inversion and the quiet zone off, matching the settings under which
  // PrepareOurs measured the widths.
  LinearBarcodeInfo info{};
  info.height = 15;
  info.type = c.type;
  info.HatchingType = kHatchHorizontal;
  info.LineGap = 0.25;
  info.PrintRatio = 3;
  for (auto _ : state) {
    for (size_t i = 0; i < inputs.texts.size(); ++i) {
      info.DataString = inputs.texts[i].c_str();
      info.width = inputs.widths[i];
      FillBufferInfo* fill = GenerateLinearBarcode(&info);
      benchmark::DoNotOptimize(fill);
      // Released inside the timed loop, as ZintRun does with its symbol, so both sides pay for
      // allocation and release.
      FreeBarcodeData(fill);
    }
  }
  // One iteration handles the whole text list, so the item count is iterations times texts: 8
  // texts over 1000 iterations are 8000 symbols.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.texts.size()));
}

void OursEncode(benchmark::State& state, const SymbologyCase& c) {
  OurInputs inputs = PrepareOurs(c);
  // Set once, outside the timing, because the loop changes only the data string.
  SetBarcodeType(c.type);
  for (auto _ : state) {
    for (const std::u16string& text : inputs.texts) {
      // Copying the text into the settings is part of the measured encode time.
      SetDataString(text.c_str());
      char* modules = GenerateBarcodeString();
      benchmark::DoNotOptimize(modules);
      FreeBarcodeString(modules);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.texts.size()));
}

void ZintRun(benchmark::State& state, const SymbologyCase& c, bool vector_output) {
  for (auto _ : state) {
    // Both choices are const lvalues of the same type, so the loop binds to the existing vector
    // and copies no strings inside the timing.
    for (const std::string& text : c.zint_texts.empty() ? c.texts : c.zint_texts) {
      zint_symbol* symbol = ZBarcode_Create();
      symbol->symbology = c.zint_symbology;
      symbol->option_2 = c.zint_option_2;
      // Turns off the human-readable text, so that zint's vector output covers the bars alone, as
      // our hatching does.
      symbol->show_hrt = 0;
      int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
      // Codes below ZINT_ERROR are success or warnings and leave a usable symbol; from ZINT_ERROR
      // up there is nothing to draw.
      if (error < ZINT_ERROR && vector_output) error = ZBarcode_Buffer_Vector(symbol, 0);
      benchmark::DoNotOptimize(error);
      ZBarcode_Delete(symbol);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.texts.size()));
}

// DataMatrix: our encoding plus hatching of one symbol beside zint's encoding of the same text
// in the same size, and beside zint's encoding plus its vector output.
struct DataMatrixCase {
  std::string name;
  int32_t matrix_size;  // our request
  int zint_option_2;    // zint's number of the same size
  std::string text;
};

// The unit must not be empty, or the loop would never reach a length above zero.
std::string RepeatedText(const std::string& unit, size_t length) {
  std::string text;
  while (text.size() < length) text += unit;
  // Cuts the overshoot of the last copy. The 31-character unit of DataMatrix144 is appended 68
  // times, making 2108 characters, and is cut to 2100.
  text.resize(length);
  return text;
}

const std::vector<DataMatrixCase>& DataMatrixCases() {
  static const std::vector<DataMatrixCase> cases = {
      {"DataMatrix144", kMatrix144x144, 24, RepeatedText("SERIAL 0123456789 LOT ABCDEFGH ", 2100)},
      {"DataMatrix16", kMatrix16x16, 4, "SN 12345678"},
  };
  return cases;
}

void OursDataMatrix(benchmark::State& state, const DataMatrixCase& c) {
  const std::u16string text(c.text.begin(), c.text.end());
  InitBarcode();
  // IsExpanding stays 0, so a text that does not fit cannot move to a larger symbol than the one
  // zint is asked for.
  DataMatrixBarcodeInfo info{};
  info.height = 50;
  info.DataString = text.c_str();
  info.HatchingType = kHatchHorizontal;
  // The high byte of the request is the row count. For 144 rows a module is 50 / 144, about 0.347,
  // and the gap about 0.087; for 16 rows they are 3.125 and 0.78125.
  info.LineGap = 0.25 * 50 / (c.matrix_size >> 8);  // four hatch lines per module
  info.MatrixSize = c.matrix_size;
  for (auto _ : state) {
    FillBufferInfo* fill = GenerateDataMatrixBarcode(&info);
    // SkipWithError ends the loop only at its next step, so the rest of this pass still runs;
    // FreeBarcodeData accepts the null.
    if (fill == nullptr) state.SkipWithError("no symbol");
    benchmark::DoNotOptimize(fill);
    FreeBarcodeData(fill);
  }
}

void ZintDataMatrix(benchmark::State& state, const DataMatrixCase& c, bool vector_output) {
  for (auto _ : state) {
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_DATAMATRIX;
    symbol->option_2 = c.zint_option_2;
    int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(c.text.data()),
                                static_cast<int>(c.text.size()));
    // The pass continues after this call, which is why the vector step tests the error again and
    // the symbol is still deleted.
    if (error >= ZINT_ERROR) state.SkipWithError("zint refused the text");
    if (error < ZINT_ERROR && vector_output) error = ZBarcode_Buffer_Vector(symbol, 0);
    benchmark::DoNotOptimize(error);
    ZBarcode_Delete(symbol);
  }
}

// Collects the time per iteration of every run while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Leaves out aggregate rows such as mean or median, and guards the division below against
      // zero iterations.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // The accumulated time is the total in seconds over all iterations. A later run of the
        // same name replaces the earlier value.
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\n%-16s %-10s %14s %14s %8s\n", "symbology", "stage", "ours us/symbol",
                "zint us/symbol", "ratio");
    for (const SymbologyCase& c : Cases()) {
      for (const char* stage : {"encode", "generate"}) {
        // These keys must match the names registered in main exactly; a mismatch drops the row
        // without a message.
        auto ours = seconds_.find("Ours/" + c.name + "/" + stage);
        auto zint = seconds_.find("Zint/" + c.name + "/" + stage);
        // Either side can be absent, for instance when a command-line filter excluded it; the row
        // is then skipped.
        if (ours == seconds_.end() || zint == seconds_.end() || zint->second <= 0) continue;
        // Converts seconds per iteration to microseconds per symbol. With 8 texts the factor is
        // 125000, so 0.00004 s per iteration prints as 5.000. The ratio needs no such factor,
        // since both sides process equally many texts.
        double per_symbol = 1e6 / static_cast<double>(c.texts.size());
        std::printf("%-16s %-10s %14.3f %14.3f %8.2f\n", c.name.c_str(), stage,
                    ours->second * per_symbol, zint->second * per_symbol, ours->second / zint->second);
      }
    }
    // DataMatrix: our generation (encoding and hatching) beside zint's encoding alone and
    // zint's encoding with its vector output.
    for (const DataMatrixCase& c : DataMatrixCases()) {
      // Our side has no separate encode run here, so this one time is set against both zint
      // stages, in the rows gen/encode and gen/generate.
      auto ours = seconds_.find("Ours/" + c.name + "/generate");
      for (const char* stage : {"encode", "generate"}) {
        auto zint = seconds_.find("Zint/" + c.name + "/" + stage);
        if (ours == seconds_.end() || zint == seconds_.end() || zint->second <= 0) continue;
        std::printf("%-16s %-10s %14.3f %14.3f %8.2f\n", c.name.c_str(),
                    (std::string("gen/") + stage).c_str(), ours->second * 1e6, zint->second * 1e6,
                    ours->second / zint->second);
      }
    }
  }

 private:
  // Keyed by full benchmark name; the value is seconds per iteration, which for a SymbologyCase
  // covers its whole text list.
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const SymbologyCase& c : Cases()) {
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/encode").c_str(), OursEncode, c);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/encode").c_str(), ZintRun, c, false);
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/generate").c_str(), OursGenerate, c);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/generate").c_str(), ZintRun, c, true);
  }
  for (const DataMatrixCase& c : DataMatrixCases()) {
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/generate").c_str(), OursDataMatrix, c);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/encode").c_str(), ZintDataMatrix, c, false);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/generate").c_str(), ZintDataMatrix, c, true);
  }
  // Has to precede the run, since it reads the benchmark flags, such as the filter, from the
  // command line.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which fills the reporter's map through ReportRuns.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
