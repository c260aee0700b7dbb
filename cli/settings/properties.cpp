/*
 * Carries out the editorconfig mode and supplies its file system side. EditorconfigCommand takes
 * the options first, then turns each FILE into an absolute path with AbsolutePath and hands it to
 * one Resolver, which is given a FileLoader to fetch the settings files. Warnings go to standard
 * error as they come up and the properties to standard output, file by file in the order given. A
 * malformed settings file only changes the exit status, while a wrong command line ends the run
 * before a file is resolved.
 */
#include "settings/properties.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stream/stream.h"
#ifdef _WIN32
#include <direct.h>

#include "system/win32.h"
#endif

namespace kvconvert {

namespace {

// Returned when at least one FILE gave a warning; the run still goes on to the remaining FILEs.
constexpr int EXIT_WARNED = 1;
constexpr int EXIT_USAGE = 2;

// Hands back the exit status, so that a caller can say what is wrong and leave in one return
// statement.
int Usage(const std::string& message) {
  Fail(message);
  (void)std::fputs("Try 'kvconvert --help' for more information.\n", stderr);
  return EXIT_USAGE;
}

// A name to look for in each directory: not a path, which would name one file for all.
bool IsFileName(std::string_view name) {
#ifdef _WIN32
  if (name.find('\\') != std::string_view::npos) {
    return false;
  }
#endif
  // "." and ".." hold no slash but name directories, so they are refused by name.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

std::string CurrentDirectory() {
#ifdef _WIN32
  // With a null buffer the runtime allocates one of the size needed, which is ours to free once
  // Narrow has made the string.
  wchar_t* wide = ::_wgetcwd(nullptr, 0);  // in UTF-16, whatever the ANSI code page
  if (wide == nullptr) {
    return {};
  }
  std::string current = Narrow(wide);
  std::free(wide);
  return current;
#else
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      return buffer.data();
    }
    // ERANGE means that the buffer was too small, and any other error is final. The size doubles
    // from 4096 bytes; 1 MiB is not above the limit, so the last size tried is 2 MiB.
    if (errno != ERANGE || buffer.size() > (std::size_t{1} << 20)) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
#endif
}

// On Loaded `text` is the file's content, on Failed it is the reason, and on Absent it is left as
// it was. The root directory already ends in a slash, so none is added there: "/" gives
// "/.editorconfig", "/a" gives "/a/.editorconfig".
editorconfig::LoadResult FileLoader::Load(const std::string& directory, std::string& text) {
  const std::string name =
      directory + (!directory.empty() && directory.back() == '/' ? "" : "/") + fileName_;
#ifdef _WIN32
  const int fd = kvconvert::OpenInput(name.c_str());
#else
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) {
    // Having no such file is the ordinary case for a directory, so it is kept apart from a file
    // that is there but cannot be opened.
    if (errno == ENOENT || errno == ENOTDIR) {
      return editorconfig::LoadResult::Absent;
    }
    text = std::strerror(errno);
    return editorconfig::LoadResult::Failed;
  }
  text.clear();
  char block[16384];
  for (;;) {
    const auto got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      // The reason is taken before close, which may set errno itself. It replaces whatever part of
      // the file was read.
      text = std::strerror(errno);
      (void)::close(fd);
      return editorconfig::LoadResult::Failed;
    }
    if (got == 0) {
      break;
    }
    // Tested before the append, so `text` never grows past MAX_SIZE; a file of exactly that size
    // still loads.
    if (text.size() + static_cast<std::size_t>(got) > MAX_SIZE) {
      text = "larger than 64 MiB";
      (void)::close(fd);
      return editorconfig::LoadResult::Failed;
    }
    text.append(block, static_cast<std::size_t>(got));
  }
  (void)::close(fd);
  return editorconfig::LoadResult::Loaded;
}

// The path is first made absolute, then rebuilt part by part. With `current` "/a/b", the name
// "../x/./y" becomes "/a/b/../x/./y"; the result grows to "/a/b/", falls back to "/a/" at "..",
// skips "." and ends as "/a/x/y".
std::string AbsolutePath(std::string_view name, std::string_view current) {
  std::string path(name);
  std::string base(current);
#ifdef _WIN32
  for (std::string* s : {&path, &base}) {
    for (char& c : *s) {
      if (c == '\\') {
        c = '/';
      }
    }
  }
  const auto hasDrive = [](const std::string& s) { return s.size() >= 2 && s[1] == ':'; };
  // Without a slash after the colon, a drive name is relative: with "C:/w" current, "C:f" becomes
  // "C:/w/f", but "D:f" becomes "D:/f", since only one current directory is known here. The | 0x20
  // compares the drive letters without regard to case.
  if (hasDrive(path) && (path.size() == 2 || path[2] != '/')) {
    // "C:name": relative to the current directory when that is on the same drive.
    path = hasDrive(base) && (base[0] | 0x20) == (path[0] | 0x20)
               ? base + "/" + path.substr(2)
               : path.substr(0, 2) + "/" + path.substr(2);
  } else if (path.rfind("//", 0) == 0) {
  } else if (!path.empty() && path[0] == '/') {
    // A single leading slash means the root of the current drive: "/x" with "C:/w" current becomes
    // "C:/x".
    path = (hasDrive(base) ? base.substr(0, 2) : std::string()) + path;
  } else if (!hasDrive(path)) {
    path = base + "/" + path;
  }
  // The part that '..' cannot climb above: "C:/", "//server/share/" or "/".
  std::size_t rootLength = 1;
  if (hasDrive(path)) {
    rootLength = 3;
  } else if (path.rfind("//", 0) == 0) {
    // The search starts after the two slashes: one find reaches the end of the server, the next
    // the end of the share. If either slash is missing, the whole path is the root.
    std::size_t at = path.find('/', 2);
    at = at == std::string::npos ? std::string::npos : path.find('/', at + 1);
    rootLength = at == std::string::npos ? path.size() : at + 1;
  }
#else
  if (path.empty() || path[0] != '/') {
    path = base + "/" + path;
  }
  const std::size_t rootLength = 1;
#endif
  std::string result = path.substr(0, rootLength);
  // Through the loop the result ends in a slash, which the ".." step relies on. For a bare
  // "//server/share" the slash added here makes the result longer than the root, so it is taken
  // off again at the end.
  if (result.back() != '/') {
    result += '/';
  }
  std::size_t at = rootLength;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string_view part = std::string_view(path).substr(at, end - at);
    if (part == "..") {
      // Longer than the root means that there is a part to remove: its closing slash goes first,
      // then everything after the slash before it. At the root ".." does nothing.
      if (result.size() > rootLength) {
        result.pop_back();
        result.erase(result.rfind('/') + 1);
      }
    } else if (!part.empty() && part != ".") {
      result.append(part);
      result += '/';
    }
    at = end + 1;
  }
  // Takes off the closing slash, except when the result is the root alone, which needs it.
  if (result.size() > rootLength) {
    result.pop_back();
  }
  return result;
}

std::string WarningText(const editorconfig::Warning& warning) {
  std::string where = warning.file;
  if (warning.line != 0) {
    where += ':';
    where += std::to_string(warning.line);
  }
  return where + ": " + warning.message;
}

int EditorconfigCommand(int count, char** args, const char* version) {
  editorconfig::ResolverOptions options;
  // The options come before the FILEs, so that a FILE is never taken for one.
  int at = 0;
  // A lone "-" and an empty argument both end the options and are taken as FILEs.
  while (at < count && args[at][0] == '-' && args[at][1] != '\0') {
    const std::string_view option = args[at++];
    if (option == "--") {
      break;
    }
    if (option == "-v" || option == "--version") {
      const std::string line =
          std::string("EditorConfig properties of kvconvert (KvFilter) Version ") + version + "\n";
      // Flushed here so that a write that fails late still shows in the exit status.
      return std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (option.substr(0, 2) != "-f" && option.substr(0, 2) != "-b") {
      return Usage("editorconfig: unknown option '" + std::string(option) +
                   "': -f NAME, -b VERSION or -v");
    }
    // "-f NAME" or "-fNAME".
    const char* value = option.size() > 2 ? args[at - 1] + 2 : at < count ? args[at++] : nullptr;
    // "-fNAME" takes its value from the same argument and "-f NAME" steps over the next one, so
    // null is left only for an option that ends the command line. An empty value is not null: for
    // -f, IsFileName refuses it.
    if (value == nullptr) {
      return Usage("editorconfig: " + std::string(option) + " needs a value");
    }
    // The prefix test above leaves only 'f' or 'b' here. When an option is repeated, the last one
    // counts.
    if (option[1] == 'f') {
      if (!IsFileName(value)) {
        return Usage(std::string("editorconfig: invalid -f '") + value +
                     "': the name of a file to look for in each directory, without a '/'");
      }
      options.fileName = value;
    } else if (!editorconfig::ParseFormatVersion(value, options.version)) {
      return Usage(std::string("editorconfig: invalid -b '") + value +
                   "': a version such as 0.8.0");
    }
  }
  // From here on `count` and `files` cover the FILE names alone.
  count -= at;
  char** files = args + at;
  if (count == 0) {
    return Usage("editorconfig needs the names of the files to show the properties of");
  }
  const std::string current = CurrentDirectory();
  // Declared before the resolver, so that it is destroyed after it.
  FileLoader loader(options.fileName);
  editorconfig::Resolver resolver(loader, options);
  std::vector<editorconfig::Warning> warnings;
  int status = 0;
  std::string out;
  for (int i = 0; i < count; ++i) {
    const editorconfig::Properties properties =
        resolver.Resolve(AbsolutePath(files[i], current), warnings);
    // Said before this file's properties are written, then cleared, so that the next file does not
    // repeat them. The status stays at EXIT_WARNED once set.
    for (const editorconfig::Warning& warning : warnings) {
      Fail(WarningText(warning));
      status = EXIT_WARNED;
    }
    warnings.clear();
    out.clear();
    // With a single FILE there is no heading, only its name=value lines; with several, each group
    // starts with the name as it was typed, not the absolute path.
    if (count > 1) {
      out += std::string("[") + files[i] + "]\n";
    }
    for (const editorconfig::Property& property : properties) {
      out += property.name + "=" + property.value + "\n";
    }
#ifdef _WIN32
    if (WriteConsoleText(STDOUT_FILENO, out)) {
      continue;  // a name in any script shown as it is
    }
#endif
    // A short write sets the stream's error flag, so leaving the loop is enough: the ferror test
    // below reports it and returns 1.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      break;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    Fail(std::string("standard output: ") + std::strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace kvconvert
