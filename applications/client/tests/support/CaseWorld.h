#pragma once
// What the tests of the support-case views share: a repository whose
// server and published-object finds the test answers (company account,
// support-time meter), a local computer whose logged-on user and file
// transfers the test sets, a session whose presenter, controller and
// recording the test sets, a remote-access view whose presenter the test
// sets, a read model whose answers and events the test drives, the local
// user (recording its leaves and hooks) and a supporter with e-mail,
// phone and role. Test thread (the application's main thread) only.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"
#include "presentation/applet/EventBus.h"
#include "startup/VersionInfo.h"
#include "support/ChatWorld.h"
#include "support/HeldBackRepository.h"
#include "support/InquiryDoubles.h"
#pragma pop_macro("emit")

#include "support/AppletTesting.h"
#include "support/DialogTesting.h"

#include <memory>
#include <string>
#include <vector>

namespace application::testing {

class CaseComputer : public FakeLocalComputer {
public:
  bool transfers = false;
  bool hasActiveFileTransfers() const override { return transfers; }
};

class CaseSession : public ChatSession {
public:
  dm::UserIdentity presenter, controller;
  bool recording = false, hidden = false, paused = false;
  dm::UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
  dm::UserIdentity currentControlingParticipantIdentity() const override { return controller; }
  bool isRecording() const override { return recording; }
  bool isRecordingHidden() const override { return hidden; }
  bool isPauseRecording() const override { return paused; }
};

class CaseRemoteAccess : public dm::RemoteAccess {
public:
  bool available = false, shower = false;
  boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return {}; }
  bool presenterIsAvailable() const override { return available; }
  bool iAmControler() const override { return false; }
  bool iAmShower() const override { return shower; }
  std::string info() const override { return "Supporter Bauer"; }
  bool presenterHasAccessToSecureScreen() const override { return false; }
};

// The local user: records what it is asked to leave.
class CaseUser : public dm::LoggedOnUser {
public:
  std::vector<std::string> left;
  hx::ErrorID leaveAnswer = hx::NoError;
  void leaveInquiry(const dm::InquiryIdentity& inquiry, const Result& onResult, const Failure& onError) override
  {
    left.push_back(inquiry);
    if (leaveAnswer == hx::NoError) {
      if (onResult) onResult("[]");
    } else if (onError) {
      onError(leaveAnswer);
    }
  }
};

class CaseRdModel : public ChatRdModel {
public:
  SmartPtr<dm::Inquiry> live;
  SmartPtr<dm::InquiryDescription> text;
  SmartPtr<dm::LoggedOnUser> client;
  dm::InquiryIdentity id{"Inquiry~i1"};
  dm::CompanyAccountNameIdentity company{"CompanyAccountName~123456789"};
  dm::ReasonOfInquiryCreation reason = dm::ReasonOfInquiryCreation(1);
  std::string companyName, clientName, clientPhone;
  bool fresh = false, lost = false, hasSupporter = false;

  SmartPtr<dm::Inquiry> inquiry() const override { return live; }
  dm::InquiryIdentity identity() const override { return id; }
  dm::CompanyAccountNameIdentity companyNameIdentity() const override { return company; }
  dm::ReasonOfInquiryCreation reasonOfCreation() const override { return reason; }
  // Set apart from the reason, so that a test can combine the facts freely.
  bool byClient = true;
  bool reasonOfCreationIsA_SupportCaseByClient() const override { return byClient; }
  bool isAssignedClient(const SmartPtr<dm::LoggedOnUser>& user) const override { return user && user == client; }
  bool isNew() const override { return fresh; }
  bool lostAssignedSupporter() const override { return lost; }
  bool hasAssignedSupporter() const override { return hasSupporter; }
  SmartPtr<dm::InquiryDescription> description() const override { return text; }
  std::string descriptionClientCompanyName() const override { return companyName; }
  std::string descriptionClientName() const override { return clientName; }
  std::string descriptionClientPhone() const override { return clientPhone; }

  // The events as the live read model emits them.
  void supporterChanged() { mSupporterChanged(supporter); }
  void sessionChanged() { mSessionChanged(session); }
  void modelChanged() { mInquiryModelChanged(SmartPtr<dm::InquiryRdModelProjection>(this)); }
};

// Gives a supporter what only his profile or his published record sets.
inline void giveProfile(dm::Supporter& supporter, const std::string& email, const std::string& phone,
                        std::int32_t role, const std::string& companyName = "CompanyAccountName~acme")
{
  sl::JsonMessage out;
  {
    sl::WriteComplexTypeScope scope(out, dm::Supporter::cTypeName);
    supporter.dm::UserImpl::serialize(out);
    out.WriteString(std::string(supporter.companyAccountIdentity()));
    out.WriteString(companyName);
    out.WriteString(email);
    out.WriteString(phone);
    out.WriteString(supporter.accountName());
    dm::DateTime().serialize(out);
    out.WriteSignedInt(role);
  }
  sl::JsonMessage in;
  in.reset(out.asCompactString());
  supporter.deserialize(in, tirem::VersionInfo(dm::User::cVersion));
}

struct CaseWorld {
  CaseWorld() : rpc(new FakeRpcService("home-a"))
  {
    services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    rpc->serverTime = hx::time::DateTime::Current();
    repository = std::make_unique<HeldBackRepository>(&services);
    repository->localRepo()->creator().registerType<CaseComputer>();
    repository->localRepo()->creator().registerType<CaseRemoteAccess>();
    computer = SmartPtr<CaseComputer>(dynamic_cast<CaseComputer*>(repository->instance<dm::LocalComputer>().get()));
    user->setIdentity("LoggedOnUser~kunde");
    user->setObjAddr("home-a/LoggedOnUser~kunde");
    ChatWorld::name(*user, "Kunde Müller");
    if (computer) computer->loggedOn = SmartPtr<dm::LoggedOnUser>(user.get());
    supporter->setIdentity("Supporter~s1");
    supporter->setForeign(true);
    supporter->setObjAddr("home-b/Supporter~s1");
    ChatWorld::name(*supporter, "Supporter Bauer");
    model->supporter = SmartPtr<dm::Supporter>(supporter.get());
    model->client = SmartPtr<dm::LoggedOnUser>(user.get());
  }
  ~CaseWorld()
  {
    letRun(20);
    model->session.reset();
    repository.reset();
  }

  // A session in which the local user presents (and, with `controlled`,
  // the supporter controls).
  SmartPtr<CaseSession> presenting(bool controlled)
  {
    SmartPtr<CaseSession> s(new CaseSession);
    s->presenter = user->userIdentity();
    if (controlled) s->controller = dm::UserIdentity("Supporter~s1");
    return s;
  }

  ::service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc;
  std::unique_ptr<HeldBackRepository> repository;
  SmartPtr<CaseComputer> computer;
  SmartPtr<CaseUser> user{new CaseUser};
  SmartPtr<SupporterKind> supporter{new SupporterKind};
  SmartPtr<CaseRdModel> model{new CaseRdModel};
  EventBus bus{50};
};

// The application event types that reached a probe, in order.
inline std::vector<int> typesOf(const Probe& probe) { return probe.seen; }

}  // namespace application::testing
