// Prints the vocabulary of a job's script state, one name a line with its type and value
// (tab-separated), from a fresh state: what docs/script-reference.md has to describe.
//   list_script_names
#include <cstdio>

#include "docs/script_names.h"
#include "engine/job/script_state.h"
#include "lua.hpp"
#include "platform/testing/controller_root.h"

int main() {
  // File objects are made under a controller root of their own, removed afterwards.
  vantrel::testing::ControllerRoot root;
  if (!root.ok()) {
    std::perror("list_script_names: cannot make a controller root");
    return 2;
  }
  lua_State* L = vantrel::BuildScriptState();
  for (const vantrel::ScriptName& entry : vantrel::ListScriptNames(L)) {
    std::printf("%s\t%s\t%s\n", entry.name.c_str(), entry.type.c_str(), entry.value.c_str());
  }
  lua_close(L);
  return 0;
}
