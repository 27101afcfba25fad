/* What the engine's test build (libreel-virtual-time, the entry points on the same
 * core as libreel) exports beyond the entry points: a time base for the instances
 * that a test moves on itself. The product library has none of this; a test that
 * links this build runs the same on the shared library and on the DLL. */
#ifndef REEL_VIRTUAL_TIME_ENGINE_H
#define REEL_VIRTUAL_TIME_ENGINE_H

#if defined(_WIN32) && defined(REEL_BUILDING_ENGINE)
#define REEL_TESTING_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define REEL_TESTING_EXPORT __declspec(dllimport)
#else
#define REEL_TESTING_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Instances made from now on run on a new virtual time that stands at 0 until
 * reel_testing_advance_time moves it; those made before keep their time base.
 * Returns 0, or -1 when there is no memory for it. */
REEL_TESTING_EXPORT int reel_testing_use_virtual_time(void);
/* Moves the latest virtual time on by 'microseconds' (nothing without one). */
REEL_TESTING_EXPORT void reel_testing_advance_time(long long microseconds);
/* Instances made from now on run on the system's steady clock again. */
REEL_TESTING_EXPORT void reel_testing_use_real_time(void);

#ifdef __cplusplus
}
#endif

#endif
