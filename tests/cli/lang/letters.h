// A reading written as one letter a line, so that a table row states a whole text's reasons:
// . free, M make syntax, X patch, H here-document, P POD, D data section, Q Python string,
// I Python indentation, Y YAML block scalar, T YAML indentation, C Markdown code, N Markdown
// structure, B Markdown hard break, S string, Z trailing data, R structure, U unreadable.
#ifndef KVFILTER_TESTS_CLI_LANG_LETTERS_H
#define KVFILTER_TESTS_CLI_LANG_LETTERS_H

#include <string>
#include <string_view>

#include "lang/language.h"

namespace kvtest {

inline std::string Letters(const kvconvert::lang::Reading& reading) {
  constexpr std::string_view LETTERS = ".MXHPDQIYTCNBSZRU";
  static_assert(LETTERS.size() ==
                static_cast<std::size_t>(kvconvert::lang::Reason::Unreadable) + 1);
  std::string letters;
  for (const kvconvert::lang::Reason reason : reading.lines) {
    letters += LETTERS[static_cast<std::size_t>(reason)];
  }
  return letters;
}

}  // namespace kvtest

#endif  // KVFILTER_TESTS_CLI_LANG_LETTERS_H
