// EditorConfig: the properties that a project's .editorconfig files give a file. Pure code: the
// files' text comes through a Loader, so that the parsing, the glob matching and the cache are
// tested without a file system.
#ifndef KVFILTER_CLI_EDITORCONFIG_RESOLVER_H
#define KVFILTER_CLI_EDITORCONFIG_RESOLVER_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvconvert::editorconfig {

struct Property {
  std::string name;   // lower-cased
  std::string value;  // lower-cased for the properties whose values are case-insensitive
};

// In the order EditorConfig's core tools print them.
using Properties = std::vector<Property>;

// A .editorconfig that could not be read or parsed as a whole: said once, when first met.
struct Warning {
  std::string file;        // the .editorconfig's path
  std::uint64_t line = 0;  // 0 when it is about the file as a whole
  std::string message;
};

enum class LoadResult { Absent, Loaded, Failed };

class Loader {
 public:
  virtual ~Loader() = default;
  // The text of `directory`'s .editorconfig, or of the file the resolver's options name instead
  // (`directory` absolute, '/'-separated, no trailing '/' but for the root), or Absent; Failed
  // with the reason in `text`.
  virtual LoadResult Load(const std::string& directory, std::string& text) = 0;
};

// A version of the file format, as "0.8.0" writes it; the latest by default.
struct FormatVersion {
  std::uint32_t major = UINT32_MAX;
  std::uint32_t minor = UINT32_MAX;
  std::uint32_t patch = UINT32_MAX;
};

// "N", "N.N" or "N.N.N", each N at most 9 digits (the parts left out are 0); false otherwise.
bool ParseFormatVersion(std::string_view text, FormatVersion& version);

// What a resolver reads, and by which version's rules it completes the properties.
struct ResolverOptions {
  std::string fileName = ".editorconfig";  // each directory's file: a name, not a path
  FormatVersion version;
};

// Resolves files' properties with each directory's .editorconfig loaded and parsed once and its
// globs compiled once. Not thread-safe: one thread resolves, or the caller serialises.
class Resolver {
 public:
  explicit Resolver(Loader& loader, ResolverOptions options = {});
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The properties for the file at `path` (absolute, '/'-separated; on Windows it may begin with
  // a drive, "C:/..."). Warnings met for the first time on the way are appended to `warnings`.
  Properties Resolve(const std::string& path, std::vector<Warning>& warnings);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class IndentStyle { Unset, Tab, Space };

struct Indent {
  IndentStyle style = IndentStyle::Unset;
  std::int32_t tabWidth = 0;  // 0: neither tab_width nor a numeric indent_size is set
};

// What kvconvert's indent mode takes from a file's properties.
Indent IndentOf(const Properties& properties);

}  // namespace kvconvert::editorconfig

#endif  // KVFILTER_CLI_EDITORCONFIG_RESOLVER_H
