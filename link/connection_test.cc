#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "formats/krx_requests.h"
#include "link/kestrum.h"
#include "link/link_test_support.h"

namespace kestrum_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Reset prints the code in hex, so it shows up as 0x1f in the expected messages.
constexpr uint32_t kErrorGenFailure = 31;

using ConnectionTest = ConnectedLinkTest;

// The open count is taken first and must not rise, so both calls have to find the fixture's
// connection and return 1 without opening the device again.
TEST_F(ConnectionTest, ConnectTwiceKeepsTheFirstHandle) {
  int opened = Driver().OpenCount();
  EXPECT_EQ(Connect(), 1);
  EXPECT_EQ(Connect(), 1);
  EXPECT_EQ(Connected(), 1);
  EXPECT_EQ(Driver().OpenCount(), opened);
}

TEST_F(ConnectionTest, ResetAbortsFlushesAndEnablesCommandProcessing) {
  EXPECT_EQ(Reset(), 0);
  EXPECT_EQ(MessageLog(), "FPGA: Reset() - Success.");
  std::vector<krxsim::Request> requests = Driver().Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].code, krx::IOCTL_KRX_OP_ABORT);
  EXPECT_EQ(requests[1].code, krx::IOCTL_KRX_OP_BUFFER_FLUSH);
  EXPECT_EQ(requests[2].code, krx::IOCTL_KRX_SET_CMD_PROC_STATE);
  // The word 1 switches command processing on.
  EXPECT_EQ(InputWord(requests[2]), 1u);
  EXPECT_TRUE(Driver().CommandProcessingEnabled());
}

TEST_F(ConnectionTest, ResetStopsAtTheFirstFailedRequestWithResultTwo) {
  struct Case {
    uint32_t failing;
    // Includes the request that fails: a failing flush gives 2, the abort and the flush itself.
    size_t requests_sent;
    const char* message;
  };
  const Case cases[] = {
      {krx::IOCTL_KRX_OP_ABORT, 1, "FPGA: Reset() - IOCTL_KRX_OP_ABORT error=0x1f"},
      {krx::IOCTL_KRX_OP_BUFFER_FLUSH, 2, "FPGA: Reset() - IOCTL_KRX_OP_BUFFER_FLUSH error=0x1f"},
      {krx::IOCTL_KRX_SET_CMD_PROC_STATE, 3,
       "FPGA: Reset() - IOCTL_KRX_SET_CMD_PROC_STATE error=0x1f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Driver().ClearRequests();
    // The failure applies to one request and is used up by this Reset, so it does not leak into
    // the next case.
    Driver().FailRequest(c.failing, kErrorGenFailure);
    EXPECT_EQ(Reset(), 2);
    EXPECT_EQ(MessageLog(), c.message);
    EXPECT_EQ(Codes().size(), c.requests_sent);
  }
}

// ResumeJob leaves the status line of its last status query as the message.
TEST_F(ConnectionTest, StatusLineNamesStateAndEveryFlag) {
  struct Case {
    const char* line;
    std::function<void()> setup;
  };
  // The state word follows the forced number: 0 is Initialized, 2 Active, 3 Deinitialized. Number
  // 4 has no word, so its line has nothing before the first comma. The first case forces nothing
  // and shows the driver's state after a reset.
  const Case cases[] = {
      {"FPGA: DriverStatus - Success = Idle,CmdDisable,NotFull,Running,Resumed.", [] {}},
      {"FPGA: DriverStatus - Success = Initialized,CmdDisable,NotFull,Running,Resumed.",
       [] { Driver().ForceState(0); }},
      {"FPGA: DriverStatus - Success = Active,CmdEnable,NotFull,Running,Resumed.",
       [] {
         Driver().ForceState(2);
         // Turns CmdDisable, which a reset driver reports, into CmdEnable.
         StartCommandProcessing(1);
       }},
      {"FPGA: DriverStatus - Success = ,CmdDisable,NotFull,Running,Resumed.",
       [] { Driver().ForceState(4); }},
      {"FPGA: DriverStatus - Success = Deinitialized,CmdDisable,NotFull,Aborting,Resumed.",
       [] {
         Driver().ForceState(3);
         // Reset then stops between the abort and the flush, which leaves the driver reporting
         // Aborting.
         Driver().FailRequest(krx::IOCTL_KRX_OP_BUFFER_FLUSH, kErrorGenFailure);
         Reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Driver().Reset();
    c.setup();
    // No case pauses the job, so ResumeJob sends only status queries and adds no message after the
    // status line.
    EXPECT_EQ(ResumeJob(), 1);
    EXPECT_EQ(MessageLog(), c.line);
  }
}

TEST_F(ConnectionTest, StatusLineShowsAFullPoolAndAPausedJob) {
  // One segment of 100 bytes makes up the whole pool, so a single block fills it.
  UsePool(100, 100);
  // Must come before SendData, otherwise the segment could be consumed and the pool would no
  // longer be full.
  Driver().PauseConsumer();
  std::vector<uint8_t> block(100, 0x5A);
  ASSERT_EQ(SendData(block.data(), 100), 0);
  ASSERT_TRUE(Driver().WaitUntilQueued(1));
  EXPECT_EQ(SuspendJob(), 1);
  // The second call stops at its first status query, so the log holds a line taken while the job
  // is paused. CmdEnable comes from SendData, which switches command processing on at its start.
  EXPECT_EQ(SuspendJob(), 0);
  EXPECT_EQ(MessageLog(), "FPGA: DriverStatus - Success = Active,CmdEnable,Full,Running,Paused.");
  Driver().ResumeConsumer();
}

TEST_F(ConnectionTest, SuspendAndResumeAskTheStatusBeforeAndAfter) {
  const uint32_t status = krx::IOCTL_KRX_GET_DRIVER_STATUS;
  EXPECT_EQ(ResumeJob(), 1);  // not paused: no resume request
  // One query decides whether to resume and the other gives the result.
  EXPECT_THAT(Codes(), ElementsAre(status, status));

  Driver().ClearRequests();
  EXPECT_EQ(SuspendJob(), 1);
  // The second query confirms the pause before SuspendJob returns 1.
  EXPECT_THAT(Codes(), ElementsAre(status, krx::IOCTL_KRX_OP_SUSPEND, status));
  EXPECT_TRUE(Driver().Paused());

  Driver().ClearRequests();
  EXPECT_EQ(SuspendJob(), 0);  // already paused: one query, nothing sent
  EXPECT_THAT(Codes(), ElementsAre(status));

  Driver().ClearRequests();
  EXPECT_EQ(ResumeJob(), 1);
  EXPECT_THAT(Codes(), ElementsAre(status, krx::IOCTL_KRX_OP_RESUME, status));
  EXPECT_FALSE(Driver().Paused());
}

TEST_F(ConnectionTest, SuspendAndResumeFailWhenTheRequestFails) {
  Driver().FailRequest(krx::IOCTL_KRX_OP_SUSPEND, kErrorGenFailure);
  EXPECT_EQ(SuspendJob(), 0);
  EXPECT_FALSE(Driver().Paused());
  // The injected failure served only the call above, so the same request now succeeds and leaves
  // the job paused for the resume part.
  ASSERT_EQ(SuspendJob(), 1);
  Driver().FailRequest(krx::IOCTL_KRX_OP_RESUME, kErrorGenFailure);
  EXPECT_EQ(ResumeJob(), 0);
  EXPECT_TRUE(Driver().Paused());
}

// Follows the force argument through the request codes: a forced start sends only the enable
// request, an unforced one asks the status first.
TEST_F(ConnectionTest, StartCommandProcessingAsksOnlyWithoutForce) {
  const uint32_t status = krx::IOCTL_KRX_GET_DRIVER_STATUS;
  const uint32_t enable = krx::IOCTL_KRX_SET_CMD_PROC_STATE;
  EXPECT_EQ(StartCommandProcessing(1), 1);
  EXPECT_THAT(Codes(), ElementsAre(enable));
  EXPECT_EQ(MessageLog(), "FPGA: StartCommandProcessing() - Success.");

  Driver().ClearRequests();
  // Command processing is still on from the forced call, so the status query is enough and no
  // enable request follows.
  EXPECT_EQ(StartCommandProcessing(256), 1);  // only the low 8 bits count: no force
  EXPECT_THAT(Codes(), ElementsAre(status));

  // Brings command processing back to off, so the unforced start below has to send the request.
  Driver().Reset();
  EXPECT_EQ(StartCommandProcessing(0), 1);
  EXPECT_THAT(Codes(), ElementsAre(status, enable));

  Driver().Reset();
  // Puts a status line in the log. Finding the same line after the failed start proves that the
  // failure stored nothing.
  ResumeJob();
  std::string status_line = MessageLog();
  Driver().FailRequest(enable, kErrorGenFailure);
  EXPECT_EQ(StartCommandProcessing(1), 0);
  EXPECT_EQ(MessageLog(), status_line);  // no message of its own
}

// Covers a running job, a paused job and a forced call whose request fails.
TEST_F(ConnectionTest, ResumeCommandProcessingResumesOnlyAPausedJobWithoutForce) {
  const uint32_t status = krx::IOCTL_KRX_GET_DRIVER_STATUS;
  EXPECT_EQ(ResumeCommandProcessing(0), 1);
  EXPECT_THAT(Codes(), ElementsAre(status));
  EXPECT_EQ(MessageLog(), "FPGA: AutoResumeCommandProcessing() - Success.");

  ASSERT_EQ(SuspendJob(), 1);
  Driver().ClearRequests();
  EXPECT_EQ(ResumeCommandProcessing(0), 1);
  // Unlike ResumeJob, this call does not ask the status again after the request.
  EXPECT_THAT(Codes(), ElementsAre(status, krx::IOCTL_KRX_OP_RESUME));
  EXPECT_FALSE(Driver().Paused());

  Driver().ClearRequests();
  Driver().FailRequest(krx::IOCTL_KRX_OP_RESUME, kErrorGenFailure);
  // The low byte of 0x101 is 1, which is force: the resume request goes out although the job is
  // not paused, and no status query comes first.
  EXPECT_EQ(ResumeCommandProcessing(0x101), 0);
  EXPECT_THAT(Codes(), ElementsAre(krx::IOCTL_KRX_OP_RESUME));
}

TEST_F(ConnectionTest, EnableMsgQueueCountsOnlyTheLowByte) {
  struct Case {
    int enable;
    uint32_t sent;
  };
  // 256 has a low byte of 0 and sends 0, while 0x1FF has 0xFF there and sends 1. The word sent is
  // either 0 or 1, not the byte itself.
  for (Case c : {Case{1, 1}, Case{256, 0}, Case{0x1FF, 1}, Case{0, 0}}) {
    Driver().ClearRequests();
    EXPECT_EQ(EnableMsgQueue(c.enable), 1);
    std::vector<krxsim::Request> requests = Driver().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(InputWord(requests[0]), c.sent) << c.enable;
    EXPECT_EQ(Driver().MessageQueueEnabled(), c.sent == 1);
  }
  Driver().FailRequest(krx::IOCTL_KRX_ENABLE_MSG_QUEUE, kErrorGenFailure);
  EXPECT_EQ(EnableMsgQueue(1), 0);
}

TEST_F(ConnectionTest, GetVersionWritesTheSignedVersion) {
  struct Case {
    uint32_t version;
    std::u16string text;
  };
  for (const Case& c : {Case{0xFFFFFFFF, u"-1"}, Case{65538, u"65538"}, Case{0, u"0"}}) {
    Driver().SetVersion(c.version);
    // Twelve characters are the most GetVersion writes. Filling them with x makes a missing
    // terminator show in the comparison.
    char16_t text[12];
    std::fill(std::begin(text), std::end(text), u'x');
    EXPECT_EQ(GetVersion(text), 1);
    EXPECT_EQ(std::u16string(text), c.text);
  }
  // A code with letters in it shows that the message uses lower-case hex, here 0x1a2b.
  Driver().FailRequest(krx::IOCTL_KRX_GET_DRIVER_STATUS, 0x1A2B);
  char16_t text[12] = u"unchanged";
  EXPECT_EQ(GetVersion(text), 0);
  EXPECT_EQ(std::u16string(text), u"unchanged");
  EXPECT_EQ(MessageLog(), "FPGA: GetVersion() - IOCTL_KRX_GET_DRIVER_STATUS error=0x1a2b");
}

// Storing narrows the int to 8 bits: 0x1FF becomes 0xFF, 0x100 becomes 0 and 0x203 becomes 3. The
// flags belong to the whole module, so both are back at 0 when the test ends.
TEST(LinkFlagsTest, FlagsKeepTheLowByte) {
  SetAbortFlag(0x1FF);
  EXPECT_EQ(GetAbortFlag(), 0xFF);
  SetAbortFlag(0x100);
  EXPECT_EQ(GetAbortFlag(), 0);
  SetSendingDataFlag(0x203);
  EXPECT_EQ(GetSendingDataFlag(), 3);
  SetSendingDataFlag(0);
  EXPECT_EQ(GetSendingDataFlag(), 0);
}

TEST(LinkExportsTest, EveryExportIsVisibleAndNothingElse) {
  // The library by the file it was loaded from, whatever its soname.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Connect), &info), 0);
  void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr) << info.dli_fname;
  for (const char* name :
       {"Connect", "Connected", "Reset", "LoadFirmware", "GetVersion", "StartCommandProcessing",
        "ResumeCommandProcessing", "SuspendJob", "ResumeJob", "EnableMsgQueue", "GetAbortFlag",
        "SetAbortFlag", "GetSendingDataFlag", "SetSendingDataFlag", "GetMessageLog", "SendData",
        "GetThreadMessageLog",
        "SendData2", "ClearMessageQueue", "ClearExceptMessageQueue", "NextEvent",
        "NextExceptionEvent", "EventName", "GetRegister", "GetAllRegisters",
        "SetInterlockEnable", "SetJobTransform", "SetJobOffsets", "SetRTJobTransform2D",
        "fnTelvor", "nTelvor", "_ZN7CTelvorC1Ev", "_ZN7CTelvoraSERKS_"}) {
    EXPECT_NE(dlsym(self, name), nullptr) << name;
  }
  EXPECT_EQ(dlsym(self, "_ZN7kestrum8MessagesEv"), nullptr);
  EXPECT_EQ(dlsym(self, "_ZN7kestrum5StateEv"), nullptr);
  dlclose(self);
  EXPECT_EQ(fnTelvor(), 42);
  EXPECT_EQ(nTelvor, 0);
  CTelvor a;
  CTelvor b;
  a = b;
}

// LoadFirmware reads the registry file that the setting names.
class LoadFirmwareTest : public ConnectedLinkTest {
 public:
  // The process id in both names keeps test programs running at the same time from overwriting
  // each other's files. Neither file is created here, so a test starts with no registry file.
  void SetUp() override {
    ConnectedLinkTest::SetUp();
    registry_ = "/tmp/vantrel-link-registry." + std::to_string(::getpid());
    firmware_ = "/tmp/vantrel-link-firmware." + std::to_string(::getpid());
    ::setenv("VANTREL_REGISTRY_FILE", registry_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VANTREL_REGISTRY_FILE");
    // Removing a file that the test never wrote just returns an error, which is ignored.
    std::remove(registry_.c_str());
    std::remove(firmware_.c_str());
    ConnectedLinkTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before
  // LoadFirmware opens it.
  void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Replaces the whole registry file with the key that LoadFirmware queries and one value line.
  void WriteRegistry(const std::string& value_line) {
    WriteFile(registry_, "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\FPGA]\n" + value_line + "\n");
  }
  std::string registry_;
  std::string firmware_;
};

TEST_F(LoadFirmwareTest, WithoutAnImageStillFramesTheLoadAndRearms) {
  struct Case {
    const char* name;
    std::function<void(LoadFirmwareTest*)> setup;
  };
  const Case cases[] = {
      {"no registry file", [](LoadFirmwareTest*) {}},
      {"no value", [](LoadFirmwareTest* t) { t->WriteRegistry("\"Other\"=\"x\""); }},
      {"value of another type",
       [](LoadFirmwareTest* t) { t->WriteRegistry("\"FPGAFile\"=dword:00000001"); }},
      {"missing file",
       [](LoadFirmwareTest* t) { t->WriteRegistry("\"FPGAFile\"=\"" + t->firmware_ + "\""); }},
      {"empty file",
       [](LoadFirmwareTest* t) {
         t->WriteFile(t->firmware_, "");
         t->WriteRegistry("\"FPGAFile\"=\"" + t->firmware_ + "\"");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver().Reset();
    // The files of the previous case have to go, or the cases that expect no registry or no
    // firmware file would find them.
    std::remove(registry_.c_str());
    std::remove(firmware_.c_str());
    c.setup(this);
    EXPECT_EQ(LoadFirmware(), 0);
    // The two load states come with no load request between them. The flush and the enable request
    // after them are the rearming, which leaves out the abort that Reset sends.
    EXPECT_THAT(Codes(), ElementsAre(krx::IOCTL_KRX_SET_LOAD_STATE, krx::IOCTL_KRX_SET_LOAD_STATE,
                                     krx::IOCTL_KRX_OP_BUFFER_FLUSH,
                                     krx::IOCTL_KRX_SET_CMD_PROC_STATE));
    EXPECT_THAT(Driver().LoadStates(), ElementsAre(0u, 4u));
    EXPECT_EQ(MessageLog(), "FPGA: Reset() - Success.");
  }
}

TEST_F(LoadFirmwareTest, HandsTheWholeImageToTheDriver) {
  std::string image = "FPGA\x00\x01\x02image";
  // The long tail takes the image past 100000 bytes, all of which must arrive in a single load
  // request.
  image.append(100000, '\x7E');
  WriteFile(firmware_, image);
  // The value name is in lower case here while the code asks for FPGAFile, so the lookup has to
  // ignore case.
  WriteRegistry("\"fpgafile\"=\"" + firmware_ + "\"");
  EXPECT_EQ(LoadFirmware(), 1);
  EXPECT_THAT(Codes(), ElementsAre(krx::IOCTL_KRX_SET_LOAD_STATE, krx::IOCTL_KRX_LOAD_FIRMWARE,
                                   krx::IOCTL_KRX_SET_LOAD_STATE, krx::IOCTL_KRX_OP_BUFFER_FLUSH,
                                   krx::IOCTL_KRX_SET_CMD_PROC_STATE));
  EXPECT_THAT(Driver().FirmwareImage(), ElementsAreArray(image.begin(), image.end()));

  // A refused load changes the result to 0, but the rearming still runs and leaves its success
  // message last.
  Driver().FailRequest(krx::IOCTL_KRX_LOAD_FIRMWARE, kErrorGenFailure);
  EXPECT_EQ(LoadFirmware(), 0);
  EXPECT_EQ(MessageLog(), "FPGA: Reset() - Success.");
}

}  // namespace
}  // namespace kestrum_test
