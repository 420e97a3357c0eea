// What the tool removes however it ends, short of SIGKILL: the shared-memory section of the
// simulated driver's pool, which would otherwise stay in /dev/shm until the next run. A normal
// exit removes it through the driver's destructor; this covers the exits that skip destructors
// (_exit, and the signals whose default action ends the process).
#ifndef VANTREL_HOST_EXIT_CLEANUP_H_
#define VANTREL_HOST_EXIT_CLEANUP_H_

#include <string_view>

namespace vantrel {

// Remembers the section (by its name as SharedSection takes it) and, the first time, installs
// handlers that remove it before a fatal signal ends the process. One section at a time.
void RemoveOnExit(std::string_view section_name);

// Removes the section now and ends the process with status, without destructors.
[[noreturn]] void ExitNow(int status);

}  // namespace vantrel

#endif  // VANTREL_HOST_EXIT_CLEANUP_H_
