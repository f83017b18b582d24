#pragma once
// tirem::ProductInfo: a product as the update and tool descriptions name it
// (application name, operating system, flavour, demand, where its update
// information lies), and the folders of the product on the disk: the global,
// user and tools roots, the expansion of the tool-folder placeholder, and the
// product repository that holds components by product, kind, flavour and
// version.
//
// The roots lie in the well-known folders of hx::io::Path: the common
// application storage ("/Users/Shared/" under the program's folder root) and
// the user's home folder. Until hx::io::Path::Init has filled those, they
// are asked of the platform layer directly, so that no root is ever a
// relative path.
//
// A ProductInfo is a plain value without a lock; the static operations are
// safe from any thread.
#include "ErrorID.h"
#include "startup/TiremEnums.h"

#include <string>

namespace tirem {

struct ComponentInfo;
class TiremStartModeConfig;

class ProductInfo {
public:
  // Every text empty: matches any product in equals.
  ProductInfo() = default;
  // The product of a start-mode configuration: its company and product name,
  // flavour release, demand undefined, its update information.
  explicit ProductInfo(const TiremStartModeConfig& config);
  // Company and product name (joined by createApplicationName), flavour and
  // update information; demand undefined.
  ProductInfo(const std::string& companyName, const std::string& productName, FLAVOUR flavour,
              const std::string& updateInfo);
  ProductInfo(const std::string& applicationName, FLAVOUR flavour, DEMAND demand, const std::string& updateInfo);
  // Demand undefined.
  ProductInfo(const std::string& applicationName, FLAVOUR flavour, const std::string& updateInfo);

  // Every form fills the operating system with currentOS().
  void init(const TiremStartModeConfig& config);
  void init(const std::string& applicationName, FLAVOUR flavour, DEMAND demand, const std::string& updateInfo);
  // Flavour release, demand undefined.
  void init(const std::string& applicationName, const std::string& updateInfo);
  // Flavour release.
  void init(const std::string& applicationName, DEMAND demand, const std::string& updateInfo);

  // The first text, ".", the second.
  static std::string createApplicationName(const std::string& companyName, const std::string& productName);

  void setApplicationName(const std::string& name);
  void setOs(const std::string& os);
  void setFlavour(const std::string& flavour);
  void setDemand(const std::string& demand);
  // The demand becomes the value's name.
  void setDemand(DEMAND demand);
  const std::string& getApplicationName() const;

  // Each text that is not empty replaces its member; empty ones leave it.
  void merge(const std::string& applicationName, const std::string& os, const std::string& flavour);
  // True when every pair matches: both texts equal (exactly, letter case
  // counts) or either of them empty.
  bool equals(const std::string& applicationName, const std::string& os, const std::string& flavour) const;
  bool equals(const std::string& applicationName, const std::string& os, const std::string& flavour,
              const std::string& demand) const;

  static FLAVOUR currentFlavour();

  // The common application storage + "norvale Software AG/tirem/".
  static std::string getGlobalRoot();
  // The home folder + "/norvale Software AG/tirem/".
  static std::string getUserRoot();
  // The common application storage + "norvale Software AG/tools" (no final
  // separator).
  static std::string getToolsRoot();
  // The global root for an elevated process (always, on this platform), else
  // the user root.
  static std::string getRepositoryRoot();

  // Every "%tool_directory%" (exact case) replaced by the tools root, then
  // environment-style variables expanded.
  static std::string expandTiremPath(const std::string& path);

  // The component's folder without its version: root + "Logs/" for logging;
  // otherwise root, "Common/" (tirem_app, flashplayer) or the application
  // name and "/", the kind's name, "/", the flavour, "/".
  static std::string getRepositoryLocationWoVersion(const std::string& applicationName, const std::string& flavour,
                                                    const ComponentInfo& component, const std::string& root);
  // The repository root, the folder above for this product, and (but for
  // logging) the version's text form and "/"; with the platform's separators.
  std::string getRepositoryLocation(const ComponentInfo& component) const;

  // Removes the folder tree of the global root, then that of the user root.
  // A root that does not exist counts as removed. The first error of the two
  // is the result; a failure does not stop the second removal.
  static hx::ErrorID clearRepository();
  // Removes the artifact folders of one product, for each flavour, in the
  // repository root and then the user root. Folders that do not exist count
  // as removed; the first error of the six removals is the result.
  static hx::ErrorID clearRepository(const ProductInfo& product);

  std::string mApplicationName;
  // Names of a _OS, a FLAVOUR and a DEMAND value, or empty (any).
  std::string mOs;
  std::string mFlavour;
  std::string mDemand;
  // Location of the XML document with update information; may be empty.
  std::string mUpdateInfo;
};

// Assigns the text when the destination exists and the text is not empty.
void ccSet(std::string* destination, const std::string& text);

}  // namespace tirem
