// Mark and jump speeds, laser pulse timing and the wobble, as command records.
//
// Each setter stores its JobContext fields and appends the records that make the hardware follow.
// Range checks of script values belong to the callers (the laser library).
// Job thread only; every setter may reach the send sequence (see command_stream.h).
#ifndef VANTREL_ENGINE_STREAM_LASER_TIMING_H_
#define VANTREL_ENGINE_STREAM_LASER_TIMING_H_

#include <cstdint>

namespace vantrel {

// MarkInterval, MarkStep = the speed table's pair for `speed` (bits per microsecond); then
// EmitMarkSpeed.
void SetMarkSpeedBitsPerMicrosecond(float speed);

// Stores the pair as it is; then EmitMarkSpeed.
void SetMarkSpeedPair(uint16_t interval, uint16_t step);

// Appends the mark speed that applies now: the override pair when the speed override is set;
// else the stored pair; with the wobble enabled, the speed reduced by the wobble's overlap and
// the wobble shape (CmdWobbleShape and its 256 samples) that matches it.
void EmitMarkSpeed();

// Appends CmdJumpSpeed for `speed` (bits per microsecond), or for the override speed when the
// speed override is set.
void SetJumpSpeedBitsPerMicrosecond(float speed);

// PulsePeriod = period_value / LaserTick ticks, rounded; both channels' on-times follow from
// their duty cycles. `period_value` is in the units of LaserTick (laser.frequency passes the
// period in nanoseconds).
void SetFrequency(float period_value);

// Stores the duty cycle (percent) of one channel and re-sends that channel's pulse timing.
void SetDutyCycle1(uint8_t percent);
void SetDutyCycle2(uint8_t percent);

void SetWobbleEnabled(bool enabled);
void SetWobbleThickness(int16_t bits);
void SetWobbleOverlap(int32_t percent);
void SetWobble(int16_t bits, int32_t percent);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_LASER_TIMING_H_
