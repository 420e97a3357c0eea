// Control signals while artwork is imported, in a process whose control signals are blocked
// (vantrel run blocks them from its start so that the thread it gives them to takes them): the first
// SIGINT asks the import to stop, and a second SIGINT, a SIGTERM or a SIGHUP ends the process
// at once, as they would without the block. Nothing else reads the signals during the import;
// the first SIGINT is made pending again when the watch ends, for the run to act on.
#ifndef VANTREL_HOST_IMPORT_SIGNALS_H_
#define VANTREL_HOST_IMPORT_SIGNALS_H_

#include <atomic>
#include <thread>

namespace vantrel {

class ImportSignals {
 public:
  // Watches SIGINT, SIGTERM and SIGHUP when the calling thread blocks them (else their default
  // action already ends the process); *stop becomes true at the first SIGINT.
  explicit ImportSignals(std::atomic<bool>* stop);
  ~ImportSignals();
  ImportSignals(const ImportSignals&) = delete;
  ImportSignals& operator=(const ImportSignals&) = delete;

 private:
  std::atomic<bool>* stop_;
  std::atomic<bool> done_{false}, interrupted_{false};
  std::thread thread_;
};

}  // namespace vantrel

#endif  // VANTREL_HOST_IMPORT_SIGNALS_H_
