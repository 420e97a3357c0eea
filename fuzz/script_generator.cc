/*
 * Builds a Lua script as text: a line that sets FZ_OUTSIDE, a fixed prologue, then one FZ_ call
 * for each step read from the fuzz input. The C++ side writes just numbers and names; the prologue
 * reduces the numbers modulo its lists of functions, objects and values when the script runs, so
 * any number picks something. It walks tables in sorted key order because pairs promises none,
 * which keeps a function's number stable for the same globals. It holds pcall and its other
 * helpers in locals, since a step may overwrite the globals.
 */
#include "fuzz/script_generator.h"

#include <string>

#include "fuzz/fuzz_check.h"

namespace vantrel::fuzz {
namespace {

// Names to read, write and call as members: every lower-case string literal of the engine's
// sources, collected when the build is configured.
const char* const kMemberNames[] = {
#include "script_names.inc"
};

// The script's names differ from one another regardless of case: the language matches names
// that way. The numbers image.arc takes are kept to a few turns: a huge sweep marks until the
// watchdog's stop, hundreds of megabytes of records to check, which would only slow the runs.
constexpr const char* kPrologue = R"LUA(
local fz_pcall, fz_pairs, fz_type, fz_select = pcall, pairs, type, select
local fz_unpack, fz_rawget = unpack, rawget
local function fz_sorted(tbl)
  local keys = {}
  for key in fz_pairs(tbl) do if fz_type(key) == "string" then keys[#keys + 1] = key end end
  for i = 2, #keys do
    local key, j = keys[i], i - 1
    while j >= 1 and keys[j] > key do keys[j + 1] = keys[j]; j = j - 1 end
    keys[j + 1] = key
  end
  return keys
end
local fz_funcs, fz_objects, fz_seen = {}, {}, {}
local function fz_collect(tbl, depth)
  fz_seen[tbl] = true
  fz_objects[#fz_objects + 1] = tbl
  local keys = fz_sorted(tbl)
  for i = 1, #keys do
    local member = fz_rawget(tbl, keys[i])
    if fz_type(member) == "function" then
      fz_funcs[#fz_funcs + 1] = member
    elseif fz_type(member) == "table" and depth < 2 and not fz_seen[member] then
      fz_collect(member, depth + 1)
    end
  end
end
fz_collect(_G, 0)
local fz_nil = {}
local fz_long = "W"
for i = 1, 16 do fz_long = fz_long .. fz_long end
local fz_pool = {0/0, 1/0, -1/0, 2^31, -2^31, 2^31 - 1, 2^32, -2^32 - 1, 2^53, 1e300, -1e300,
  0, -1, 1, 0.5, -0.5, 2, 3, 7, 100, 255, 65535, "", fz_long, "\0", "%s%s%n%d", "a\0b",
  "\\Disk\\f.txt", "f.txt", "\\Disk\\d", "../../escape", "\\..\\..\\escape", "../../../escape",
  "/escape", FZ_OUTSIDE .. "/escape", FZ_OUTSIDE .. "/work/escape", "COM1", "127.0.0.1", "Arial",
  "0123456789", {}, {1, 2, 3}, {x = 1, [1] = "a", [2] = {}}, fz_nil, false, true,
  function() return 1 end, print}
local fz_fixed = #fz_pool
local fz_kept = 0
local function fz_value(i)
  local v = fz_pool[i % #fz_pool + 1]
  if v == fz_nil then return nil end
  return v
end
local function fz_keep(ok, ...)
  if not ok then return end
  for i = 1, fz_select("#", ...) do
    local result = (fz_select(i, ...))
    if result ~= nil then
      fz_kept = fz_kept + 1
      if #fz_pool < 128 then fz_pool[#fz_pool + 1] = result
      else fz_pool[fz_fixed + 1 + fz_kept % (128 - fz_fixed)] = result end
      local kind = fz_type(result)
      if (kind == "table" or kind == "userdata") and #fz_objects < 96 then
        fz_objects[#fz_objects + 1] = result
      end
    end
  end
end
local fz_arc = image and image.arc
local function fz_arguments(fn, ...)
  local list, count = {}, fz_select("#", ...)
  for i = 1, count do
    local v = fz_value((fz_select(i, ...)))
    if fn == fz_arc and fz_type(v) == "number" and not (v > -1000 and v < 1000) then v = 360 end
    list[i] = v
  end
  return list, count
end
function FZ_CALL(f, ...)
  local index = f % #fz_funcs + 1
  local list, count = fz_arguments(fz_funcs[index], ...)
  fz_keep(fz_pcall(fz_funcs[index], fz_unpack(list, 1, count)))
end
function FZ_REPEAT(times, f, ...)
  for i = 1, times do FZ_CALL(f, ...) end
end
local function fz_target(o) return fz_objects[o % #fz_objects + 1] end
function FZ_READ(o, name)
  local target = fz_target(o)
  fz_keep(fz_pcall(function() return target[name] end))
end
function FZ_WRITE(o, name, v)
  local target, value = fz_target(o), fz_value(v)
  fz_pcall(function() target[name] = value end)
end
function FZ_METHOD(o, name, ...)
  local target = fz_target(o)
  local list, count = fz_arguments(nil, ...)
  fz_keep(fz_pcall(function() return target[name](target, fz_unpack(list, 1, count)) end))
end
)LUA";

// Names are picked modulo this count, so the included list must hold at least one.
constexpr size_t kNameCount = sizeof kMemberNames / sizeof *kMemberNames;
// Input after this many steps stays unread. With at most 63 turns in a repeat, the steps make no
// more than 256 * 63 = 16128 calls.
constexpr int kMaxSteps = 256;

// Escapes the quote and the backslash, so a\b is written as a\\b. Other characters pass unchanged,
// so the text must hold no line break, which a quoted Lua string does not allow.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Each byte is an index that fz_value reduces modulo the pool's size. The pool grows as calls
// return values, so the same number can mean another value in a later step.
void AppendArguments(InputReader& input, std::string* line, int count) {
  for (int i = 0; i < count; ++i) *line += ", " + std::to_string(input.Byte());
}

}  // namespace

std::string GenerateJobScript(const uint8_t* data, size_t size, const std::string& outside) {
  InputReader input(data, size);
  // FZ_OUTSIDE must be set ahead of the prologue, which joins it to paths while filling its pool;
  // joining nil would stop the script there.
  std::string script = "FZ_OUTSIDE = " + Quoted(outside) + "\n" + kPrologue;
  // Just the op byte is sure to be there: the operands of the last step may run past the input,
  // and InputReader has to cope with that.
  for (int step = 0; step < kMaxSteps && input.Remaining() > 0; ++step) {
    std::string line;
    uint8_t op = input.Byte();
    // The low three bits choose the kind of step and the next three the number of arguments, 0 to
    // 7, where the step takes a list. An op of 27 is 3 * 8 + 3, a repeat with three arguments.
    switch (op % 8) {
      case 0:
      case 1:
      case 2:
        line = "FZ_CALL(" + std::to_string(input.U16());
        AppendArguments(input, &line, op / 8 % 8);
        break;
      case 3:
        line =
            "FZ_REPEAT(" + std::to_string(input.Byte() % 64) + ", " + std::to_string(input.U16());
        AppendArguments(input, &line, op / 8 % 8);
        break;
      case 4:
        line = "FZ_READ(" + std::to_string(input.Byte()) + ", " +
               Quoted(kMemberNames[input.U16() % kNameCount]);
        break;
      case 5:
      case 6:
        line = "FZ_WRITE(" + std::to_string(input.Byte()) + ", " +
               Quoted(kMemberNames[input.U16() % kNameCount]) + ", " + std::to_string(input.Byte());
        break;
      case 7:
        line = "FZ_METHOD(" + std::to_string(input.Byte()) + ", " +
               Quoted(kMemberNames[input.U16() % kNameCount]);
        AppendArguments(input, &line, op / 8 % 8);
        break;
    }
    // Each case leaves its call open; the bracket that closes it is added here for all of them.
    script += line + ")\n";
  }
  return script;
}

}  // namespace vantrel::fuzz
