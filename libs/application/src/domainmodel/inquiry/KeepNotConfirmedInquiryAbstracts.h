#pragma once
// application::dm::KeepNotConfirmedInquiryAbstracts
// ("KeepNotConfirmedInquiryAbstracts", "1.0"): the keeper of the summaries of
// finished support cases that the customer has not confirmed yet. They live
// in the configuration's per-user settings (group "supportCaseAbstracts",
// one compact JSON text per UUID key) from add until their confirmation,
// across program runs; nothing is kept in memory. While at least one waits,
// the program's one-time start at the next log-in stays armed, so that the
// customer sees it again; the rule is set anew after every add and every
// confirmation and once shortly after creation.
//
// A stored text that no longer reads as a summary would never be shown and
// so never confirmed, and would keep the one-time start armed at every
// log-in: the start check after creation removes such entries first (one
// error line each, naming the UUID only) and find gives an empty pointer
// for them.
//
// The local repository's single instance of its type. No operation reports
// an error: without a configuration nothing is stored and nothing listed.
//
// Thread rule: the main thread, like every domain object; the callable of
// confirmAbstractEvent is the one way in from other threads.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/UUID.h"

#include <boost/function.hpp>

#include <deque>

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class Configuration;
class InquiryAbstractValue;

class KeepNotConfirmedInquiryAbstracts : public DomainObjectTraits<LocalObject>,
                                         public hx::delegate::CallBack,
                                         private DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "KeepNotConfirmedInquiryAbstracts";
  static constexpr const char* cVersion = "1.0";

  KeepNotConfirmedInquiryAbstracts();
  ~KeepNotConfirmedInquiryAbstracts() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // The domain object's hook, then one start check queued on the owning
  // thread.
  void onCreationDone() override;
  // Drops every connection in which it receives, then the base's hook.
  void onShutdownBegin() override;

  // Stores the summary under a new UUID, sets the one-time start, notifies;
  // returns the UUID (an empty summary stores nothing and gives an empty
  // UUID).
  UUID add(const SmartPtr<InquiryAbstractValue>& summary);
  // The stored summary; empty for a UUID not stored or a text that is none.
  SmartPtr<InquiryAbstractValue> find(const UUID& id) const;
  // In the order the settings store lists them, not the order of adding.
  std::deque<UUID> abtracts() const;
  bool hasAbtracts() const;
  // Removes the summary (nothing when it is not stored), sets the one-time
  // start, notifies.
  void confirmAbstract(const UUID& id);
  void onConfirmAbstract(const UUID& id);
  // A callable that runs onConfirmAbstract with the UUID on the owning
  // thread, queued when called from another one; after shutdown it does
  // nothing.
  boost::function<void()> confirmAbstractEvent(const UUID& id);

  // False only for a summary of a remote-host access session in whose chat
  // nobody wrote: such a case leaves nothing to confirm.
  static bool abstractShouldBeShown(const SmartPtr<InquiryAbstractValue>& summary);

  // The one-time start armed exactly while a summary is stored.
  void verifyAutostartConfiguration();

private:
  SmartPtr<Configuration> configuration() const;
  // The start check: unreadable entries removed, then the rule.
  void onStartCheck();

  SmartPtr<hx::threading::ThreadInfo> mOwnerThread;
};

}  // namespace application::dm
