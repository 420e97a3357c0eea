// A script state as every job gets it, for the tests of the script libraries: chunks run on it
// directly and their results come back as text.
#ifndef VANTREL_ENGINE_TESTING_SCRIPT_TEST_STATE_H_
#define VANTREL_ENGINE_TESTING_SCRIPT_TEST_STATE_H_

#include <string>
#include <string_view>

#include "engine/job/script_state.h"
#include "lua.hpp"

namespace vantrel {

class ScriptTestState {
 public:
  // Beside the job vocabulary the state has two helpers for the tests: bytes(...) makes a
  // ByteArray of its arguments, and list(a) gives the elements of any array joined by commas.
  ScriptTestState() : L_(BuildScriptState()) {
    Run("function bytes(...) local a = array.bytearray(select('#', ...)) "
        "for i = 1, select('#', ...) do a[i] = select(i, ...) end return a end "
        "function list(a) local s = '' for i = 1, a.length() do "
        "if i > 1 then s = s .. ',' end s = s .. a[i] end return s end");
  }
  ~ScriptTestState() { lua_close(L_); }
  ScriptTestState(const ScriptTestState&) = delete;
  ScriptTestState& operator=(const ScriptTestState&) = delete;

  lua_State* get() const { return L_; }

  // Runs code as an unnamed chunk, as jobs are run. Returns its results, each through tostring,
  // joined by single spaces, or "error: " and the error message with its line position.
  std::string Run(std::string_view code) {
    const int base = lua_gettop(L_);
    if (luaL_loadbuffer(L_, code.data(), code.size(), "") != 0 ||
        lua_pcall(L_, 0, LUA_MULTRET, 0) != 0) {
      const char* message = lua_tostring(L_, -1);
      std::string error = std::string("error: ") + (message != nullptr ? message : "?");
      lua_settop(L_, base);
      return error;
    }
    std::string results;
    for (int i = base + 1; i <= lua_gettop(L_); ++i) {
      lua_getglobal(L_, "tostring");
      lua_pushvalue(L_, i);
      lua_call(L_, 1, 1);
      if (i > base + 1) results += ' ';
      size_t length;
      const char* text = lua_tolstring(L_, -1, &length);
      results.append(text, length);
      lua_pop(L_, 1);
    }
    lua_settop(L_, base);
    return results;
  }

 private:
  lua_State* L_;
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_TESTING_SCRIPT_TEST_STATE_H_
