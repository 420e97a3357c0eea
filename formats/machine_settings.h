// The machine settings record: 22 bytes, little-endian, packed, that a host passes with every job
// to ExecuteScriptJob (engine/vantrel.h). The engine keeps the host's pointer for the whole job
// and never writes through it, so the record must stay valid and unchanged until the call
// returns. The settings describe the machine, not the job: they are not part of a job package.
//
//   offset  field          type  unit and meaning
//   0       BitsPerMmX     f32   hardware bits per millimetre along x (the calibration; 500 is
//                                a field of about 131 mm over the 16-bit coordinate range)
//   4       BitsPerMmY     f32   bits per millimetre along y
//   8       BitsPerMmZ     f32   bits per millimetre along z
//   12      MotfCalFactor  f32   marking on the fly: bits per encoder count; scripts read it as
//                                Motf.CalFactor
//   16      LaserClock     u16   the laser timing clock: one laser tick lasts LaserClock x 20 ns
//   18      MotfMode       u16   marking on the fly: the mode; scripts read it as Motf.Mode
//   20      MotfDirection  i16   marking on the fly: the part's direction of travel in degrees
//                                (0, 90, 180, 270); scripts read it as Motf.Direction
//
// A host on another byte order or another compiler writes the same 22 bytes; on Linux (x86-64,
// arm64) the struct below is the record.
#ifndef VANTREL_FORMATS_MACHINE_SETTINGS_H_
#define VANTREL_FORMATS_MACHINE_SETTINGS_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

#pragma pack(push, 1)
struct MachineSettings {
  float BitsPerMmX;
  float BitsPerMmY;
  float BitsPerMmZ;
  float MotfCalFactor;
  uint16_t LaserClock;
  uint16_t MotfMode;
  int16_t MotfDirection;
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

// What the vantrel tool runs with unless told otherwise: 500 bits/mm on every axis, a laser
// clock of 1 (20 ns ticks), marking on the fly off.
inline constexpr MachineSettings kDefaultMachineSettings{500.0f, 500.0f, 500.0f, 0.0f, 1, 0, 0};

// A length in field bits as millimetres, by the mean of the x and y calibration (0 without one).
inline double BitsToMillimetres(double bits, const MachineSettings& m) {
  double per_mm = (double(m.BitsPerMmX) + double(m.BitsPerMmY)) / 2;
  return per_mm > 0 ? bits / per_mm : 0;
}

}  // namespace vantrel

#endif  // VANTREL_FORMATS_MACHINE_SETTINGS_H_
