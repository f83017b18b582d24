#pragma once
// What the update description and the tool configuration share: the two
// documents differ only in the name of their top element, so the rules for
// reaching their packages and repositories, reading attributes and
// enumerations, matching a package and building the macro map of a package
// live here once. Pure functions over a parsed document; the caller's
// thread, no state.
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"
#include "xml/Node.h"

#include <map>
#include <string>
#include <utility>

namespace xml {
class Document;
}

namespace service::description {

// The versions a lookup accepts: `first` the highest, `second` the lowest,
// both inclusive; "*" on either side accepts anything.
using SearchRange = std::pair<tirem::VersionInfo, tirem::VersionInfo>;

// The first element of the document when it is named `top`, else null (also
// without a document).
xml::Node topElement(const xml::Document& document, const char* top);
// The first element child named `name` of `parent`, or null.
xml::Node childElement(const xml::Node& parent, const char* name);
// The first "package" element of top/"packages", or null.
xml::Node firstPackage(const xml::Document& document, const char* top);

// "$(" + trimmed "name" + ")" to trimmed "url" for every element below
// top/"repositories" (whatever its name), later ones replacing earlier ones.
std::map<std::string, std::string> repositoryMacros(const xml::Document& document, const char* top);
// The trimmed "url" of the first element below top/"repositories" whose
// "name", untrimmed, is exactly `name`, with "/" appended when it lacks one;
// empty when there is none.
std::string repositoryPath(const xml::Document& document, const char* top, const std::string& name);
// The repository macros, then "$(os)", "$(flavor)" and "$(packagename)" of
// the package element.
std::map<std::string, std::string> packageMacros(const xml::Document& document, const char* top,
                                                 const xml::Node& package);

// The enumeration attributes: an empty text gives the "don't care" value,
// a name not in the table osUnknown, flavour value 3 (equal to no requested
// flavour) and roleUndefined.
tirem::_OS readOs(const std::string& text);
tirem::FLAVOUR readFlavour(const std::string& text);
tirem::COMPONENT_ROLE readRole(const std::string& text);

// Whether one "package" element matches: name pattern ("*" and "?"), then
// os, flavour, role and the version range, tested in that order.
bool matches(const xml::Node& package, const std::string& namePattern, tirem::_OS os, tirem::FLAVOUR flavour,
             tirem::COMPONENT_ROLE role, const SearchRange& range);

}  // namespace service::description
