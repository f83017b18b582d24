#include "update/private/DescriptionDocument.h"

#include "BasicServiceText.h"
#include "TextConversion.h"
#include "startup/Item.h"
#include "update/ParseUpdateInfo.h"
#include "xml/Document.h"

#include <cstring>

namespace service::description {

namespace {

bool isElement(const xml::Node& node)
{
  return node.type() == xml::NODE_ELEMENT;
}

bool named(const xml::Node& node, const char* name)
{
  return isElement(node) && std::strcmp(node.name(), name) == 0;
}

// The elements below top/"repositories", in document order.
template <class F>
void forEachRepository(const xml::Document& document, const char* top, F&& visit)
{
  const xml::Node repositories = childElement(topElement(document, top), "repositories");
  for (xml::Node node = repositories.child(); node; node = node.next())
    if (isElement(node) && !visit(node)) return;
}

}  // namespace

xml::Node topElement(const xml::Document& document, const char* top)
{
  for (xml::Node node = document.node().child(); node; node = node.next())
    if (isElement(node)) return named(node, top) ? node : xml::Node();
  return xml::Node();
}

xml::Node childElement(const xml::Node& parent, const char* name)
{
  for (xml::Node node = parent.child(name); node; node = node.next(name))
    if (isElement(node)) return node;
  return xml::Node();
}

xml::Node firstPackage(const xml::Document& document, const char* top)
{
  return childElement(childElement(topElement(document, top), "packages"), "package");
}

std::map<std::string, std::string> repositoryMacros(const xml::Document& document, const char* top)
{
  std::map<std::string, std::string> macros;
  forEachRepository(document, top, [&macros](const xml::Node& repository) {
    macros["$(" + attribute(repository, "name") + ")"] = attribute(repository, "url");
    return true;
  });
  return macros;
}

std::string repositoryPath(const xml::Document& document, const char* top, const std::string& name)
{
  std::string path;
  forEachRepository(document, top, [&](const xml::Node& repository) {
    if (repository.attribute("name").defValue("") != name) return true;
    path = attribute(repository, "url");
    return false;
  });
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::map<std::string, std::string> packageMacros(const xml::Document& document, const char* top,
                                                 const xml::Node& package)
{
  std::map<std::string, std::string> macros = repositoryMacros(document, top);
  macros[tirem::Item::cOsMacro] = attribute(package, "os");
  macros[tirem::Item::cFlavorMacro] = attribute(package, "flavor");
  macros[tirem::Item::cPackagenameMacro] = attribute(package, "name");
  return macros;
}

tirem::_OS readOs(const std::string& text)
{
  return hx::fromString<tirem::_OS>(text, tirem::osUnknown, tirem::osDontCare);
}

tirem::FLAVOUR readFlavour(const std::string& text)
{
  return hx::fromString<tirem::FLAVOUR>(text, static_cast<tirem::FLAVOUR>(3), tirem::dontCare);
}

tirem::COMPONENT_ROLE readRole(const std::string& text)
{
  return hx::fromString<tirem::COMPONENT_ROLE>(text, tirem::roleUndefined, tirem::roleDontCare);
}

bool matches(const xml::Node& package, const std::string& namePattern, tirem::_OS os, tirem::FLAVOUR flavour,
             tirem::COMPONENT_ROLE role, const SearchRange& range)
{
  if (!named(package, "package")) return false;
  if (!hx::basic_service::EqualsWildcard(attribute(package, "name"), namePattern)) return false;
  if (os != tirem::osDontCare && readOs(attribute(package, "os")) != os) return false;
  if (flavour != tirem::dontCare) {
    const tirem::FLAVOUR own = readFlavour(attribute(package, "flavor"));
    if (own != flavour && own != tirem::dontCare) return false;
  }
  if (role != tirem::roleDontCare && readRole(attribute(package, "role")) != role) return false;
  const tirem::VersionInfo version = tirem::VersionInfo::createMinVersion(attribute(package, "version"));
  const bool belowTop = range.first.isAny() || version.isAny() || !range.first.less(version);
  const bool aboveBottom = range.second.isAny() || version.isAny() || !version.less(range.second);
  return belowTop && aboveBottom;
}

}  // namespace service::description
