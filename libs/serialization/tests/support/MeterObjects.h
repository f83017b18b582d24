#pragma once
// A service of three roles ("Meter") for the subscription tests: the home
// (MeterServer) announces its level with an event; a proxy (MeterProxy)
// takes the level from its home's state and events and, as a relay, passes
// each event on to its own subscribers. meterTypes gives a server the two
// roles it creates by name.
#include "presentation/IExternizable.h"
#include "presentation/TypeRepository.h"

#include <atomic>
#include <string>

namespace sl::testing {

class MeterRMI : public IExternizable {
  SL_EXTERNIZABLE_CLASS(MeterRMI)

public:
  using SlBaseClass = IExternizable;
  using IExternizable::IExternizable;
  MeterRMI() = default;

  static void reflectClass(ClassRecipe<MeterRMI>& recipe)
  {
    recipe.method("OnLevelEvent", METHOD_EVENT, &MeterRMI::OnLevelEvent);
    recipe.property("mLevel", &MeterRMI::mLevel);
  }

  // At the home: the new level goes to every subscriber.
  void announce(int level)
  {
    mLevel = level;
    remoteInvoke(AddressLabel(), &MeterRMI::OnLevelEvent, level);
  }
  void OnLevelEvent(int level)
  {
    mLevel = level;
    mSeen = level;
    ++mEvents;
    if (getNumberSubscribers() != 0) remoteInvoke(AddressLabel(), &MeterRMI::OnLevelEvent, level);
  }
  void Copy(const IExternizable&) override
  {
    mSeen = mLevel;
    ++mCopies;
  }

  int mLevel = 0;
  std::atomic<int> mSeen{0};
  std::atomic<int> mEvents{0};
  std::atomic<int> mCopies{0};
};

class MeterServer : public MeterRMI {
  SL_EXTERNIZABLE_CLASS(MeterServer)
  SL_CREATABLE_CLASS(MeterServer)

public:
  using SlBaseClass = MeterRMI;
  using MeterRMI::MeterRMI;
  MeterServer() = default;
  static void reflectClass(ClassRecipe<MeterServer>& recipe) { recipe.behaviour(IS_SERVER); }
};

class MeterProxy : public MeterRMI {
  SL_EXTERNIZABLE_CLASS(MeterProxy)
  SL_CREATABLE_CLASS(MeterProxy)

public:
  using SlBaseClass = MeterRMI;
  using MeterRMI::MeterRMI;
  MeterProxy() = default;
  static void reflectClass(ClassRecipe<MeterProxy>& recipe) { recipe.behaviour(IS_PROXY | IS_CLIENT); }
};

inline SmartPtr<TypeRepository> meterTypes()
{
  SmartPtr<TypeRepository> types(new TypeRepository());
  types->SetType(MeterServer::getStaticTypeInfo(), IS_SERVER);
  types->SetType(MeterProxy::getStaticTypeInfo(), IS_PROXY);
  return types;
}

}  // namespace sl::testing
