// Barcode generation speed beside zint, in the same process on the same texts, like against
// like: our encoding (the module string, or the DataMatrix module matrix) against zint's
// encoding; our hatching alone (zint has no counterpart: its vector output draws one rectangle
// per bar); and the whole generation (our encoding plus hatching against zint's encoding plus its
// vector output). Prints the time per symbol and the ratio of ours to zint's, and the goals as
// "goal:" lines that scripts/bench.sh gathers. Symbologies add a row to Cases(), DataMatrix sizes
// a row to DataMatrixCases().
#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "barcodes/barcodes.h"
#include "barcodes/encoders.h"
#include "barcodes/module_hatcher.h"
#include "barcodes/settings.h"

namespace {

// Times barcode encoding, hatching and whole generation here against zint's encoding and vector
// output. main registers a benchmark for each row of the two case tables under the name "Ours/" or
// "Zint/", the case name and the stage, and RatioReporter later looks up the same names to pair
// the times, so the spelling has to agree in both places. Texts and module strings are prepared
// before the timed loops. The library keeps one settings block for the whole process, so the
// linear benchmarks set what they need after PrepareOurs has reset it.
struct SymbologyCase {
  // The two trailing defaults let table rows leave out the zint option and spelling where zint
  // needs nothing special.
  SymbologyCase(std::string name, int32_t type, int zint_symbology, std::vector<std::string> texts,
                int zint_option_2 = 0, std::vector<std::string> zint_texts = {})
      : name(std::move(name)), type(type), zint_symbology(zint_symbology), texts(std::move(texts)),
        zint_option_2(zint_option_2), zint_texts(std::move(zint_texts)) {}

  std::string name;
  int32_t type;          // our barcode type number
  int zint_symbology;    // zint's nearest symbology
  // One benchmark iteration runs through the whole list. PrintStage divides both sides by the size
  // of this list, so zint_texts, when given, needs the same number of entries in the same order.
  std::vector<std::string> texts;
  int zint_option_2;                    // zint's option for the same symbol (check digits, ...)
  std::vector<std::string> zint_texts;  // zint's spelling of texts, where it differs
};

const std::vector<std::string>& Code128Texts() {
  static const std::vector<std::string> texts = {
      "Code 128", "12345678", "a12345b", "SN-2024-000123", "HELLO WORLD 2024",
      "01234567890123456789", "LOT 4711 / 2026-12-22 / Line 3", "x",
  };
  return texts;
}

// Upper case letters, digits, space and a few signs, because plain Code 39 and Code 93 have no
// lower case letters.
const std::vector<std::string>& UpperCaseTexts() {
  static const std::vector<std::string> texts = {
      "CODE 39", "12345678", "A12", "SN-2024-000123", "HELLO WORLD 2024",
      "01234567890123456789", "LOT 4711/2026.12-22", "X",
  };
  return texts;
}

// The EAN and UPC texts leave out the check digit, so EAN-13 has 12 digits and EAN-8 has 7. Add-on
// digits are simply appended for our encoder, while zint wants a plus sign: 12 and 5 digits become
// 40063813339352495 for ours and 400638133393+52495 for zint.
const std::vector<SymbologyCase>& Cases() {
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
constexpr double kLinearHeight = 15;
// With a height of 15 units this gap gives about 60 lines over the height of a bar.
constexpr double kLinearLineGap = 0.25;

// The two lists run in parallel: modules[i] belongs to texts[i].
struct OurInputs {
  std::vector<std::u16string> texts;
  std::vector<std::string> modules;  // our module string of each text
};

// Runs the encoder once per text, outside the timing, so that hatching has its input and
// generation knows the widths. It resets the library's settings first, and leaves the type and the
// last text stored there. Characters are widened one by one, which is right because the texts are
// ASCII.
OurInputs PrepareOurs(const SymbologyCase& c) {
  OurInputs inputs;
  InitBarcode();
  for (const std::string& text : c.texts) {
    inputs.texts.emplace_back(text.begin(), text.end());
    SetBarcodeType(c.type);
    SetDataString(inputs.texts.back().c_str());
    char* modules = GenerateBarcodeString();
    // A refused text gets a single dark bar as its module string. That keeps the two lists aligned
    // and the width derived from it above 0.
    inputs.modules.emplace_back(modules != nullptr ? modules : "A");
    FreeBarcodeString(modules);
  }
  return inputs;
}

void OursGenerate(benchmark::State& state, const SymbologyCase& c) {
  OurInputs inputs = PrepareOurs(c);
  // Zero-initialised, so inversion and quiet zone are off. The record's fields are copied over the
  // settings in each call, so the ratio and line gap must be set here and cannot be left to the
  // library's defaults.
  LinearBarcodeInfo info{};
  info.height = kLinearHeight;
  info.type = c.type;
  info.HatchingType = kHatchHorizontal;
  info.LineGap = kLinearLineGap;
  info.PrintRatio = 3;
  for (auto _ : state) {
    for (size_t i = 0; i < inputs.texts.size(); ++i) {
      // The record keeps a pointer, not a copy. It stays valid because inputs outlives the loop
      // and its texts are not changed.
      info.DataString = inputs.texts[i].c_str();
      // The width equals the number of characters in the module string, so symbols of different
      // lengths are hatched at a similar scale.
      info.width = static_cast<double>(inputs.modules[i].size());
      FillBufferInfo* fill = GenerateLinearBarcode(&info);
      benchmark::DoNotOptimize(fill);
      FreeBarcodeData(fill);
    }
  }
}

void OursEncode(benchmark::State& state, const SymbologyCase& c) {
  OurInputs inputs = PrepareOurs(c);
  SetBarcodeType(c.type);
  for (auto _ : state) {
    for (const std::u16string& text : inputs.texts) {
      // Storing the text is part of the measured time, since the encoder reads it from the
      // settings. Releasing the module string is measured too, as zint's create and delete are on
      // the other side.
      SetDataString(text.c_str());
      char* modules = GenerateBarcodeString();
      benchmark::DoNotOptimize(modules);
      FreeBarcodeString(modules);
    }
  }
}

void OursHatch(benchmark::State& state, const SymbologyCase& c) {
  OurInputs inputs = PrepareOurs(c);
  // Has to come after PrepareOurs, whose InitBarcode puts the line gap back to 0.0001. At that gap
  // a height of 15 would need some 150,000 lines per bar instead of 60.
  SetHatchPattern(kLinearLineGap, kHatchHorizontal);
  SetPrintRatio(3);
  for (auto _ : state) {
    for (const std::string& modules : inputs.modules) {
      SetBarcodeSize(static_cast<double>(modules.size()), kLinearHeight);
      FillBufferInfo* fill = HatchBarcodeString(modules.c_str());
      benchmark::DoNotOptimize(fill);
      FreeBarcodeData(fill);
    }
  }
}

// The vector_output flag selects the stage: false for encoding alone, true for encoding plus
// vector output. A new symbol is created for each text, so its setup and release count towards the
// time.
void ZintRun(benchmark::State& state, const SymbologyCase& c, bool vector_output) {
  for (auto _ : state) {
    for (const std::string& text : c.zint_texts.empty() ? c.texts : c.zint_texts) {
      zint_symbol* symbol = ZBarcode_Create();
      symbol->symbology = c.zint_symbology;
      symbol->option_2 = c.zint_option_2;
      // Turns off the human-readable text, which our output has no counterpart for and which would
      // add work to the vector output.
      symbol->show_hrt = 0;
      int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
      // Results below ZINT_ERROR are warnings, and the symbol is still usable then, so the vector
      // step goes ahead.
      if (error < ZINT_ERROR && vector_output) error = ZBarcode_Buffer_Vector(symbol, 0);
      benchmark::DoNotOptimize(error);
      ZBarcode_Delete(symbol);
    }
  }
}

// DataMatrix: one symbol of each size, holding the longest run of a mixed text (letters,
// digits, spaces) that both encoders fit in that size.
struct DataMatrixCase {
  // Also the key of the text cache in DataMatrixText and part of the benchmark names, so two rows
  // must not share a name.
  std::string name;
  int32_t matrix_size;  // our request
  int zint_option_2;    // zint's number of the same size
};

const std::vector<DataMatrixCase>& DataMatrixCases() {
  static const std::vector<DataMatrixCase> cases = {
      {"DataMatrix10", kMatrix10x10, 1},       {"DataMatrix16", kMatrix16x16, 4},
      {"DataMatrix24", kMatrix24x24, 8},       {"DataMatrix32", kMatrix32x32, 10},
      {"DataMatrix48", kMatrix48x48, 14},      {"DataMatrix64", kMatrix64x64, 16},
      {"DataMatrix88", kMatrix88x88, 19},      {"DataMatrix104", kMatrix104x104, 21},
      {"DataMatrix144", kMatrix144x144, 24},   {"DataMatrix8x18", kMatrix8x18, 25},
      {"DataMatrix8x32", kMatrix8x32, 26},     {"DataMatrix12x26", kMatrix12x26, 27},
      {"DataMatrix12x36", kMatrix12x36, 28},   {"DataMatrix16x36", kMatrix16x36, 29},
      {"DataMatrix16x48", kMatrix16x48, 30},
  };
  return cases;
}

// Repeats the unit and cuts it to length, so 10 gives "SERIAL 012". A shorter text is always the
// beginning of a longer one, which is what makes the search by halving in DataMatrixText
// meaningful.
std::string PatternText(size_t length) {
  static const std::string unit = "SERIAL 0123456789 LOT ABCDEFGH ";
  std::string text;
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

// Builds a settings block of its own instead of using the library-wide one, so fitting texts and
// encoding do not depend on what another benchmark left behind.
BarcodeSettings DataMatrixSettings(const DataMatrixCase& c, const std::string& text) {
  BarcodeSettings settings;
  barcodes::ResetSettings(&settings);
  const std::u16string wide(text.begin(), text.end());
  barcodes::StoreDataString(&settings, wide.c_str(), static_cast<int>(wide.size()));
  settings.matrix_size = c.matrix_size;
  settings.height = 50;
  // The high part of the size is the number of rows. For 10 x 10 a module is 50 / 10 = 5 high and
  // the gap is 1.25.
  settings.line_gap = 0.25 * 50 / (c.matrix_size >> 8);  // four hatch lines per module
  return settings;
}

// The caller releases the result with Free2DBarcodeStringResult, also when no symbol could be
// made.
TwoDStringResult* OurMatrix(const DataMatrixCase& c, const std::string& text) {
  return barcodes::EncodeDataMatrix(DataMatrixSettings(c, text));
}

// Fixes the symbol size through option_2, so a text that is too long for it comes back as an
// error. Warnings count as a fit.
bool ZintFits(const DataMatrixCase& c, const std::string& text) {
  zint_symbol* symbol = ZBarcode_Create();
  symbol->symbology = BARCODE_DATAMATRIX;
  symbol->option_2 = c.zint_option_2;
  int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()));
  ZBarcode_Delete(symbol);
  return error < ZINT_ERROR;
}

// A failed encoding still returns a record, with null cells, so the record is read and freed in
// both cases.
bool OursFits(const DataMatrixCase& c, const std::string& text) {
  TwoDStringResult* matrix = OurMatrix(c, text);
  bool fits = matrix->cells != nullptr;
  Free2DBarcodeStringResult(matrix);
  return fits;
}

// Finds the text once per size and caches it, because the benchmark library may call a benchmark
// function several times while it settles the iteration count and for each repetition. The
// returned reference stays good when other sizes are added, since a std::map does not move its
// elements.
const std::string& DataMatrixText(const DataMatrixCase& c) {
  static std::map<std::string, std::string> texts;
  auto found = texts.find(c.name);
  if (found != texts.end()) return found->second;
  size_t low = 1, high = kMaxDataMatrixText;  // ours fits low; find the longest by halving
  while (low < high) {
    // Rounds up so that the range always shrinks. With low 3 and high 4 the middle is 4; rounded
    // down it would be 3, and a fit would leave low at 3 for ever.
    size_t mid = (low + high + 1) / 2;
    if (OursFits(c, PatternText(mid))) low = mid; else high = mid - 1;
  }
  while (low > 1 && !ZintFits(c, PatternText(low))) --low;
  // Reached with the longest text ours takes, shortened until zint accepts it as well, so both
  // encoders work on the same characters.
  return texts[c.name] = PatternText(low);
}

void OursDataMatrixEncode(benchmark::State& state, const DataMatrixCase& c) {
  const BarcodeSettings settings = DataMatrixSettings(c, DataMatrixText(c));
  for (auto _ : state) {
    TwoDStringResult* matrix = barcodes::EncodeDataMatrix(settings);
    // Marks the run as failed and ends the timing loop. Without it a refused text would be
    // reported as a very fast encoding. The rest of the pass still runs and frees the record.
    if (matrix->cells == nullptr) state.SkipWithError("no symbol");
    benchmark::DoNotOptimize(matrix);
    Free2DBarcodeStringResult(matrix);
  }
}

void OursDataMatrixHatch(benchmark::State& state, const DataMatrixCase& c) {
  BarcodeSettings settings = DataMatrixSettings(c, DataMatrixText(c));
  // Encoded once before the loop, so the loop measures the hatching alone. The matrix is reused in
  // every iteration and released after the last one.
  TwoDStringResult* matrix = barcodes::EncodeDataMatrix(settings);
  for (auto _ : state) {
    FillBufferInfo* fill = barcodes::HatchModuleMatrix(*matrix, &settings);
    if (fill == nullptr) state.SkipWithError("no fill");
    benchmark::DoNotOptimize(fill);
    FreeBarcodeData(fill);
  }
  Free2DBarcodeStringResult(matrix);
}

// Goes through the exported record call, so copying the record and the text into the library's
// settings is part of the time, unlike in the encode benchmark above.
void OursDataMatrixGenerate(benchmark::State& state, const DataMatrixCase& c) {
  const std::string& narrow = DataMatrixText(c);
  // A named copy, because info.DataString points into it for the whole loop.
  const std::u16string text(narrow.begin(), narrow.end());
  InitBarcode();
  // The zeroed record asks for the default format and no expanding, so the symbol keeps the
  // requested size.
  DataMatrixBarcodeInfo info{};
  info.height = 50;
  info.DataString = text.c_str();
  info.HatchingType = kHatchHorizontal;
  info.LineGap = 0.25 * 50 / (c.matrix_size >> 8);
  info.MatrixSize = c.matrix_size;
  for (auto _ : state) {
    FillBufferInfo* fill = GenerateDataMatrixBarcode(&info);
    if (fill == nullptr) state.SkipWithError("no symbol");
    benchmark::DoNotOptimize(fill);
    FreeBarcodeData(fill);
  }
}

void ZintDataMatrix(benchmark::State& state, const DataMatrixCase& c, bool vector_output) {
  const std::string& text = DataMatrixText(c);
  for (auto _ : state) {
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_DATAMATRIX;
    symbol->option_2 = c.zint_option_2;
    int error = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
    // The text was shortened to fit zint, so a refusal here means the two encoders no longer
    // handle the same text and the ratio would be meaningless.
    if (error >= ZINT_ERROR) state.SkipWithError("zint refused the text");
    if (error < ZINT_ERROR && vector_output) error = ZBarcode_Buffer_Vector(symbol, 0);
    benchmark::DoNotOptimize(error);
    ZBarcode_Delete(symbol);
  }
}

// Keeps the median time of every benchmark (of its repetitions) while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions it keeps the aggregate named "median" and ignores the single runs, which
  // would otherwise overwrite each other under one key. Without repetitions the one run is kept as
  // it is.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
        // The adjusted time is per iteration in the run's own unit, and dividing by the multiplier
        // makes it seconds: 2500 ns / 1e9 = 2.5e-6. Runs with different units can then be
        // compared.
        seconds_[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Our time beside zint's for each stage, per symbol; a ratio and its goal where the goal
  // applies.
  void PrintRatios() const {
    std::printf("\n%-16s %-9s %10s %10s %7s %6s\n", "symbology", "stage", "ours us", "zint us",
                "ratio", "goal");
    for (const SymbologyCase& c : Cases()) {
      const bool code128 = c.type == kBarcodeCode128Auto || c.type == kBarcodeCode128B;
      PrintStage(c.name, c.texts.size(), "encode", 1.0);
      PrintStage(c.name, c.texts.size(), "hatch", 0);
      PrintStage(c.name, c.texts.size(), "generate", code128 ? 4.0 : 0);
    }
    // A DataMatrix iteration makes a single symbol, hence the count of 1.
    for (const DataMatrixCase& c : DataMatrixCases()) {
      PrintStage(c.name, 1, "encode", 1.0);
      PrintStage(c.name, 1, "hatch", 0);
      PrintStage(c.name, 1, "generate", 0);
    }
    std::printf("\n");
    // The goal lines were collected while the table was printed, and come after it so that they
    // form one block.
    for (const std::string& line : goals_) std::printf("%s\n", line.c_str());
  }

 private:
  // goal 0: none. Stages zint has no counterpart of print our time alone.
  void PrintStage(const std::string& name, size_t symbols, const char* stage, double goal) const {
    // A benchmark that did not run, for instance because a filter left it out, gets no row.
    auto ours = seconds_.find("Ours/" + name + "/" + stage);
    if (ours == seconds_.end()) return;
    // Turns seconds per iteration into microseconds per symbol. With 8 texts and 4e-6 seconds per
    // iteration that is 4e-6 * 1e6 / 8 = 0.5.
    const double per_symbol = 1e6 / static_cast<double>(symbols);
    auto zint = seconds_.find("Zint/" + name + "/" + stage);
    // A zint time of 0 is treated like a missing one, which also keeps the division below from
    // failing.
    if (zint == seconds_.end() || zint->second <= 0) {
      std::printf("%-16s %-9s %10.3f\n", name.c_str(), stage, ours->second * per_symbol);
      return;
    }
    // Both times cover the same number of symbols, so the ratio needs no scaling. Below 1 ours is
    // faster.
    const double ratio = ours->second / zint->second;
    std::printf("%-16s %-9s %10.3f %10.3f %7.2f", name.c_str(), stage, ours->second * per_symbol,
                zint->second * per_symbol, ratio);
    if (goal > 0) {
      std::printf(" %6.2f", goal);
      char line[160];
      std::snprintf(line, sizeof line, "goal: barcode %s %s / zint %.3f %.2f", name.c_str(), stage,
                    ratio, goal);
      goals_.push_back(line);
    }
    std::printf("\n");
  }

  std::map<std::string, double> seconds_;
  // Filled by PrintStage, which is const, hence mutable. It is not cleared, so a second call of
  // PrintRatios would print the goal lines twice.
  mutable std::vector<std::string> goals_;
};

}  // namespace

// Without options of its own, every benchmark runs 5 times and the ratios use the medians.
int main(int argc, char** argv) {
  // Hatching is registered for ours alone, so PrintStage finds no zint time for it and prints a
  // single column. The stage words here must match those in PrintRatios, or the rows vanish from
  // the table without an error.
  for (const SymbologyCase& c : Cases()) {
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/encode").c_str(), OursEncode, c);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/encode").c_str(), ZintRun, c, false);
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/hatch").c_str(), OursHatch, c);
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/generate").c_str(), OursGenerate, c);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/generate").c_str(), ZintRun, c, true);
  }
  for (const DataMatrixCase& c : DataMatrixCases()) {
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/encode").c_str(), OursDataMatrixEncode, c);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/encode").c_str(), ZintDataMatrix, c, false);
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/hatch").c_str(), OursDataMatrixHatch, c);
    benchmark::RegisterBenchmark(("Ours/" + c.name + "/generate").c_str(), OursDataMatrixGenerate,
                                 c);
    benchmark::RegisterBenchmark(("Zint/" + c.name + "/generate").c_str(), ZintDataMatrix, c, true);
  }
  std::vector<char*> args(argv, argv + argc);
  // These strings are named and not const because the argument list holds writable pointers into
  // them, which must stay valid while Initialize reads them.
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  std::string min_time = "--benchmark_min_time=0.05";
  // Any argument from the command line drops all three defaults, so a caller who sets one option
  // and still wants medians has to pass the repetitions as well.
  if (argc == 1) args.insert(args.end(), {repetitions.data(), aggregates.data(), min_time.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, since the reporter's times are filled in while the benchmarks report.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
