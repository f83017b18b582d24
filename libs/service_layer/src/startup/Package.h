#pragma once
// tirem::Package: a package of an update or tool description: the product
// it describes, its own items in description order (the first one is its
// main item, the entry file), the start parameters of that entry file and
// the packages it depends on, in order. resolvePackage flattens that tree
// into the list of items to install.
//
// Shared through SmartPtr; filled by the readers of the descriptions and only
// read afterwards, so it may be read from any thread.
#include "delegate/CreatePtrType.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "startup/Item.h"
#include "startup/ProductInfo.h"

#include <vector>

namespace tirem {

using ItemList = hx::smart_ptr::CreatePtrType<std::vector<SmartPtr<Item>>>;

class Package : public hx::smart_ptr::Obj {
public:
  Package() = default;
  ~Package() override;

  // A new list: the package's own items in order, then for each package it
  // depends on, in order, that package's resolved list (depth first). An item
  // shared by several dependencies appears once for each. A package that
  // depends on itself, directly or through others, is taken only once along
  // each path: the dependency that leads back to a package already being
  // resolved is left out, so resolving always ends. Empty dependency
  // pointers are passed over.
  SmartPtr<ItemList> resolvePackage() const;

  // Application name, operating-system and flavour texts as the description
  // wrote them; empty where it wrote none.
  ProductInfo mProduct;
  std::vector<SmartPtr<Item>> mItems;
  // The first of mItems; null when the package has none.
  SmartPtr<Item> mMainItem;
  // Set only when the package has a main item.
  std::string mStartParams;
  std::vector<SmartPtr<Package>> mDependencies;
};

}  // namespace tirem
