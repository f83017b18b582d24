#include "startup/Item.h"

namespace tirem {
namespace {

std::string joinedWithSlashes(std::initializer_list<std::string> parts)
{
  std::string path;
  for (const std::string& part : parts) path += part + "/";
  return path;
}

VersionInfo readBound(const std::string& text)
{
  return VersionInfo::createMinVersion(text.empty() ? std::string("*") : text);
}

}  // namespace

const std::string Item::cOsMacro = "$(os)";
const std::string Item::cVersionMacro = "$(version)";
const std::string Item::cLocalrepositoryMacro = "$(localrepository)";
const std::string Item::cFlavorMacro = "$(flavor)";
const std::string Item::cPackagenameMacro = "$(packagename)";
// Made after the macro names above: one translation unit initialises in order.
const std::string Item::cDefaultLibPath =
    joinedWithSlashes({cLocalrepositoryMacro, "Common", cPackagenameMacro, cFlavorMacro, cVersionMacro});
const std::string Item::cDefaultAppEntryPath =
    joinedWithSlashes({cLocalrepositoryMacro, cPackagenameMacro, cFlavorMacro, cVersionMacro});

Item::~Item() = default;

SmartPtr<Item> Item::create(hx::ErrorID* error, const std::string& local, const std::string& remote,
                            const std::string& lowerBound, const std::string& upperBound,
                            const std::map<std::string, std::string>& properties)
{
  SmartPtr<Item> item(new Item);
  item->mProperties = properties;
  item->mLocal = local;
  item->mRemote = remote;
  const hx::ErrorID result = local.empty() || remote.empty() ? hx::sl_ValueMissing : hx::NoError;
  item->mLowerBound = readBound(lowerBound);
  item->mUpperBound = readBound(upperBound);
  if (error) hx::merge(error, result);
  return item;
}

}  // namespace tirem
