#pragma once
// The start screen's world: the client world over a facade whose server
// and published finds (users among them) are held, and a small store that
// answers them. serve() answers every held find from the store (a missing
// entry: hx_DoesNotExists) until none is left, except those of the names
// the test holds back; release() answers the held-back finds of one name,
// so answers can arrive in the order the test chooses. The local computer's
// logged-on user is "Jürgen €"; the log-event service records what is
// emitted on it. Main thread of the child only.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "support/HeldBackRepository.h"
#include "support/UserWorld.h"
#pragma pop_macro("emit")

#include "support/ClientWorld.h"

#include <map>
#include <set>
#include <string>

namespace client::testing {

struct StartWorld : ClientWorld {
  static Options heldBack(Options options = Options())
  {
    options.makeFacade = [](::service::ServiceRepository* services) -> application::service::DO_Repository* {
      return new HeldBackRepository(services);
    };
    return options;
  }
  explicit StartWorld(const Options& options = Options()) : ClientWorld(heldBack(options))
  {
    facade->localRepo()->creator().registerType<application::dm::LogEventService>();
    facade->instance<application::dm::LogEventService>()->mLogEvent.connect(&events, &LogEventRecorder::onEvent);
    user->setIdentity("LoggedOnUser~kunde");
    user->setObjAddr("home-a/LoggedOnUser~kunde");
    user->application::dm::UserImpl::alias("Jürgen €");
    computer->loggedOn = user;
  }

  HeldBackRepository& repository() { return static_cast<HeldBackRepository&>(*facade); }

  // An inquiry behind the session number: open and complete on the server
  // unless told otherwise.
  SmartPtr<FakeInquiry> addSession(const std::string& number, const std::string& inquiryId, bool open = true,
                                   std::uint32_t sync = 3)
  {
    SmartPtr<FakeInquiry> inquiry(new FakeInquiry);
    inquiry->setIdentity("Inquiry~" + inquiryId);
    if (!open) inquiry->close();
    inquiry->setSyncState(sync);
    SmartPtr<application::dm::SessionName> name(new application::dm::SessionName);
    name->setIdentity("SessionName~" + number);
    name->set(SmartPtr<application::dm::Inquiry>(inquiry.get()));
    name->addState(application::dm::ServerDO::ALIVE_ON_SERVER);
    store[name->getIdentity()] = SmartPtr<application::dm::DomainObject>(name.get());
    store[inquiry->getIdentity()] = SmartPtr<application::dm::DomainObject>(inquiry.get());
    return inquiry;
  }
  // The inquiry belongs to a supporter of the company with that raw ID
  // (made with addCompany): the owner's company is found through him.
  SmartPtr<application::dm::Supporter> addOwner(const SmartPtr<FakeInquiry>& inquiry, const std::string& rawId)
  {
    SmartPtr<application::dm::Supporter> owner(new application::dm::Supporter);
    owner->setIdentity("Supporter~s" + rawId);
    owner->setObjAddr("home-b/Supporter~s" + rawId);
    owner->companyAccountIdentity(application::dm::CompanyAccountIdentity("acc" + rawId));
    inquiry->overtakeInquiryBySupporter(owner);
    store[std::string(owner->userIdentity())] = SmartPtr<application::dm::DomainObject>(owner.get());
    return owner;
  }
  // A company account under the raw company ID.
  SmartPtr<application::dm::CompanyAccount> addCompany(const std::string& rawId, const std::string& name,
                                                       bool terms)
  {
    const application::dm::CompanyAccountIdentity account("acc" + rawId);
    SmartPtr<application::dm::CompanyAccountName> entry(new application::dm::CompanyAccountName);
    entry->setIdentity("CompanyAccountName~" + rawId);
    entry->set(account);
    SmartPtr<application::dm::CompanyAccount> company(new application::dm::CompanyAccount);
    company->setIdentity(std::string(account));
    company->namedByUser(name);
    company->AGBsAreActive(terms);
    store[entry->getIdentity()] = SmartPtr<application::dm::DomainObject>(entry.get());
    store[company->getIdentity()] = SmartPtr<application::dm::DomainObject>(company.get());
    return company;
  }

  void serve()
  {
    for (int round = 0; round < 20; ++round) {
      settle();
      std::vector<HeldBackRepository::Find> finds;
      finds.swap(repository().held);
      bool answered = false;
      for (const HeldBackRepository::Find& find : finds) {
        if (holdBack.count(find.what)) {
          repository().held.push_back(find);
          continue;
        }
        answered = true;
        answer(find);
      }
      if (!answered) break;
    }
    settle();
  }
  // Answers the held-back finds of `what` now, then serves what follows.
  void release(const std::string& what)
  {
    holdBack.erase(what);
    serve();
  }
  std::size_t held(const std::string& what) { return repository().count("server", what); }

  std::map<std::string, SmartPtr<application::dm::DomainObject>> store;
  std::set<std::string> holdBack;
  SmartPtr<application::dm::LoggedOnUser> user{new application::dm::LoggedOnUser};
  // "<log id> <first parameter>" of every log event emitted.
  LogEventRecorder events;

private:
  void answer(const HeldBackRepository::Find& find)
  {
    const auto it = store.find(find.what);
    if (it != store.end()) {
      if (find.success) find.success(it->second);
    } else if (find.failure) {
      find.failure(hx::hx_DoesNotExists);
    }
  }
};

}  // namespace client::testing
