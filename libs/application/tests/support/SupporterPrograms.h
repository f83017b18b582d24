#pragma once
// Supporters of the company "acme" as programs of the local service
// program: each a ServiceProgram with its own connection and the types of a
// supporter's model (the company's objects, inquiries with their chats and
// descriptions, the archive and the supporter's services, each counted).
// Both programs are connected before a case starts; a program's supporter
// is published only when the case logs him on. The company's account, name
// object, list and archive are made by the first program. Made, used and
// dropped on the endpoint fixture's owner thread.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/SessionName.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationWorld.h"
#include "support/ServicePrograms.h"
#include "support/SessionWorld.h"
#include "support/SupporterServicesWorld.h"
#include "support/UserKinds.h"

#include <boost/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace application::testing {

// A supporter's program of the company over its own client stack: the
// types of a supporter's model registered, its product version set.
inline void makeSupporterProgram(ServiceProgram& program, const SmartPtr<::service::testing::FakeNetwork>& network,
                                 const sl::Url& rpcUrl)
{
  program.make(network, rpcUrl);
  service::DomainObjectCreator& server = program.facade->serverDO_Repo()->creator();
  dm::InquiriesImpl::registerTypes(server);
  server.registerType<dm::ChatRecordOnServer>();
  server.registerType<dm::CurrentPosting>();
  server.registerType<dm::CompanyAccount>();
  server.registerType<dm::CompanyAccountName>();
  server.registerType<dm::SessionName>();
  service::DistributedDO_Repository& distributed = *program.facade->distributedDO_Repo();
  distributed.creator().registerType<dm::SessionImpl>();
  distributed.creator().registerType<dm::Taxameter>();
  distributed.creator().registerType<SupporterKind>();
  service::LocalDO_Repository& local = *program.facade->localRepo();
  local.creator().registerType<dm::AccessControlService>();
  local.creator().registerType<RecorderDouble>();
  local.creator().registerType<dm::TaskList>();
  local.creator().registerType<dm::ChatImpl>();
  local.creator().registerType<dm::LogEventToChatService>();
  local.creator().registerType<dm::InquiryRdModelProjectionActive>();
  local.creator().registerType<dm::ProductVersion>();
  tirem::VersionInfo version;
  version.initMin("9.2.0.0");
  local.add(SmartPtr<dm::DomainObject>(program.facade->createLocalSingleton<dm::ProductVersion>(version).get()));
  registerSupporterServices(*program.facade);
}

class SupporterPrograms : public ServicePrograms {
protected:
  static constexpr const char* cCompanyId = "0123456789";

  void SetUp() override
  {
    EndpointFixture::SetUp();
    ConfigurationWorld::useApplicationNames();
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    RecorderDouble::calls.clear();
    resetCounts();
    beforeConnecting();
    onOwner([this] {
      for (ServiceProgram* program : {&first, &second}) make(*program);
      network->setConnected(true);
    });
    for (ServiceProgram* program : {&first, &second})
      ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
    account = obtain<dm::CompanyAccount>(first, "CompanyAccount~acme", true);
    const auto name = obtain<dm::CompanyAccountName>(first, std::string("CompanyAccountName~") + cCompanyId, true);
    list = obtain<dm::Inquiries>(first, "Inquiries~acme", true);
    archive = obtain<dm::InquiriesArchive>(first, "InquiriesArchive~acme", true);
    ASSERT_TRUE(account && name && list && archive);
    onOwner([&] {
      account->set(dm::CompanyAccountNameIdentity(cCompanyId));
      name->set(dm::CompanyAccountIdentity("acme"));
    });
  }
  void TearDown() override
  {
    onOwner([this] {
      for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->onShutdownBegin();
      held.clear();
      account.reset();
      list.reset();
      archive.reset();
      for (ServiceProgram* program : {&first, &second}) program->reset();
    });
    EndpointFixture::TearDown();
  }

  // Before the programs connect (and read the server's time).
  virtual void beforeConnecting() {}

  // The program's supporter logs on: his object is published under the
  // computer's name.
  SmartPtr<dm::Supporter> logOn(ServiceProgram& program, const std::string& computer)
  {
    onOwner([&] {
      const SmartPtr<SupporterKind> kind =
          program.facade->createDistributed<SupporterKind>(dm::ComputerIdentity(computer));
      if (kind) kind->companyAccountNameIdentity(dm::CompanyAccountNameIdentity(cCompanyId));
      program.user = SmartPtr<dm::User>(kind.get());
    });
    return supporterOf(program);
  }
  SmartPtr<dm::Supporter> supporterOf(ServiceProgram& program)
  {
    return on([&] { return SmartPtr<dm::Supporter>(dynamic_cast<dm::Supporter*>(program.user.get())); });
  }

  // The stored object, made or found by the program and held until the
  // case ends; empty (and the case failed) when the store refused.
  template <class T>
  SmartPtr<T> obtain(ServiceProgram& program, const std::string& identity, bool create)
  {
    return hold(ServicePrograms::obtain<T>(program, identity, create));
  }
  // A support case the program's supporter made without a session.
  SmartPtr<dm::Inquiry> supportCase(ServiceProgram& program)
  {
    Answer answer;
    const SmartPtr<dm::Supporter> me = supporterOf(program);
    onOwner([&] { program.facade->createInquiryBySupporterWoSession(me, answer.onObject(), answer.onError()); });
    EXPECT_TRUE(answered(answer));
    EXPECT_FALSE(on([&] { return answer.failed; })) << on([&] { return answer.error; });
    return hold(on([&] { return answer.as<dm::Inquiry>(); }));
  }
  // Held until the case ends, then shut down on the owner thread.
  template <class T>
  SmartPtr<T> hold(const SmartPtr<T>& object)
  {
    if (object) onOwner([&] { held.push_back(SmartPtr<dm::DomainObject>(object.get())); });
    return object;
  }
  bool answered(const Answer& answer)
  {
    return sl::testing::waitFor([&] { return on([&] { return answer.calls; }) > 0; });
  }
  bool listed(const SmartPtr<dm::Inquiries>& of, const std::string& identity)
  {
    return on([&] {
      const auto names = of->inquiryTreatments();
      return std::find(names.begin(), names.end(), dm::Identity(identity)) != names.end();
    });
  }
  // The local service's clock command; the server time it then shows, in
  // ms since 1970.
  std::int64_t clock(boost::json::object command)
  {
    command["cmd"] = "clock";
    const boost::json::value answer = boost::json::parse(service->command(boost::json::serialize(command)));
    const auto& fields = answer.as_object();
    if (!fields.contains("time")) {
      ADD_FAILURE() << boost::json::serialize(answer);
      return 0;
    }
    bool ok = false;
    const std::string text(fields.at("time").as_string());
    const hx::time::DateTime at = hx::time::DateTime::FromISO8601(text, ok, false);
    EXPECT_TRUE(ok) << boost::json::serialize(answer);
    // Read as the RPC service reads the answer of "utils::getServerTime".
    const std::int64_t ms = fields.contains("ms") ? fields.at("ms").to_number<std::int64_t>() : 0;
    return at.seconds() * 1000 + at.milliseconds() + ms;
  }

  ServiceProgram first, second;
  SmartPtr<dm::CompanyAccount> account;
  SmartPtr<dm::Inquiries> list;
  SmartPtr<dm::InquiriesArchive> archive;
  std::vector<SmartPtr<dm::DomainObject>> held;

private:
  void make(ServiceProgram& program) { makeSupporterProgram(program, network, rpcUrl()); }
};

}  // namespace application::testing
