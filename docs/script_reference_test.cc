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
#include "engine/libraries/fixed_clock.h"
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

// A row of the table of date tokens: the token as written in a format, and the cell that shows
// what it gives at the table's moment.
struct TokenRow {
  std::string token;
  std::string example;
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

// The cells of a table row, trimmed of spaces and backticks.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t bar = 0; (bar = line.find('|', bar)) != std::string::npos && bar + 1 < line.size();) {
    size_t next = line.find('|', bar + 1);
    if (next == std::string::npos) break;
    cells.push_back(Trim(line.substr(bar + 1, next - bar - 1)));
    bar = next;
  }
  return cells;
}

// Every table row whose first cell starts with a backticked name gives its names; a row whose
// first cell is a backticked `[token]` is a row of the date tokens' table instead.
std::vector<Entry> ReadReference(const std::string& path, std::vector<TokenRow>* tokens) {
  std::ifstream file(path);
  std::vector<Entry> entries;
  std::string line;
  bool absent_section = false;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.starts_with("## ")) absent_section = line == "## What is not there";
    if (line.starts_with("| `[")) {
      std::vector<std::string> cells = Cells(line);
      if (cells.size() >= 3) tokens->push_back({cells[0], cells[2], number});
      continue;
    }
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
    entries_ = ReadReference(VANTREL_SCRIPT_REFERENCE, &tokens_);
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
  std::vector<TokenRow> tokens_;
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

// Each row of the date tokens' table gives, at the table's moment (Friday 1 January 2021,
// 16:05:09, in ISO week 53 of 2020), what datetime gives for its token; a spelling that the state
// does not know would come back unchanged.
TEST_F(ScriptReferenceTest, DateTokensGiveWhatTheTableShows) {
  FixedClock clock(1000, LocalTime{2021, 1, 5, 1, 16, 5, 9});
  ASSERT_GE(tokens_.size(), 25u);
  for (const TokenRow& row : tokens_) {
    std::string chunk = "return datetime('" + row.token + "')";
    ASSERT_EQ(luaL_dostring(L_, chunk.c_str()), 0) << lua_tostring(L_, -1);
    std::string value = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    EXPECT_EQ(value, row.example) << row.token << " (reference line " << row.line << ")";
    EXPECT_NE(value, row.token) << row.token << " (reference line " << row.line << ")";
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
