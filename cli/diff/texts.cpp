// (being written)
#include "diff/texts.h"

namespace kvconvert {

DiffResult DiffTexts(std::string_view old, std::string_view fresh, const std::string& /*name*/,
                     const DiffStyle& /*style*/, Report& /*report*/) {
  return old == fresh ? DiffResult::Same : DiffResult::Trouble;
}

}  // namespace kvconvert
