// The group stream of a DXF file, read and checked before dxflib sees any of it. dxflib trusts
// what a file announces (it allocates the vertex, knot and fit point counts that an entity
// states, and writes that many), reads lines of at most 1024 bytes and takes numbers as far as
// they parse. So the file is read here first: its lines (LF, CRLF or CR ends, a UTF-8 byte-order
// mark, leading blank lines), its 999 comments (dropped), every number where the group code wants
// one (whole, finite, in range) and every announced count against what the entity holds. dxflib
// then reads the checked groups, written out afresh.
#ifndef VANTREL_ARTWORK_DXF_GROUPS_H_
#define VANTREL_ARTWORK_DXF_GROUPS_H_

#include <map>
#include <string>

#include "formats/package_builder.h"

namespace vantrel {

enum class DxfKind { kNone, kAscii, kBinary };

// What the bytes are by their content: an ASCII DXF file (its first group after comments and
// blank lines is 0 SECTION), a binary DXF file (its sentinel), or neither.
DxfKind DxfKindOf(const Bytes& bytes);

// The largest DXF file that is read (the import's memory grows with it).
constexpr size_t kMaxDxfBytes = size_t{32} << 20;

struct DxfGroups {
  std::string text;  // the checked groups, a group code and a value a line, for dxflib
  int insunits = 0;  // the header's $INSUNITS, 0 when it has none
  // The entity types of the ENTITIES and BLOCKS sections, with their counts.
  std::map<std::string, int> entities;
};

// Reads and checks the groups of an ASCII DXF file. False with *error set (naming the line of
// the file where it can) when the file is damaged, truncated, or announces more than it holds.
bool ReadDxfGroups(const Bytes& bytes, DxfGroups* groups, std::string* error);

}  // namespace vantrel

#endif  // VANTREL_ARTWORK_DXF_GROUPS_H_
