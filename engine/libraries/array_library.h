// The `array` library: bytearray, intarray, doublearray and stringarray, each making a fixed-type,
// 1-based array of the length given as its last argument, every element zero (or unset).
//
// Elements are read and written with a[i]; members are closures over their array, called with a
// dot: a.length(), a.insert(i, v), a.insert(i, source [, sourceOffset, count]), a.remove(i [, n]),
// a.reverse() (not on StringArray) and, on ByteArray, a.getstring([encoding]). insert places
// before the element at i, so it needs 1 <= i <= length: nothing can be appended and an empty
// array takes no insert. Every check runs before anything changes; a failed one raises a script
// error and leaves the array as it was. The native side of the types is array_types.h.
#ifndef VANTREL_ENGINE_LIBRARIES_ARRAY_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_ARRAY_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds bytearray, intarray, doublearray and stringarray to the global table `array` (created if
// absent). The array metatables are made when the first array of their type is.
void RegisterArrayLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_ARRAY_LIBRARY_H_
