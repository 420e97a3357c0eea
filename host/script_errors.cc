/*
 * Traces a script error back to a line of source. ScriptsOf takes the scripts out of the package
 * and names them; PlaceScriptError parses the line number from the message, looks that line up in
 * each script and uses words of the message to choose when several have it. ExplainScriptError
 * puts that place together with the engine's detail. The last two work only on the strings passed
 * in, so the scripts must come from the package that was run.
 */
#include "host/script_errors.h"

#include <cstdlib>

#include "formats/package_reader.h"
#include "host/tool_files.h"

namespace vantrel {
namespace {

// The line'th line of text (from 1), or false when it has fewer lines.
bool SourceLine(const std::string& text, long line, std::string* out) {
  size_t begin = 0;
  for (long n = 1; n < line; ++n) {
    begin = text.find('\n', begin);
    if (begin == std::string::npos) return false;
    ++begin;
  }
  if (begin >= text.size() && line > 1) return false;
  size_t end = text.find('\n', begin);
  *out = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (!out->empty() && out->back() == '\r') out->pop_back();
  return true;
}

// The words of the message that its line is likely to hold: the names it quotes, or the
// message itself (the text of error('...')).
std::vector<std::string> Clues(const std::string& text) {
  std::vector<std::string> clues;
  for (size_t open = text.find('\''); open != std::string::npos;) {
    size_t close = text.find('\'', open + 1);
    if (close == std::string::npos) break;
    // Empty quotes are skipped, because an empty clue would be found in every line.
    if (close > open + 1) clues.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('\'', close + 1);
  }
  if (clues.empty()) {
    size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos) clues.push_back(text.substr(first));
  }
  return clues;
}

bool HoldsClue(const std::string& line, const std::vector<std::string>& clues) {
  for (const std::string& clue : clues) {
    if (line.find(clue) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::vector<PackageScript> ScriptsOf(const Bytes& package, const JobOptions& o) {
  PackageReader reader;
  std::string error;
  std::vector<PackageScript> scripts;
  if (!reader.Open(package.data(), package.size(), &error)) return scripts;
  std::string prologue, job;
  bool has_prologue = false, has_job = false;
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry = reader.Entry(i);
    // A later section of the same kind overwrites an earlier one. The flags keep an empty script
    // distinct from an absent one.
    if (entry.Type == kSectionPrologueScript) {
      prologue.assign(reader.ScriptText(entry));
      has_prologue = true;
    } else if (entry.Type == kSectionJobScript) {
      job.assign(reader.ScriptText(entry));
      has_job = true;
    }
  }
  std::string package_file = o.job == "-" ? "standard input" : "the package " + o.job;
  if (has_prologue) {
    scripts.push_back(
        {o.prologue ? "the prologue " + *o.prologue : "the prologue from " + package_file,
         prologue});
  }
  if (has_job) {
    scripts.push_back({HasExtension(o.job, ".lua") ? "the job script " + o.job
                                                   : "the job script from " + package_file,
                       job});
  }
  return scripts;
}

std::string PlaceScriptError(const std::string& message,
                             const std::vector<PackageScript>& scripts) {
  size_t close = message.find(']');
  if (!message.starts_with("[1,") || close == std::string::npos) return "";
  // For "[1,12]text" the bracket is at 5, so the two characters from 3 give "12" and the rest is
  // the text. The prefix check guarantees that close is at least 3.
  std::string line_text = message.substr(3, close - 3), text = message.substr(close + 1);
  if (text.empty()) return "the error value has no text: it is neither a string nor a number";
  char* end = nullptr;
  long line = std::strtol(line_text.c_str(), &end, 10);
  // Rejects trailing characters as well as an empty number, which strtol reads as 0.
  if (*end != '\0' || line <= 0) return "";

  struct Candidate {
    // Points into the caller's vector, so a candidate is good only during this call.
    const PackageScript* script;
    std::string source;
  };
  std::vector<Candidate> candidates;
  for (const PackageScript& s : scripts) {
    std::string source;
    if (SourceLine(s.text, line, &source)) candidates.push_back({&s, source});
  }
  if (candidates.size() > 1) {
    std::vector<std::string> clues = Clues(text);
    std::vector<Candidate> held;
    for (const Candidate& c : candidates) {
      if (HoldsClue(c.source, clues)) held.push_back(c);
    }
    // Clues decide only when exactly one line holds one. If none or several do, all candidates
    // stay, since dropping any would be a guess.
    if (held.size() == 1) candidates = held;
  }
  std::string out;
  for (const Candidate& c : candidates) {
    out += std::string(out.empty() ? "" : "\nor ") + "line " + std::to_string(line) + " of " +
           c.script->name + ":\n    " + c.source;
  }
  return out;
}

std::vector<std::string> ExplainScriptError(const std::string& message,
                                            const std::vector<PackageScript>& scripts,
                                            const std::string& detail) {
  std::vector<std::string> lines;
  // "[1,4]" has its bracket at 4 and size 5, so it has no text; neither has a message without a
  // bracket.
  bool has_text = message.find(']') != std::string::npos &&
                  message.find(']') + 1 < message.size();
  if (!has_text && !detail.empty()) {
    // Without a text there is no line to place it by: name the scripts it can have come from.
    std::string from;
    for (const PackageScript& script : scripts) {
      from += (from.empty() ? "" : " or ") + script.name;
    }
    return {from.empty() ? detail : detail + "; raised by " + from};
  }
  // With neither text nor detail, PlaceScriptError's sentence about the error value is used here.
  // A place is one element, though it contains line breaks.
  if (std::string place = PlaceScriptError(message, scripts); !place.empty()) {
    lines.push_back(place);
  }
  if (!detail.empty()) lines.push_back(detail);
  return lines;
}

}  // namespace vantrel
