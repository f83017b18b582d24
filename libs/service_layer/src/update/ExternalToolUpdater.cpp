#include "update/ExternalToolUpdater.h"

#include "StringUtils.h"
#include "TextConversion.h"
#include "io/Attribute.h"
#include "io/Path.h"
#include "io/unix/Folders.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "startup/Item.h"
#include "startup/Package.h"
#include "startup/ProductInfo.h"
#include "startup/TiremEnums.h"
#include "startup/ToolPackage.h"
#include "transport/Url.h"
#include "update/ParseToolConfig.h"
#include "service/WhileConnected.h"
#include "update/private/PackageSignature.h"

#include <map>

namespace service {

namespace {
// The default company name, between the shared root and "/tools/".
constexpr const char* cCompanyFolder = "norvale software ag";
constexpr const char* cToolVersion = "1.0.0.0";
}  // namespace

std::string ExternalToolUpdater::toolsFolder()
{
  const std::string& shared = hx::io::Path::mCommonApplicationStorageDirectory;
  return (shared.empty() ? hx::platform::resolveFolder("/Users/Shared/") : shared) + cCompanyFolder + "/tools/";
}

ExternalToolUpdater::ExternalToolUpdater()
{
  mMacros[tirem::Item::cLocalrepositoryMacro] = toolsFolder();
}

ExternalToolUpdater::~ExternalToolUpdater()
{
  disconnect_all();
}

SmartPtr<tirem::Package> ExternalToolUpdater::createPackage(const hx::io::Path& target, const sl::Url& url,
                                                            hx::ErrorID& error) const
{
  SmartPtr<tirem::Package> package(new tirem::Package);
  package->mProduct.merge(target.GetParent().GetFile(), hx::toString(tirem::currentOS()),
                          hx::toString(tirem::currentFlavour()));
  const SmartPtr<tirem::Item> item = tirem::Item::create(&error, target.GetCanonicalPath(), url.toString(),
                                                         cToolVersion, cToolVersion, {});
  package->mMainItem = item;
  package->mItems.push_back(item);
  return package;
}

void ExternalToolUpdater::updateApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done,
                                     const ProgressCallback& progress)
{
  initState();
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::Package> package = createPackage(target, url, error);
  updateOrFinishPackage(error, package, done, progress);
}

void ExternalToolUpdater::findApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done)
{
  initState();
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::Package> package = createPackage(target, url, error);
  const hx::ErrorID found = findExistingPackageContent(package);
  if (found != hx::NoError) {
    hx::merge(&error, found);
  } else {
    EntryPoint point;
    point.mPath = mEntry;
    point.mVersion.reset();
    mEntries.push_back(point);
  }
  finish(error, done);
}

void ExternalToolUpdater::findToolInfo(const std::string& name, const sl::Url& configuration,
                                       const ToolFoundCallback& onFound, const UpdateCallback& onError)
{
  getUpdateInfoDoc(
      configuration.toString(),
      whileConnected(this, [this, name, onFound, onError](const std::string& text) {
        onToolConfig(text, name, onFound, onError);
      }),
      whileConnected(this, [onError](hx::ErrorID error) {
        if (onError) onError(error);
      }));
}

void ExternalToolUpdater::onToolConfig(const std::string& text, const std::string& name,
                                       const ToolFoundCallback& onFound, const UpdateCallback& onError)
{
  const SmartPtr<ParseToolConfig> configuration(new ParseToolConfig(text));
  const tirem::ProductInfo product(name, tirem::debug, std::string());
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::ToolPackage> tool = configuration->findPackage(&error, product);
  if (error == hx::NoError && (!tool || !tool->mItem)) {
    // A tool of the configuration without a file has nothing to deploy.
    HX_LOG(hx::LogError) << "the tool '" << name << "' of the configuration names no item";
    error = hx::hx_WrongParameter;
  }
  if (error == hx::NoError) {
    tirem::Item& item = *tool->mItem;
    item.mProperties[tirem::Item::cVersionMacro] = item.mLowerBound.asString();
    item.mLocal = std::replace(item.mLocal, item.mProperties);
    item.mRemote = std::replace(item.mRemote, item.mProperties);
    if (onFound) onFound(tool);
    return;
  }
  if (onError) onError(error);
}

void ExternalToolUpdater::findApps(tirem::COMPONENT_ROLE, const SearchRange&, const std::string&,
                                   const UpdateCallback&)
{
}

void ExternalToolUpdater::updateApps(tirem::COMPONENT_ROLE, const SearchRange&, const std::string&,
                                     const UpdateCallback&, const ProgressCallback&)
{
}

bool ExternalToolUpdater::isValidDownload(const tirem::VersionInfo& version, const std::string& path) const
{
  if (!version.isValid() && !isZipArchive(path)) {
    HX_LOG(hx::LogError) << "the tool '" << path << "' is refused: it is no zip archive and carries no version";
    return false;
  }
  std::string why;
  if (!PackageSignature::verify(path, &why)) {
    HX_LOG(hx::LogError) << "the tool '" << path << "' is refused: " << why;
    return false;
  }
  return true;
}

void ExternalToolUpdater::findMissingItem(const SmartPtr<ItemPaths>& record)
{
  if (!record->mFoundItemDirs.empty()) return;
  GenericUpdate::findMissingItem(&record->mFoundItemDirs, record->mSearchPaths, record->mLocalFile);
  removeDuplicates(record->mFoundItemDirs);
}

bool ExternalToolUpdater::isEntryInPlace(const SmartPtr<ItemPaths>&) const
{
  return !mEntry.empty() && hx::io::exist(mEntry);
}

}  // namespace service
