#pragma once
// Sessions and inquiries made as wholes in the tests: a supporter's and a
// customer's process of one stand-in store with every type the session and
// inquiry factories make or find, this build taken as major version 9, and
// the company "acme" whose account, name object (the company ID customers
// type) and inquiry list are in the store; the supporter belongs to it, the
// customer's user works on "pc-c". Test thread only (a MainThreadQueue).
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/SessionName.h"
#include "startup/VersionInfo.h"
#include "support/SessionLogDoubles.h"
#include "support/SessionWorld.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace application::testing {

class CompoundProcess : public SessionProcess {
public:
  CompoundProcess(SharedStore& shared, const std::string& home,
                  const SmartPtr<FakeKeyValueService>& store = SmartPtr<FakeKeyValueService>())
      : SessionProcess(shared, home, store)
  {
    service::DomainObjectCreator& server = facade->serverDO_Repo()->creator();
    server.registerType<dm::ChatRecordOnServer>();
    server.registerType<dm::CurrentPosting>();
    server.registerType<dm::CompanyAccount>();
    server.registerType<dm::CompanyAccountName>();
    server.registerType<dm::SessionName>();
    service::LocalDO_Repository& local = *facade->localRepo();
    local.creator().registerType<dm::ChatImpl>();
    local.creator().registerType<dm::LogEventToChatService>();
    local.creator().registerType<dm::InquiryRdModelProjectionActive>();
    local.creator().registerType<dm::ProductVersion>();
    tirem::VersionInfo version;
    version.initMin("9.2.0.0");
    local.add(SmartPtr<dm::DomainObject>(facade->createLocalSingleton<dm::ProductVersion>(version).get()));
  }
};

class CompoundWorld : public ::testing::Test {
protected:
  static constexpr const char* cCompanyId = "0123456789";
  static constexpr std::int64_t cStart = 1700000000;

  CompoundWorld()
  {
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    RecorderDouble::calls.clear();
    for (CompoundProcess* p : {&owner, &customer}) p->rpc->serverTime = hx::time::DateTime(cStart, 250);
    supporter = keep(owner.createUser<SupporterKind>("pc-s"));
    supporter->companyAccountNameIdentity(dm::CompanyAccountNameIdentity(cCompanyId));
    user = keep(customer.createUser<dm::LoggedOnUser>("pc-c"));
    // Made by the customer's process, so that the owner's repositories
    // find the company's objects in the store.
    account = obtain<dm::CompanyAccount>(customer, "CompanyAccount~acme", true);
    if (account) account->set(dm::CompanyAccountNameIdentity(cCompanyId));
    const SmartPtr<dm::CompanyAccountName> name =
        obtain<dm::CompanyAccountName>(customer, std::string("CompanyAccountName~") + cCompanyId, true);
    if (name) name->set(dm::CompanyAccountIdentity("acme"));
    list = obtain<dm::Inquiries>(customer, "Inquiries~acme", true);
    main.drain();
  }
  ~CompoundWorld() override
  {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->onShutdownBegin();
    made.clear();
    main.drain();
  }

  template <class T>
  SmartPtr<T> keep(const SmartPtr<T>& object)
  {
    if (object) made.push_back(SmartPtr<dm::DomainObject>(object.get()));
    return object;
  }
  // The stored object of that identity, made (`create`) or found by the
  // process; empty (and the case failed) when the store refused.
  template <class T>
  SmartPtr<T> obtain(CompoundProcess& process, const std::string& identity, bool create)
  {
    Answer answer;
    if (create)
      process.facade->createOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    else
      process.facade->findOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    main.drain();
    EXPECT_EQ(answer.calls, 1) << identity;
    EXPECT_FALSE(answer.failed) << identity << ": " << answer.error;
    return keep(answer.as<T>());
  }
  // A new chat through the facade's chat factory.
  SmartPtr<dm::Chat> newChat(CompoundProcess& process)
  {
    Answer answer;
    process.facade->createChat(answer.onObject(), answer.onError());
    main.drain();
    EXPECT_FALSE(answer.failed) << answer.error;
    return keep(answer.as<dm::Chat>());
  }
  // An inquiry made in the customer's process with its three chats (so the
  // owner's repositories hold none of its parts), then found by the owner
  // and assigned to the supporter: the owner's copy. Without `history` or
  // `notes` the inquiry names no such chat.
  SmartPtr<dm::Inquiry> supportersInquiry(const std::string& name = "s1", bool history = true, bool notes = true)
  {
    const SmartPtr<dm::Inquiry> made = obtain<dm::Inquiry>(customer, "Inquiry~" + name, true);
    if (!made) return made;
    made->chatIdentity(newChat(customer));
    if (history) made->historyIdentity(newChat(customer));
    if (notes) made->notesIdentity(newChat(customer));
    main.drain();
    const SmartPtr<dm::Inquiry> copy = obtain<dm::Inquiry>(owner, "Inquiry~" + name, false);
    if (copy) copy->overtakeInquiryBySupporter(SmartPtr<dm::Supporter>(supporter.get()));
    main.drain();
    return copy;
  }

  // The store's entry of that key: its fields, and its lock code under "".
  std::map<std::string, std::string> entry(const std::string& key)
  {
    for (const auto& view : shared.store().entries()) {
      if (view.key != key) continue;
      std::map<std::string, std::string> fields(view.fields.begin(), view.fields.end());
      fields[""] = view.lockCode;
      return fields;
    }
    return {};
  }
  bool stored(const std::string& key) { return !entry(key).empty(); }
  // The keys of the store that begin with `prefix`.
  std::vector<std::string> keysWith(const std::string& prefix)
  {
    std::vector<std::string> keys;
    for (const auto& view : shared.store().entries())
      if (view.key.rfind(prefix, 0) == 0) keys.push_back(view.key);
    return keys;
  }

  MainThreadQueue main;
  SharedStore shared;
  CompoundProcess owner{shared, "home-s"};
  CompoundProcess customer{shared, "home-c"};
  std::vector<SmartPtr<dm::DomainObject>> made;
  SmartPtr<SupporterKind> supporter;
  SmartPtr<dm::LoggedOnUser> user;
  SmartPtr<dm::CompanyAccount> account;
  SmartPtr<dm::Inquiries> list;
  std::string logs = scratchFolder("compound-sessionlogs");
};

}  // namespace application::testing
