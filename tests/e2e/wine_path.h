// The build hands the Windows tests Unix paths; Wine shows the Unix root as drive
// Z:, so /a/b is Z:\a\b inside the program. A Windows path comes back as it is.
#pragma once

#include <string>

namespace wine {

std::string WindowsPath(std::string path);

}  // namespace wine
