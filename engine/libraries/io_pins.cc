#include "engine/libraries/io_pins.h"

namespace vantrel {
namespace {

// Register 32 does not keep the script order: startmark sits above the four user inputs, and
// busy shares the error output's bit.
constexpr unsigned kInputBit[10] = {4, 0, 1, 2, 3, 5, 6, 7, 8, 9};
constexpr unsigned kOutputBit[8] = {17, 10, 11, 12, 13, 14, 16, 16};

}  // namespace

std::optional<PinLocation> LocatePin(int64_t pin) {
  if (pin >= 0 && pin < 10) return PinLocation{kDigitalIoRegister, kInputBit[pin]};
  if (pin >= kFirstAuxiliaryInputPin && pin < kFirstAuxiliaryInputPin + 16) {
    return PinLocation{kAuxiliaryIoRegister, unsigned(pin - kFirstAuxiliaryInputPin)};
  }
  if (pin >= kFirstOutputPin && pin < kFirstOutputPin + 8) {
    return PinLocation{kDigitalIoRegister, kOutputBit[pin - kFirstOutputPin]};
  }
  // The auxiliary outputs fill the upper half of the register the auxiliary inputs start.
  if (pin >= kFirstAuxiliaryOutputPin && pin < kFirstAuxiliaryOutputPin + 16) {
    return PinLocation{kAuxiliaryIoRegister, unsigned(pin - kFirstOutputPin)};
  }
  return std::nullopt;
}

bool IsInputPin(int64_t pin) {
  return (pin >= 0 && pin < 10) ||
         (pin >= kFirstAuxiliaryInputPin && pin < kFirstAuxiliaryInputPin + 16);
}

bool IsInterlockPin(int64_t pin) {
  return pin >= kFirstInterlockPin && pin < kFirstInterlockPin + kInterlockCount;
}

}  // namespace vantrel
