// The drawing as a library the tool opens when a command draws: the previews and verify of
// preview.h and verify.h behind one C entry point of libvantrel-render.so, so that a command
// that draws nothing starts without cairo and ZXing.
#ifndef VANTREL_RENDER_RENDER_ENTRY_H_
#define VANTREL_RENDER_RENDER_ENTRY_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/preview.h"
#include "render/verify.h"

namespace vantrel {

// The functions of the same names in preview.h and verify.h.
struct RenderEntry {
  std::unique_ptr<PreviewWriter> (*start_preview)(MoveSpool* spool, const std::string& path,
                                                  const PreviewOptions& options,
                                                  std::string* error);
  DrawResult (*write_preview)(MoveSpool* spool, const std::string& path,
                              const PreviewOptions& options, std::string* error);
  DrawResult (*verify_marks)(MoveSpool* spool, const VerifyOptions& options, Verification* out,
                             std::string* error);
  int (*report_verification)(const Verification& v, const ReportOptions& options, std::FILE* out,
                             std::FILE* problems);
};

inline constexpr char kRenderLibrary[] = "libvantrel-render.so";
inline constexpr char kRenderEntryName[] = "VantrelRenderEntry";

}  // namespace vantrel

// The library's one export, named kRenderEntryName; the table lives as long as the library.
extern "C" const vantrel::RenderEntry* VantrelRenderEntry();

#endif  // VANTREL_RENDER_RENDER_ENTRY_H_
