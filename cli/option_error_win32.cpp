// getopt_long's complaints as GNU's getopt_long words them, so that kvconvert.exe says what the
// Debian build says. The arguments are read again in getopt's order: the first that is wrong is
// the one getopt_long stopped at, since kvconvert stops at its first complaint.
#include <cstring>
#include <string>

#include "program_win32.h"

namespace kvconvert {

namespace {

// A long option named by `text` up to its '=' (or its end), or its ambiguity.
struct LongMatch {
  const option* found = nullptr;
  std::string others;  // " '--a' '--b'" when an abbreviation names options that differ
};

LongMatch FindLong(const option* options, const char* text, std::size_t length) {
  LongMatch match;
  std::string candidates;
  bool ambiguous = false;
  for (const option* o = options; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, text, length) != 0) {
      continue;
    }
    if (std::strlen(o->name) == length) {
      return {o, ""};
    }
    // Abbreviations of options that do the same as the first are no ambiguity, as in GNU's
    // getopt_long, and are not listed.
    if (match.found == nullptr) {
      match.found = o;
      candidates = std::string(" '--") + o->name + "'";
    } else if (match.found->has_arg != o->has_arg || match.found->flag != o->flag ||
               match.found->val != o->val) {
      ambiguous = true;
      candidates += std::string(" '--") + o->name + "'";
    }
  }
  if (ambiguous) {
    match.others = candidates;
  }
  return match;
}

}  // namespace

std::string OptionError(int argc, char* const* argv, const char* shortOptions,
                        const option* longOptions) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      break;
    }
    if (arg[0] != '-' || arg[1] == '\0') {
      continue;  // an operand, or standard input
    }
    if (arg[1] == '-') {
      const char* body = arg + 2;
      const std::size_t length = std::strcspn(body, "=");
      const bool hasValue = body[length] == '=';
      const LongMatch match = FindLong(longOptions, body, length);
      if (!match.others.empty()) {
        return std::string("option '") + arg + "' is ambiguous; possibilities:" + match.others;
      }
      if (match.found == nullptr) {
        return std::string("unrecognized option '") + arg + "'";
      }
      const std::string name = std::string("--") + match.found->name;
      if (hasValue && match.found->has_arg == no_argument) {
        return "option '" + name + "' doesn't allow an argument";
      }
      if (!hasValue && match.found->has_arg == required_argument) {
        if (i + 1 >= argc) {
          return "option '" + name + "' requires an argument";
        }
        ++i;
      }
      continue;
    }
    for (const char* c = arg + 1; *c != '\0'; ++c) {
      const char* letter = *c == ':' ? nullptr : std::strchr(shortOptions, *c);
      if (letter == nullptr) {
        return std::string("invalid option -- '") + *c + "'";
      }
      if (letter[1] == ':') {
        if (c[1] == '\0') {
          if (i + 1 >= argc) {
            return std::string("option requires an argument -- '") + *c + "'";
          }
          ++i;
        }
        break;
      }
    }
  }
  return "invalid command line";
}

}  // namespace kvconvert
