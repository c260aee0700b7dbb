// The listing of a directory operand: git's list of the files it tracks or would track when the
// directory is in a work tree, else a walk of the tree. Either way each file is found again
// from the operand one directory at a time without following a link, so that nothing reached
// through a symbolic link is ever listed, and the list is in the walk's order: git's paths are
// gathered into the tree of their directories, and the walk reads each directory of it once, as
// it comes to it, its entries and git's names in it both sorted by name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

bool UsableName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

constexpr std::uint32_t NO_NODE = UINT32_MAX;

// git's paths as the tree of the directories they are in, each directory with the names git
// lists in it, taken in as git prints them. Nothing git prints climbs out of the directory: a
// path with an empty, "." or ".." component is not followed.
class GitTree {
 public:
  struct Child {
    std::string name;
    bool listed = false;            // git lists the path itself
    std::uint32_t below = NO_NODE;  // the directory of the paths git lists below it
  };

  // A piece of git's output: paths each ended by a NUL, the last one perhaps cut short.
  void Take(const char* data, std::size_t size) {
    while (size > 0) {
      const auto* const nul = static_cast<const char*>(std::memchr(data, '\0', size));
      if (nul == nullptr) {
        partial_.append(data, size);
        return;
      }
      const auto length = static_cast<std::size_t>(nul - data);
      if (partial_.empty()) {
        Add({data, length});
      } else {
        partial_.append(data, length);
        Add(partial_);
        partial_.clear();
      }
      data += length + 1;
      size -= length + 1;
    }
  }

  // The last path, when git did not end it.
  void End() {
    if (!partial_.empty()) {
      Add(partial_);
      partial_.clear();
    }
  }

  // The children of `node` (0 for the operand) in the walk's order, each name once: during a
  // merge a path is in the index once for each side.
  std::vector<Child> TakeChildren(std::uint32_t node) {
    std::vector<Child> children = std::move(nodes_[node]);
    std::sort(children.begin(), children.end(),
              [](const Child& a, const Child& b) { return a.name < b.name; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (kept > 0 && children[kept - 1].name == children[i].name) {
        Child& same = children[kept - 1];
        same.listed = same.listed || children[i].listed;
        same.below = same.below != NO_NODE ? same.below : children[i].below;
      } else {
        if (kept != i) {
          children[kept] = std::move(children[i]);
        }
        ++kept;
      }
    }
    children.resize(kept);
    return children;
  }

 private:
  void Add(std::string_view path) {
    // A name ending in '/' is a repository inside this one, which git does not enter.
    if (path.empty() || path.back() == '/') {
      return;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!UsableName(name)) {
      return;
    }
    std::uint32_t node = 0;
    if (slash != std::string_view::npos) {
      // git prints a directory's files one after the other: its node is likely the last one.
      const std::string_view directory = path.substr(0, slash);
      if (!haveLast_ || directory != lastDirectory_) {
        lastDirectory_.assign(directory);
        lastNode_ = NodeOf(directory);
        haveLast_ = true;
      }
      node = lastNode_;
    }
    if (node != NO_NODE) {
      nodes_[node].push_back({std::string(name), true, NO_NODE});
    }
  }

  // The node of `directory` (not empty), made with those above it as needed; NO_NODE when a
  // component is not to be followed.
  std::uint32_t NodeOf(std::string_view directory) {
    const auto known = directories_.find(std::string(directory));
    if (known != directories_.end()) {
      return known->second;
    }
    for (std::size_t start = 0;;) {
      const std::size_t slash = directory.find('/', start);
      if (!UsableName(directory.substr(start, slash - start))) {
        return NO_NODE;
      }
      if (slash == std::string_view::npos) {
        break;
      }
      start = slash + 1;
    }
    // The nearest directory above already known, then each one below it made.
    std::size_t end = directory.rfind('/');
    std::uint32_t node = 0;
    for (; end != std::string_view::npos; end = directory.rfind('/', end - 1)) {
      const auto above = directories_.find(std::string(directory.substr(0, end)));
      if (above != directories_.end()) {
        node = above->second;
        break;
      }
      if (end == 0) {
        break;
      }
    }
    std::size_t start = end == std::string_view::npos ? 0 : end + 1;
    for (;;) {
      const std::size_t slash = directory.find('/', start);
      const std::size_t stop = slash == std::string_view::npos ? directory.size() : slash;
      if (nodes_.size() >= NO_NODE) {
        return NO_NODE;
      }
      const auto made = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
      nodes_[node].push_back({std::string(directory.substr(start, stop - start)), false, made});
      directories_.emplace(std::string(directory.substr(0, stop)), made);
      node = made;
      if (slash == std::string_view::npos) {
        return node;
      }
      start = slash + 1;
    }
  }

  std::vector<std::vector<Child>> nodes_ = std::vector<std::vector<Child>>(1);
  std::unordered_map<std::string, std::uint32_t> directories_;  // '/'-joined, below the operand
  std::string lastDirectory_;
  std::uint32_t lastNode_ = 0;
  bool haveLast_ = false;
  std::string partial_;  // a path cut by the end of a piece
};

// A directory the walk is in, with where it has got to. Walked, its entries are taken one by
// one; listed by git, its children from git's list are looked up among them (or alone, in a
// directory that can be searched but not read).
struct Level {
  DirectoryPtr directory;
  std::string prefix;  // what goes before the names in it
  std::vector<Entry> entries;
  bool read = true;
  std::vector<GitTree::Child> children;
  std::size_t next = 0;   // the next entry, or child
  std::size_t entry = 0;  // for a child: where its name would be among the entries

  static Level Of(DirectoryPtr directory, std::string prefix, std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), EntryBefore);
    Level level;
    level.directory = std::move(directory);
    level.prefix = std::move(prefix);
    level.entries = std::move(entries);
    return level;
  }

  // Reads the entries when it can.
  static Level Listing(DirectoryPtr directory, std::string prefix) {
    std::vector<Entry> entries;
    std::string ignored;
    const bool read = ReadEntries(*directory, entries, ignored);
    Level level = Of(std::move(directory), std::move(prefix), std::move(entries));
    level.read = read;
    return level;
  }

  // What `name`, the child after the one before, is on disk.
  std::optional<EntryKind> Find(const std::string& name) {
    if (!read) {
      return KindAt(*directory, name);
    }
    while (entry < entries.size() && entries[entry].name < name) {
      ++entry;
    }
    if (entry == entries.size() || entries[entry].name != name) {
      return std::nullopt;
    }
    return entries[entry].kind;
  }
};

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

struct FileLister::Impl {
  std::string operand;
  char separator = '/';
  bool git = false;
  GitTree tree;
  std::vector<Level> levels;
  std::vector<std::string> warnings;  // git's, said before the files
  std::size_t symlinks = 0;

  // One step of the walk at its deepest level; true when it went down into a directory.
  bool Step(std::vector<Listed>& found) { return git ? StepListed(found) : StepWalked(found); }

  bool StepWalked(std::vector<Listed>& found) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      return false;
    }
    const Entry& entry = level.entries[level.next++];
    if (IsVersionControl(entry.name)) {
      return false;
    }
    std::string name = level.prefix + entry.name;
    switch (entry.kind) {
      case EntryKind::regular:
        found.push_back({std::move(name), false, {}});
        break;
      case EntryKind::symlink:
        ++symlinks;
        break;
      case EntryKind::other:
        break;
      case EntryKind::directory: {
        std::string reason;
        DirectoryPtr below = OpenSubdirectory(*level.directory, entry.name, true, reason);
        std::vector<Entry> entries;
        if (below == nullptr || !ReadEntries(*below, entries, reason)) {
          found.push_back({std::move(name), true, std::move(reason)});
          break;
        }
        // `level` and `entry` are not used past this point: the push may move them.
        levels.push_back(Level::Of(std::move(below), name + separator, std::move(entries)));
        return true;
      }
    }
    return false;
  }

  bool StepListed(std::vector<Listed>& found) {
    Level& level = levels.back();
    if (level.next == level.children.size()) {
      levels.pop_back();
      return false;
    }
    const GitTree::Child& child = level.children[level.next++];
    const std::optional<EntryKind> kind = level.Find(child.name);
    if (child.listed && kind == EntryKind::regular) {
      found.push_back({level.prefix + child.name, false, {}});
    }
    // A link git lists (untracked, where a tracked directory was) may also be the directory of
    // tracked paths below it: it is one link.
    if (kind == EntryKind::symlink) {
      ++symlinks;
    }
    if (child.below == NO_NODE || kind != EntryKind::directory) {
      return false;
    }
    std::string name = level.prefix + child.name;
    std::string reason;
    DirectoryPtr opened = OpenSubdirectory(*level.directory, child.name, true, reason);
    if (opened == nullptr) {
      opened = OpenSubdirectory(*level.directory, child.name, false, reason);
    }
    if (opened == nullptr) {
      found.push_back({std::move(name), true, std::move(reason)});
      return false;
    }
    Level below = Level::Listing(std::move(opened), name + separator);
    below.children = tree.TakeChildren(child.below);
    // `level` and `child` are not used past this point: the push may move them.
    levels.push_back(std::move(below));
    return true;
  }
};

FileLister::FileLister() : impl_(std::make_unique<Impl>()) {}
FileLister::~FileLister() = default;

bool FileLister::Start(const std::string& dir, std::string& error) {
  impl_ = std::make_unique<Impl>();
  Impl& lister = *impl_;
  lister.operand = dir;
  DirectoryPtr root = OpenDirectory(dir, error);
  if (root == nullptr) {
    return false;
  }
  lister.separator = SeparatorFor(dir);
  std::string prefix = PrefixOf(dir, lister.separator);
  switch (TreeOf(dir, error)) {
    case Tree::failed:
      return false;
    case Tree::none: {
      std::vector<Entry> entries;
      if (!ReadEntries(*root, entries, error)) {
        return false;
      }
      lister.levels.push_back(Level::Of(std::move(root), std::move(prefix), std::move(entries)));
      return true;
    }
    case Tree::work:
      break;
  }
  GitTree& tree = lister.tree;
  const ProgramResult listed =
      RunGit(dir, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"},
             [&tree](const char* data, std::size_t size) { tree.Take(data, size); });
  if (!listed.started || listed.status != 0) {
    error = GitFailure(listed);
    return false;
  }
  tree.End();
  // What git warns of (a directory it could not read) leaves its list short.
  for (std::size_t start = 0; start < listed.err.size();) {
    std::size_t end = listed.err.find('\n', start);
    if (end == std::string::npos) {
      end = listed.err.size();
    }
    if (end > start) {
      lister.warnings.push_back(Trimmed(listed.err.substr(start, end - start)));
    }
    start = end + 1;
  }
  lister.git = true;
  Level top = Level::Listing(std::move(root), std::move(prefix));
  top.children = tree.TakeChildren(0);
  lister.levels.push_back(std::move(top));
  return true;
}

bool FileLister::Next(std::size_t most, std::vector<Listed>& found) {
  Impl& lister = *impl_;
  const std::size_t before = found.size();
  for (std::string& warning : lister.warnings) {
    found.push_back({lister.operand, true, std::move(warning)});
  }
  lister.warnings.clear();
  while (!lister.levels.empty()) {
    if (found.size() - before >= most) {
      return true;
    }
    if (lister.Step(found)) {
      return true;
    }
  }
  return false;
}

std::size_t FileLister::SymlinksSkipped() const { return impl_->symlinks; }

bool ListFiles(const std::string& dir, FileList& list, std::string& error) {
  list = FileList{};
  FileLister lister;
  if (!lister.Start(dir, error)) {
    return false;
  }
  std::vector<Listed> found;
  for (bool more = true; more;) {
    found.clear();
    more = lister.Next(SIZE_MAX, found);
    for (Listed& listed : found) {
      if (listed.error) {
        list.errors.push_back(
            {std::move(listed.name), std::move(listed.reason), list.files.size()});
      } else {
        list.files.push_back(std::move(listed.name));
      }
    }
  }
  list.symlinksSkipped = lister.SymlinksSkipped();
  return true;
}

// The whole output at once, for the short answers: the same run, its pieces gathered.
ProgramResult RunGit(const std::string& dir, const std::vector<std::string>& args) {
  std::string out;
  ProgramResult result =
      RunGit(dir, args, [&out](const char* data, std::size_t size) { out.append(data, size); });
  result.out = std::move(out);
  return result;
}

}  // namespace kvconvert
