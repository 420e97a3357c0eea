// Where a script error of a run lies. The engine reports "[1,line]text" without saying which
// script of the package raised it; the tool knows the package it built, so it can name the
// script (prologue or job script, with the file it came from) and show the line.
#ifndef VANTREL_HOST_SCRIPT_ERRORS_H_
#define VANTREL_HOST_SCRIPT_ERRORS_H_

#include <string>
#include <vector>

#include "host/job_options.h"

namespace vantrel {

struct PackageScript {
  std::string name;  // "the job script job.lua", "the prologue of job.pkg"
  std::string text;
};

// The scripts that the engine runs from package (the last section of each kind), prologue
// first, named after the files that options gave.
std::vector<PackageScript> ScriptsOf(const Bytes& package, const JobOptions& options);

// What to add on standard error to the error message ("[1,line]text"): the script and its line,
// or what the error value was when it has no text. Empty when there is nothing to add (an
// error of the engine rather than of a script). When both scripts have that line, the one whose
// line holds a word of the message is taken; failing that, both are shown.
std::string PlaceScriptError(const std::string& message,
                             const std::vector<PackageScript>& scripts);

// The lines to show on standard error for the error message: where it lies (PlaceScriptError),
// then detail, what the engine says the message cannot (GetScriptErrorDetail: the character a
// font lacks, the file that could not be opened). For an error value without text the detail,
// which names the value's type, stands in for PlaceScriptError's own words.
std::vector<std::string> ExplainScriptError(const std::string& message,
                                            const std::vector<PackageScript>& scripts,
                                            const std::string& detail);

}  // namespace vantrel

#endif  // VANTREL_HOST_SCRIPT_ERRORS_H_
