/*
 * The exports of libvantrel.so, the script engine of the marking controller.
 *
 * A host runs one job at a time on its job thread with ExecuteScriptJob; any other thread may
 * control the running job, signal hardware events and fetch the job's messages. No export throws.
 */
#ifndef VANTREL_ENGINE_VANTREL_H_
#define VANTREL_ENGINE_VANTREL_H_

#include <stdint.h>

#ifdef __cplusplus
#define VANTREL_EXTERN_C extern "C"
#else
#define VANTREL_EXTERN_C extern
#endif

#define VANTREL_API VANTREL_EXTERN_C __attribute__((visibility("default")))

/*
 * Runs one job package of `length` bytes and returns when the job is over. The package and the
 * 22-byte machine settings record (calibration, laser clock, marking on the fly) must stay valid
 * and unchanged until the call returns. A package that fails its check runs nothing and queues an
 * error message. Jobs must not overlap.
 */
VANTREL_API void ExecuteScriptJob(const void* package, int32_t length, const void* settings);

/* Waits while a job runs, polling every millisecond, for at most about 2 seconds. */
VANTREL_API void WaitForEndOfScriptJob(void);

/* Ends the running script at its next step with the error "Interrupted!"; nothing more is sent. */
VANTREL_API void StopScriptJob(void);

/* Holds the running script at its next line or hook point and queues "Job paused.". */
VANTREL_API void PauseScriptJob(void);

/* Lets a paused script go on; it queues "Job resumed.". */
VANTREL_API void ResumeScriptJob(void);

/* Event 16 is the hardware's answer to laser.waitforend; every other event is ignored. */
VANTREL_API void SetFpgaEvent(uint32_t event);

/*
 * An interlock tripped: bits 0-3 of mask are interlocks 1-4. Runs the script's interlock handler
 * with the pin name of the lowest set bit at the script's next line; ends a pause.
 */
VANTREL_API void OnFpgaException(uint32_t mask);

/*
 * Takes the oldest queued message into text (cut to capacity - 1 characters, NUL-terminated).
 * With capacity 0 or less nothing is taken. Returns nonzero while messages remain queued.
 */
VANTREL_API int32_t DequeueMessage(char* text, int32_t capacity);

/*
 * How many moves of the running or the last job had their target beyond the marking field and
 * were clipped at its edge.
 */
VANTREL_API uint64_t ClippedMoveCount(void);

/*
 * What the script error that ended the last job cannot say in its message: the controller path of
 * a failed file operation, the font asked for and the fonts the job has, the type of an error
 * value that is not a text. Copies it into text (cut to capacity - 1 characters, NUL-terminated)
 * and returns its whole length; 0 when the last job ended without such a detail. Call it after
 * ExecuteScriptJob has returned.
 */
VANTREL_API int32_t GetScriptErrorDetail(char* text, int32_t capacity);

#endif /* VANTREL_ENGINE_VANTREL_H_ */
