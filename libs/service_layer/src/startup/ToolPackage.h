#pragma once
// tirem::ToolPackage: an external tool as the tool configuration describes
// it: the product, its one file, how it is started, which of its files are
// configuration files, whether it needs the ZUD, and its display name in the
// system's language.
//
// Shared through SmartPtr; filled by the tool-configuration reader and only
// read afterwards, so it may be read from any thread.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "startup/Item.h"
#include "startup/ProductInfo.h"

#include <string>

namespace tirem {

class ToolPackage : public hx::smart_ptr::Obj {
public:
  ToolPackage() = default;
  ~ToolPackage() override;

  // Application name, operating-system and flavour texts as written; empty
  // where the configuration wrote none.
  ProductInfo mProduct;
  // The tool's file; null when the configuration names none.
  SmartPtr<Item> mItem;
  // These three are set only when the tool has a file.
  std::string mStartParams;
  std::string mConfigFileFilter;
  // Independent of the file; empty when no name fits the language.
  std::string mDisplayName;
  bool mNeedsZUD = false;
};

}  // namespace tirem
