// The engine's entry points, generated from its lists (the program's 27 and the
// later ones): each forwards its name, its argument names and its arguments to the
// scripted handler.
//
// A variant lacks an entry point when it is built with the definition
// REEL_TEST_OMIT_<entry point>=~,1: the check below turns that into a 1 (no
// definition at all: a 0), which picks whether the export is written out.
#include "reel_api.h"
#include "scripted.h"

#if defined(_WIN32)
#define REEL_TEST_EXPORT_ATTRIBUTE __declspec(dllexport)
#else
#define REEL_TEST_EXPORT_ATTRIBUTE __attribute__((visibility("default")))
#endif

#define REEL_TEST_CONCAT_(a, b) a##b
#define REEL_TEST_CONCAT(a, b) REEL_TEST_CONCAT_(a, b)
#define REEL_TEST_SECOND_(first, second, ...) second
#define REEL_TEST_SECOND(...) REEL_TEST_SECOND_(__VA_ARGS__)
#define REEL_TEST_IS_OMITTED(name) REEL_TEST_SECOND(REEL_TEST_OMIT_##name, 0, ~)
#define REEL_TEST_KEEP_0(...) __VA_ARGS__
#define REEL_TEST_KEEP_1(...)
#define REEL_EXPAND(...) __VA_ARGS__

// clang-format off
#define REEL_TEST_EXPORT(result, name, params, args)                                             \
  REEL_TEST_CONCAT(REEL_TEST_KEEP_, REEL_TEST_IS_OMITTED(name))(                               \
      extern "C" REEL_TEST_EXPORT_ATTRIBUTE result name params {                                 \
        return test_engine::Scripted<result>(#name, #args, REEL_EXPAND args);                    \
      })
// clang-format on

REEL_ENTRY_POINTS(REEL_TEST_EXPORT)
REEL_LATER_ENTRY_POINTS(REEL_TEST_EXPORT)
