#pragma once
// service::ExternalToolUpdater: the component updater adapted to external
// tools, the programs a supporter has put on this computer on demand. A
// tool is one file (usually a zip archive) named by a target path and a
// download location: the updater makes the package itself from the two,
// looks for the file in the target's folder, the program's folder and the
// working folder, else downloads it into the target's folder, accepts it
// and unpacks it there when it is a zip archive. It can also look a tool
// up by name in a tool configuration document.
//
// A tool is accepted only when it is a zip archive or carries a valid
// version, and its detached signature (the location + ".sig") verifies
// against a trusted key (PackageSignature); anything else, an unsigned or
// tampered tool included, is refused with sl_UnknownVersion and left where
// it was downloaded. Found tool files are not filtered by version. The
// component-role requests of the base do nothing here.
//
// Several requests may run at once; each has its own package, record and
// callbacks. The tools folder, the value of "$(localrepository)", is the
// shared root + "norvale software ag/tools/".
//
// Thread rule: the thread that made it, with its Qt event loop. Once
// destroyed, nothing of a running request reaches it and no callback of it
// is called.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "update/GenericUpdate.h"

#include <boost/function.hpp>

#include <string>

namespace hx::io {
class Path;
}
namespace sl {
class Url;
}
namespace tirem {
class ToolPackage;
}

namespace service {

class ExternalToolUpdater : public GenericUpdate, public hx::smart_ptr::Obj {
public:
  using ToolFoundCallback = boost::function<void(const SmartPtr<tirem::ToolPackage>&)>;

  ExternalToolUpdater();
  ~ExternalToolUpdater() override;

  // Deploys the tool file at `target` from `url`: NoError when it is in
  // place (no transfer when it already was), the download's error,
  // sl_ApplicationCancelsPackage when cancelled, sl_UnknownVersion when the
  // file is not accepted, hx_DoesNotExists when it is not in place after
  // all. Errors of the package's making arrive inside the call.
  void updateApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done,
                  const ProgressCallback& progress);
  // NoError when the tool file is at `target`, else hx_DoesNotExists;
  // always inside the call, and nothing is downloaded or copied.
  void findApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done);
  // Fetches the tool configuration at `configuration` and hands the tool
  // named `name` (for this system, any flavour or "debug") to onFound, its
  // item's macros, "$(version)" = its minimum version among them, replaced
  // in both its paths. onError gets the fetch error, hx_UpdateInfoNotFound
  // for no such tool, the item's errors, or hx_WrongParameter for a tool
  // without an item.
  void findToolInfo(const std::string& name, const sl::Url& configuration, const ToolFoundCallback& onFound,
                    const UpdateCallback& onError);

  // The package of a tool: its folder's name as application name, this
  // system and flavour, and one item (canonical target, the URL's text,
  // versions 1.0.0.0 to 1.0.0.0). The item's errors are merged into error.
  SmartPtr<tirem::Package> createPackage(const hx::io::Path& target, const sl::Url& url, hx::ErrorID& error) const;
  void onToolConfig(const std::string& text, const std::string& name, const ToolFoundCallback& onFound,
                    const UpdateCallback& onError);

  // The role requests of the base: nothing happens and done is never called.
  void findApps(tirem::COMPONENT_ROLE role, const SearchRange& range, const std::string& url,
                const UpdateCallback& done) override;
  void updateApps(tirem::COMPONENT_ROLE role, const SearchRange& range, const std::string& url,
                  const UpdateCallback& done, const ProgressCallback& progress) override;
  // A valid version or a zip archive, and in both cases a verified
  // signature.
  bool isValidDownload(const tirem::VersionInfo& version, const std::string& path) const override;
  // The folders of the search list holding the tool file, whatever its
  // version; nothing when the record already found it.
  void findMissingItem(const SmartPtr<ItemPaths>& record) override;

  // The tools folder.
  static std::string toolsFolder();

protected:
  // The tool file exists; its version does not matter.
  bool isEntryInPlace(const SmartPtr<ItemPaths>& record) const override;
};

}  // namespace service
