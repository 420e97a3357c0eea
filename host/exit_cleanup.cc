#include "host/exit_cleanup.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/shared_memory.h"

namespace vantrel {
namespace {

// Written before the handlers are installed, read by them: a fixed buffer, nothing allocated.
char section[256];

// The signals whose default action ends the process and that nothing else in the tool takes:
// SIGINT, SIGTERM, SIGHUP and the user signals are taken by the run (sigwaitinfo), SIGPIPE is
// ignored.
constexpr int kFatalSignals[] = {SIGQUIT, SIGILL,    SIGTRAP,   SIGABRT, SIGBUS,
                                 SIGFPE,  SIGSEGV,   SIGALRM,   SIGXCPU, SIGXFSZ,
                                 SIGVTALRM, SIGPROF, SIGSYS,    SIGSTKFLT, SIGPWR};

void RemoveSection() {
  if (section[0] != '\0') ::shm_unlink(section);
}

// Removes the section, then lets the signal take its default course.
void OnFatalSignal(int signal) {
  RemoveSection();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void RemoveOnExit(std::string_view section_name) {
  std::string name = SharedSectionSystemName(section_name);
  bool installed = section[0] != '\0';
  if (name.size() >= sizeof section) return;
  std::memcpy(section, name.c_str(), name.size() + 1);
  if (installed) return;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int s : kFatalSignals) sigaction(s, &action, nullptr);
}

void ExitNow(int status) {
  RemoveSection();
  std::fflush(stdout);
  ::_exit(status);
}

}  // namespace vantrel
