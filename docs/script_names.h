// The vocabulary of a job's script state, listed from a real state: every global, every member of
// the library and enumeration tables (nested tables included), and the members of the script
// objects that the constructors make. The script reference in this folder is checked against it,
// so that the reference cannot drift from the engine.
#ifndef VANTREL_DOCS_SCRIPT_NAMES_H_
#define VANTREL_DOCS_SCRIPT_NAMES_H_

#include <string>
#include <vector>

struct lua_State;

namespace vantrel {

struct ScriptName {
  // Dotted from the global, spelled as registered: "image.line3D", "pin.din.interlock1". Object
  // members start with the object's kind in angle brackets: "<bytearray>.insert".
  std::string name;
  // The language's type name of the value: "function", "table", "number", "string", ...
  std::string type;
  // Numbers and strings: the value as text (numbers with as many digits as they need).
  std::string value;
};

// The names of L, sorted by name. L is a state as BuildScriptState() makes it; the objects are
// made in it (file objects under the controller root, which must be writable), so list a state
// that runs nothing else.
std::vector<ScriptName> ListScriptNames(lua_State* L);

// The object kinds whose members ListScriptNames cannot see by walking them (their members live
// behind a metatable), each with the script expression that makes one.
struct OpaqueObjectKind {
  const char* kind;         // "<code128>"
  const char* constructor;  // "barcodes.code128()"
};
const std::vector<OpaqueObjectKind>& OpaqueObjectKinds();

// Whether reading member of a fresh object made by constructor works in L (no error raised).
bool ObjectHasMember(lua_State* L, const char* constructor, const std::string& member);

}  // namespace vantrel

#endif  // VANTREL_DOCS_SCRIPT_NAMES_H_
