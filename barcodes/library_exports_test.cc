// The shared library's exported names, looked up as a host that loads it by name would.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "barcodes/barcodes.h"

namespace {

// Finds the library through the address of InitBarcode, which is already loaded in the test
// process, so no path has to be configured.
class LibraryExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&InitBarcode), &info), 0);
    // RTLD_NOLOAD gives a handle only to a library already loaded, but that handle still counts as
    // a reference, which TearDown gives back.
    library_ = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library_, nullptr) << info.dli_fname;
  }
  void TearDown() override {
    // A failed assertion in SetUp skips the test body but not TearDown, so the handle can be null
    // here.
    if (library_ != nullptr) dlclose(library_);
  }
  void* library_ = nullptr;
};

TEST_F(LibraryExportsTest, ExportsEveryFunctionUnderItsPlainName) {
  for (const char* name :
       {"InitBarcode", "GenerateLinearBarcode", "GenerateDataMatrixBarcode", "FreeBarcodeData",
        "GenerateBarcodeString", "HatchBarcodeString", "GenerateVectorizedBarcode", "SetModuleWidth",
        "SetPrintRatio", "SetImageInversionMode", "SetBarcodeType", "SetDataString",
        "SetHatchPattern", "SetBarcodeSize", "SetBarcodeHeight", "SetCodeFormat",
        "Free2DBarcodeStringResult", "FreePdf417BarcodeStringResult", "TestStruct",
        "FreeBarcodeString", "OpenBarcodeTrace", "CloseBarcodeTrace"}) {
    EXPECT_NE(dlsym(library_, name), nullptr) << name;
  }
}

TEST_F(LibraryExportsTest, SetMatrixsizeIsExportedUnderItsSignature) {
  // The Itanium C++ mangling of SetMatrixsize(_matrixSize); the plain C name must stay absent.
  void* symbol = dlsym(library_, "_Z13SetMatrixsize11_matrixSize");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol, reinterpret_cast<void*>(&SetMatrixsize));
  EXPECT_EQ(dlsym(library_, "SetMatrixsize"), nullptr);
}

TEST_F(LibraryExportsTest, InternalsStayHidden) {
  // The mangled name of barcodes::LibrarySettings().
  EXPECT_EQ(dlsym(library_, "_ZN8barcodes15LibrarySettingsEv"), nullptr);
}

}  // namespace
