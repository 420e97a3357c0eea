#include "engine/libraries/token_expansion.h"

#include <cstdio>
#include <cstring>

#include "engine/libraries/iso_calendar.h"
#include "engine/libraries/library_clock.h"
#include "lua.hpp"

// Everything here keeps only trivially destructible objects alive: the language may raise its
// memory error out of any buffer operation.

namespace vantrel {
namespace {

const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

void AddNumber(luaL_Buffer* out, const char* format, int value) {
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, format, value);
  if (length > 0) luaL_addlstring(out, digits, static_cast<size_t>(length));
}

// A name from the tables above, or a stand-in for a field that the platform put out of range.
const char* NameAt(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "";
}

void AddName(luaL_Buffer* out, const char* name, bool abbreviated) {
  size_t length = std::strlen(name);
  luaL_addlstring(out, name, abbreviated && length > 3 ? 3 : length);
}

int TwelveHourClock(int hour) {
  int h = hour % 12;
  return h == 0 ? 12 : h;
}

// The week and day-of-year tokens, which no field of the local time holds as it is.
bool AddCalendarToken(luaL_Buffer* out, std::string_view token, const LocalTime& now) {
  if (token == "J" || token == "JJJ") {
    AddNumber(out, token == "J" ? "%d" : "%.3d", DayOfYear(now.Year, now.Month, now.Day));
    return true;
  }
  if (token != "W" && token != "WW" && token != "GG" && token != "GGGG") return false;
  const IsoWeek iso = IsoWeekOf(now.Year, now.Month, now.Day);
  if (token == "W") AddNumber(out, "%d", iso.week);
  if (token == "WW") AddNumber(out, "%.2d", iso.week);
  if (token == "GG") AddNumber(out, "%.2d", iso.year % 100);
  if (token == "GGGG") AddNumber(out, "%d", iso.year);
  return true;
}

// Writes the value of a date token; false when `token` is none.
bool AddDateToken(luaL_Buffer* out, std::string_view token, const LocalTime& now) {
  if (token == "m") return AddNumber(out, "%d", now.Minute), true;
  if (token == "mm") return AddNumber(out, "%.2d", now.Minute), true;
  if (token == "s") return AddNumber(out, "%d", now.Second), true;
  if (token == "ss") return AddNumber(out, "%.2d", now.Second), true;
  if (token == "h") return AddNumber(out, "%d", TwelveHourClock(now.Hour)), true;
  if (token == "hh") return AddNumber(out, "%.2d", TwelveHourClock(now.Hour)), true;
  if (token == "H") return AddNumber(out, "%d", now.Hour), true;
  if (token == "HH") return AddNumber(out, "%.2d", now.Hour), true;
  if (token == "tt") return luaL_addstring(out, now.Hour < 12 ? "am" : "pm"), true;
  if (token == "D") return AddNumber(out, "%d", now.Day), true;
  if (token == "DD") return AddNumber(out, "%.2d", now.Day), true;
  if (token == "DDD") return AddName(out, NameAt(kDayNames, 7, now.DayOfWeek), true), true;
  if (token == "DDDD") return AddName(out, NameAt(kDayNames, 7, now.DayOfWeek), false), true;
  if (token == "M") return AddNumber(out, "%d", now.Month), true;
  if (token == "MM") return AddNumber(out, "%.2d", now.Month), true;
  if (token == "MMM") return AddName(out, NameAt(kMonthNames, 12, now.Month - 1), true), true;
  if (token == "MMMM") return AddName(out, NameAt(kMonthNames, 12, now.Month - 1), false), true;
  if (token == "YY") return AddNumber(out, "%.2d", now.Year % 100), true;
  if (token == "YYYY") return AddNumber(out, "%d", now.Year), true;
  return AddCalendarToken(out, token, now);
}

// Writes the text of the global named `name` when it holds a string or a number; false otherwise.
bool AddGlobalText(lua_State* L, luaL_Buffer* out, std::string_view name) {
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, LUA_GLOBALSINDEX);
  int type = lua_type(L, -1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) {
    lua_pop(L, 1);
    return false;
  }
  // Converts a number in its stack slot only; the global keeps its type.
  luaL_addvalue(out);
  return true;
}

}  // namespace

void ExpandTokens(lua_State* L, std::string_view format, bool substitute_globals) {
  const LocalTime now = GetLibraryClock().Now();
  luaL_Buffer out;
  luaL_buffinit(L, &out);
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    if (format[i] != '[') {
      luaL_addchar(&out, format[i]);
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == '[') {
      luaL_addchar(&out, '[');
      i += 2;
      continue;
    }
    size_t close = i + 1;
    while (close < n && format[close] != '[' && format[close] != ']') ++close;
    if (close == n) break;  // open at the end: dropped
    if (format[close] == '[') {
      // The text so far was no token; the new '[' opens one (or an escape) of its own.
      luaL_addlstring(&out, format.data() + i, close - i);
      i = close;
      continue;
    }
    std::string_view token = format.substr(i + 1, close - i - 1);
    if (!token.empty() && !AddDateToken(&out, token, now) &&
        !(substitute_globals && AddGlobalText(L, &out, token))) {
      luaL_addlstring(&out, format.data() + i, close - i + 1);
    }
    i = close + 1;
  }
  luaL_pushresult(&out);
}

}  // namespace vantrel
