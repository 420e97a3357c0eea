// The loaders of script code on real files in a temporary controller root.
#include "engine/libraries/chunk_loading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "engine/testing/script_test_state.h"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

// The start of a precompiled chunk as the language writes one (its header).
constexpr char kBinaryChunk[] = "\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00";
constexpr char kRefused[] = "1: attempt to load a binary chunk";

struct Case {
  std::string script;
  std::string result;
};

class ChunkLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_TRUE(root_.MakeFolder("Disk"));
  }

  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  testing::ControllerRoot root_;
  ScriptTestState state_;
};

TEST_F(ChunkLoadingTest, BinaryChunksAreRefusedByEveryLoader) {
  root_.WriteFile("Disk/compiled.luac", std::string(kBinaryChunk, sizeof kBinaryChunk - 1));
  const std::string binary_text = "'\\27Lua\\81\\0\\1\\4\\8\\4\\8\\0'";
  Expect({
      {"return loadstring(" + binary_text + ")", std::string("nil ") + kRefused},
      {"return loadstring(" + binary_text + ", 'named')", std::string("nil ") + kRefused},
      {"local n = 0 return load(function() n = n + 1 if n == 1 then return " + binary_text +
           " end end)",
       std::string("nil ") + kRefused},
      {R"(return loadfile([[\Disk\compiled.luac]]))", std::string("nil ") + kRefused},
      {R"(return pcall(function() dofile([[\Disk\compiled.luac]]) end))",
       std::string("false ") + kRefused},
      // Only a chunk's first byte selects the binary loader; later, the byte is just bad text.
      {"local n = 0 return load(function() n = n + 1 if n == 1 then return 'return 1' "
       "elseif n == 2 then return " + binary_text + " end end)",
       "nil (load):1: '<eof>' expected near 'char(27)'"},
  });
  // Text chunks load as before, in one piece or in many.
  Expect({
      {"return loadstring('return 1 + 1')()", "2"},
      {"local pieces = {'return ', '2 ', '* 3'} local n = 0 "
       "return load(function() n = n + 1 return pieces[n] end)()",
       "6"},
  });
}

TEST_F(ChunkLoadingTest, APackageScriptMustBeText) {
  JobHarness harness;
  EXPECT_EQ(harness.RunScripts("", std::string(kBinaryChunk, 5)),
            std::vector<std::string>{"[1,0]attempt to load a binary chunk"});
}

TEST_F(ChunkLoadingTest, FilesAreControllerPathsUnderTheRoot) {
  // The same name on the host and under the root: only the one under the root is ever read.
  char host_path[] = "/tmp/vantrel-host-XXXXXX";
  const int host_file = ::mkstemp(host_path);
  ASSERT_GE(host_file, 0);
  std::ofstream(host_path) << "return 'host'";
  ::close(host_file);
  const std::string name = host_path + 5;  // without "/tmp/"
  ASSERT_TRUE(root_.MakeFolder("tmp"));
  root_.WriteFile("tmp/" + name, "return 'controller', ...");
  root_.WriteFile("Disk/lines.lua", "#!/usr/bin/vantrel-lua\n\nerror('third line')");
  ASSERT_TRUE(root_.MakeFolder("Disk/Zel"));
  root_.WriteFile("Disk/Zel/own.lua", "return 'own'");

  Expect({
      {std::string("return dofile('") + host_path + "')", "controller"},
      {std::string("return loadfile('") + host_path + "')(1)", "controller 1"},
      {std::string("return dofile('../../..") + host_path + "')", "controller"},
      {"return loadfile('/etc/hostname')", "nil cannot open /etc/hostname"},
      {R"(return loadfile([[\Disk]]))", "nil cannot open \\Disk"},
      // A first line starting with '#' is skipped and still counted.
      {R"(return pcall(dofile, [[\Disk\lines.lua]]))", "false \\Disk\\lines.lua:3: third line"},
      // The protected folder, and no standard input to read instead of a file.
      {R"(return loadfile([[\Disk\Zel\own.lua]]))",
       "nil Acces to the folder '\\Disk\\Zel\\' is denied by the system."},
      {R"(return pcall(dofile, [[\disk\zel\own.lua]]))",
       "false Acces to the folder '\\Disk\\Zel\\' is denied by the system."},
      {"return dofile()", "error: 1: bad argument #1 to 'dofile' (string expected, got no value)"},
      {"return loadfile()",
       "error: 1: bad argument #1 to 'loadfile' (string expected, got no value)"},
  });
  ::unlink(host_path);
}

}  // namespace
}  // namespace vantrel
