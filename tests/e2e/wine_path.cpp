/*
 * Rewrites paths with a leading slash; relative and empty ones pass through unchanged.
 */
#include "wine_path.h"

#include <algorithm>

namespace wine {

std::string WindowsPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  path.insert(0, "Z:");
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace wine
