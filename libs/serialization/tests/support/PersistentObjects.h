#pragma once
// Persistent objects for the tests of configurations and publications, in
// this process and in the binary channel peer program: Stored records its
// publications, root reports and desktop changes; Applier applies every
// configuration it is sent on its server.
//
// Threads: the counters may be read from any thread. The publication hook
// is process-wide; set it before the first Stored exists and leave it.
#include "delegate/HoldAlive.h"
#include "presentation/IPersistable.h"
#include "presentation/RPC_Server.h"

#include <atomic>
#include <functional>
#include <string>

namespace sl::testing {

class Stored : public IPersistable {
  SL_EXTERNIZABLE_CLASS(Stored)
  SL_CREATABLE_CLASS(Stored)

public:
  using SlBaseClass = IPersistable;
  using IPersistable::IPersistable;
  Stored() = default;
  static void reflectClass(ClassRecipe<Stored>& recipe) { recipe.behaviour(IS_SERVER | IS_CLIENT); }
  SmartPtr<ObjectCfg> getConfiguration() const override
  {
    SmartPtr<ObjectCfg> cfg(new ObjectCfg());
    cfg->leach(*this);
    return cfg;
  }
  hx::ErrorID publishWeakReference() override
  {
    const int count = ++mPublications;
    if (publicationHook()) publicationHook()(*this, count);
    return hx::NoError;
  }
  void onUpdateRootServer(const NameResolution* naming) override
  {
    ++mRootReports;
    IPersistable::onUpdateRootServer(naming);
  }
  void onChangeInteractiveDesktop() override
  {
    ++mDesktopChanges;
    IPersistable::onChangeInteractiveDesktop();
  }
  using IPersistable::updateRootServerAddress;

  // Runs on the publishing thread with the object and its count so far.
  static std::function<void(const Stored&, int)>& publicationHook()
  {
    static std::function<void(const Stored&, int)> hook;
    return hook;
  }

  std::atomic<int> mPublications{0};
  std::atomic<int> mRootReports{0};
  std::atomic<int> mDesktopChanges{0};
};

// Applies the configurations it is sent on its server.
class Applier : public IExternizable {
  SL_EXTERNIZABLE_CLASS(Applier)

public:
  using SlBaseClass = IExternizable;
  using IExternizable::IExternizable;
  static void reflectClass(ClassRecipe<Applier>& recipe)
  {
    recipe.method("ApplyRequest", METHOD_REQUEST, &Applier::ApplyRequest);
  }
  void ApplyRequest(ObjectCfg cfg)
  {
    hx::smart_ptr::HoldAlive hold;
    IPersistable* made = cfg.apply(mRpcServer.get(), hold, mError);
    if (made != nullptr) mMade = made;
    if (mHook) mHook(mError, made);
  }
  // Runs after each application with its result and the object (or null).
  void setHook(const std::function<void(hx::ErrorID, IPersistable*)>& hook) { mHook = hook; }

  hx::ErrorID mError = hx::sl_GeneralException;
  SmartPtr<IPersistable> mMade;

private:
  std::function<void(hx::ErrorID, IPersistable*)> mHook;
};

}  // namespace sl::testing
