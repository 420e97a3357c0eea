/*
 * One mutex-guarded record, shared by the whole process, goes from noted to settled to cleared,
 * and readers get its text only while it is settled.
 */
#include "engine/core/error_detail.h"

#include <mutex>
#include <string_view>

namespace vantrel {
namespace {

struct Detail {
  std::mutex lock;
  std::string error_text;  // the error it belongs to
  std::string text;
  // False from a note until the settle, so a host thread reading in mid-job gets an empty string.
  bool settled = false;
};

Detail& TheDetail() {
  static Detail* detail = new Detail();  // read by host threads up to process exit
  return *detail;
}

}  // namespace

void NoteErrorDetail(const char* error_text, const std::string& detail) {
  Detail& d = TheDetail();
  std::lock_guard<std::mutex> hold(d.lock);
  d.error_text = error_text;
  d.text = detail;
  d.settled = false;
}

void SettleErrorDetail(const char* error_text, const std::string& detail) {
  Detail& d = TheDetail();
  std::lock_guard<std::mutex> hold(d.lock);
  std::string_view final_text(error_text);
  // An empty error_text must be tested for itself, because every string ends with the empty one
  // and a stale text would be kept.
  if (!detail.empty()) {
    d.text = detail;
  } else if (d.error_text.empty() || !final_text.ends_with(d.error_text)) {
    d.text.clear();
  }
  // Uses the note up: a second settle without a detail of its own then clears the text.
  d.error_text.clear();
  d.settled = true;
}

void ClearErrorDetail() {
  Detail& d = TheDetail();
  std::lock_guard<std::mutex> hold(d.lock);
  d.error_text.clear();
  d.text.clear();
  d.settled = false;
}

std::string ErrorDetail() {
  Detail& d = TheDetail();
  std::lock_guard<std::mutex> hold(d.lock);
  return d.settled ? d.text : std::string();
}

}  // namespace vantrel
