// The demo driver's state, alive for the whole process.
#pragma once

#include <string>

#include "reel_api.h"

// Not slips: named as the output labels them (exc.code=, reel=, video=, input=), which the output depends on.
extern std::string VideoFileName;  // argument 1; the script turns it into UTF-8
extern ReelException exc;          // the one record every checked call is handed
extern ReelInstance* reel;
extern int video;
extern ReelInput* input;
