#include "update/GenericUpdate.h"

#include "deflate/ZipUtils.h"
#include "io/Attribute.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "log/LogTiming.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "startup/ProductInfo.h"
#include "update/ParseUpdateInfo.h"
#include "service/WhileConnected.h"
#include "update/private/PackageSignature.h"

#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <minizip/unzip.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <list>
#include <memory>
#include <system_error>
#include <utility>

namespace service {

namespace fs = std::filesystem;

namespace {

const std::string& versionMacro()
{
  return tirem::Item::cVersionMacro;
}

std::string expand(const std::string& text, const GenericUpdate::Macros& macros)
{
  return ParseUpdateInfo::replaceMacros(text, macros);
}

std::string upper(const std::string& text)
{
  std::string result = text;
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return result;
}

bool endsWith(const std::string& text, const std::string& tail)
{
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder text without its final "/".
std::string withoutSlash(const std::string& folder)
{
  return endsWith(folder, "/") && folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

bool hasParentComponent(const std::string& path)
{
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Moves every entry of `from` into `to`, replacing what is there; folders
// that exist on both sides are merged. No link is followed on either side.
hx::ErrorID moveEntries(const fs::path& from, const fs::path& to)
{
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return hx::hx_CouldNotWriteFile;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
    const fs::path target = to / entry.path().filename();
    const fs::file_status source = entry.symlink_status();
    const fs::file_status present = fs::symlink_status(target, error);
    if (fs::is_directory(source) && fs::is_directory(present)) {
      if (const hx::ErrorID moved = moveEntries(entry.path(), target); moved != hx::NoError) return moved;
      continue;
    }
    if (fs::exists(present) && (fs::is_directory(present) || fs::is_directory(source))) fs::remove_all(target, error);
    fs::rename(entry.path(), target, error);
    if (error) return hx::hx_CouldNotWriteFile;
  }
  return error ? hx::hx_CouldNotWriteFile : hx::NoError;
}

// Extracts the archive completely into a fresh folder beside `dir`, then
// moves the result into `dir`; the temporary folder is gone afterwards.
hx::ErrorID extractThroughTemporary(const std::string& dir, const std::string& file)
{
  unzFile archive = unzOpen(file.c_str());
  if (!archive) return hx::hx_WrongFormat;
  if (unzGoToFirstFile(archive) != UNZ_OK) {
    unzClose(archive);
    return hx::hx_WrongFormat;
  }
  const fs::path target(withoutSlash(hx::io::unifyPath(dir)));
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".unpack-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    unzClose(archive);
    return hx::hx_CouldNotWriteFile;
  }
  const fs::path temporary(pattern);
  hx::ErrorID result = hx::deflate::unzip(temporary.string() + "/", archive, true, true);
  unzClose(archive);
  if (result == hx::NoError) result = moveEntries(temporary, target);
  fs::remove_all(temporary, error);
  return result;
}

}  // namespace

GenericUpdate::ItemPaths::~ItemPaths() = default;

GenericUpdate::GenericUpdate() : GenericUpdate(nullptr) {}

GenericUpdate::GenericUpdate(ServiceRepository* repository)
{
  set(repository);
  mMacros[tirem::Item::cLocalrepositoryMacro] = tirem::ProductInfo::getRepositoryRoot();
}

GenericUpdate::~GenericUpdate()
{
  disconnect_all();
}

void GenericUpdate::initState()
{
  UpdateBase::initState();
  mEntry.clear();
  mEntries.clear();
}

void GenericUpdate::overrule(const Macros& overrules)
{
  mOverrules = overrules;
}

void GenericUpdate::finish(hx::ErrorID result, const UpdateCallback& done)
{
  ++mFinished;
  if (done) done(result);
}

void GenericUpdate::onFailure(hx::ErrorID error, const UpdateCallback& done)
{
  finish(error, done);
}

tirem::VersionInfo GenericUpdate::version() const
{
  return tryReadVersion(mEntry);
}

void GenericUpdate::appendEntryPoint(const SmartPtr<tirem::Package>& package)
{
  EntryPoint point;
  point.mPath = mEntry;
  point.mVersion = version();
  point.mStartParams = package ? package->mStartParams : std::string();
  mEntries.push_back(point);
}

// ---- requests

void GenericUpdate::findApps(tirem::COMPONENT_ROLE role, const SearchRange& range, const std::string& url,
                             const UpdateCallback& done)
{
  initState();
  getUpdateInfoDoc(
      url,
      whileConnected(this, [this, role, range, done](const std::string& text) {
        onUpdateInfoForFindExistingApps(text, role, range, done);
      }),
      whileConnected(this, [this, done](hx::ErrorID error) { onFailure(error, done); }));
}

void GenericUpdate::onUpdateInfoForFindExistingApps(const std::string& text, tirem::COMPONENT_ROLE role,
                                                    const SearchRange& range, const UpdateCallback& done)
{
  const ParseUpdateInfo description(text);
  hx::ErrorID first = hx::NoError;
  for (const SmartPtr<tirem::Package>& package :
       description.findPackages(tirem::currentOS(), tirem::currentFlavour(), role, range)) {
    const hx::ErrorID found = findExistingPackageContent(package);
    if (found != hx::NoError)
      hx::merge(&first, found);
    else
      appendEntryPoint(package);
  }
  finish(mEntries.empty() ? first : hx::NoError, done);
}

hx::ErrorID GenericUpdate::findExistingPackageContent(const SmartPtr<tirem::Package>& package)
{
  hx::ErrorID result = hx::NoError;
  if (!package || !package->mMainItem) {
    result = hx::hx_WrongParameter;
  } else {
    const Macros macros = merge(&mMacros, &mOverrules);
    const SmartPtr<ItemPaths> record = createItemPathsFromItem(*package->mMainItem, *package->mMainItem, &macros);
    addRepositoryPaths(record);
    findMissingItem(record);
    if (record->mFoundItemDirs.empty()) {
      result = hx::hx_DoesNotExists;
    } else {
      mEntry = unifyPath(record->mFoundItemDirs.front() + record->mLocalFile);
      if (!hx::io::exist(mEntry)) result = hx::hx_DoesNotExists;
    }
  }
  if (result != hx::NoError) mEntry.clear();
  return result;
}

void GenericUpdate::updateApps(tirem::COMPONENT_ROLE role, const SearchRange& range, const std::string& url,
                               const UpdateCallback& done, const ProgressCallback& progress)
{
  initState();
  getUpdateInfoDoc(
      url,
      whileConnected(this, [this, role, range, done, progress](const std::string& text) {
        onUpdateInfoForUpdate(text, role, range, done, progress);
      }),
      whileConnected(this, [this, done](hx::ErrorID error) { onFailure(error, done); }));
}

void GenericUpdate::onUpdateInfoForUpdate(const std::string& text, tirem::COMPONENT_ROLE role,
                                          const SearchRange& range, const UpdateCallback& done,
                                          const ProgressCallback& progress)
{
  const ParseUpdateInfo description(text);
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::Package> package =
      description.findPackage(&error, tirem::currentOS(), tirem::currentFlavour(), role, range);
  updateOrFinishPackage(package ? hx::NoError : hx::hx_UpdateInfoNotFound, package, done, progress);
}

void GenericUpdate::updateOrFinishPackage(hx::ErrorID error, const SmartPtr<tirem::Package>& package,
                                          const UpdateCallback& done, const ProgressCallback& progress)
{
  if (error != hx::NoError) {
    onFinishUpdate(error, done, package, SmartPtr<ItemPaths>());
    return;
  }
  updatePackage(package, done, progress);
}

void GenericUpdate::updatePackage(const SmartPtr<tirem::Package>& package, const UpdateCallback& done,
                                  const ProgressCallback& progress)
{
  if (!package || !package->mMainItem) {
    onFinishUpdate(hx::hx_WrongParameter, done, package, SmartPtr<ItemPaths>());
    return;
  }
  const Macros macros = merge(&mMacros, &mOverrules);
  const SmartPtr<tirem::Item> item = package->mMainItem;
  const SmartPtr<ItemPaths> record = createItemPathsFromItem(*item, *item, &macros);
  addSearchPaths(record);
  findMissingItem(record);
  findArchiveForMissingItem(record);
  const UpdateCallback finished = [this, done, package, record](hx::ErrorID result) {
    onFinishUpdate(result, done, package, record);
  };
  downloadMissingArchive(
      record, item,
      whileConnected(this, [this, record, item, finished](hx::ErrorID result) {
        onDownloadMissingArchiveDone(result, record, item, finished);
      }),
      progress);
}

void GenericUpdate::onDownloadMissingArchiveDone(hx::ErrorID result, const SmartPtr<ItemPaths>& record,
                                                 const SmartPtr<tirem::Item>& item, const UpdateCallback& done)
{
  supplyMissingItem(record);
  item->mProperties = merge(&item->mProperties, &record->mMacros);
  mEntry = unifyPath(expand(item->mLocal, item->mProperties));
  if (done) done(result);
}

void GenericUpdate::onFinishUpdate(hx::ErrorID result, const UpdateCallback& done,
                                   const SmartPtr<tirem::Package>& package, const SmartPtr<ItemPaths>& record)
{
  if (result == hx::NoError && record) {
    // The archive step reports only what it did itself; whether the entry
    // really is in place shows here.
    if (!isEntryInPlace(record)) {
      result = record->mSupplyError != hx::NoError ? record->mSupplyError : hx::hx_DoesNotExists;
      HX_LOG(hx::LogError) << "the entry '" << mEntry << "' is not in place after the update: " << result;
    }
  }
  if (result == hx::NoError) appendEntryPoint(package);
  finish(result, done);
}

bool GenericUpdate::isEntryInPlace(const SmartPtr<ItemPaths>& record) const
{
  if (mEntry.empty() || !hx::io::exist(mEntry)) return false;
  const tirem::VersionInfo& min = record->mMinVersion;
  const tirem::VersionInfo& max = record->mMaxVersion;
  if (min.isAny() && max.isAny()) return true;
  const tirem::VersionInfo found = version();
  return found.isValid() && inRange(found, min, max);
}

void GenericUpdate::findPackage(const tirem::ProductInfo& product, const UpdatePackageCallback& onPackage,
                                const UpdateCallback& onError)
{
  hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0,
                   MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - UpdateBase::findPackage");
  getUpdateInfoDoc(
      product.mUpdateInfo,
      whileConnected(this, [this, product, onPackage, onError](const std::string& text) {
        onUpdateInfoForFindPackage(text, product, onPackage, onError);
      }),
      whileConnected(this, [onError](hx::ErrorID error) {
        if (onError) onError(error);
      }));
}

void GenericUpdate::onUpdateInfoForFindPackage(const std::string& text, const tirem::ProductInfo& product,
                                               const UpdatePackageCallback& onPackage, const UpdateCallback& onError)
{
  const ParseUpdateInfo description(text);
  hx::ErrorID error = hx::NoError;
  const SmartPtr<tirem::Package> package = description.findPackage(&error, product);
  hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0,
                   MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - stop retrieveUpdateInfo");
  if (!package) {
    if (onError) onError(error != hx::NoError ? error : hx::hx_UpdateInfoNotFound);
    return;
  }
  if (onPackage) onPackage(package);
}

// ---- item-level steps

GenericUpdate::Macros GenericUpdate::merge(const Macros* first, const Macros* second)
{
  Macros result = first ? *first : Macros();
  if (second)
    for (const auto& [key, value] : *second) result[key] = value;
  return result;
}

SmartPtr<GenericUpdate::ItemPaths> GenericUpdate::createItemPathsFromItem(const tirem::Item& item,
                                                                          const tirem::Item& installItem,
                                                                          const Macros* macros)
{
  SmartPtr<ItemPaths> record(new ItemPaths);
  record->mMinVersion = item.mLowerBound;
  record->mMaxVersion = item.mUpperBound;
  record->mMacros = merge(&item.mProperties, macros);
  const auto local = splitPath(item.mLocal);
  const auto remote = splitPath(item.mRemote);
  const Macros installMacros = merge(&installItem.mProperties, macros);
  record->mLocalFile = unifyPath(expand(local.second, record->mMacros));
  record->mRemoteFile = unifyPath(expand(remote.second, record->mMacros));
  record->mRemoteDir = unifyPath(expand(remote.first, record->mMacros));
  record->mLocalDir = unifyPath(expand(local.first, record->mMacros));
  record->mInstallDir = unifyPath(expand(splitPath(installItem.mLocal).first, installMacros));
  if (record->mLocalFile.empty()) record->mLocalFile = record->mRemoteFile;
  return record;
}

bool GenericUpdate::inRange(const tirem::VersionInfo& v, const tirem::VersionInfo& min, const tirem::VersionInfo& max)
{
  const bool aboveMin = min.isAny() || v.isAny() || !v.less(min);
  const bool belowMax = max.isAny() || v.isAny() || !max.less(v);
  return aboveMin && belowMax;
}

void GenericUpdate::addRepositoryPaths(SearchList* list, const std::string& localDir, const tirem::VersionInfo& min,
                                       const tirem::VersionInfo& max)
{
  if (!list) return;
  if (!contains(localDir, versionMacro())) {
    list->push_front(unifyPath(localDir));
    return;
  }
  if (!min.isValid() || !max.isValid()) return;
  const auto [prefix, suffix] = split_first_of(localDir, versionMacro());
  std::list<std::string> names;
  if (hx::io::Path(prefix, false).ListDirectory(names) != hx::NoError) return;
  // Ordered by version; of names reading as the same version the first
  // listed stays.
  std::vector<std::pair<tirem::VersionInfo, std::string>> versions;
  for (const std::string& name : names) {
    tirem::VersionInfo version;
    version.initMin(name);
    if (!version.isValid() || !inRange(version, min, max)) continue;
    const auto same = std::find_if(versions.begin(), versions.end(), [&](const auto& known) {
      return !known.first.less(version) && !version.less(known.first);
    });
    if (same == versions.end()) versions.emplace_back(version, name);
  }
  std::stable_sort(versions.begin(), versions.end(),
                   [](const auto& left, const auto& right) { return left.first.less(right.first); });
  for (const auto& [version, name] : versions) list->push_front(unifyPath(prefix + name + "/" + suffix));
}

void GenericUpdate::addRepositoryPaths(const SmartPtr<ItemPaths>& record)
{
  addRepositoryPaths(&record->mSearchPaths, record->mLocalDir, record->mMinVersion, record->mMaxVersion);
}

void GenericUpdate::addLocalSearchPaths(SearchList* list)
{
  if (!list) return;
  list->push_back(unifyPath(hx::io::Path::mApplicationDirectory));
  list->push_back(unifyPath(hx::io::Path::GetWorkingDirectory().GetCanonicalPath()));
}

void GenericUpdate::addSearchPaths(const SmartPtr<ItemPaths>& record)
{
  addLocalSearchPaths(&record->mSearchPaths);
  addRepositoryPaths(record);
  removeDuplicates(record->mSearchPaths);
}

void GenericUpdate::removeDuplicates(SearchList& list)
{
  SearchList kept;
  for (const std::string& text : list)
    if (std::find(kept.begin(), kept.end(), text) == kept.end()) kept.push_back(text);
  list.swap(kept);
}

void GenericUpdate::findMissingItem(SearchList* found, const SearchList& search, const std::string& fileName)
{
  if (!found || fileName.empty()) return;
  for (const std::string& folder : search) {
    const hx::io::Path path(folder + fileName, true);
    if ((path.getAttributes() & hx::io::ATTR_FILE) == 0) continue;
    found->push_back(unifyPath(path.GetParent().GetCanonicalPath()));
  }
}

tirem::VersionInfo GenericUpdate::filterItemList(SearchList* list, const std::string& fileName,
                                                 const tirem::VersionInfo& min, const tirem::VersionInfo& max)
{
  tirem::VersionInfo result;
  if (!list) return result;
  const bool any = min.isAny() && max.isAny();
  SearchList accepted;
  for (auto entry = list->rbegin(); entry != list->rend(); ++entry) {
    const tirem::VersionInfo v = tryReadVersion(*entry + fileName);
    if (any || (v.isValid() && inRange(v, min, max))) {
      accepted.push_front(*entry);
      result = v;
    }
  }
  list->swap(accepted);
  if (list->empty()) result.reset();
  return result;
}

void GenericUpdate::findMissingItem(const SmartPtr<ItemPaths>& record)
{
  if (!record->mFoundItemDirs.empty()) return;
  findMissingItem(&record->mFoundItemDirs, record->mSearchPaths, record->mLocalFile);
  removeDuplicates(record->mFoundItemDirs);
  const tirem::VersionInfo v =
      filterItemList(&record->mFoundItemDirs, record->mLocalFile, record->mMinVersion, record->mMaxVersion);
  record->mMacros[versionMacro()] = v.asString();
}

void GenericUpdate::findArchiveForMissingItem(const SmartPtr<ItemPaths>& record)
{
  if (!record->mFoundItemDirs.empty() || !record->mFoundArchiveDirs.empty()) return;
  findMissingItem(&record->mFoundArchiveDirs, record->mSearchPaths, record->mRemoteFile);
  removeDuplicates(record->mFoundArchiveDirs);
  const tirem::VersionInfo v =
      filterItemList(&record->mFoundArchiveDirs, record->mRemoteFile, record->mMinVersion, record->mMaxVersion);
  record->mMacros[versionMacro()] = v.asString();
}

void GenericUpdate::findMissingItems(const ItemPathsList& records)
{
  for (const SmartPtr<ItemPaths>& record : records) findMissingItem(record);
}

void GenericUpdate::findArchivesForMissingItems(const ItemPathsList& records)
{
  for (const SmartPtr<ItemPaths>& record : records) findArchiveForMissingItem(record);
}

void GenericUpdate::downloadMissingArchive(const SmartPtr<ItemPaths>& record, const SmartPtr<tirem::Item>& item,
                                           const UpdateCallback& done, const ProgressCallback& progress)
{
  if (!record->mFoundItemDirs.empty()) {
    if (done) done(hx::NoError);
    return;
  }
  if (!record->mFoundArchiveDirs.empty()) {
    // An archive found on disk is unpacked next: it passes the same
    // acceptance as a downloaded one.
    const std::string archive = record->mFoundArchiveDirs.front() + record->mRemoteFile;
    if (!isValidDownload(tryReadVersion(archive), archive)) {
      record->mFoundArchiveDirs.clear();
      if (done) done(hx::sl_UnknownVersion);
      return;
    }
    if (done) done(hx::NoError);
    return;
  }
  if (record->mLocalDir.empty() || record->mRemoteDir.empty()) {
    if (done) done(hx::hx_WrongParameter);
    return;
  }
  const std::string location = record->mRemoteDir + record->mRemoteFile;
  const std::string localArchive = expand(record->mLocalDir + record->mRemoteFile, record->mMacros);
  if (hx::io::exist(localArchive)) {
    onArchiveDownloaded(localArchive, record, item, done);
    return;
  }
  const std::string folder = record->mLocalDir;
  const auto onSignatureFailed = [this, record, item, done](const std::string& archive, hx::ErrorID error) {
    if (error == hx::sl_ApplicationCancelsPackage) {
      if (done) done(error);
      return;
    }
    // The acceptance below refuses the archive for want of a signature.
    HX_LOG(hx::LogError) << "the signature of '" << archive << "' could not be downloaded: " << error;
    onArchiveDownloaded(archive, record, item, done);
  };
  downloadArchive(
      folder, location,
      whileConnected(this,
              [this, folder, location, record, item, done, onSignatureFailed](const std::string& archive) {
                downloadArchive(
                    folder, PackageSignature::signaturePath(location),
                    whileConnected(this,
                            [this, archive, record, item, done](const std::string& signature) {
                              // Kept under the archive's name, whatever the
                              // final URL called it.
                              const std::string wanted = PackageSignature::signaturePath(archive);
                              std::error_code error;
                              if (signature != wanted) fs::rename(signature, wanted, error);
                              onArchiveDownloaded(archive, record, item, done);
                            }),
                    whileConnected(this, [archive, onSignatureFailed](hx::ErrorID error) { onSignatureFailed(archive, error); }),
                    ProgressCallback());
              }),
      whileConnected(this, [done](hx::ErrorID error) {
        if (done) done(error);
      }),
      progress);
}

void GenericUpdate::onArchiveDownloaded(const std::string& path, const SmartPtr<ItemPaths>& record,
                                        const SmartPtr<tirem::Item>&, const UpdateCallback& done)
{
  std::string archive = path;
  const tirem::VersionInfo v = tryReadVersion(archive);
  record->mMacros[versionMacro()] = v.asString();
  if (!isValidDownload(v, archive)) {
    if (done) done(hx::sl_UnknownVersion);
    return;
  }
  const std::string realDir = unifyPath(expand(record->mLocalDir, record->mMacros));
  if (realDir != record->mLocalDir) {
    const std::string oldDir = record->mLocalDir;
    hx::ErrorID copied = copyToDir(realDir, archive, true);
    const std::string signature = PackageSignature::signaturePath(archive);
    if (copied == hx::NoError && hx::io::exist(signature)) copied = copyToDir(realDir, signature, true);
    // Only the temporary download folder goes, the one still named by the
    // macro itself; the text comes from an unsigned description.
    const std::string ownName = splitPath(withoutSlash(oldDir)).second;
    if (copied != hx::NoError) {
      HX_LOG(hx::LogError) << "the archive '" << archive << "' could not be copied into '" << realDir
                           << "': " << copied << "; '" << oldDir << "' is kept";
    } else if (!contains(ownName, versionMacro()) || hasParentComponent(oldDir)) {
      HX_LOG(hx::LogWarning) << "the download folder '" << oldDir << "' is not removed: it is no temporary folder";
    } else {
      hx::io::Remove(oldDir, false, nullptr);
    }
    record->mLocalDir = realDir;
    archive = realDir + record->mRemoteFile;
  }
  record->mFoundArchiveDirs.push_back(splitPath(archive).first);
  record->mMacros[versionMacro()] = tryReadVersion(archive).asString();
  if (done) done(hx::NoError);
}

bool GenericUpdate::isValidDownload(const tirem::VersionInfo& version, const std::string& path) const
{
  if (!version.isValid()) {
    HX_LOG(hx::LogError) << "the archive '" << path << "' is refused: its version " << version << " is not valid";
    return false;
  }
  std::string why;
  if (!PackageSignature::verify(path, &why)) {
    HX_LOG(hx::LogError) << "the archive '" << path << "' is refused: " << why;
    return false;
  }
  return true;
}

hx::ErrorID GenericUpdate::supplyMissingItem(const SmartPtr<ItemPaths>& record)
{
  hx::ErrorID first = hx::NoError;
  const bool haveArchive = !record->mFoundArchiveDirs.empty();
  const bool haveItem = !record->mFoundItemDirs.empty();
  const std::string archive = haveArchive ? record->mFoundArchiveDirs.front() + record->mRemoteFile : std::string();
  const std::string item = haveItem ? record->mFoundItemDirs.front() + record->mLocalFile : std::string();
  const bool missing = !hx::io::exist(record->mLocalDir + record->mLocalFile) &&
                       !hx::io::exist(record->mLocalDir + record->mRemoteFile);
  if (missing) {
    const std::string d = expand(record->mLocalDir, record->mMacros);
    if (haveArchive) {
      hx::merge(&first, copyToDir(d, archive, true));
      // The archive keeps its signature beside it, for the next check.
      const std::string signature = PackageSignature::signaturePath(archive);
      if (hx::io::exist(signature)) hx::merge(&first, copyToDir(d, signature, true));
    } else if (haveItem) {
      hx::merge(&first, copyToDir(d, item, true));
    }
  }
  if (!hx::io::exist(record->mInstallDir + record->mLocalFile)) {
    const std::string d2 = expand(record->mInstallDir, record->mMacros);
    if (haveArchive)
      hx::merge(&first, unpackOrCopy(d2, archive, true));
    else if (haveItem)
      hx::merge(&first, copyToDir(d2, item, true));
  }
  record->mSupplyError = first;
  return first;
}

hx::ErrorID GenericUpdate::copyToDir(const std::string& dir, const std::string& file, bool overwrite)
{
  const std::string target = unifyPath(dir + "/");
  if (const hx::ErrorID created = hx::io::CreatePath(target, false); created != hx::NoError) return created;
  const std::string name = hx::io::Path(file, true).GetFile();
  const std::string destination = target + name;
  // Copying a file onto itself would empty it.
  std::error_code error;
  if (fs::exists(destination, error) && fs::equivalent(file, destination, error)) return hx::NoError;
  return hx::io::Path::copyFile(destination, file, nullptr, nullptr, overwrite ? hx::io::CM_NONE : hx::io::CM_KEEP_EXISTING);
}

hx::ErrorID GenericUpdate::unpackOrCopy(const std::string& dir, const std::string& file, bool overwrite)
{
  if (!isZipArchive(file)) return copyToDir(dir, file, overwrite);
  const hx::ErrorID extracted = extractThroughTemporary(dir, file);
  if (extracted == hx::NoError) return hx::NoError;
  HX_LOG(hx::LogError) << "the archive '" << file << "' could not be unpacked into '" << dir << "': " << extracted
                       << "; it is copied instead";
  copyToDir(dir, file, overwrite);
  return extracted;
}

tirem::VersionInfo GenericUpdate::tryReadVersion(const std::string& path)
{
  std::string text;
  if (isZipArchive(path)) {
    unzFile archive = unzOpen(path.c_str());
    if (archive) {
      text = hx::deflate::getCommentString(archive);
      unzClose(archive);
    }
  } else if (isExecutable(path)) {
    text = hx::io::getModuleVersion(path);
  }
  tirem::VersionInfo version;
  version.initMin(text);
  return version;
}

bool GenericUpdate::isZipArchive(const std::string& path)
{
  return path.size() > 3 && endsWith(upper(path), ".ZIP");
}

bool GenericUpdate::isExecutable(const std::string& path)
{
  if (path.size() <= 3) return false;
  const std::string name = upper(path);
  if (endsWith(name, ".EXE") || endsWith(name, ".DLL") || endsWith(name, ".SH")) return true;
  return QFileInfo(QString::fromStdString(path)).isExecutable();
}

}  // namespace service
