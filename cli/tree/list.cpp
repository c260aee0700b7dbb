// The listing of a directory operand: git's list of the files it tracks or would track when the
// directory is in a work tree, else a walk of the tree. Either way each file is found again
// from the operand one directory at a time without following a link, so that nothing reached
// through a symbolic link is ever listed, and the list is in the walk's order.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tree/list.h"
#include "tree/list_system.h"

namespace kvconvert {
namespace {

constexpr const char* VERSION_CONTROL[] = {".git", ".hg", ".svn"};

// A version-control directory (or a work tree's ".git" file that points at one), in any letter
// case since a case-blind file system finds it so.
bool IsVersionControl(const std::string& name) {
  return std::any_of(
      std::begin(VERSION_CONTROL), std::end(VERSION_CONTROL), [&name](const std::string& known) {
        return std::equal(name.begin(), name.end(), known.begin(), known.end(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
        });
      });
}

// The order of a walk that takes each directory's entries by name bytes: git's '/' sorts before
// every other byte (names hold no NUL), so that "a/b" comes before "a-b/x" as "a" before "a-b".
bool PathBefore(const std::string& a, const std::string& b) {
  const auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (inB == b.end()) {
    return false;  // equal, or b before a as a prefix of it
  }
  if (inA == a.end()) {
    return true;
  }
  const auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  return key(*inA) < key(*inB);
}

bool EntryBefore(const Entry& a, const Entry& b) { return a.name < b.name; }

// What goes before each name below the operand: nothing for ".", the operand as written when it
// ends with a separator (so "/" stays "/"), else the operand and a separator.
std::string PrefixOf(const std::string& dir, char separator) {
  const auto isSeparator = [separator](char c) { return c == '/' || c == separator; };
  std::string prefix = dir;
  while (prefix.size() > 1 && isSeparator(prefix.back()) &&
         isSeparator(prefix[prefix.size() - 2])) {
    prefix.pop_back();
  }
  if (prefix == "." || (prefix.size() == 2 && prefix[0] == '.' && isSeparator(prefix[1]))) {
    return {};
  }
  if (prefix.empty() || !isSeparator(prefix.back())) {
    prefix += separator;
  }
  return prefix;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

std::string GitFailure(const ProgramResult& result) {
  std::string message = Trimmed(result.err);
  if (message.empty()) {
    message = result.status >= 0 ? "git ended with status " + std::to_string(result.status)
                                 : "git ended abnormally";
  }
  return message;
}

struct Walker {
  std::string prefix;
  char separator;
  FileList& list;

  void Failed(std::string name, std::string reason) {
    list.errors.push_back({std::move(name), std::move(reason), list.files.size()});
  }

  bool Walk(DirectoryPtr root, std::string& error);
  void Check(DirectoryPtr root, const std::vector<std::string>& paths);
};

bool Walker::Walk(DirectoryPtr root, std::string& error) {
  struct Level {
    DirectoryPtr directory;
    std::string prefix;
    std::vector<Entry> entries;
    std::size_t next = 0;
  };
  std::vector<Entry> entries;
  if (!ReadEntries(*root, entries, error)) {
    return false;
  }
  std::sort(entries.begin(), entries.end(), EntryBefore);
  std::vector<Level> levels;
  levels.push_back({std::move(root), prefix, std::move(entries)});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const Entry& entry = level.entries[level.next++];
    if (IsVersionControl(entry.name)) {
      continue;
    }
    std::string name = level.prefix + entry.name;
    switch (entry.kind) {
      case EntryKind::regular:
        list.files.push_back(std::move(name));
        break;
      case EntryKind::symlink:
        ++list.symlinksSkipped;
        break;
      case EntryKind::other:
        break;
      case EntryKind::directory: {
        std::string reason;
        DirectoryPtr below = OpenSubdirectory(*level.directory, entry.name, true, reason);
        std::vector<Entry> found;
        if (below == nullptr || !ReadEntries(*below, found, reason)) {
          Failed(std::move(name), std::move(reason));
          break;
        }
        std::sort(found.begin(), found.end(), EntryBefore);
        // `level` and `entry` are not used past this point: the push may move them.
        levels.push_back({std::move(below), name + separator, std::move(found)});
        break;
      }
    }
  }
  return true;
}

// A directory's entries, read once for all the names looked up in it; one that can be searched
// but not read has each name looked up alone.
struct Listing {
  DirectoryPtr directory;  // null when the files below are not to be listed
  std::vector<Entry> entries;
  bool read = false;

  static Listing Of(DirectoryPtr directory) {
    Listing listing{std::move(directory), {}, false};
    std::string ignored;
    listing.read = ReadEntries(*listing.directory, listing.entries, ignored);
    std::sort(listing.entries.begin(), listing.entries.end(), EntryBefore);
    return listing;
  }

  std::optional<EntryKind> Find(const std::string& name) const {
    if (!read) {
      return KindAt(*directory, name);
    }
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), name,
        [](const Entry& entry, const std::string& sought) { return entry.name < sought; });
    if (found == entries.end() || found->name != name) {
      return std::nullopt;
    }
    return found->kind;
  }
};

// Finds each of git's paths (sorted, '/'-separated) from `root` one component at a time, each
// directory opened and read once for all the paths below it.
void Walker::Check(DirectoryPtr root, const std::vector<std::string>& paths) {
  struct Step {
    std::string name;
    Listing listing;
  };
  const Listing top = Listing::Of(std::move(root));
  std::vector<Step> chain;
  // A link git lists (untracked, where a tracked directory was) is met again as the directory
  // of the tracked paths below it, which come next in this order.
  std::string lastLink;
  const auto countLink = [this, &lastLink](std::string link) {
    if (link != lastLink) {
      ++list.symlinksSkipped;
      lastLink = std::move(link);
    }
  };
  std::vector<std::string> parts;
  for (const std::string& path : paths) {
    parts.clear();
    for (std::size_t start = 0;;) {
      const std::size_t slash = path.find('/', start);
      parts.push_back(path.substr(start, slash - start));
      if (slash == std::string::npos) {
        break;
      }
      start = slash + 1;
    }
    // Nothing git prints climbs out of the directory; a path that would is not followed.
    if (std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
          return part.empty() || part == "." || part == "..";
        })) {
      continue;
    }
    std::size_t kept = 0;
    while (kept < chain.size() && kept + 1 < parts.size() && chain[kept].name == parts[kept]) {
      ++kept;
    }
    chain.resize(kept);
    std::string name = prefix;
    for (std::size_t i = 0; i < kept; ++i) {
      name += parts[i];
      name += separator;
    }
    for (std::size_t i = kept; i + 1 < parts.size(); ++i) {
      name += parts[i];
      const Listing& parent = chain.empty() ? top : chain.back().listing;
      Listing below;
      if (parent.directory != nullptr) {
        const auto kind = parent.Find(parts[i]);
        if (kind == EntryKind::symlink) {
          countLink(path.substr(0, name.size() - prefix.size()));  // the path to it
        } else if (kind == EntryKind::directory) {
          std::string reason;
          DirectoryPtr opened = OpenSubdirectory(*parent.directory, parts[i], true, reason);
          if (opened == nullptr) {
            opened = OpenSubdirectory(*parent.directory, parts[i], false, reason);
          }
          if (opened == nullptr) {
            Failed(name, std::move(reason));
          } else {
            below = Listing::Of(std::move(opened));
          }
        }
      }
      chain.push_back({parts[i], std::move(below)});
      name += separator;
    }
    const Listing& parent = chain.empty() ? top : chain.back().listing;
    if (parent.directory == nullptr) {
      continue;
    }
    const auto kind = parent.Find(parts.back());
    if (kind == EntryKind::regular) {
      list.files.push_back(name + parts.back());
    } else if (kind == EntryKind::symlink) {
      countLink(path);
    }
  }
}

enum class Tree { work, none, failed };

// Whether `dir` is in a git work tree: not when git is missing, nor inside a repository's own
// directory (git says "false"), nor outside any repository; any other failure of git's (a
// repository it refuses, such as one of another owner) is an error rather than a walk that
// would take ignored files.
Tree TreeOf(const std::string& dir, std::string& error) {
  const ProgramResult probe = RunGit(dir, {"rev-parse", "--is-inside-work-tree"});
  if (!probe.started) {
    return Tree::none;
  }
  if (probe.status == 0) {
    return Trimmed(probe.out) == "true" ? Tree::work : Tree::none;
  }
  if (probe.err.find("not a git repository") != std::string::npos) {
    return Tree::none;
  }
  error = GitFailure(probe);
  return Tree::failed;
}

}  // namespace

bool ListFiles(const std::string& dir, FileList& list, std::string& error) {
  list = FileList{};
  DirectoryPtr root = OpenDirectory(dir, error);
  if (root == nullptr) {
    return false;
  }
  const char separator = SeparatorFor(dir);
  Walker walker{PrefixOf(dir, separator), separator, list};
  switch (TreeOf(dir, error)) {
    case Tree::failed:
      return false;
    case Tree::none:
      return walker.Walk(std::move(root), error);
    case Tree::work:
      break;
  }
  const ProgramResult listed =
      RunGit(dir, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"});
  if (!listed.started || listed.status != 0) {
    error = GitFailure(listed);
    return false;
  }
  std::vector<std::string> paths;
  for (std::size_t start = 0; start < listed.out.size();) {
    std::size_t end = listed.out.find('\0', start);
    if (end == std::string::npos) {
      end = listed.out.size();
    }
    // A name ending in '/' is a repository inside this one, which git does not enter.
    if (end > start && listed.out[end - 1] != '/') {
      paths.push_back(listed.out.substr(start, end - start));
    }
    start = end + 1;
  }
  // Sorted for the walk's order, and once each: during a merge a path is in the index once for
  // each side.
  std::sort(paths.begin(), paths.end(), PathBefore);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  // What git warns of (a directory it could not read) leaves its list short.
  for (std::size_t start = 0; start < listed.err.size();) {
    std::size_t end = listed.err.find('\n', start);
    if (end == std::string::npos) {
      end = listed.err.size();
    }
    if (end > start) {
      walker.Failed(dir, Trimmed(listed.err.substr(start, end - start)));
    }
    start = end + 1;
  }
  walker.Check(std::move(root), paths);
  return true;
}

}  // namespace kvconvert
