#pragma once

#include <string>

// Reports a raised exc under the name of the call just made, then clears it.
void CheckException(std::string name);
