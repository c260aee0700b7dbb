// (being written)
#include "tree/exclude.h"

namespace kvconvert {

bool Excluded(std::string_view /*pattern*/, std::string_view /*path*/) { return false; }

}  // namespace kvconvert
