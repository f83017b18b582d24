#pragma once
// service::ParseToolConfig: one parsed tool configuration, the XML document
// that describes the external tools the program installs on request: per
// tool its product, its one file and the repository it comes from, how it
// starts, its configuration files and its display names by language. It
// finds the tool that matches a product description and builds its
// tirem::ToolPackage.
//
// The document follows the rules of the update description (ParseUpdateInfo)
// with "toolconfig" as its top element; the lookup never tests a tool's role
// or version. A text that is no well-formed XML, another top element or no
// "packages" finds nothing (hx_UpdateInfoNotFound). Errors are merged into
// the hx::ErrorID* arguments; null drops them.
//
// Built for one request on the tool updater's thread and used there; no lock.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "startup/ToolPackage.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"
#include "xml/Document.h"

#include <map>
#include <string>
#include <utility>

namespace tirem {
class ProductInfo;
}

namespace service {

class ParseToolConfig : public hx::smart_ptr::Obj {
public:
  // `first` the highest, `second` the lowest accepted version.
  using SearchRange = std::pair<tirem::VersionInfo, tirem::VersionInfo>;
  using Macros = std::map<std::string, std::string>;

  // Parses the text up to its first zero byte.
  explicit ParseToolConfig(const std::string& text);
  ~ParseToolConfig() override;

  // Parses again, replacing the document: 0 on success, non-zero when the
  // text is not well-formed (the document is then empty).
  int init(const std::string& text);

  // The first tool whose name matches the product's application name (a
  // pattern) and whose os and flavour fit the product's texts (empty ones
  // match any), resolved; null with hx_UpdateInfoNotFound merged when none.
  SmartPtr<tirem::ToolPackage> findPackage(hx::ErrorID* error, const tirem::ProductInfo& product) const;

  // The matching of the update description over "package" elements.
  static xml::Node findPackageNode(hx::ErrorID* error, xml::Node start, const std::string& namePattern,
                                   tirem::_OS os, tirem::FLAVOUR flavour, tirem::COMPONENT_ROLE role,
                                   const SearchRange& range);
  // The first "package" of "toolconfig"/"packages", or null.
  static xml::Node beginPackage(const xml::Document& document);
  // The record of one "package" element; null for a null node. Only the
  // first "item" is read.
  SmartPtr<tirem::ToolPackage> resolvePackage(hx::ErrorID* error, xml::Node package) const;
  // "$(name)" to url of the repositories of "toolconfig"/"repositories".
  static Macros embeddedMacros(const xml::Document& document);
  // The url of the first repository of this configuration named exactly
  // `name` (untrimmed), with a final "/"; empty when there is none.
  std::string getRepositoryPath(const std::string& name) const;
  // As in the update description.
  static SmartPtr<tirem::Item> createItem(hx::ErrorID* error, const xml::Node& item, const Macros& macros);

protected:
  xml::Document mDocument;
};

}  // namespace service
