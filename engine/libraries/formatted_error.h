// Script errors whose text is built from a format, for the messages that print the values they
// refuse.
#ifndef VANTREL_ENGINE_LIBRARIES_FORMATTED_ERROR_H_
#define VANTREL_ENGINE_LIBRARIES_FORMATTED_ERROR_H_

#include <cstdarg>

#include "engine/core/script_conventions.h"
#include "lua.hpp"

namespace vantrel {

// RaiseScriptError with the text of lua_pushfstring(L, format, ...) (%s, %d, %f, %%). Does not
// return.
inline int RaiseFormattedError(lua_State* L, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const char* message = lua_pushvfstring(L, format, arguments);
  va_end(arguments);
  return RaiseScriptError(L, message);
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_FORMATTED_ERROR_H_
