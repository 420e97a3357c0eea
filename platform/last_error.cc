/*
 * Keeps one code per thread, so threads cannot overwrite each other's.
 */
#include "platform/last_error.h"

namespace vantrel {
namespace {
thread_local uint32_t last_error_code = 0;
}  // namespace

uint32_t LastErrorCode() { return last_error_code; }
void SetLastErrorCode(uint32_t code) { last_error_code = code; }

}  // namespace vantrel
