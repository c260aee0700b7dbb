// (being written)
#include "lang/language.h"
#include "lang/readers.h"

namespace kvconvert::lang {

bool LooksLikePatch(std::string_view /*text*/) { return false; }

Language DetectLanguage(std::string_view /*path*/, std::string_view /*text*/) {
  return Language::Plain;
}

}  // namespace kvconvert::lang
