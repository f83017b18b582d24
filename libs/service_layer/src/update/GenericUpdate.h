#pragma once
// service::GenericUpdate: the component updater. Given the location of an
// update description, a component role and a version range, findApps
// reports where the installed packages of that role are, and updateApps
// brings the first matching package into place: it looks for the package's
// main item in the product repository's version folders, the program's
// folder and the working folder, else for its archive there, else
// downloads the archive; then it verifies the archive (see
// PackageSignature), moves it into the folder named by its version and
// unpacks it there. Both report EntryPoint records: the entry file, the
// version read from it and the package's start parameters.
//
// Only the main item (the package's first item) is installed; further items
// and dependencies are not.
//
// The item-level steps work on one ItemPaths record each; the class-level
// ones use no object state and are public so that they can be checked one
// by one. Bad input never throws: unreadable folders add nothing, files
// whose version cannot be read count as invalid versions, an archive that
// is no readable zip is an unpacking error, a downloaded archive that is
// not verified is refused with sl_UnknownVersion and nothing from it is
// moved or unpacked.
//
// Thread rule: the thread that made it, with its Qt event loop; one request
// at a time (a new request clears the last one's results; the update
// service queues them). Once destroyed, nothing of a running request
// reaches it and its done callback is never called.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "startup/Item.h"
#include "startup/Package.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"
#include "update/private/UpdateBase.h"

#include <boost/function.hpp>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tirem {
class ProductInfo;
}

namespace service {

class ServiceRepository;

class GenericUpdate : public UpdateBase {
public:
  using Macros = std::map<std::string, std::string>;
  using SearchList = std::deque<std::string>;
  // `first` the highest, `second` the lowest accepted version.
  using SearchRange = std::pair<tirem::VersionInfo, tirem::VersionInfo>;
  using UpdatePackageCallback = boost::function<void(const SmartPtr<tirem::Package>&)>;

  // One item while it is located, downloaded and supplied. Directory texts
  // are empty or end in "/"; all paths are normalised (unifyPath).
  class ItemPaths : public hx::smart_ptr::Obj {
  public:
    ~ItemPaths() override;

    std::string mLocalFile;   // file name of the item's local path, else of the remote one
    std::string mRemoteFile;  // the archive's file name
    std::string mLocalDir;    // where the item lives installed; may hold "$(version)"
    std::string mInstallDir;  // where the archive is unpacked
    std::string mRemoteDir;   // the download location's folder
    SearchList mSearchPaths;
    SearchList mFoundItemDirs;     // folders holding the item in range, best first
    SearchList mFoundArchiveDirs;  // folders holding the archive in range, best first
    tirem::VersionInfo mMinVersion;
    tirem::VersionInfo mMaxVersion;
    Macros mMacros;
    // The first copy or unpacking error of the supply step.
    hx::ErrorID mSupplyError = hx::NoError;
  };
  using ItemPathsList = std::vector<SmartPtr<ItemPaths>>;

  GenericUpdate();
  explicit GenericUpdate(ServiceRepository* repository);
  ~GenericUpdate() override;

  // Counts a started request; clears the entry and the entry points.
  void initState() override;
  // Locates the installed packages of the role in range: NoError with one
  // entry point per installed package (none when nothing matches), else the
  // first package's error (hx_DoesNotExists, hx_WrongParameter) or the
  // description's fetch error, with no entry points.
  virtual void findApps(tirem::COMPONENT_ROLE role, const SearchRange& range, const std::string& url,
                        const UpdateCallback& done);
  // Brings the first matching package into place: NoError with exactly one
  // entry point, or hx_UpdateInfoNotFound, hx_WrongParameter, the download's
  // error, sl_UnknownVersion for an archive not accepted,
  // sl_ApplicationCancelsPackage when cancelled, or, when the entry file is
  // not in place afterwards (or its version out of range), the first copy or
  // unpacking error, else hx_DoesNotExists.
  virtual void updateApps(tirem::COMPONENT_ROLE role, const SearchRange& range, const std::string& url,
                          const UpdateCallback& done, const ProgressCallback& progress);
  // The version of the file at the entry path.
  virtual tirem::VersionInfo version() const;
  // A valid version and a verified signature (PackageSignature); a refusal
  // is logged once with the archive and the reason.
  virtual bool isValidDownload(const tirem::VersionInfo& version, const std::string& path) const;
  // Searches the item in the record's search folders, keeps those in range
  // and sets "$(version)" to the version of the best; nothing when the
  // record already found the item.
  virtual void findMissingItem(const SmartPtr<ItemPaths>& record);

  // Fetches the description of the product's update location and hands on
  // the product's package; not counted as a request.
  void findPackage(const tirem::ProductInfo& product, const UpdatePackageCallback& onPackage,
                   const UpdateCallback& onError);

  const std::vector<EntryPoint>& entries() const { return mEntries; }
  std::string entry() const { return mEntry; }
  // Replaces the overriding macro values, which win over every other.
  void overrule(const Macros& overrules);

  // Sets the entry to the installed main item of the package in the
  // repository's version folders: NoError, hx_DoesNotExists or
  // hx_WrongParameter (no items); the entry is empty after an error.
  hx::ErrorID findExistingPackageContent(const SmartPtr<tirem::Package>& package);
  void updateOrFinishPackage(hx::ErrorID error, const SmartPtr<tirem::Package>& package, const UpdateCallback& done,
                             const ProgressCallback& progress);
  void updatePackage(const SmartPtr<tirem::Package>& package, const UpdateCallback& done,
                     const ProgressCallback& progress);

  // ---- item-level steps
  // The record of an item: its range, its macros overridden by `macros`
  // (may be null), its paths split, expanded and normalised; the install
  // folder from `installItem`'s local path.
  static SmartPtr<ItemPaths> createItemPathsFromItem(const tirem::Item& item, const tirem::Item& installItem,
                                                     const Macros* macros);
  // A copy of `first` with every entry of `second` added or overriding;
  // either may be null.
  static Macros merge(const Macros* first, const Macros* second);
  // Puts the repository folders at the front of the list: the local folder
  // itself when it holds no "$(version)", else every version folder of its
  // prefix in [min, max], the highest first (nothing with a bound invalid or
  // a prefix that cannot be listed).
  static void addRepositoryPaths(SearchList* list, const std::string& localDir, const tirem::VersionInfo& min,
                                 const tirem::VersionInfo& max);
  static void addRepositoryPaths(const SmartPtr<ItemPaths>& record);
  // Appends the program's folder and the working folder.
  static void addLocalSearchPaths(SearchList* list);
  static void addSearchPaths(const SmartPtr<ItemPaths>& record);
  // Keeps the first of equal texts.
  static void removeDuplicates(SearchList& list);
  // Appends the canonical folder of every search folder + fileName that is a
  // regular file; nothing for an empty name.
  static void findMissingItem(SearchList* found, const SearchList& search, const std::string& fileName);
  // Keeps the folders whose folder + fileName has a version in range (any
  // file with both bounds "*"); the version of the first kept, or the unset
  // version when none is.
  static tirem::VersionInfo filterItemList(SearchList* list, const std::string& fileName,
                                           const tirem::VersionInfo& min, const tirem::VersionInfo& max);
  // Whether v lies in [min, max], "*" on either side or as v accepting any.
  static bool inRange(const tirem::VersionInfo& v, const tirem::VersionInfo& min, const tirem::VersionInfo& max);
  // The archive search, only when neither the item nor the archive was found.
  void findArchiveForMissingItem(const SmartPtr<ItemPaths>& record);
  void findMissingItems(const ItemPathsList& records);
  void findArchivesForMissingItems(const ItemPathsList& records);
  // The archive step: NoError at once for a found item; a found archive is
  // verified first; else the archive (and its signature) is taken from the
  // local archive path or downloaded into the local folder as written, and
  // checked (onArchiveDownloaded). hx_WrongParameter without local or
  // remote folder.
  void downloadMissingArchive(const SmartPtr<ItemPaths>& record, const SmartPtr<tirem::Item>& item,
                              const UpdateCallback& done, const ProgressCallback& progress);
  // Accepts the archive (sl_UnknownVersion when not), moves it with its
  // signature into the folder of its version, removes the temporary
  // download folder and records it.
  void onArchiveDownloaded(const std::string& path, const SmartPtr<ItemPaths>& record,
                           const SmartPtr<tirem::Item>& item, const UpdateCallback& done);
  // Copies the archive (or the item) into the local folder and unpacks it
  // (or copies the item) into the install folder, where missing; the first
  // error is kept in the record and returned.
  hx::ErrorID supplyMissingItem(const SmartPtr<ItemPaths>& record);
  // Copies the file into the folder (made when missing): the copy's error.
  // A file already at the target itself is left as it is.
  static hx::ErrorID copyToDir(const std::string& dir, const std::string& file, bool overwrite);
  // Unpacks a zip archive below the folder through a temporary folder beside
  // it, moved in only when complete; on failure (no readable archive, an
  // entry refused) the file is copied instead and the unpacking's error
  // returned. Any other file is copied.
  static hx::ErrorID unpackOrCopy(const std::string& dir, const std::string& file, bool overwrite);
  // The zip comment of an archive, the module version of an executable,
  // else nothing, read as a version.
  static tirem::VersionInfo tryReadVersion(const std::string& path);
  static bool isZipArchive(const std::string& path);
  static bool isExecutable(const std::string& path);

protected:
  void onUpdateInfoForFindExistingApps(const std::string& text, tirem::COMPONENT_ROLE role,
                                       const SearchRange& range, const UpdateCallback& done);
  void onUpdateInfoForUpdate(const std::string& text, tirem::COMPONENT_ROLE role, const SearchRange& range,
                             const UpdateCallback& done, const ProgressCallback& progress);
  void onUpdateInfoForFindPackage(const std::string& text, const tirem::ProductInfo& product,
                                  const UpdatePackageCallback& onPackage, const UpdateCallback& onError);
  void onFailure(hx::ErrorID error, const UpdateCallback& done);
  void onDownloadMissingArchiveDone(hx::ErrorID result, const SmartPtr<ItemPaths>& record,
                                    const SmartPtr<tirem::Item>& item, const UpdateCallback& done);
  void onFinishUpdate(hx::ErrorID result, const UpdateCallback& done, const SmartPtr<tirem::Package>& package,
                      const SmartPtr<ItemPaths>& record);
  // Whether the entry file is in place after an update: it exists and, for
  // an item with a bounded range, its version lies in that range.
  virtual bool isEntryInPlace(const SmartPtr<ItemPaths>& record) const;
  // Counts the request finished, then tells the requester.
  void finish(hx::ErrorID result, const UpdateCallback& done);
  void appendEntryPoint(const SmartPtr<tirem::Package>& package);

  Macros mMacros;
  Macros mOverrules;
  std::vector<EntryPoint> mEntries;
  std::string mEntry;
};

}  // namespace service
