// `vantrel fonts`: the names by which a job's `font` members can find each font, from font files,
// installed Hershey font names and the font tables of job packages.
#ifndef VANTREL_HOST_FONT_LISTING_H_
#define VANTREL_HOST_FONT_LISTING_H_

#include <cstdio>
#include <string>
#include <vector>

namespace vantrel {

// Writes one line per font to out: where the font came from, then its names, quoted and
// separated by commas ("DejaVuSans.ttf: "DejaVu Sans", "DejaVu Sans Book", "DejaVuSans""). A
// package gives a line for each font of its font tables. False with *error naming the file and
// the reason when a file cannot be read or holds no font the renderer can read; the lines of the
// files before it are written.
bool ListFonts(const std::vector<std::string>& sources, std::FILE* out, std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_FONT_LISTING_H_
