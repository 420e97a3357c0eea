// A library with one thread_local, opened with dlopen by opened_library_tls_test.cc as the tool
// opens its serve, render and artwork libraries.
#include <cstdint>

namespace {
thread_local int64_t uses = 0;
}

extern "C" __attribute__((visibility("default"))) int64_t UseThreadLocal() { return ++uses; }
