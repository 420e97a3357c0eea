// `vantrel serve`: its options, and the package builder the service uses for submitted job
// scripts (the same as `vantrel pack`).
#ifndef VANTREL_HOST_SERVE_COMMAND_H_
#define VANTREL_HOST_SERVE_COMMAND_H_

namespace vantrel {

// Runs `vantrel serve` with argv[2..] as its options; the exit status.
int Serve(int argc, char** argv);

}  // namespace vantrel

#endif  // VANTREL_HOST_SERVE_COMMAND_H_
