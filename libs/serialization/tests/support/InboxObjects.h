#pragma once
// A service of three roles ("Inbox") through which one server hands
// another a weak reference in a call: the home (InboxServer) keeps the
// references it is sent; a proxy (InboxProxy), subscribed to the home by
// path, passes each reference on towards its home, so that a call made on a
// proxy two hops away travels through the relay between them.
// inboxTypes adds the two roles and the reference's record to a repository.
//
// Threads: the methods run on the server's dispatching thread; received()
// and the hooks may be used from any thread (the list has a lock of its own).
#include "presentation/IExternizable.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sl::testing {

class InboxRMI : public IExternizable {
  SL_EXTERNIZABLE_CLASS(InboxRMI)

public:
  using SlBaseClass = IExternizable;
  using IExternizable::IExternizable;
  InboxRMI() = default;

  static void reflectClass(ClassRecipe<InboxRMI>& recipe)
  {
    recipe.method("TakeReferenceRequest", METHOD_REQUEST, &InboxRMI::TakeReferenceRequest);
  }

  // At the home the reference is kept; anywhere else it goes on to the home.
  void TakeReferenceRequest(SmartPtr<presentation::WeakReferenceData> reference)
  {
    if ((getWorkBehaviour() & IS_SERVER) == 0) {
      remoteInvoke(AddressLabel(), &InboxRMI::TakeReferenceRequest, reference);
      return;
    }
    std::function<void(const presentation::WeakReferenceData&)> hook;
    {
      std::lock_guard<std::mutex> hold(mLock);
      if (reference) mReceived.push_back(reference);
      hook = mReceivedHook;
    }
    if (reference && hook) hook(*reference);
  }
  void OnSubscribeResponse(hx::ErrorID error) override
  {
    IExternizable::OnSubscribeResponse(error);
    std::function<void(hx::ErrorID)> hook;
    {
      std::lock_guard<std::mutex> hold(mLock);
      hook = mAnsweredHook;
    }
    if (hook) hook(error);
  }

  std::vector<SmartPtr<presentation::WeakReferenceData>> received() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mReceived;
  }
  // Runs at the home with each reference received.
  void setReceivedHook(const std::function<void(const presentation::WeakReferenceData&)>& hook)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mReceivedHook = hook;
  }
  // Runs with the code of each subscription answer this object receives.
  void setAnsweredHook(const std::function<void(hx::ErrorID)>& hook)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mAnsweredHook = hook;
  }

private:
  mutable std::mutex mLock;
  std::vector<SmartPtr<presentation::WeakReferenceData>> mReceived;
  std::function<void(const presentation::WeakReferenceData&)> mReceivedHook;
  std::function<void(hx::ErrorID)> mAnsweredHook;
};

class InboxServer : public InboxRMI {
  SL_EXTERNIZABLE_CLASS(InboxServer)
  SL_CREATABLE_CLASS(InboxServer)

public:
  using SlBaseClass = InboxRMI;
  using InboxRMI::InboxRMI;
  InboxServer() = default;
  static void reflectClass(ClassRecipe<InboxServer>& recipe) { recipe.behaviour(IS_SERVER); }
};

class InboxProxy : public InboxRMI {
  SL_EXTERNIZABLE_CLASS(InboxProxy)
  SL_CREATABLE_CLASS(InboxProxy)

public:
  using SlBaseClass = InboxRMI;
  using InboxRMI::InboxRMI;
  InboxProxy() = default;
  static void reflectClass(ClassRecipe<InboxProxy>& recipe) { recipe.behaviour(IS_PROXY | IS_CLIENT); }
};

inline void addInboxTypes(TypeRepository& types)
{
  types.SetType(InboxServer::getStaticTypeInfo(), IS_SERVER);
  types.SetType(InboxProxy::getStaticTypeInfo(), IS_PROXY);
  types.SetType(presentation::WeakReferenceData::getStaticTypeInfo());
}

}  // namespace sl::testing
