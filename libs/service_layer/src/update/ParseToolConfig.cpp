#include "update/ParseToolConfig.h"

#include "TextConversion.h"
#include "startup/ProductInfo.h"
#include "update/ParseUpdateInfo.h"
#include "update/private/DescriptionDocument.h"

#include <QtCore/QLocale>

namespace service {

namespace {

constexpr const char* cToolConfigTop = "toolconfig";

// The system locale's name without its country: "de_DE" gives "de".
std::string systemLanguage()
{
  std::string name = QLocale::system().name().toStdString();
  if (name.size() > 2) name.erase(2, 3);
  return name;
}

}  // namespace

ParseToolConfig::ParseToolConfig(const std::string& text)
{
  init(text);
}

ParseToolConfig::~ParseToolConfig() = default;

int ParseToolConfig::init(const std::string& text)
{
  return mDocument.parse(text.data(), text.size());
}

SmartPtr<tirem::ToolPackage> ParseToolConfig::findPackage(hx::ErrorID* error, const tirem::ProductInfo& product) const
{
  const xml::Node found = findPackageNode(error, beginPackage(mDocument), product.mApplicationName,
                                          description::readOs(product.mOs), description::readFlavour(product.mFlavour),
                                          tirem::roleDontCare, SearchRange("*", "*"));
  return resolvePackage(error, found);
}

xml::Node ParseToolConfig::findPackageNode(hx::ErrorID* error, xml::Node start, const std::string& namePattern,
                                           tirem::_OS os, tirem::FLAVOUR flavour, tirem::COMPONENT_ROLE role,
                                           const SearchRange& range)
{
  return ParseUpdateInfo::findPackageNode(error, start, namePattern, os, flavour, role, range);
}

xml::Node ParseToolConfig::beginPackage(const xml::Document& document)
{
  return description::firstPackage(document, cToolConfigTop);
}

SmartPtr<tirem::ToolPackage> ParseToolConfig::resolvePackage(hx::ErrorID* error, xml::Node package) const
{
  if (!package) return SmartPtr<tirem::ToolPackage>();
  const std::string version = attribute(package, "version");
  const tirem::VersionInfo min = tirem::VersionInfo::createMinVersion(version);
  const tirem::VersionInfo max = tirem::VersionInfo::createMaxVersion(version);

  SmartPtr<tirem::ToolPackage> tool(new tirem::ToolPackage);
  tool->mProduct.merge(attribute(package, "name"), attribute(package, "os"), attribute(package, "flavor"));
  const Macros macros = description::packageMacros(mDocument, cToolConfigTop, package);

  const xml::Node item = description::childElement(package, "item");
  if (item) {
    tool->mItem = createItem(error, item, macros);
    if (min.isValid()) tool->mItem->mLowerBound = min;
    if (max.isValid()) tool->mItem->mUpperBound = max;
    tool->mStartParams = attribute(package, "startParams");
    tool->mConfigFileFilter = attribute(package, "configFileFilter");
    // Anything but "1" leaves the tool without the ZUD, the safe reading.
    tool->mNeedsZUD = hx::fromString<bool>(attribute(package, "needsZUD"), false, false);
  }

  const xml::Node names = description::childElement(package, "displayname");
  if (names) {
    xml::Node name = description::childElement(names, systemLanguage().c_str());
    if (!name) name = description::childElement(names, "en");
    if (name) tool->mDisplayName = name.asString();
  }
  return tool;
}

ParseToolConfig::Macros ParseToolConfig::embeddedMacros(const xml::Document& document)
{
  return description::repositoryMacros(document, cToolConfigTop);
}

std::string ParseToolConfig::getRepositoryPath(const std::string& name) const
{
  return description::repositoryPath(mDocument, cToolConfigTop, name);
}

SmartPtr<tirem::Item> ParseToolConfig::createItem(hx::ErrorID* error, const xml::Node& item, const Macros& macros)
{
  return ParseUpdateInfo::createItem(error, item, macros);
}

}  // namespace service
