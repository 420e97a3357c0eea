/*
 * Keeps the open paths in one process-wide list and searches it linearly through a single lookup,
 * so that asking and unregistering agree on which paths match. Registering does not look for a
 * duplicate: a path added twice takes two removals.
 */
#include "engine/libraries/open_file_registry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Created on first use and kept for the life of the library.
std::vector<std::string>& OpenPaths() {
  static std::vector<std::string>* paths = new std::vector<std::string>();
  return *paths;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The four-iterator std::equal also compares lengths, so a path never matches a mere prefix of
// itself.
bool SamePath(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::vector<std::string>::iterator Find(std::string_view path) {
  std::vector<std::string>& paths = OpenPaths();
  return std::find_if(paths.begin(), paths.end(),
                      [&](const std::string& open) { return SamePath(open, path); });
}

}  // namespace

bool IsFileOpen(std::string_view path) { return Find(path) != OpenPaths().end(); }

void RegisterOpenFile(std::string_view path) { OpenPaths().emplace_back(path); }

void UnregisterOpenFile(std::string_view path) {
  auto found = Find(path);
  if (found != OpenPaths().end()) OpenPaths().erase(found);
}

}  // namespace vantrel
