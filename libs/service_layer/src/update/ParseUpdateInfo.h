#pragma once
// service::ParseUpdateInfo: one parsed update description, the XML document
// that lists the packages the updaters can find, the repositories their
// files come from and the dependencies between packages. It answers which
// packages match an operating system, a flavour, a role and a version
// range, and builds the package records (tirem::Package, tirem::Item) of
// the packages found, their dependencies resolved.
//
// A text that is no well-formed XML, whose top element is not "updateinfo"
// or that has no "packages" finds nothing (hx_UpdateInfoNotFound). Errors
// are merged into the hx::ErrorID* arguments (the first one stays; null
// drops them) and never stop a resolution. Dependencies that lead back to a
// package being resolved, or nest deeper than cMaxDependencyDepth, are
// refused like a missing dependency, and so is every dependency beyond
// cMaxResolvedPackages packages in one lookup; a macro expansion that has not settled
// after cMaxMacroPasses passes gives the empty text.
//
// Built for one request on the updater's thread and used there; no lock.
// Lookups do not change the object; every resolution makes new records.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "startup/Package.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"
#include "xml/Document.h"

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hx::io {
class Path;
}
namespace hx::mem {
class MemoryAtomList;
}
namespace tirem {
struct ComponentInfo;
class ProductInfo;
}  // namespace tirem

namespace service {

// The value of the attribute with only the space character trimmed from both
// ends; empty when the attribute (or the node) is absent.
std::string attribute(const xml::Node& node, const char* name);

class ParseUpdateInfo : public hx::smart_ptr::Obj {
public:
  // `first` the highest, `second` the lowest accepted version.
  using SearchRange = std::pair<tirem::VersionInfo, tirem::VersionInfo>;
  using Macros = std::map<std::string, std::string>;

  // Far above any real chain of packages.
  static constexpr unsigned cMaxDependencyDepth = 32;
  // Packages one lookup resolves at most, dependencies included: shared
  // dependencies are resolved once per path, which a crafted description
  // could otherwise multiply beyond any time.
  static constexpr unsigned cMaxResolvedPackages = 1024;
  // Real paths settle after two or three passes.
  static constexpr unsigned cMaxMacroPasses = 32;
  // An expansion growing beyond this is taken as runaway.
  static constexpr std::size_t cMaxExpandedLength = 1024 * 1024;

  // Parses the text up to its first zero byte.
  explicit ParseUpdateInfo(const std::string& text);
  // Reads the whole file; a file that cannot be read gives an empty document.
  explicit ParseUpdateInfo(const hx::io::Path& path);
  explicit ParseUpdateInfo(const hx::mem::MemoryAtomList& bytes);
  ~ParseUpdateInfo() override;

  // Parses again, replacing the document: 0 on success, non-zero when the
  // text is not well-formed (the document is then empty).
  int init(const std::string& text);
  void init(const hx::mem::MemoryAtomList& bytes);

  // The first package matching the product's application name (a pattern),
  // operating system and flavour (empty texts match any), whatever its role
  // and version, resolved; null with hx_UpdateInfoNotFound merged when none.
  SmartPtr<tirem::Package> findPackage(hx::ErrorID* error, const tirem::ProductInfo& product) const;
  // The first of findPackages; null with hx_UpdateInfoNotFound stored
  // (replacing what `error` held) when there is none.
  SmartPtr<tirem::Package> findPackage(hx::ErrorID* error, tirem::_OS os, tirem::FLAVOUR flavour,
                                       tirem::COMPONENT_ROLE role, const SearchRange& range) const;
  // Every matching package, resolved without reporting errors, in document
  // order.
  std::vector<SmartPtr<tirem::Package>> findPackages(tirem::_OS os, tirem::FLAVOUR flavour,
                                                     tirem::COMPONENT_ROLE role, const SearchRange& range) const;

  // The first matching "package" element from `start` on (following
  // siblings); null with hx_UpdateInfoNotFound merged when none.
  static xml::Node findPackageNode(hx::ErrorID* error, xml::Node start, const std::string& namePattern,
                                   tirem::_OS os, tirem::FLAVOUR flavour, tirem::COMPONENT_ROLE role,
                                   const SearchRange& range);
  // The first "package" of "updateinfo"/"packages", or null.
  static xml::Node beginPackage(const xml::Document& document);
  // The record of one "package" element; null for a null node.
  SmartPtr<tirem::Package> resolvePackage(hx::ErrorID* error, xml::Node package) const;

  // "$(name)" to url of every repository of the description.
  static Macros embeddedMacros(const xml::Document& document);
  // Adds this description's repository macros to `macros`; keys already
  // there keep their values. Null does nothing.
  void embeddedMacros(Macros* macros) const;
  // The url of the first repository named exactly `name` (untrimmed), with
  // a final "/"; empty when there is none.
  std::string getRepositoryPath(const std::string& name) const;
  // Fills the record from a node: version "fileversion", location "url" or
  // the repository path of "repository" + "src". Always NoError; a null
  // record does nothing, a null node leaves it reset.
  hx::ErrorID getComponentInfo(tirem::ComponentInfo* info, xml::Node node) const;

  // tirem::Item::create with "local", "remote", "minv" and "maxv" of the
  // element and a copy of the macros; sl_ValueMissing merged for an empty
  // "local" or "remote".
  static SmartPtr<tirem::Item> createItem(hx::ErrorID* error, const xml::Node& item, const Macros& macros);
  // Every key replaced by its value, keys in sorted order, pass after pass
  // until one changes nothing. A text still changing after cMaxMacroPasses
  // passes, or growing beyond cMaxExpandedLength, is logged and gives "".
  static std::string replaceMacros(const std::string& text, const Macros& macros);

protected:
  xml::Document mDocument;

private:
  // The nodes of the packages being resolved, outermost first, and how many
  // packages the lookup has resolved.
  struct Path {
    std::vector<const void*> nodes;
    unsigned resolved = 0;
    bool refusalLogged = false;  // one line per lookup
  };
  SmartPtr<tirem::Package> findPackage(hx::ErrorID* error, const tirem::ProductInfo& product, Path& path) const;
  SmartPtr<tirem::Package> resolvePackage(hx::ErrorID* error, xml::Node package, Path& path) const;
};

}  // namespace service
