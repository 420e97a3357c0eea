/*
 * Turns a requested speed into the interval and step pair whose ratio lies nearest. The table
 * comes in two parts, 219 rows written out and 276 computed by formula, which SpeedTableStorage
 * joins into one array on the first call of SpeedTableEntries. LookupSpeedPair halves the array it
 * is given and then compares the two neighbours, so it depends on ratios rising from the first row
 * to the last across both parts. The one-argument form takes table and count from the JobContext,
 * which must be filled beforehand.
 */
#include "engine/core/speed_table.h"

#include <cstddef>

#include "engine/core/job_context.h"

namespace vantrel {

namespace {

// Entries 0 to 218: ratio in thousandths of a bit per microsecond, interval, step.
struct ListedEntry {
  uint16_t RatioMilli;
  uint16_t Interval;
  uint16_t Step;
};

// Rows must stay in rising order of ratio, or the binary search can miss them. The ratio is not
// always exactly step / interval: 1 / 50 is listed as 20, but 10 / 10 as 981.
constexpr ListedEntry kListedEntries[] = {
    {20, 50, 1}, {21, 47, 1}, {22, 45, 1}, {23, 43, 1}, {24, 41, 1}, {25, 40, 1},
    {26, 38, 1}, {27, 37, 1}, {28, 36, 1}, {29, 34, 1}, {30, 33, 1}, {31, 32, 1},
    {32, 31, 1}, {33, 30, 1}, {34, 29, 1}, {36, 28, 1}, {37, 27, 1}, {38, 26, 1},
    {40, 25, 1}, {41, 24, 1}, {43, 23, 1}, {45, 22, 1}, {47, 21, 1}, {49, 41, 2},
    {50, 20, 1}, {52, 19, 1}, {54, 37, 2}, {55, 18, 1}, {57, 35, 2}, {58, 17, 1},
    {61, 33, 2}, {62, 16, 1}, {64, 31, 2}, {66, 15, 1}, {69, 29, 2}, {71, 14, 1},
    {73, 27, 2}, {76, 13, 1}, {79, 25, 2}, {82, 12, 1}, {86, 23, 2}, {89, 34, 3},
    {90, 11, 1}, {93, 32, 3}, {94, 21, 2}, {98, 31, 3}, {99, 10, 1}, {103, 29, 3},
    {104, 19, 2}, {108, 28, 3}, {109, 18, 2}, {114, 26, 3}, {116, 17, 2}, {121, 25, 3},
    {123, 16, 2}, {128, 23, 3}, {131, 15, 2}, {137, 22, 3}, {140, 29, 4}, {141, 14, 2},
    {146, 27, 4}, {148, 20, 3}, {151, 13, 2}, {157, 19, 3}, {162, 25, 4}, {164, 12, 2},
    {171, 23, 4}, {174, 17, 3}, {179, 11, 2}, {186, 16, 3}, {192, 21, 4}, {195, 26, 5},
    {197, 10, 2}, {205, 24, 5}, {207, 19, 4}, {211, 14, 3}, {219, 18, 4}, {227, 13, 3},
    {236, 17, 4}, {241, 21, 5}, {243, 25, 6}, {245, 29, 7}, {246, 12, 3}, {256, 23, 6},
    {258, 19, 5}, {262, 15, 4}, {268, 11, 3}, {279, 18, 5}, {281, 14, 4}, {292, 17, 5},
    {295, 10, 3}, {307, 13, 4}, {314, 16, 5}, {319, 19, 6}, {323, 22, 7}, {325, 25, 8},
    {327, 12, 4}, {341, 26, 9}, {342, 23, 8}, {344, 20, 7}, {347, 17, 6}, {351, 14, 5},
    {357, 11, 4}, {372, 16, 6}, {378, 13, 5}, {393, 10, 4}, {409, 12, 5}, {426, 14, 6},
    {438, 16, 7}, {446, 11, 5}, {464, 13, 6}, {471, 15, 7}, {477, 17, 8}, {481, 19, 9},
    {484, 21, 10}, {486, 23, 11}, {489, 25, 12}, {490, 27, 13}, {491, 10, 5}, {511, 25, 13},
    {512, 23, 12}, {514, 21, 11}, {516, 19, 10}, {520, 17, 9}, {523, 15, 8}, {528, 13, 7},
    {535, 11, 6}, {557, 16, 9}, {561, 14, 8}, {572, 12, 7}, {589, 10, 6}, {613, 13, 8},
    {624, 11, 7}, {650, 14, 9}, {654, 12, 8}, {681, 13, 9}, {687, 10, 7}, {715, 11, 8},
    {743, 12, 9}, {766, 13, 10}, {785, 10, 8}, {817, 11, 9}, {835, 12, 10}, {851, 13, 11},
    {864, 14, 12}, {875, 15, 13}, {883, 10, 9}, {919, 11, 10}, {928, 12, 11}, {936, 13, 12},
    {942, 14, 13}, {948, 15, 14}, {953, 16, 15}, {957, 17, 16}, {961, 18, 17}, {964, 19, 18},
    {967, 20, 19}, {970, 21, 20}, {972, 22, 21}, {975, 23, 22}, {977, 24, 23}, {978, 25, 24},
    {980, 26, 25}, {981, 10, 10}, {1021, 25, 26}, {1022, 24, 25}, {1024, 23, 24}, {1025, 22, 23},
    {1028, 21, 22}, {1030, 20, 21}, {1032, 19, 20}, {1035, 18, 19}, {1039, 17, 18}, {1042, 16, 17},
    {1046, 15, 16}, {1051, 14, 15}, {1056, 13, 14}, {1063, 12, 13}, {1070, 11, 12}, {1079, 10, 11},
    {1123, 14, 16}, {1132, 13, 15}, {1144, 12, 14}, {1159, 11, 13}, {1177, 10, 12}, {1225, 13, 16},
    {1226, 12, 15}, {1248, 11, 14}, {1275, 10, 13}, {1327, 12, 16}, {1337, 11, 15}, {1373, 10, 14},
    {1429, 11, 16}, {1471, 10, 15}, {1531, 11, 17}, {1569, 10, 16}, {1633, 11, 18}, {1667, 10, 17},
    {1735, 11, 19}, {1763, 12, 21}, {1765, 10, 18}, {1837, 11, 20}, {1856, 12, 22}, {1863, 10, 19},
    {1939, 11, 21}, {1949, 12, 23}, {1956, 13, 25}, {1961, 10, 20}, {2041, 13, 27}, {2043, 12, 25},
    {2050, 11, 23}, {2059, 10, 21}, {2143, 11, 24}, {2157, 10, 22}, {2245, 11, 25}, {2255, 10, 23},
    {2347, 11, 26}, {2353, 10, 24}, {2449, 11, 27},
};

constexpr uint32_t kListedCount = sizeof kListedEntries / sizeof kListedEntries[0];
// The computed part starts at a fixed index, so a row added above would be overwritten and a row
// dropped would leave a gap.
static_assert(kListedCount == 219);

// Entries 219 to 494 all have interval 10 and step = index - 194 (25 to 300). Their ratio is
// step / 10 less 0.050, except the first and the last, which stand 0.049 below: the first so
// that it stays inside 2% of its pair, the last as the table's upper bound 29.951.
constexpr uint32_t kFirstComputed = 219;
constexpr uint16_t kComputedInterval = 10;
constexpr uint16_t kStepOffset = 194;

// The index must be at least 194, as the subtraction is unsigned. Index 219 gives step 25 and 2500
// - 49 = 2451, just above the last listed 2449; index 220 gives 2600 - 50 = 2550; index 494 gives
// 30000 - 49 = 29951.
uint32_t ComputedRatioMilli(uint32_t index) {
  uint32_t step = index - kStepOffset;
  uint32_t below = (index == kFirstComputed || index == kSpeedEntryCount - 1) ? 49 : 50;
  return step * 100 - below;
}

// The nearest single-precision value of a three-decimal ratio.
float RatioFromMilli(uint32_t milli) { return static_cast<float>(milli / 1000.0); }

struct SpeedTableStorage {
  SpeedEntry entries[kSpeedEntryCount];
  SpeedTableStorage() {
    for (uint32_t i = 0; i < kListedCount; ++i) {
      const ListedEntry& e = kListedEntries[i];
      entries[i] = {RatioFromMilli(e.RatioMilli), e.Interval, e.Step};
    }
    for (uint32_t i = kFirstComputed; i < kSpeedEntryCount; ++i) {
      entries[i] = {RatioFromMilli(ComputedRatioMilli(i)), kComputedInterval,
                    static_cast<uint16_t>(i - kStepOffset)};
    }
  }
};

}  // namespace

const SpeedEntry* SpeedTableEntries() {
  // The static is set once, even when several threads make the first call together, and the
  // storage is never deleted, so the pointer stays good until the process ends.
  static const SpeedTableStorage* storage = new SpeedTableStorage();
  return storage->entries;
}

SpeedPair LookupSpeedPair(const SpeedEntry* table, uint32_t count, float speed) {
  // Signed, because hi becomes -1 when the speed is below the first ratio.
  int32_t lo = 0;
  int32_t hi = static_cast<int32_t>(count) - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (table[mid].Ratio < speed) {
      lo = mid + 1;
    } else if (table[mid].Ratio > speed) {
      hi = mid - 1;
    } else {
      return {table[mid].Interval, table[mid].Step};
    }
  }
  // Without an exact match the loop ends with hi = lo - 1 and the speed between those two
  // positions. An lo equal to count means it is above the last ratio.
  if (lo >= static_cast<int32_t>(count)) return {table[count - 1].Interval, table[count - 1].Step};
  // Below the first ratio both neighbours become row 0, so either choice below gives it.
  if (hi < 0) hi = 0;
  float up = table[lo].Ratio - speed;
  float down = speed - table[hi].Ratio;
  // A speed of 0.5 falls between 0.491 and 0.511: up is 0.011 and down 0.009, so the slower row
  // (10, 5) wins. Equal distances make the difference 0 and pick table[lo].
  const SpeedEntry& chosen = (up - down > 0) ? table[hi] : table[lo];
  return {chosen.Interval, chosen.Step};
}

SpeedPair LookupSpeedPair(float speed) {
  const JobContext& context = GetJobContext();
  return LookupSpeedPair(context.SpeedTable, context.SpeedEntryCount, speed);
}

}  // namespace vantrel
