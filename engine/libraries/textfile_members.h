// The members of a text file object: length(), read(), readline(), write(text), writeline(text),
// position(), seek(offset, origin) and close().
//
// Text goes through the stream byte for byte. writeline separates lines with one line feed
// rather than ending them (a file written only with writeline does not end with one), and
// readline gives back the next line without its line feed, or nil at the end of the file. A text
// file closed once cannot be closed again: that is an error, unlike for binary files.
#ifndef VANTREL_ENGINE_LIBRARIES_TEXTFILE_MEMBERS_H_
#define VANTREL_ENGINE_LIBRARIES_TEXTFILE_MEMBERS_H_

struct luaL_Reg;

namespace vantrel {

// The member list, ending with a null entry.
extern const luaL_Reg kTextFileMembers[];

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_TEXTFILE_MEMBERS_H_
