// The job's fonts as the text renderer holds them: the font tables of the running package are
// handed over during the directory walk and taken back after the scripts.
#ifndef VANTREL_ENGINE_JOB_JOB_FONTS_H_
#define VANTREL_ENGINE_JOB_JOB_FONTS_H_

#include <cstdint>
#include <vector>

namespace vantrel {

// Resets the renderer's font state; every job start calls it.
void ResetFontState();

// Saves the renderer's font state before a nested job, which may add and clear fonts of its own
// while the outer job's stay known; RestoreFontState brings the saved state back.
void SaveFontState();
void RestoreFontState();

// The font tables one package run gave the renderer. Blocks must stay valid until Clear().
class JobFontTables {
 public:
  JobFontTables() = default;
  JobFontTables(const JobFontTables&) = delete;
  JobFontTables& operator=(const JobFontTables&) = delete;
  ~JobFontTables() { Clear(); }

  // Hands the blocks of one font table to the renderer; an empty table hands nothing.
  void Add(std::vector<const uint8_t*> blocks);

  // Makes the renderer forget the fonts added (when any were) and releases the pointer arrays.
  void Clear();

 private:
  std::vector<std::vector<const void*>> tables_;
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_JOB_JOB_FONTS_H_
