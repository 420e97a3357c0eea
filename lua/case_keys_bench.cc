// The cost of case-insensitive keys: the same Lua programs run on the patched library and on a
// stock Lua 5.1.5 built from the same tarball with the same flags (linked in under the prefix
// stock_), alternating in one process. Prints the median time ratio patched/stock per program
// and the geometric mean of those medians.
//   lua_keys_bench [rounds]     default 15
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lua.hpp"

extern "C" {
lua_State* stock_luaL_newstate(void);
void stock_luaL_openlibs(lua_State* L);
int stock_luaL_loadbuffer(lua_State* L, const char* buffer, size_t size, const char* name);
int stock_lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
const char* stock_lua_tolstring(lua_State* L, int index, size_t* length);
void stock_lua_close(lua_State* L);
}

namespace {

struct Interpreter {
  const char* name;
  lua_State* (*newstate)(void);
  void (*openlibs)(lua_State*);
  int (*loadbuffer)(lua_State*, const char*, size_t, const char*);
  int (*pcall)(lua_State*, int, int, int);
  const char* (*tolstring)(lua_State*, int, size_t*);
  void (*close)(lua_State*);
};

const Interpreter kPatched{"patched", luaL_newstate, luaL_openlibs, luaL_loadbuffer,
                           lua_pcall, lua_tolstring, lua_close};
const Interpreter kStock{"stock", stock_luaL_newstate, stock_luaL_openlibs, stock_luaL_loadbuffer,
                         stock_lua_pcall, stock_lua_tolstring, stock_lua_close};

struct Program {
  const char* name;
  const char* code;
};

// A Lua function spelling(bits): the name 'abc...x' of 24 letters, with the letters whose bit is
// set in bits in upper case.
#define SPELLING                                                                         \
  "local lower, upper, parts = {}, {}, {} "                                              \
  "for j = 1, 24 do lower[j] = string.char(96 + j) upper[j] = string.char(64 + j) end " \
  "local function spelling(bits) for j = 1, 24 do "                                      \
  "parts[j] = bits % 2 == 1 and upper[j] or lower[j] bits = (bits - bits % 2) / 2 end "  \
  "return table.concat(parts) end "

// Names are spelt the same everywhere but in the programs about letter case, so both builds
// compute the same thing; in those the stock build holds more keys.
const Program kPrograms[] = {
    {"globals", "count = 0 for i = 1, 3000000 do count = count + i end"},
    {"fields",
     "local t = {x = 0, y = 1, name = 'a'} for i = 1, 3000000 do t.x = t.x + t.y end"},
    {"methods",
     "local Point = {} Point.__index = Point "
     "function Point.new(x) return setmetatable({x = x}, Point) end "
     "function Point:get() return self.x end "
     "local p, s = Point.new(1), 0 for i = 1, 1500000 do s = s + p:get() end"},
    {"string-keys",
     "local keys, t = {}, {} for i = 1, 100 do keys[i] = 'key' .. i end "
     "for r = 1, 15000 do for i = 1, 100 do local k = keys[i] t[k] = (t[k] or 0) + 1 end end"},
    {"library-calls",
     "local s = 0 for i = 1, 1000000 do s = s + math.floor(i / 3) + string.len('abc') end"},
    {"missing-globals",
     "local n = 0 for i = 1, 2000000 do if undefined_name then n = n + 1 end end"},
    // Long strings of one length that differ only near their end: a hash of a sample of their
    // bytes may not tell them apart, and comparing them then takes their whole length.
    {"long-strings",
     "local s, t = string.rep('a', 65532), {} for i = 1, 800 do t[i] = s .. (1000 + i) end"},
    // Serial numbers and log lines, as job scripts build them.
    {"concatenation",
     "local n = 0 for i = 1, 200000 do local serial = 'SN-' .. (100000 + i) "
     "local line = 'part ' .. serial .. ' marked in ' .. i % 97 .. ' ms' n = n + #line end"},
    {"fresh-keys",
     "local t = {} for i = 1, 200000 do t['key' .. i] = i "
     "if i > 100 then t['key' .. (i - 100)] = nil end end"},
    {"varying-case",
     "local t, forms = {}, {'VALUE', 'Value', 'value', 'vALUE'} "
     "for i = 1, 300000 do local k = forms[i % 4 + 1] .. i % 50 t[k] = (t[k] or 0) + 1 end"},
    // Many spellings of one name, alive or not yet collected; the second keeps about 20 MB of
    // other data alive, so that collections come seldom.
    {"many-spellings", SPELLING "local t = {} for i = 1, 40000 do t[i] = spelling(i) end"},
    {"spellings-as-keys",
     "local live = {} for i = 1, 150000 do live[i] = string.rep('x', 100) .. i end " SPELLING
     "local t = {} for i = 1, 100000 do t[spelling(i * 7919)] = i end"},
};

// Seconds one run of the program takes, state set-up and parsing excluded.
double TimeOnce(const Interpreter& lua, const Program& program) {
  lua_State* L = lua.newstate();
  lua.openlibs(L);
  const std::string code = program.code;
  if (lua.loadbuffer(L, code.data(), code.size(), "=bench") != 0) {
    std::fprintf(stderr, "%s: %s\n", lua.name, lua.tolstring(L, -1, nullptr));
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  const int status = lua.pcall(L, 0, 0, 0);
  const auto end = std::chrono::steady_clock::now();
  if (status != 0) {
    std::fprintf(stderr, "%s: %s\n", lua.name, lua.tolstring(L, -1, nullptr));
    std::exit(1);
  }
  lua.close(L);
  return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// `lua_keys_bench patched|stock <program>` runs one program once on one side, for counting
// instructions under callgrind (lua/count_instructions.sh), which code layout does not sway.
// `lua_keys_bench --list` names the programs.
int RunOne(const std::string& side, const std::string& name) {
  for (const Program& program : kPrograms) {
    if (name == program.name) {
      TimeOnce(side == "stock" ? kStock : kPatched, program);
      return 0;
    }
  }
  std::fprintf(stderr, "no program named '%s'\n", name.c_str());
  return 2;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--list") {
    for (const Program& program : kPrograms) std::printf("%s\n", program.name);
    return 0;
  }
  if (argc > 2) return RunOne(argv[1], argv[2]);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  double log_sum = 0;
  int count = 0;
  std::printf("%-18s %12s %12s %8s\n", "program", "patched ms", "stock ms", "ratio");
  for (const Program& program : kPrograms) {
    TimeOnce(kPatched, program);  // warm caches and the allocator
    TimeOnce(kStock, program);
    std::vector<double> patched, stock, ratios;
    for (int round = 0; round < rounds; ++round) {
      // Alternate which build goes first so that drift of the machine falls on both alike.
      double p, s;
      if (round % 2 == 0) {
        p = TimeOnce(kPatched, program);
        s = TimeOnce(kStock, program);
      } else {
        s = TimeOnce(kStock, program);
        p = TimeOnce(kPatched, program);
      }
      patched.push_back(p);
      stock.push_back(s);
      ratios.push_back(p / s);
    }
    const double ratio = Median(ratios);
    std::printf("%-18s %12.2f %12.2f %8.3f\n", program.name, Median(patched) * 1e3,
                Median(stock) * 1e3, ratio);
    log_sum += std::log(ratio);
    ++count;
  }
  std::printf("ratio patched/stock (geometric mean of the medians): %.3f\n",
              std::exp(log_sum / count));
  return 0;
}
