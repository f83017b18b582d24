#pragma once
// tirem::Item: one file of an update or tool package: where it lies locally,
// where it comes from, the range of program versions for which it applies,
// and further values (the macro values of its package). Also the macro names
// with which the descriptions write item paths, and the two default path
// patterns of the product repository.
//
// Shared through SmartPtr; an item is filled when it is made and only read
// afterwards, so it may be read from any thread.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "startup/VersionInfo.h"

#include <map>
#include <string>

namespace tirem {

class Item : public hx::smart_ptr::Obj {
public:
  Item() = default;
  ~Item() override;

  // An item of the texts: local and remote as given, the lower and the upper
  // bound read from their texts with an empty text counting as "*" and unset
  // minor, build and revision parts becoming 0 (for the upper bound too).
  // Always gives an item; when local or remote is empty, sl_ValueMissing is
  // merged into `error` (null: not reported), which keeps an earlier error.
  static SmartPtr<Item> create(hx::ErrorID* error, const std::string& local, const std::string& remote,
                               const std::string& lowerBound, const std::string& upperBound,
                               const std::map<std::string, std::string>& properties);

  static const std::string cOsMacro;               // "$(os)"
  static const std::string cVersionMacro;          // "$(version)"
  static const std::string cLocalrepositoryMacro;  // "$(localrepository)"
  static const std::string cFlavorMacro;           // "$(flavor)"
  static const std::string cPackagenameMacro;      // "$(packagename)"
  // "$(localrepository)/Common/$(packagename)/$(flavor)/$(version)/"
  static const std::string cDefaultLibPath;
  // "$(localrepository)/$(packagename)/$(flavor)/$(version)/"
  static const std::string cDefaultAppEntryPath;

  std::string mLocal;
  std::string mRemote;
  VersionInfo mLowerBound;
  VersionInfo mUpperBound;
  std::map<std::string, std::string> mProperties;
};

}  // namespace tirem
