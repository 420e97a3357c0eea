// The script reference describes exactly the vocabulary of a real script state: every name the
// state holds is in it, every name in it is in the state (or is a member that the object or table
// answers to), enumeration values agree, and what the reference says is absent is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "docs/script_names.h"
#include "engine/job/script_state.h"
#include "lua.hpp"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

// Object kinds that only a device, a peer or a file of their own can make; the reference
// describes them from the code, and the test cannot hold them against a live object.
const std::set<std::string> kKindsMadeOnlyWithADevice = {"<comport>", "<tcp>", "<preloadedjob>",
                                                         "<vectorimage>"};

struct Entry {
  std::string name;
  std::string second_cell;
  bool alone;   // the only name of its row
  bool absent;  // listed under "What is not there"
  bool called;  // written as a call: `name(...)`
  int line;
};

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" `");
  size_t end = text.find_last_not_of(" `");
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// The name of a backticked token: `image.line(x1, y1, x2, y2)` -> image.line.
std::string NameOfToken(const std::string& token) {
  return token.substr(0, token.find_first_of("( [="));
}

// Every table row whose first cell starts with a backticked name gives its names.
std::vector<Entry> ReadReference(const std::string& path) {
  std::ifstream file(path);
  std::vector<Entry> entries;
  std::string line;
  bool absent_section = false;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.starts_with("## ")) absent_section = line == "## What is not there";
    if (!line.starts_with("| `")) continue;
    size_t second_bar = line.find('|', 1);
    std::string first = line.substr(1, second_bar - 1);
    size_t third_bar = line.find('|', second_bar + 1);
    std::string second = Trim(line.substr(second_bar + 1, third_bar - second_bar - 1));
    std::vector<std::pair<std::string, bool>> names;
    for (size_t open = first.find('`'); open != std::string::npos;
         open = first.find('`', first.find('`', open + 1) + 1)) {
      size_t close = first.find('`', open + 1);
      if (close == std::string::npos) break;
      std::string token = first.substr(open + 1, close - open - 1);
      std::string name = NameOfToken(token);
      names.push_back({name, token.size() > name.size() && token[name.size()] == '('});
    }
    for (const auto& [name, called] : names) {
      entries.push_back({name, second, names.size() == 1, absent_section, called, number});
    }
  }
  return entries;
}

class ScriptReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    L_ = BuildScriptState();
    for (const ScriptName& name : ListScriptNames(L_)) state_[name.name] = name;
    entries_ = ReadReference(VANTREL_SCRIPT_REFERENCE);
    ASSERT_FALSE(entries_.empty()) << "no entries in " << VANTREL_SCRIPT_REFERENCE;
    for (const Entry& entry : entries_) documented_.insert(entry.name);
  }
  void TearDown() override {
    if (L_ != nullptr) lua_close(L_);
  }

  // A documented name the walk cannot see: a member that an object kind's constructor, or the
  // global table before the last dot, answers to when it is read.
  bool AnswersTo(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string owner = name.substr(0, dot);
    std::string member = name.substr(dot + 1);
    for (const OpaqueObjectKind& kind : OpaqueObjectKinds()) {
      if (owner == kind.kind) return ObjectHasMember(L_, kind.constructor, member);
    }
    auto table = state_.find(owner);
    return table != state_.end() && table->second.type == "table" &&
           ObjectHasMember(L_, owner.c_str(), member);
  }

  // The type of a member of a fresh object of its kind, for the members the walk cannot see.
  bool MemberType(const std::string& name, std::string* type) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string owner = name.substr(0, dot), member = name.substr(dot + 1);
    for (const OpaqueObjectKind& kind : OpaqueObjectKinds()) {
      if (owner != kind.kind) continue;
      std::string chunk = "local o = " + std::string(kind.constructor) + " return type(o['" +
                          member + "'])";
      if (luaL_dostring(L_, chunk.c_str()) != 0) {
        lua_pop(L_, 1);  // a write-only member: nothing to compare
        return false;
      }
      *type = lua_tostring(L_, -1);
      lua_pop(L_, 1);
      return true;
    }
    return false;
  }

  testing::ControllerRoot root_;
  lua_State* L_ = nullptr;
  std::map<std::string, ScriptName> state_;
  std::vector<Entry> entries_;
  std::set<std::string> documented_;
};

TEST_F(ScriptReferenceTest, EveryNameOfTheStateIsDescribed) {
  for (const auto& [name, entry] : state_) {
    EXPECT_TRUE(documented_.count(name))
        << name << " (" << entry.type << ") is not in the reference";
  }
}

TEST_F(ScriptReferenceTest, EveryDescribedNameIsInTheState) {
  for (const Entry& entry : entries_) {
    if (entry.absent) continue;
    std::string kind = entry.name.substr(0, entry.name.find('.'));
    if (kKindsMadeOnlyWithADevice.count(kind)) continue;
    EXPECT_TRUE(state_.count(entry.name) || AnswersTo(entry.name))
        << entry.name << " (reference line " << entry.line << ") is not in the script state";
  }
}

TEST_F(ScriptReferenceTest, NumbersAgreeWithTheState) {
  for (const Entry& entry : entries_) {
    auto found = state_.find(entry.name);
    if (!entry.alone || found == state_.end() || found->second.type != "number") continue;
    char* end = nullptr;
    double documented = std::strtod(entry.second_cell.c_str(), &end);
    ASSERT_NE(end, entry.second_cell.c_str())
        << entry.name << " (reference line " << entry.line << ") gives no value";
    double actual = std::strtod(found->second.value.c_str(), nullptr);
    if (documented == actual) continue;  // infinities too
    EXPECT_NEAR(documented, actual, 1e-6) << entry.name << " (reference line " << entry.line << ")";
  }
}

// A function is written as a call, `obj.length()`, and a value without parentheses, so that a
// script written from the reference calls what is a function and reads what is a value.
TEST_F(ScriptReferenceTest, FunctionsAreWrittenAsCallsAndValuesAreNot) {
  for (const Entry& entry : entries_) {
    if (entry.absent) continue;
    std::string type;
    if (auto found = state_.find(entry.name); found != state_.end()) {
      type = found->second.type;
    } else if (!MemberType(entry.name, &type)) {
      continue;
    }
    // A row that lists a library's functions by name alone (`math.abs`, `math.cos`, ...) says
    // what they are in its text; a value is never written as a call.
    bool function = type == "function";
    if (!entry.alone && function && !entry.called) continue;
    EXPECT_EQ(entry.called, function)
        << entry.name << " (reference line " << entry.line << ") is a " << type << " but is "
        << (entry.called ? "written as a call" : "not written as a call");
  }
}

TEST_F(ScriptReferenceTest, WhatIsNotThereIsAbsent) {
  int absent = 0;
  for (const Entry& entry : entries_) {
    if (!entry.absent) continue;
    ++absent;
    EXPECT_FALSE(state_.count(entry.name)) << entry.name << " is in the script state";
  }
  EXPECT_GT(absent, 0);
}

}  // namespace
}  // namespace vantrel
