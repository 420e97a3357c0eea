// How scripts number the controller's pins and ports, and where the hardware reports each of
// them in its register file. The io library and its tables share these numbers; nothing here
// touches the hardware.
#ifndef VANTREL_ENGINE_LIBRARIES_IO_PINS_H_
#define VANTREL_ENGINE_LIBRARIES_IO_PINS_H_

#include <cstdint>
#include <optional>

namespace vantrel {

// Script numbers of the pin and port families.
constexpr int kFirstAuxiliaryInputPin = 16;   // pin.din.auxiliary.in0; in15 is 31
constexpr int kFirstInterlockPin = 6;         // pin.din.interlock1; interlock4 is 9
constexpr int kInterlockCount = 4;
constexpr int kFirstOutputPin = 300;          // pin.dout.jobactive; busy is 307
constexpr int kFirstAuxiliaryOutputPin = 316;  // pin.dout.auxiliary.out0; out15 is 331
constexpr int kAuxiliaryInputPort = 100;
constexpr int kSystemStatusPort = 400;
constexpr int kAuxiliaryOutputPort = 401;
constexpr int kLaserDigitalPort = 402;
constexpr int kAnalogOut1Port = 1000;
constexpr int kAnalogOut2Port = 1001;
constexpr int kFirstRegisterPort = 2000;  // port.advanced: 2000 plus a register index

// The hardware's register file.
constexpr int kRegisterCount = 44;
constexpr int kInterlockRegister = 1;
constexpr int kAnalogOut1Register = 21;
constexpr int kAnalogOut2Register = 22;
constexpr int kLaserDigitalRegister = 29;
constexpr int kDigitalIoRegister = 32;
constexpr int kAuxiliaryIoRegister = 43;

// The register bit that reports a pin.
struct PinLocation {
  int reg;
  unsigned bit;
};

// Where pin (a script pin number: an input of pin.din or pin.din.auxiliary, or an output of
// pin.dout or pin.dout.auxiliary) is reported; nullopt for any other number.
std::optional<PinLocation> LocatePin(int64_t pin);

// Whether pin is an input the hardware can wait for (pin.din or pin.din.auxiliary).
bool IsInputPin(int64_t pin);

// Whether pin is one of pin.din.interlock1 to interlock4.
bool IsInterlockPin(int64_t pin);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_IO_PINS_H_
