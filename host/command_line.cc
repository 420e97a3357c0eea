/*
 * Turns a command's arguments into option values and operands, and renders the same option tables
 * as help text. Parse walks argv once from left to right and hands each option to TakeOption,
 * which finds its table entry, gets its value and passes that to the entry's take function. The
 * first problem stops the walk, and what was taken before it stays taken. The seen counts live in
 * the entries, so a second Parse on the same object still counts the options of the first.
 */
#include "host/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantrel {

// The whole text must be one number. strtod alone would skip leading white space, stop at trailing
// letters and read "" as 0: here "12mm" fails because end rests on 'm', and "1e999" because it
// overflows to infinity. Both bounds are allowed values, and *out is written only on success.
bool ParseNumber(const std::string& text, double low, double high, double* out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < low || value > high) return false;
  *out = value;
  return true;
}

int PrintUsageError(const std::string& command, const std::string& problem) {
  std::string help = command.empty() ? "vantrel --help" : "vantrel " + command + " --help";
  std::fprintf(stderr, "vantrel: %s\nTry '%s'.\n", problem.c_str(), help.c_str());
  return 2;
}

int CommandLine::UsageError(const std::string& problem) const {
  return PrintUsageError(command_, problem);
}

namespace {

// How many single-letter edits (insert, delete, replace, swap of neighbours) turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b. Row 0 is all
  // inserts and column 0 all deletes.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Neighbours swapped: "ei" against "ie" costs 1 here, where two replacements would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string CommandLine::Unknown(const std::string& arg) const {
  std::string name = arg.substr(0, arg.find('='));
  // "-stats": a long option written with one dash.
  if (!name.starts_with("--")) {
    // The whole name is compared first; without a match the message shows one letter, as the rest
    // may be an attached value: "-xFILE" gives '-x'.
    std::string doubled = "-" + name;
    for (const Entry& e : entries_) {
      if (doubled == e.name) {
        return "unknown option '" + name + "': long options take two dashes, as in '" +
               doubled + "'";
      }
    }
    return "unknown option '" + name.substr(0, 2) + "'";
  }
  // A near miss ("--preveiw"): the closest name, when it is close enough to be the one meant.
  const char* closest = nullptr;
  // Starting at 3 admits distances of 1 and 2, and the name must be over three times as long as
  // its distance: "--preveiw" is 1 edit from "--preview", and 3 < 9. On a tie the earlier entry
  // stays.
  size_t best = 3;
  for (const Entry& e : entries_) {
    size_t distance = EditDistance(name, e.name);
    if (distance < best && distance * 3 < name.size()) {
      best = distance;
      closest = e.name;
    }
  }
  std::string text = "unknown option '" + name + "'";
  if (closest != nullptr) text += "; did you mean '" + std::string(closest) + "'?";
  return text;
}

// The result points into entries_, so it holds until the next Add or Refuse.
CommandLine::Entry* CommandLine::Find(const std::string& name) {
  for (Entry& e : entries_) {
    if (name == e.name || (e.short_name != nullptr && name == e.short_name)) return &e;
  }
  return nullptr;
}

bool CommandLine::TakeOption(const std::string& arg, int argc, char** argv, int* i,
                             std::string* error) {
  // "--name=value", "-oVALUE" or the name alone.
  std::string name = arg, value;
  bool attached = false;
  if (arg.starts_with("--")) {
    // The first '=' splits: "--raster-image=5=a.png" has the value "5=a.png". "--name=" attaches
    // an empty value and leaves the next argument alone.
    if (size_t equals = arg.find('='); equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      attached = true;
    }
  } else if (arg.size() > 2) {
    name = arg.substr(0, 2);
    value = arg.substr(2);
    attached = true;
  }
  Entry* e = Find(name);
  if (e == nullptr) {
    *error = Unknown(arg);
    return false;
  }
  // Must come before the call of take, which is empty in a refused entry.
  if (*e->refusal != '\0') {
    *error = name + ": " + e->refusal;
    return false;
  }
  if (e->value_name == nullptr && attached) {
    *error = name + " takes no value";
    return false;
  }
  if (e->value_name != nullptr && !attached) {
    if (*i + 1 >= argc) {
      *error = name + " needs a value (" + e->value_name + ")";
      return false;
    }
    // Moves Parse's own index on, so that the value is not parsed again as an argument. It may
    // start with '-'.
    value = argv[++*i];
  }
  if (e->value_name != nullptr && !e->repeatable && e->seen > 0) {
    *error = std::string(e->name) + " given more than once";
    return false;
  }
  ++e->seen;
  std::string problem = e->take(value);
  if (!problem.empty()) {
    *error = "bad value for " + std::string(e->name) + " '" + value + "': " + problem;
    return false;
  }
  return true;
}

CommandLine::Result CommandLine::Parse(int argc, char** argv, int first,
                                       std::vector<std::string>* operands,
                                       std::string* error) {
  bool options_end = false;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    // The lone "-" is caught here, so TakeOption gets at least two characters. After "--" even
    // "--help" is an operand.
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      operands->push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      return Result::kHelp;
    } else if (arg == "--version") {
      return Result::kVersion;
    } else if (!TakeOption(arg, argc, argv, &i, error)) {
      return Result::kUsageError;
    }
  }
  return Result::kGo;
}

std::string CommandLine::OptionHelp() const {
  constexpr size_t kHelpColumn = 27;
  std::string out;
  for (const Group& g : groups_) {
    out += std::string(g.heading) + ":\n";
    for (size_t n = g.begin; n < g.end; ++n) {
      const Entry& e = entries_[n];
      std::string left = "  ";
      if (e.short_name != nullptr) left += std::string(e.short_name) + ", ";
      left += e.name;
      if (e.value_name != nullptr) left += std::string(" ") + e.value_name;
      // At least two spaces part the columns: a left side of 14 characters gets 13 spaces, and one
      // of 26 or more puts its help on the next line.
      left += left.size() + 1 < kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                            : "\n" + std::string(kHelpColumn, ' ');
      out += left;
      for (const char* c = e.help; *c != '\0'; ++c) {
        out += *c;
        if (*c == '\n') out += std::string(kHelpColumn, ' ');
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace vantrel
