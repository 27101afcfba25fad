/* What the engine's test build (libreel-virtual-time, the entry points on the same
 * core as libreel) exports beyond the entry points: a time base for the instances
 * that a test moves on itself. The product library has none of this; a test that
 * links this build runs the same on the shared library and on the DLL. */
#ifndef REEL_VIRTUAL_TIME_ENGINE_H
#define REEL_VIRTUAL_TIME_ENGINE_H

/* Exported and imported as the entry points are. */
#include "reel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Instances made from now on run on a new virtual time that stands at 0 until
 * reel_testing_advance_time moves it; those made before keep their time base.
 * Returns 0, or -1 when there is no memory for it. */
REEL_EXPORT int reel_testing_use_virtual_time(void);
/* Moves the latest virtual time on by 'microseconds' (nothing without one). */
REEL_EXPORT void reel_testing_advance_time(long long microseconds);
/* Instances made from now on run on the system's steady clock again. */
REEL_EXPORT void reel_testing_use_real_time(void);

#ifdef __cplusplus
}
#endif

#endif
