#include "startup/ProductInfo.h"

#include "ProductEnums.h"
#include "TextConversion.h"
#include "io/Path.h"
#include "io/unix/Folders.h"
#include "startup/ComponentInfo.h"
#include "startup/TiremStartModeConfig.h"
#include "startup/unix/RepositoryFiles.h"
#include "threading/SessionQueries.h"

namespace tirem {
namespace {

constexpr const char* kProductFolder = "norvale Software AG/tirem/";
constexpr const char* kToolsFolder = "norvale Software AG/tools";

std::string commonStorage()
{
  const std::string& folder = hx::io::Path::mCommonApplicationStorageDirectory;
  return folder.empty() ? hx::platform::resolveFolder("/Users/Shared/") : folder;
}

std::string localStorage()
{
  const std::string& folder = hx::io::Path::mLocalApplicationStorageDirectory;
  return folder.empty() ? hx::platform::resolveFolder("~") + "/" : folder;
}

bool matches(const std::string& mine, const std::string& theirs)
{
  return mine.empty() || theirs.empty() || mine == theirs;
}

void replaceWhenGiven(std::string& member, const std::string& text)
{
  if (!text.empty()) member = text;
}

// A folder that is not there is already removed.
hx::ErrorID removeTree(const std::string& folder)
{
  if (!platform::entryExists(folder)) return hx::NoError;
  return hx::io::Remove(folder, false, nullptr);
}

}  // namespace

ProductInfo::ProductInfo(const TiremStartModeConfig& config)
{
  init(config);
}

ProductInfo::ProductInfo(const std::string& companyName, const std::string& productName, FLAVOUR flavour,
                         const std::string& updateInfo)
{
  init(createApplicationName(companyName, productName), flavour, undefined, updateInfo);
}

ProductInfo::ProductInfo(const std::string& applicationName, FLAVOUR flavour, DEMAND demand,
                         const std::string& updateInfo)
{
  init(applicationName, flavour, demand, updateInfo);
}

ProductInfo::ProductInfo(const std::string& applicationName, FLAVOUR flavour, const std::string& updateInfo)
{
  init(applicationName, flavour, undefined, updateInfo);
}

void ProductInfo::init(const std::string& applicationName, FLAVOUR flavour, DEMAND demand,
                       const std::string& updateInfo)
{
  mOs = hx::toString(currentOS());
  mFlavour = hx::toString(flavour);
  mApplicationName = applicationName;
  mUpdateInfo = updateInfo;
  setDemand(demand);
}

void ProductInfo::init(const TiremStartModeConfig& config)
{
  init(config.getApplicationName(), release, undefined, config.mUpdateInfo);
}

void ProductInfo::init(const std::string& applicationName, const std::string& updateInfo)
{
  init(applicationName, release, undefined, updateInfo);
}

void ProductInfo::init(const std::string& applicationName, DEMAND demand, const std::string& updateInfo)
{
  init(applicationName, release, demand, updateInfo);
}

std::string ProductInfo::createApplicationName(const std::string& companyName, const std::string& productName)
{
  return companyName + "." + productName;
}

void ProductInfo::setApplicationName(const std::string& name)
{
  mApplicationName = name;
}

void ProductInfo::setOs(const std::string& os)
{
  mOs = os;
}

void ProductInfo::setFlavour(const std::string& flavour)
{
  mFlavour = flavour;
}

void ProductInfo::setDemand(const std::string& demand)
{
  mDemand = demand;
}

void ProductInfo::setDemand(DEMAND demand)
{
  mDemand = hx::toString(demand);
}

const std::string& ProductInfo::getApplicationName() const
{
  return mApplicationName;
}

void ProductInfo::merge(const std::string& applicationName, const std::string& os, const std::string& flavour)
{
  replaceWhenGiven(mApplicationName, applicationName);
  replaceWhenGiven(mOs, os);
  replaceWhenGiven(mFlavour, flavour);
}

bool ProductInfo::equals(const std::string& applicationName, const std::string& os, const std::string& flavour) const
{
  return matches(mApplicationName, applicationName) && matches(mOs, os) && matches(mFlavour, flavour);
}

bool ProductInfo::equals(const std::string& applicationName, const std::string& os, const std::string& flavour,
                         const std::string& demand) const
{
  return equals(applicationName, os, flavour) && matches(mDemand, demand);
}

FLAVOUR ProductInfo::currentFlavour()
{
  return tirem::currentFlavour();
}

std::string ProductInfo::getGlobalRoot()
{
  return commonStorage() + kProductFolder;
}

std::string ProductInfo::getUserRoot()
{
  return localStorage() + kProductFolder;
}

std::string ProductInfo::getToolsRoot()
{
  return commonStorage() + kToolsFolder;
}

std::string ProductInfo::getRepositoryRoot()
{
  return hx::threading::isElevated() ? getGlobalRoot() : getUserRoot();
}

std::string ProductInfo::expandTiremPath(const std::string& path)
{
  static const std::string placeholder = norvale::ToolDirectory;
  const std::string tools = getToolsRoot();
  std::string expanded;
  std::size_t from = 0;
  for (std::size_t at = path.find(placeholder); at != std::string::npos; at = path.find(placeholder, from)) {
    expanded.append(path, from, at - from).append(tools);
    from = at + placeholder.size();
  }
  expanded.append(path, from, std::string::npos);
  return hx::io::expandEnvironmentStrings(expanded);
}

std::string ProductInfo::getRepositoryLocationWoVersion(const std::string& applicationName,
                                                        const std::string& flavour, const ComponentInfo& component,
                                                        const std::string& root)
{
  if (component.mComponent == logging) return root + "Logs/";
  const bool common = component.mComponent == tirem_app || component.mComponent == flashplayer;
  return root + (common ? std::string("Common") : applicationName) + "/" + hx::toString(component.mComponent) + "/" +
         flavour + "/";
}

std::string ProductInfo::getRepositoryLocation(const ComponentInfo& component) const
{
  std::string location = getRepositoryLocationWoVersion(mApplicationName, mFlavour, component, getRepositoryRoot());
  if (component.mComponent != logging) location += component.mVersion.asString() + "/";
  return hx::io::toOSDependent(location);
}

hx::ErrorID ProductInfo::clearRepository()
{
  hx::ErrorID result = hx::NoError;
  hx::merge(&result, removeTree(getGlobalRoot()));
  hx::merge(&result, removeTree(getUserRoot()));
  return result;
}

hx::ErrorID ProductInfo::clearRepository(const ProductInfo& product)
{
  ProductInfo copy(product);
  ComponentInfo component;
  component.mComponent = artifacts;
  hx::ErrorID result = hx::NoError;
  for (const std::string& root : {getRepositoryRoot(), getUserRoot()}) {
    for (FLAVOUR flavour : {debug, release, dontCare}) {
      copy.init(copy.getApplicationName(), flavour, undefined, "");
      hx::merge(&result, removeTree(getRepositoryLocationWoVersion(copy.getApplicationName(), copy.mFlavour,
                                                                   component, root)));
    }
  }
  return result;
}

void ccSet(std::string* destination, const std::string& text)
{
  if (destination && !text.empty()) *destination = text;
}

}  // namespace tirem
