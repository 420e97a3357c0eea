// Registry values, read from a registry file that the setting REGISTRY_FILE names (no setting,
// or a file that cannot be read: every lookup finds nothing). The file has the layout of an
// exported registry file:
//
//   ; comment
//   [HKEY_LOCAL_MACHINE\Drivers\BuiltIn\FPGA]
//   "FPGAFile"="/opt/vantrel/firmware/fpga.bin"
//   "Index"=dword:00000001
//
// String values take \\ and \" escapes; any other kind of value is read as a value of another
// type. Keys and value names match without regard to ASCII case. The file is read afresh on every
// lookup, so a change takes effect at once.
#ifndef VANTREL_PLATFORM_REGISTRY_H_
#define VANTREL_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

struct RegistryValue {
  enum class Type { kString, kDword, kOther };
  Type type = Type::kOther;
  std::string text;     // kString: the text, UTF-8
  uint32_t number = 0;  // kDword: the value
};

// The value `name` under `key` (for example "\Drivers\BuiltIn\FPGA") of `root`; nothing when the
// key or the value does not exist.
std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::string_view key,
                                                std::string_view name);

// The same lookup in the given registry file text; the file reader uses it.
std::optional<RegistryValue> FindRegistryValue(std::string_view file_text, RegistryRoot root,
                                               std::string_view key, std::string_view name);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_REGISTRY_H_
