#include "update/ParseUpdateInfo.h"

#include "StringUtils.h"
#include "TextConversion.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "mem/MemoryAtomList.h"
#include "io/Path.h"
#include "startup/ComponentInfo.h"
#include "startup/ProductInfo.h"
#include "update/private/DescriptionDocument.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace service {

namespace {

constexpr const char* cUpdateInfoTop = "updateinfo";

}  // namespace

std::string attribute(const xml::Node& node, const char* name)
{
  const xml::Attribute found = node.attribute(name);
  return found ? std::str_trim(found.value(), ' ') : std::string();
}

ParseUpdateInfo::ParseUpdateInfo(const std::string& text)
{
  init(text);
}

ParseUpdateInfo::ParseUpdateInfo(const hx::io::Path& path)
{
  std::ifstream file(path.GetCanonicalPath(), std::ios::binary);
  init(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

ParseUpdateInfo::ParseUpdateInfo(const hx::mem::MemoryAtomList& bytes)
{
  init(bytes);
}

ParseUpdateInfo::~ParseUpdateInfo() = default;

int ParseUpdateInfo::init(const std::string& text)
{
  return mDocument.parse(text.data(), text.size());
}

void ParseUpdateInfo::init(const hx::mem::MemoryAtomList& bytes)
{
  std::string text;
  bytes.peek(text);
  init(text);
}

SmartPtr<tirem::Package> ParseUpdateInfo::findPackage(hx::ErrorID* error, const tirem::ProductInfo& product) const
{
  Path path;
  return findPackage(error, product, path);
}

SmartPtr<tirem::Package> ParseUpdateInfo::findPackage(hx::ErrorID* error, const tirem::ProductInfo& product,
                                                      Path& path) const
{
  const xml::Node found = findPackageNode(error, beginPackage(mDocument), product.mApplicationName,
                                          description::readOs(product.mOs), description::readFlavour(product.mFlavour),
                                          tirem::roleDontCare, SearchRange("*", "*"));
  if (!found) return SmartPtr<tirem::Package>();
  return resolvePackage(error, found, path);
}

SmartPtr<tirem::Package> ParseUpdateInfo::findPackage(hx::ErrorID* error, tirem::_OS os, tirem::FLAVOUR flavour,
                                                      tirem::COMPONENT_ROLE role, const SearchRange& range) const
{
  const std::vector<SmartPtr<tirem::Package>> found = findPackages(os, flavour, role, range);
  if (found.empty()) {
    if (error) *error = hx::hx_UpdateInfoNotFound;
    return SmartPtr<tirem::Package>();
  }
  return found.front();
}

std::vector<SmartPtr<tirem::Package>> ParseUpdateInfo::findPackages(tirem::_OS os, tirem::FLAVOUR flavour,
                                                                    tirem::COMPONENT_ROLE role,
                                                                    const SearchRange& range) const
{
  std::vector<SmartPtr<tirem::Package>> found;
  for (xml::Node node = findPackageNode(nullptr, beginPackage(mDocument), "*", os, flavour, role, range); node;
       node = findPackageNode(nullptr, node.next("package"), "*", os, flavour, role, range))
    found.push_back(resolvePackage(nullptr, node));
  return found;
}

xml::Node ParseUpdateInfo::findPackageNode(hx::ErrorID* error, xml::Node start, const std::string& namePattern,
                                           tirem::_OS os, tirem::FLAVOUR flavour, tirem::COMPONENT_ROLE role,
                                           const SearchRange& range)
{
  for (xml::Node node = start; node; node = node.next("package"))
    if (description::matches(node, namePattern, os, flavour, role, range)) return node;
  hx::merge(error, hx::hx_UpdateInfoNotFound);
  return xml::Node();
}

xml::Node ParseUpdateInfo::beginPackage(const xml::Document& document)
{
  return description::firstPackage(document, cUpdateInfoTop);
}

SmartPtr<tirem::Package> ParseUpdateInfo::resolvePackage(hx::ErrorID* error, xml::Node package) const
{
  Path path;
  return resolvePackage(error, package, path);
}

SmartPtr<tirem::Package> ParseUpdateInfo::resolvePackage(hx::ErrorID* error, xml::Node package, Path& path) const
{
  if (!package) return SmartPtr<tirem::Package>();
  const std::string name = attribute(package, "name");
  const std::string os = attribute(package, "os");
  const std::string flavour = attribute(package, "flavor");
  const std::string startParams = attribute(package, "startParams");
  const std::string version = attribute(package, "version");
  const tirem::VersionInfo min = tirem::VersionInfo::createMinVersion(version);
  const tirem::VersionInfo max = tirem::VersionInfo::createMaxVersion(version);

  SmartPtr<tirem::Package> result(new tirem::Package);
  result->mProduct.merge(name, os, flavour);
  const Macros macros = description::packageMacros(mDocument, cUpdateInfoTop, package);

  path.nodes.push_back(package.get());
  ++path.resolved;
  for (xml::Node child = package.child(); child; child = child.next()) {
    if (child.type() != xml::NODE_ELEMENT) continue;
    const std::string element = child.name();
    if (element == "item") {
      SmartPtr<tirem::Item> item = createItem(error, child, macros);
      result->mItems.push_back(item);
      if (result->mMainItem) continue;
      result->mMainItem = item;
      if (min.isValid()) item->mLowerBound = min;
      if (max.isValid()) item->mUpperBound = max;
      result->mStartParams = startParams;
    } else if (element == "depend_on_package") {
      tirem::ProductInfo needed;
      needed.mApplicationName = attribute(child, "name");
      const std::string neededOs = attribute(child, "os");
      needed.mOs = neededOs.empty() ? hx::toString(tirem::currentOS()) : neededOs;
      const std::string neededFlavour = attribute(child, "flavor");
      needed.mFlavour = neededFlavour.empty() ? flavour : neededFlavour;

      const xml::Node found = findPackageNode(error, beginPackage(mDocument), needed.mApplicationName,
                                              description::readOs(needed.mOs),
                                              description::readFlavour(needed.mFlavour), tirem::roleDontCare,
                                              SearchRange("*", "*"));
      if (!found) continue;
      const bool cycle = std::find(path.nodes.begin(), path.nodes.end(), found.get()) != path.nodes.end();
      const bool deep = path.nodes.size() >= cMaxDependencyDepth;
      if (cycle || deep || path.resolved >= cMaxResolvedPackages) {
        if (!path.refusalLogged) {
          HX_LOG(hx::LogError) << "dependency '" << needed.mApplicationName << "' of package '" << name
                             << "' refused: "
                             << (cycle  ? "it leads back to a package being resolved"
                                 : deep ? "the chain of dependencies is too deep"
                                        : "the description names too many dependencies");
        }
        path.refusalLogged = true;
        hx::merge(error, hx::hx_UpdateInfoNotFound);
        continue;
      }
      result->mDependencies.push_back(resolvePackage(error, found, path));
    }
  }
  path.nodes.pop_back();
  return result;
}

ParseUpdateInfo::Macros ParseUpdateInfo::embeddedMacros(const xml::Document& document)
{
  return description::repositoryMacros(document, cUpdateInfoTop);
}

void ParseUpdateInfo::embeddedMacros(Macros* macros) const
{
  if (!macros) return;
  for (const auto& [key, value] : embeddedMacros(mDocument)) macros->emplace(key, value);
}

std::string ParseUpdateInfo::getRepositoryPath(const std::string& name) const
{
  return description::repositoryPath(mDocument, cUpdateInfoTop, name);
}

hx::ErrorID ParseUpdateInfo::getComponentInfo(tirem::ComponentInfo* info, xml::Node node) const
{
  if (!info) return hx::NoError;
  *info = tirem::ComponentInfo();
  if (!node) return hx::NoError;
  info->mVersion = tirem::VersionInfo::createMinVersion(attribute(node, "fileversion"));
  const std::string url = attribute(node, "url");
  const std::string source = attribute(node, "src");
  const std::string repository = attribute(node, "repository");
  if (!url.empty())
    info->mLocation = url;
  else if (!source.empty() && !repository.empty())
    info->mLocation = getRepositoryPath(repository) + source;
  return hx::NoError;
}

SmartPtr<tirem::Item> ParseUpdateInfo::createItem(hx::ErrorID* error, const xml::Node& item, const Macros& macros)
{
  const auto orAny = [](const std::string& text) { return text.empty() ? std::string("*") : text; };
  return tirem::Item::create(error, attribute(item, "local"), attribute(item, "remote"),
                             orAny(attribute(item, "minv")), orAny(attribute(item, "maxv")), macros);
}

namespace {

// One pass: each key in sorted order, every occurrence replaced, the search
// going on after the inserted value. Built by appending, so that a long
// text costs linear time; stops once the text passes the bound.
std::string replaceOnce(const std::string& text, const ParseUpdateInfo::Macros& macros)
{
  std::string result = text;
  for (const auto& [key, value] : macros) {
    if (key.empty()) continue;
    std::size_t at = result.find(key);
    if (at == std::string::npos) continue;
    std::string replaced;
    std::size_t from = 0;
    for (; at != std::string::npos; at = result.find(key, from)) {
      replaced.append(result, from, at - from).append(value);
      from = at + key.size();
      if (replaced.size() > ParseUpdateInfo::cMaxExpandedLength) return replaced;
    }
    replaced.append(result, from, std::string::npos);
    result = std::move(replaced);
  }
  return result;
}

}  // namespace

std::string ParseUpdateInfo::replaceMacros(const std::string& text, const Macros& macros)
{
  std::string current = text;
  for (unsigned pass = 0; pass <= cMaxMacroPasses; ++pass) {
    std::string next = replaceOnce(current, macros);
    if (next == current) return current;
    if (next.size() > cMaxExpandedLength) break;
    current = std::move(next);
  }
  HX_LOG(hx::LogError) << "macro expansion of '" << text.substr(0, 256) << "' does not settle; the path is dropped";
  return std::string();
}

}  // namespace service
