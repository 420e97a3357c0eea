// The fixed table that maps a speed in bits per microsecond to the hardware's (interval, step)
// pair: the hardware advances step bits every interval ticks.
#ifndef VANTREL_ENGINE_CORE_SPEED_TABLE_H_
#define VANTREL_ENGINE_CORE_SPEED_TABLE_H_

#include <cstdint>

#include "engine/core/job_context.h"

namespace vantrel {

constexpr uint32_t kSpeedEntryCount = 495;

// The 495 entries, sorted by ratio (and by step / interval); built once, never changed.
const SpeedEntry* SpeedTableEntries();

struct SpeedPair {
  uint16_t Interval;
  uint16_t Step;
};

// The entry nearest to `speed` by binary search over `table` (count >= 1, sorted): below the
// first ratio the first entry, above the last the last, and between two ratios the nearer one,
// a tie going to the faster entry.
SpeedPair LookupSpeedPair(const SpeedEntry* table, uint32_t count, float speed);

// The same over the JobContext's table.
SpeedPair LookupSpeedPair(float speed);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_SPEED_TABLE_H_
