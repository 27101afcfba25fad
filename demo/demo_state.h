// The demo driver's state, alive for the whole process.
#pragma once

#include <string>

#include "reel_api.h"

extern std::string VideoFileName;  // argument 1; the script turns it into UTF-8
extern ReelException exc;          // the one record every checked call is handed
extern ReelInstance* reel;
extern int video;
extern ReelInput* input;
