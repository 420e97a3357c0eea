// A thread's first use of a thread_local in a library opened with dlopen, as the service's
// request threads use libvantrel-serve.so's. glibc allocates the thread's block for the library
// with malloc; the thread sanitizer's runtime (GCC 12) guesses the block's bounds from the 16
// bytes before it whenever it starts 16 bytes into a page, and with whatever lies there it
// resets the shadow of a range that is not the block and dies. The test presets turn that guess
// off (intercept_tls_get_addr=0); this test puts the block on such an address, after 16 bytes
// that would make the guess fatal, so that it fails whenever the guess is back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

TEST(OpenedLibraryTlsTest, AThreadsFirstUseOfAThreadLocalSurvivesWhereverItsBlockLands) {
  void* library = dlopen(VANTREL_THREAD_LOCAL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto use = reinterpret_cast<int64_t (*)()>(dlsym(library, "UseThreadLocal"));
  ASSERT_NE(use, nullptr);

  bool placed = false;
  int64_t first = 0;
  std::thread([&] {
    // The library's block is 8 bytes: it comes from the same small blocks as these. Take them
    // until one starts 16 bytes into a page right after another of ours.
    std::set<uintptr_t> ours;
    std::vector<void*> held;
    void* spot = nullptr;
    for (int i = 0; i < 100000 && spot == nullptr; ++i) {
      void* block = std::malloc(16);
      uintptr_t at = reinterpret_cast<uintptr_t>(block);
      if (at % 4096 == 16 && ours.count(at - 16) != 0) {
        spot = block;
      } else {
        ours.insert(at);
        held.push_back(block);
      }
    }
    if (spot != nullptr) {
      // Read as the block's start and size: a heap address and a size, as a neighbour may hold.
      auto* before = reinterpret_cast<uintptr_t*>(static_cast<char*>(spot) - 16);
      before[0] = reinterpret_cast<uintptr_t>(spot);
      before[1] = 0x20000;
      std::free(spot);  // the next small block of this thread is this one again
      placed = true;
    }
    first = use();
    for (void* block : held) std::free(block);
  }).join();

  EXPECT_TRUE(placed) << "no block 16 bytes into a page came";
  EXPECT_EQ(first, 1);
  dlclose(library);
}

}  // namespace
}  // namespace vantrel
