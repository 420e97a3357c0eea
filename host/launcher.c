/* vantrel: the command users run. A small static program that starts in a fraction of the time
 * the tool takes to load its thirty-odd libraries; for `vantrel run` it blocks the job's control
 * signals (SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2) before anything else, then runs the tool
 * in its place. A blocked signal stays pending across the exec, even where the tool was started
 * with it ignored (as a shell starts a job in the background), so a stop sent at any moment
 * after the start reaches the job instead of being lost while the tool loads. The tool takes
 * the signals on its signal thread once the job is set up.
 *
 * The tool is found beside this program (the build tree) or in ../libexec/vantrel (an install). */
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char* const kToolPlaces[] = {"vantrel-tool", "../libexec/vantrel/vantrel-tool"};

static void BlockControlSignals(void) {
  static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};
  sigset_t signals;
  sigemptyset(&signals);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaddset(&signals, kSignals[i]);
  }
  sigprocmask(SIG_BLOCK, &signals, NULL);
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "run") == 0) BlockControlSignals();
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    fprintf(stderr, "vantrel: cannot find where the program is: %s\n", strerror(errno));
    return 2;
  }
  self[length] = '\0';
  char* slash = strrchr(self, '/');
  if (slash != NULL) *slash = '\0';
  char tool[PATH_MAX + 64];
  int error = ENOENT;
  for (size_t i = 0; i < sizeof kToolPlaces / sizeof kToolPlaces[0]; ++i) {
    if (snprintf(tool, sizeof tool, "%s/%s", self, kToolPlaces[i]) >= (int)sizeof tool) {
      error = ENAMETOOLONG;
      break;
    }
    execv(tool, argv);
    error = errno;
    if (error != ENOENT) break;
  }
  fprintf(stderr, "vantrel: cannot run the tool %s: %s\n", tool, strerror(error));
  return 2;
}
