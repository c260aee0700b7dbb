#include "editorconfig/resolver.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "editorconfig/format.h"
#include "editorconfig/glob.h"

namespace kvconvert::editorconfig {

namespace {

// The states of one file's globs together: the bound of the cost of matching a path against
// them, whatever a cloned repository's file holds. Files people write need a few hundred.
constexpr std::size_t MAX_STATES = 16384;

struct CompiledSection {
  Glob glob;
  std::vector<Pair> pairs;
};

// A directory's .editorconfig, parsed and compiled.
struct Config {
  bool present = false;
  bool root = false;
  std::size_t subjectFrom = 0;  // where a path's part below the directory starts, at its '/'
  std::vector<CompiledSection> sections;
};

bool IsRootDirectory(std::string_view directory) {
  return !directory.empty() && directory.back() == '/';  // "/" or "C:/"
}

// "//server/share": the top of a Windows network path.
bool IsShareRoot(std::string_view directory) {
  return directory.substr(0, 2) == "//" && std::count(directory.begin(), directory.end(), '/') == 3;
}

// The directory part of `path`: up to its last '/', which is kept for a root.
std::string_view DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {};
  }
  std::string_view directory = path.substr(0, slash);
  if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) {
    directory = path.substr(0, slash + 1);
  }
  return directory;
}

Property* Find(Properties& properties, std::string_view name) {
  for (Property& property : properties) {
    if (property.name == name) {
      return &property;
    }
  }
  return nullptr;
}

// The later pair wins, in the place of the first. `unset` is a value like another, as the core
// tools report it: what it means is for the one who reads the property (IndentOf).
void Apply(Properties& properties, const Pair& pair) {
  Property* property = Find(properties, pair.name);
  if (property != nullptr) {
    property->value = pair.value;
  } else {
    properties.push_back({pair.name, pair.value});
  }
}

// What the core tools add: indent_size follows a tab style (from 0.9.0 on), tab_width follows
// indent_size, and indent_size = tab takes the tab width.
void Complete(Properties& properties, bool sizeFollowsTabStyle) {
  const Property* style = Find(properties, "indent_style");
  if (sizeFollowsTabStyle && style != nullptr && style->value == "tab" &&
      Find(properties, "indent_size") == nullptr) {
    properties.push_back({"indent_size", "tab"});
  }
  const Property* size = Find(properties, "indent_size");
  if (size != nullptr && size->value != "tab" && Find(properties, "tab_width") == nullptr) {
    properties.push_back({"tab_width", size->value});
  }
  Property* indent = Find(properties, "indent_size");
  const Property* width = Find(properties, "tab_width");
  if (indent != nullptr && indent->value == "tab" && width != nullptr) {
    indent->value = width->value;  // lower-cased, as indent_size's values are
    for (char& c : indent->value) {
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
}

// A whole number from 1 to 2147483647, digits only.
std::int32_t Width(const Properties& properties, std::string_view name) {
  const Property* property = nullptr;
  for (const Property& p : properties) {
    if (p.name == name) {
      property = &p;
    }
  }
  if (property == nullptr || property->value.empty() || property->value.size() > 10) {
    return 0;
  }
  std::int64_t value = 0;
  for (const char c : property->value) {
    if (c < '0' || c > '9') {
      return 0;
    }
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
}

bool Before(const FormatVersion& a, const FormatVersion& b) {
  if (a.major != b.major) {
    return a.major < b.major;
  }
  if (a.minor != b.minor) {
    return a.minor < b.minor;
  }
  return a.patch < b.patch;
}

}  // namespace

bool ParseFormatVersion(std::string_view text, FormatVersion& version) {
  std::uint32_t parts[3] = {};
  std::size_t count = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('.'), text.size());
    if (count == 3 || end == 0 || end > 9) {
      return false;
    }
    std::uint32_t value = 0;
    for (const char c : text.substr(0, end)) {
      if (c < '0' || c > '9') {
        return false;
      }
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    parts[count++] = value;
    if (end == text.size()) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  version = {parts[0], parts[1], parts[2]};
  return true;
}

struct Resolver::Impl {
  Impl(Loader& l, ResolverOptions o)
      : loader(l),
        options(std::move(o)),
        sizeFollowsTabStyle(!Before(options.version, FormatVersion{0, 9, 0})) {}

  const Config& Get(const std::string& directory, std::vector<Warning>& warnings) {
    auto found = cache.find(directory);
    if (found != cache.end()) {
      return found->second;
    }
    Config& config = cache[directory];
    config.subjectFrom = IsRootDirectory(directory) ? directory.size() - 1 : directory.size();
    const std::string file = directory + (IsRootDirectory(directory) ? "" : "/") + options.fileName;
    std::string text;
    switch (loader.Load(directory, text)) {
      case LoadResult::Absent:
        return config;
      case LoadResult::Failed:
        // Whatever it says is unknown: nothing above it is taken on a guess either.
        warnings.push_back({file, 0, text + ": its files get none of its properties"});
        config.present = true;
        config.root = true;
        return config;
      case LoadResult::Loaded:
        break;
    }
    Problems problems;
    ParsedConfig parsed = Parse(text, problems);
    config.present = true;
    config.root = parsed.root;
    config.sections.reserve(parsed.sections.size());
    std::string problem;
    std::size_t states = 0;
    for (Section& section : parsed.sections) {
      CompiledSection compiled;
      if (section.usable && states <= MAX_STATES) {
        compiled.glob = Glob::Compile(section.name, problem);
        states += compiled.glob.Size();
        if (states > MAX_STATES) {
          compiled.glob = Glob();
          problem =
              "the section names are too large together: this section and those below "
              "it match no file";
        }
        if (!problem.empty()) {
          problems.Add(section.line, problem);
        }
      }
      compiled.pairs = std::move(section.pairs);
      config.sections.push_back(std::move(compiled));
    }
    if (problems.count > 0) {
      std::string message = problems.first;
      if (problems.count > 1) {
        message += " (and " + std::to_string(problems.count - 1) + " more problems in the file)";
      }
      warnings.push_back({file, problems.line, message});
    }
    return config;
  }

  // The .editorconfig files that govern the files in `directory`, the nearest first.
  void Chain(std::string_view directory, std::vector<Warning>& warnings) {
    chain.clear();
    std::string d(directory);
    while (!d.empty()) {
      const Config& config = Get(d, warnings);
      if (config.present) {
        chain.push_back(&config);
      }
      if (config.root || IsRootDirectory(d) || IsShareRoot(d)) {
        break;
      }
      d = std::string(DirectoryOf(d));
    }
  }

  Loader& loader;
  const ResolverOptions options;
  const bool sizeFollowsTabStyle;
  // Every directory met, with or without a file; the references in `chain` stay valid as
  // the map grows.
  std::unordered_map<std::string, Config> cache;
  std::string chainDirectory;
  bool chainValid = false;
  std::vector<const Config*> chain;
};

Resolver::Resolver(Loader& loader, ResolverOptions options)
    : impl_(std::make_unique<Impl>(loader, std::move(options))) {}

Resolver::~Resolver() = default;

Properties Resolver::Resolve(const std::string& path, std::vector<Warning>& warnings) {
  const std::string_view directory = DirectoryOf(path);
  // Files come directory by directory: the chain of the last one is likely the same.
  if (!impl_->chainValid || directory != impl_->chainDirectory) {
    impl_->Chain(directory, warnings);
    impl_->chainDirectory = directory;
    impl_->chainValid = true;
  }
  Properties properties;
  properties.reserve(16);
  const std::string_view whole = path;
  for (auto config = impl_->chain.rbegin(); config != impl_->chain.rend(); ++config) {
    const std::string_view subject = whole.substr((*config)->subjectFrom);
    for (const CompiledSection& section : (*config)->sections) {
      if (!section.pairs.empty() && section.glob.Matches(subject)) {
        for (const Pair& pair : section.pairs) {
          Apply(properties, pair);
        }
      }
    }
  }
  Complete(properties, impl_->sizeFollowsTabStyle);
  return properties;
}

Indent IndentOf(const Properties& properties) {
  Indent indent;
  for (const Property& property : properties) {
    if (property.name == "indent_style") {
      indent.style = property.value == "tab"     ? IndentStyle::Tab
                     : property.value == "space" ? IndentStyle::Space
                                                 : IndentStyle::Unset;
    }
  }
  indent.tabWidth = Width(properties, "tab_width");
  if (indent.tabWidth == 0) {
    indent.tabWidth = Width(properties, "indent_size");
  }
  return indent;
}

}  // namespace kvconvert::editorconfig
