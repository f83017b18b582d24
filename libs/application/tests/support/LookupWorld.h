#pragma once
// The seeded store the facade's look-ups walk, over the stand-in store of
// CompoundWorld: the company "acme" with its name object (a ten-digit
// company ID), account, inquiry list, archive and assigned computers; the
// supporter of it ("home-s") and a customer who is none ("home-c"); the
// computer "pc-x" with two logged-on users, each with its log-on session
// resource, published by two homes ("home-a", "home-b"); the supporter's
// session with its session name and inquiry (published by "home-s"); and
// a reading process ("home-r") whose facade the tests drive and which has
// found nothing yet. Test thread only (a MainThreadQueue).
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/CompoundWorld.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace application::testing {

// What one call of a facade member answered: how often each callback ran,
// whether one ran inside the call, and what it got (an object by its
// address or identity, a list as the sorted texts of its items).
struct Outcome {
  int successes = 0;
  int errors = 0;
  bool returned = false;
  bool inside = false;
  std::string result;
  hx::ErrorID error = hx::NoError;

  static std::string textOf(const dm::DomainObject* object)
  {
    if (!object) return "<empty>";
    if (const auto* published = dynamic_cast<const dm::DistributedDO_Base*>(object)) return published->getAddr();
    return object->getIdentity();
  }
  static std::string join(std::vector<std::string> texts)
  {
    std::sort(texts.begin(), texts.end());
    std::string joined = "[";
    for (const std::string& text : texts) joined += (joined.size() > 1 ? "," : "") + text;
    return joined + "]";
  }
  void answered()
  {
    if (!returned) inside = true;
  }
  template <class T>
  boost::function<void(const SmartPtr<T>&)> onObject()
  {
    return [this](const SmartPtr<T>& object) {
      answered();
      ++successes;
      result = textOf(object.get());
    };
  }
  service::DO_Repository::ListResult onList()
  {
    return [this](const SmartPtr<service::DO_Repository::ObjectList>& list) {
      answered();
      ++successes;
      std::vector<std::string> texts;
      for (const auto& object : *list) texts.push_back(textOf(object.get()));
      result = join(texts);
    };
  }
  service::DO_Repository::PairsResult onPairs()
  {
    return [this](const SmartPtr<service::DO_Repository::UserAndResourceList>& pairs) {
      answered();
      ++successes;
      std::vector<std::string> texts;
      for (const auto& [user, resource] : *pairs) texts.push_back(textOf(user.get()) + "+" + textOf(resource.get()));
      result = join(texts);
    };
  }
  service::DO_Repository::Failure onError()
  {
    return [this](hx::ErrorID code) {
      answered();
      ++errors;
      error = code;
    };
  }
  service::DO_Repository::Done onDone()
  {
    return [this] {
      answered();
      ++successes;
      result = "done";
    };
  }
};

// The types every process of the look-ups registers beyond a compound one.
inline void registerLookupTypes(CompoundProcess& process)
{
  service::DomainObjectCreator& server = process.facade->serverDO_Repo()->creator();
  server.registerType<dm::Computer>();
  server.registerType<dm::AssignedComputers>();
  server.registerType<dm::InquiriesArchive>();
}

class LookupWorld : public CompoundWorld {
protected:
  static constexpr const char* cComputer = "Computer~pc-x";

  LookupWorld()
  {
    for (CompoundProcess* p : {&owner, &customer, &homeA, &homeB, &reader}) registerLookupTypes(*p);
    archive = obtain<dm::InquiriesArchive>(customer, account->inquiriesArchiveIdentity(), true);
    assigned = obtain<dm::AssignedComputers>(customer, account->assignedComputersIdentity(), true);
    // The computer with one logged-on user from each home.
    for (CompoundProcess* home : {&homeA, &homeB}) {
      // The home's log-on session resource, which its user names.
      const SmartPtr<dm::WindowsSessionResourceImpl> resource =
          keep(home->facade->createDistributed<dm::WindowsSessionResourceImpl>());
      home->facade->instance<dm::LocalWindowsSessionResource>()->mResource =
          SmartPtr<dm::WindowsSessionResource>(resource.get());
      const SmartPtr<dm::LoggedOnUser> made = keep(home->createUser<dm::LoggedOnUser>("pc-x"));
      main.drain();
      const SmartPtr<dm::Computer> pc = obtain<dm::Computer>(*home, cComputer, home == &homeA);
      if (pc && made) pc->signOn(made);
      users.push_back(made);
      main.drain();
    }
    // The supporter's session on an assigned inquiry: session name ->
    // inquiry -> session.
    inquiry = supportersInquiry();
    // The company's list names that inquiry and one the store lost.
    const SmartPtr<dm::Inquiry> ghost = obtain<dm::Inquiry>(customer, "Inquiry~ghost", true);
    if (list && inquiry && ghost) {
      list->addInquiryPersistant(inquiry);
      list->addInquiryPersistant(ghost);
    }
    main.drain();
    removeKey("Inquiry~ghost");
    // Started as the supporter starts it: the factory makes the session
    // whole and the inquiry links it.
    Outcome started;
    if (inquiry)
      inquiry->startSession(configuration(logs), SmartPtr<dm::Supporter>(supporter.get()), started.onDone(),
                            started.onError());
    main.drain();
    EXPECT_EQ(started.successes, 1) << started.error;
    sessionAddress = inquiry ? std::string(inquiry->assignedSession()) : std::string();
    owner.facade->findDistributed(sessionAddress, [this](const SmartPtr<dm::DomainObject>& found) {
      session = keep(dm::checkedCast<dm::SessionImpl>(found));
    }, {});
    main.drain();
    if (session) sessionName = session->sessionNameIdentity();
  }

  // The address a user's resource is published under.
  std::string resourceOf(const SmartPtr<dm::LoggedOnUser>& user) const
  {
    return user ? std::string(user->resourceIdentity()) : std::string();
  }
  // Sets the store's entry to exactly these fields, as the service's
  // seeding does, and tells its subscribers.
  void seed(const std::string& key, const std::map<std::string, std::string>& fields)
  {
    shared.deliver(shared.store().seed(key, nsvc::KeyValueStore::Fields(fields.begin(), fields.end()), ""));
    main.drain();
  }
  void removeKey(const std::string& key)
  {
    shared.deliver(shared.store().remove({key}).pushes);
    main.drain();
  }
  // The store calls of the reading process from `first` on that name `key`.
  std::vector<std::string> readerCallsOf(const std::string& key, std::size_t first) const
  {
    std::vector<std::string> methods;
    const std::vector<StoreCall>& all = shared.calls();
    for (std::size_t i = first; i < all.size(); ++i)
      if (all[i].client == "home-r" && all[i].key == key) methods.push_back(all[i].method);
    return methods;
  }

  CompoundProcess homeA{shared, "home-a"};
  CompoundProcess homeB{shared, "home-b"};
  CompoundProcess reader{shared, "home-r"};
  SmartPtr<dm::InquiriesArchive> archive;
  SmartPtr<dm::AssignedComputers> assigned;
  std::vector<SmartPtr<dm::LoggedOnUser>> users;
  SmartPtr<dm::Inquiry> inquiry;
  SmartPtr<dm::SessionImpl> session;
  std::string sessionAddress;
  dm::SessionNameIdentity sessionName;

};

}  // namespace application::testing
