// A Lua state with the standard libraries for the tests of the language library.
#ifndef VANTREL_LUA_TEST_STATE_H
#define VANTREL_LUA_TEST_STATE_H

#include <string>
#include <string_view>

#include "lua.hpp"

namespace vantrel::lua_test {

class TestState {
 public:
  TestState() : L_(luaL_newstate()) { luaL_openlibs(L_); }
  ~TestState() { lua_close(L_); }
  TestState(const TestState&) = delete;
  TestState& operator=(const TestState&) = delete;

  lua_State* get() const { return L_; }

  // Loads `code` as a chunk named `chunkname` and runs it. Returns the results converted with
  // tostring and joined by single spaces, or "error: " and the error message when loading or
  // running fails. The stack is left as it was.
  std::string Run(std::string_view code, const char* chunkname = "=test") {
    const int base = lua_gettop(L_);
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunkname) != 0 ||
        lua_pcall(L_, 0, LUA_MULTRET, 0) != 0) {
      std::string message = "error: ";
      const char* text = lua_tostring(L_, -1);
      message += text != nullptr ? text : "(not a string)";
      lua_settop(L_, base);
      return message;
    }
    std::string results;
    for (int i = base + 1; i <= lua_gettop(L_); ++i) {
      lua_getglobal(L_, "tostring");
      lua_pushvalue(L_, i);
      lua_call(L_, 1, 1);
      if (!results.empty()) results += ' ';
      results += lua_tostring(L_, -1);
      lua_pop(L_, 1);
    }
    lua_settop(L_, base);
    return results;
  }

 private:
  lua_State* L_;
};

}  // namespace vantrel::lua_test

#endif  // VANTREL_LUA_TEST_STATE_H
