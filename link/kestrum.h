// The exports of libkestrum.so, the device link to the marking-hardware driver "KRX1:".
//
// One connection and one module state per process, shared by every caller. No export throws.
// Results: 1 success / 0 failure, except Reset (0 success, 2 failure), SendData (0 success,
// 1 to 8 failure), SendData2 (1 success, 0 failure), GetRegister (the value, or -1) and
// EventName (-1 not connected, 0 request succeeded, other values a failed request).
// Every export stores its most recent message in the message log, read with GetMessageLog.
//
// Threads: the job thread calls SendData, GetRegister, SetInterlockEnable, SetJobTransform and
// SetJobOffsets; host threads call the rest. SetAbortFlag may be called from any thread while
// a transfer runs on another. Only one transfer (SendData or SendData2) may run at a time.
#ifndef VANTREL_LINK_KESTRUM_H_
#define VANTREL_LINK_KESTRUM_H_

#include <stdint.h>

#ifdef __cplusplus
typedef char16_t KestrumChar;  // UTF-16 code unit
#define KESTRUM_EXTERN_C extern "C"
#else
typedef uint16_t KestrumChar;
#define KESTRUM_EXTERN_C extern
#endif

#define KESTRUM_API KESTRUM_EXTERN_C __attribute__((visibility("default")))

// Connection, status and message log.

// Opens "KRX1:" unless it is already open. 1 when the device is open afterwards.
KESTRUM_API int Connect(void);
// 1 when the device is open.
KESTRUM_API int Connected(void);
// Aborts, flushes the buffers and enables command processing: 0 on success, 2 on failure.
KESTRUM_API int Reset(void);
// Hands the firmware file named by the registry value "FPGAFile" to the driver; 1 when the
// driver accepted an image.
KESTRUM_API int LoadFirmware(void);
// Writes the driver version as decimal text; text must hold at least 12 characters.
KESTRUM_API int GetVersion(KestrumChar* text);
// Enables command processing; with force 0 only when it is not enabled already.
KESTRUM_API int StartCommandProcessing(int force);
// Resumes command processing; with force 0 only when the job is paused.
KESTRUM_API int ResumeCommandProcessing(int force);
// Suspends the running job; 1 when the job reads as paused afterwards (0 if it already was).
KESTRUM_API int SuspendJob(void);
// Resumes a paused job; 1 when the job no longer reads as paused.
KESTRUM_API int ResumeJob(void);
// Switches the driver's event queue on (low 8 bits of enable nonzero) or off.
KESTRUM_API int EnableMsgQueue(int enable);
KESTRUM_API uint8_t GetAbortFlag(void);
// Stores the low 8 bits. Nonzero stops every transfer at its next check until 0 is stored.
KESTRUM_API void SetAbortFlag(int flag);
KESTRUM_API uint8_t GetSendingDataFlag(void);
KESTRUM_API void SetSendingDataFlag(int flag);
// Copies the message log with its terminator; text must hold 89 characters. Always 1.
KESTRUM_API int GetMessageLog(KestrumChar* text);
// The same for the most recent message that the calling thread's exports stored, so that a
// caller reads what its own call said even while other threads use the link. Always 1.
KESTRUM_API int GetThreadMessageLog(KestrumChar* text);

// Data transfer. data must hold length bytes; the block is copied into the driver's buffer pool
// before the call returns. A length of 0 or less sends nothing.
KESTRUM_API int SendData(const void* data, int32_t length);
KESTRUM_API int SendData2(const void* data, int32_t length);

// Events, registers, job transform and interlocks.
KESTRUM_API int ClearMessageQueue(void);
KESTRUM_API int ClearExceptMessageQueue(void);
// Takes the next event's three words.
KESTRUM_API int NextEvent(uint32_t* first, uint32_t* second, uint32_t* third);
// Takes the next exception event; values must hold 10 words. e is always set to 0.
KESTRUM_API int NextExceptionEvent(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                                   uint32_t* e, uint32_t* f, uint32_t* values);
// Writes the driver's name of an event code; name must hold 130 characters.
KESTRUM_API int EventName(uint32_t code, KestrumChar* name);
// The register's value, or -1 (a register holding 0xFFFFFFFF reads the same).
KESTRUM_API int GetRegister(int index);
// Copies the first count of the 44 registers (at most 44) into values.
KESTRUM_API int GetAllRegisters(uint32_t* values, int count);
// enable_mask: interlocks 1-4 in bits 0-3, master enable in bit 4; assert_mask: bits 0-3.
KESTRUM_API void SetInterlockEnable(int enable_mask, int assert_mask);
// The words go to the hardware unchanged (bit patterns of floats, as the engine passes them).
KESTRUM_API int SetJobTransform(uint32_t m00, uint32_t m01, uint32_t m10, uint32_t m11);
// Only the low 16 bits of each offset count, taken as signed; z is sent only when nonzero.
KESTRUM_API int SetJobOffsets(int x, int y, int z);
KESTRUM_API int SetRTJobTransform2D(uint32_t header, uint32_t t1, uint32_t t2, uint32_t t3,
                                    uint32_t t4, int32_t x, int32_t y);

// Exports without a role in the system, kept for callers that look them up.
KESTRUM_API int fnTelvor(void);
KESTRUM_EXTERN_C __attribute__((visibility("default"))) int nTelvor;

#ifdef __cplusplus
class __attribute__((visibility("default"))) CTelvor {
 public:
  CTelvor();
  CTelvor& operator=(const CTelvor& other);
};
#endif

#endif  // VANTREL_LINK_KESTRUM_H_
