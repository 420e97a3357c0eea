// The machine settings record that the host passes with every job. The engine keeps the host's
// pointer for the whole job and never writes through it.
#ifndef VANTREL_ENGINE_CORE_MACHINE_SETTINGS_H_
#define VANTREL_ENGINE_CORE_MACHINE_SETTINGS_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

#pragma pack(push, 1)
struct MachineSettings {
  float BitsPerMmX;
  float BitsPerMmY;
  float BitsPerMmZ;
  float MotfCalFactor;    // published to scripts as Motf.CalFactor
  uint16_t LaserClock;    // JobContext.LaserTick = LaserClock * 20
  uint16_t MotfMode;      // published as Motf.Mode
  int16_t MotfDirection;  // published as Motf.Direction
};
#pragma pack(pop)

static_assert(offsetof(MachineSettings, BitsPerMmX) == 0);
static_assert(offsetof(MachineSettings, BitsPerMmY) == 4);
static_assert(offsetof(MachineSettings, BitsPerMmZ) == 8);
static_assert(offsetof(MachineSettings, MotfCalFactor) == 12);
static_assert(offsetof(MachineSettings, LaserClock) == 16);
static_assert(offsetof(MachineSettings, MotfMode) == 18);
static_assert(offsetof(MachineSettings, MotfDirection) == 20);
static_assert(sizeof(MachineSettings) == 22);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_MACHINE_SETTINGS_H_
