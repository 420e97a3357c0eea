/* vantrel: the command users run. A small static program that starts in a fraction of the time
 * the tool takes to load its libraries; for `vantrel run` it blocks the job's control signals
 * (SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2) before anything else, then runs the tool in its
 * place. A blocked signal stays pending across the exec, even where the tool was started with it
 * ignored (as a shell starts a job in the background), so a stop sent at any moment after the
 * start reaches the job instead of being lost while the tool loads. The tool takes the signals
 * with sigwaitinfo once the job is set up.
 *
 * The tool is found in ../libexec/vantrel (the build tree and an install have that layout), or
 * beside this program.
 *
 * Where it can, it is built without the C library (LAUNCHER_FREESTANDING): a static C library's
 * own start (its probes of the processor above all, slow under virtualisation) costs several
 * times what this program does, and every run would pay for it once more than the tool itself
 * does. So the program makes its five system calls itself; elsewhere the C library makes them. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stddef.h>
#include <sys/syscall.h>

#if defined(LAUNCHER_FREESTANDING) && defined(__x86_64__)
static long Sys(long n, long a, long b, long c, long d) {
  register long r10 __asm__("r10") = d;
  long result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10)
                   : "rcx", "r11", "memory");
  return result;
}
#elif defined(LAUNCHER_FREESTANDING) && defined(__aarch64__)
static long Sys(long n, long a, long b, long c, long d) {
  register long x8 __asm__("x8") = n;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
}
#elif defined(LAUNCHER_FREESTANDING)
#error "LAUNCHER_FREESTANDING needs the system call convention of this processor"
#else
#include <unistd.h>
/* The kernel's convention: a failure is -errno. */
static long Sys(long n, long a, long b, long c, long d) {
  long result = syscall(n, a, b, c, d);
  return result == -1 ? -errno : result;
}
#endif

static size_t Length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

static void Write(const char* text) { Sys(SYS_write, 2, (long)text, (long)Length(text), 0); }

static int Same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

/* The C library's text for the errors an exec or a readlink can meet. */
static const char* ErrorText(long error) {
  switch (error) {
    case ENOENT: return "No such file or directory";
    case EACCES: return "Permission denied";
    case ENOEXEC: return "Exec format error";
    case ENAMETOOLONG: return "File name too long";
    case ENOTDIR: return "Not a directory";
    case ELOOP: return "Too many levels of symbolic links";
    case ENOMEM: return "Cannot allocate memory";
    case E2BIG: return "Argument list too long";
    case ETXTBSY: return "Text file busy";
    case EIO: return "Input/output error";
    default: return "system error";
  }
}

static void BlockControlSignals(void) {
  static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};
  unsigned long mask = 0; /* the kernel's signal set: one bit a signal, from 1 */
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    mask |= 1UL << (kSignals[i] - 1);
  }
  Sys(SYS_rt_sigprocmask, SIG_BLOCK, (long)&mask, 0, sizeof mask);
}

static const char* const kToolPlaces[] = {"../libexec/vantrel/vantrel-tool", "vantrel-tool"};

static int Launch(int argc, char** argv, char** envp) {
  if (argc >= 2 && Same(argv[1], "run")) BlockControlSignals();
  char tool[PATH_MAX + 64];
  long length = Sys(SYS_readlinkat, AT_FDCWD, (long)"/proc/self/exe", (long)tool, PATH_MAX - 1);
  if (length <= 0) {
    Write("vantrel: cannot find where the program is: ");
    Write(ErrorText(length < 0 ? -length : ENOENT));
    Write("\n");
    return 2;
  }
  tool[length] = '\0';
  size_t folder = (size_t)length;
  while (folder > 0 && tool[folder - 1] != '/') --folder; /* just past the last slash */
  long error = ENOENT;
  for (size_t i = 0; i < sizeof kToolPlaces / sizeof kToolPlaces[0]; ++i) {
    const char* place = kToolPlaces[i];
    size_t n = Length(place);
    if (folder + n >= sizeof tool) {
      error = ENAMETOOLONG;
      break;
    }
    for (size_t k = 0; k <= n; ++k) tool[folder + k] = place[k];
    error = -Sys(SYS_execve, (long)tool, (long)argv, (long)envp, 0);
    if (error != ENOENT) break;
  }
  Write("vantrel: cannot run the tool ");
  Write(tool);
  Write(": ");
  Write(ErrorText(error));
  Write("\n");
  return 2;
}

#if defined(LAUNCHER_FREESTANDING)
/* The process starts here, with argc, the arguments and the environment on the stack. */
__attribute__((used, noreturn)) static void Start(long* stack) {
  int argc = (int)stack[0];
  char** argv = (char**)(stack + 1);
  int status = Launch(argc, argv, argv + argc + 1);
  for (;;) Sys(SYS_exit_group, status, 0, 0, 0);
}
#if defined(__x86_64__)
__asm__(".globl _start\n_start:\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call Start\n  hlt\n");
#else
__asm__(".globl _start\n_start:\n  mov x0, sp\n  bl Start\n");
#endif
#else
extern char** environ;
int main(int argc, char** argv) { return Launch(argc, argv, environ); }
#endif
