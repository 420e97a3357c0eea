/*
 * Opens sections by name twice within one process and compares what the two handles and their
 * views see. Most names come from UniqueName, and sections remove their names as the tests end.
 */
#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/last_error.h"

namespace vantrel {
namespace {

// The process id keeps parallel runs apart, and the backslash makes the name pass through the
// character mapping.
std::string UniqueName(const char* what) {
  return std::string("test\\") + what + "." + std::to_string(::getpid());
}

TEST(SharedMemoryTest, TwoOpeningsOfANameShareTheBytes) {
  std::string name = UniqueName("shared");
  std::unique_ptr<SharedSection> first = SharedSection::OpenOrCreate(name, 8192);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->created());
  // An existing section keeps its size whatever the second opener asks for.
  std::unique_ptr<SharedSection> second = SharedSection::OpenOrCreate(name, 100);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->created());
  std::unique_ptr<SharedView> a = first->Map();
  std::unique_ptr<SharedView> b = second->Map();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size(), 8192u);
  EXPECT_EQ(b->data()[8191], 0);
  // Offset 4000 lies far beyond the 100 bytes the second opening asked for, so the compare also
  // shows that its view covers the full section.
  std::memcpy(a->data() + 4000, "segment", 7);
  EXPECT_EQ(std::memcmp(b->data() + 4000, "segment", 7), 0);
}

TEST(SharedMemoryTest, TheCreatorRemovesTheNameAndViewsOutliveIt) {
  std::string name = UniqueName("creator");
  std::unique_ptr<SharedSection> section = SharedSection::OpenOrCreate(name, 4096);
  ASSERT_NE(section, nullptr);
  std::unique_ptr<SharedView> view = section->Map();
  // Closing the creator's handle removes the name, while the view keeps the old memory alive.
  section.reset();
  view->data()[10] = 1;  // still mapped
  std::unique_ptr<SharedSection> again = SharedSection::OpenOrCreate(name, 4096);
  ASSERT_NE(again, nullptr);
  // Being the creator again, and finding 0 where the old view holds 1, proves this is a new
  // object.
  EXPECT_TRUE(again->created());
  EXPECT_EQ(again->Map()->data()[10], 0);
}

TEST(SharedMemoryTest, AnEmptyNameGivesAPrivateSection) {
  std::unique_ptr<SharedSection> a = SharedSection::OpenOrCreate("", 4096);
  std::unique_ptr<SharedSection> b = SharedSection::OpenOrCreate("", 4096);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::unique_ptr<SharedView> va = a->Map();
  std::unique_ptr<SharedView> vb = b->Map();
  va->data()[0] = 5;
  EXPECT_EQ(vb->data()[0], 0);
}

TEST(SharedMemoryTest, ALeftOverNameCanBeListedAndRemoved) {
  std::string name = UniqueName("left");
  std::unique_ptr<SharedSection> section = SharedSection::OpenOrCreate(name, 4096);
  ASSERT_NE(section, nullptr);
  // The prefix is given with a backslash, but the listed name comes back with '_' and without
  // "vantrel.".
  std::vector<std::string> names = ListSharedSections("test\\left.");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "test_left." + std::to_string(::getpid()));
  // A listed name maps to itself, so it can be passed straight back. The section is still open
  // here; only its name goes, which is why the second removal fails.
  EXPECT_TRUE(RemoveSharedSection(names[0]));
  EXPECT_TRUE(ListSharedSections("test\\left.").empty());
  EXPECT_FALSE(RemoveSharedSection(names[0]));
}

TEST(SharedMemoryTest, BadRequestsFailWithTheirCode) {
  EXPECT_EQ(SharedSection::OpenOrCreate(UniqueName("empty"), 0), nullptr);
  EXPECT_EQ(LastErrorCode(), kErrorInvalidParameter);
  // 300 characters and the 9 of the prefix make 309, over the limit of 255.
  EXPECT_EQ(SharedSection::OpenOrCreate(std::string(300, 'n'), 4096), nullptr);
  EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENAMETOOLONG));
  EXPECT_EQ(SharedSection::OpenOrCreate(std::string("a\0b", 3), 4096), nullptr);
  EXPECT_EQ(LastErrorCode(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace vantrel
