// The command line of one vantrel command, parsed from tables of options: one entry per option
// names it, says whether it takes a value and whether it may be given more than once, and holds
// the function that takes its value into the command's options.
//
// Conventions, the same for every command: "--name value" and "--name=value"; a short name
// ("-o FILE", "-oFILE"); "--" ends the options; "-" is an operand (standard input, or standard
// output, where the command reads or writes a file); a single-valued option given twice is an
// error; --help shows the command's help. A usage error is one line naming the problem, followed
// by "Try 'vantrel COMMAND --help'".
#ifndef VANTREL_HOST_COMMAND_LINE_H_
#define VANTREL_HOST_COMMAND_LINE_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/settings.h"  // ParseWholeNumber

namespace vantrel {

template <typename T>
struct Option {
  const char* name;        // "--name"
  const char* short_name;  // "-o", or nullptr
  const char* value_name;  // "FILE" for the help; nullptr for a flag, which takes no value
  bool repeatable;
  const char* help;  // lines after the first start with '\n'
  // Takes the value (empty for a flag) into *into; returns "" or what is wrong with the value,
  // as "expected ..." (it follows "bad value for --name 'value': ").
  std::string (*take)(const std::string& value, T* into);
};

class CommandLine {
 public:
  explicit CommandLine(std::string command) : command_(std::move(command)) {}

  // The options of one group of the help, taken into *into.
  template <typename T>
  void Add(const char* heading, std::span<const Option<T>> options, T* into) {
    groups_.push_back({heading, entries_.size(), entries_.size() + options.size()});
    for (const Option<T>& o : options) {
      entries_.push_back({o.name, o.short_name, o.value_name, o.repeatable, o.help, "",
                          [&o, into](const std::string& value) { return o.take(value, into); }});
    }
  }
  // Options that this command refuses with `reason`, left out of its help.
  template <typename T>
  void Refuse(std::span<const Option<T>> options, const char* reason) {
    for (const Option<T>& o : options) {
      entries_.push_back({o.name, o.short_name, o.value_name, o.repeatable, "", reason, {}});
    }
  }

  enum class Result { kGo, kHelp, kVersion, kUsageError };
  // Parses argv[first..]; the operands (arguments that are not options) go to *operands in
  // order. On kUsageError, *error names the problem.
  Result Parse(int argc, char** argv, int first, std::vector<std::string>* operands,
               std::string* error);

  // The option lines of the help, group by group.
  std::string OptionHelp() const;
  // What a usage error prints on standard error; returns exit status 2.
  int UsageError(const std::string& problem) const;

 private:
  struct Entry {
    const char* name;
    const char* short_name;
    const char* value_name;
    bool repeatable;
    const char* help;
    const char* refusal;  // non-empty: the option is refused for this reason
    std::function<std::string(const std::string&)> take;
    int seen = 0;
  };
  struct Group {
    const char* heading;
    size_t begin, end;
  };

  Entry* Find(const std::string& name);
  // Why arg names no option: with a hint for a long option written with one dash ("-stats") and
  // for a near miss ("--preveiw").
  std::string Unknown(const std::string& arg) const;
  // Takes one option (and its value from argv[*i + 1] when it is not attached).
  bool TakeOption(const std::string& arg, int argc, char** argv, int* i, std::string* error);

  std::string command_;
  std::vector<Entry> entries_;
  std::vector<Group> groups_;
};

// Values: a finite decimal number from low to high (whole numbers: ParseWholeNumber, in
// platform/settings.h).
bool ParseNumber(const std::string& text, double low, double high, double* out);

// Prints a usage error for `command` ("" for none): the problem, then where the help is.
int PrintUsageError(const std::string& command, const std::string& problem);

}  // namespace vantrel

#endif  // VANTREL_HOST_COMMAND_LINE_H_
