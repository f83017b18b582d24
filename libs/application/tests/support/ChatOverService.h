#pragma once
// The chat panes' world over the local service program, for a forked child
// whose main thread (the application's, serving its queue inside Qt's event
// loop) owns everything, as in the program: the panes must live there, and
// so do the domain objects whose notifications they follow. Two supporter
// programs of the company "acme", each with its own client stack: Anna's
// support case with her read model of it, and the case's chat as Bert's
// program finds it. Waits run the event loop, so that the programs' queued
// calls and the service's answers come in meanwhile.
#pragma push_macro("emit")
#undef emit
#include "support/SupporterPrograms.h"
#pragma pop_macro("emit")

#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace application::testing {

class ChatOverService {
public:
  static constexpr const char* cCompanyId = "0123456789";
  static constexpr int cWaitMs = 20000;

  explicit ChatOverService(const sl::Url& rpcUrl) : mRpcUrl(rpcUrl) {}
  ~ChatOverService()
  {
    if (model) model->onShutdownBegin();
    model.reset();
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->onShutdownBegin();
    held.clear();
    for (ServiceProgram* program : {&anna, &bert}) program->reset();
    network.reset();
  }
  ChatOverService(const ChatOverService&) = delete;
  ChatOverService& operator=(const ChatOverService&) = delete;

  static bool waitFor(const std::function<bool()>& done, int ms = cWaitMs) { return QTest::qWaitFor(done, ms); }

  // Both programs connected and logged on, the company, Anna's case, her
  // read model and Bert's chat of the case; false (and the case failed)
  // when a step did not come through.
  bool make()
  {
    ConfigurationWorld::useApplicationNames();
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    RecorderDouble::calls.clear();
    resetCounts();
    network = new ::service::testing::FakeNetwork;
    for (ServiceProgram* program : {&anna, &bert}) makeSupporterProgram(*program, network, mRpcUrl);
    network->setConnected(true);
    for (ServiceProgram* program : {&anna, &bert})
      if (!expect(waitFor([&] { return program->stack.rpc->isConnected(); }), "connected")) return false;
    const auto account = obtain<dm::CompanyAccount>(anna, "CompanyAccount~acme", true);
    const auto name = obtain<dm::CompanyAccountName>(anna, std::string("CompanyAccountName~") + cCompanyId, true);
    const auto list = obtain<dm::Inquiries>(anna, "Inquiries~acme", true);
    const auto archive = obtain<dm::InquiriesArchive>(anna, "InquiriesArchive~acme", true);
    if (!expect(account && name && list && archive, "company")) return false;
    account->set(dm::CompanyAccountNameIdentity(cCompanyId));
    name->set(dm::CompanyAccountIdentity("acme"));
    annasSupporter = logOn(anna, "pc-s", "Anna Schmidt");
    bertsSupporter = logOn(bert, "pc-t", "Bert Müller");
    if (!expect(annasSupporter && bertsSupporter, "logged on")) return false;

    Answer made;
    anna.facade->createInquiryBySupporterWoSession(annasSupporter, made.onObject(), made.onError());
    if (!answered(made, "support case")) return false;
    anna.inquiry = made.as<dm::Inquiry>();
    hx::ErrorID failed = hx::NoError;
    anna.facade->createInquiryRdModelProjection(
        anna.inquiry, [this](const SmartPtr<dm::InquiryRdModelProjection>& projection) { model = projection; },
        [&failed](hx::ErrorID error) { failed = error; });
    if (!expect(waitFor([&] { return bool(model) || failed != hx::NoError; }) && model, "read model")) return false;

    Answer found;
    bert.facade->findChat(dm::Identity(anna.inquiry->chatIdentity()), found.onObject(), found.onError());
    if (!answered(found, "Bert's chat")) return false;
    bertsChat = found.as<dm::Chat>();
    held.push_back(SmartPtr<dm::DomainObject>(bertsChat.get()));
    return expect(bool(bertsChat), "Bert's chat");
  }

  // Bert writes into the case's chat from his program.
  void bertPosts(const std::string& text)
  {
    bertsChat->postChat(bertsSupporter->displayName(), bertsSupporter->userIdentity(), text);
  }
  // The postings' "<author>: <text>" as Bert's chat holds them.
  std::vector<std::string> bertsRecord() const
  {
    std::vector<std::string> lines;
    for (const auto& [key, posting] : bertsChat->getChatRecord())
      lines.push_back(posting->senderName + ": " + posting->postingText());
    return lines;
  }

  ServiceProgram anna, bert;
  SmartPtr<::service::testing::FakeNetwork> network;
  SmartPtr<dm::Supporter> annasSupporter, bertsSupporter;
  SmartPtr<dm::InquiryRdModelProjection> model;
  SmartPtr<dm::Chat> bertsChat;
  std::vector<SmartPtr<dm::DomainObject>> held;

private:
  static bool expect(bool ok, const char* step)
  {
    EXPECT_TRUE(ok) << step;
    return ok;
  }
  bool answered(const Answer& answer, const char* step)
  {
    return expect(waitFor([&] { return answer.calls > 0; }), step) && expect(!answer.failed, step) &&
           expect(bool(answer.object), step);
  }
  template <class T>
  SmartPtr<T> obtain(ServiceProgram& program, const std::string& identity, bool create)
  {
    Answer answer;
    if (create)
      program.facade->createOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    else
      program.facade->findOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    if (!answered(answer, identity.c_str())) return SmartPtr<T>();
    held.push_back(answer.object);
    return answer.as<T>();
  }
  // The program's supporter, published under the computer's name.
  SmartPtr<dm::Supporter> logOn(ServiceProgram& program, const std::string& computer, const std::string& name)
  {
    const SmartPtr<SupporterKind> kind = program.facade->createDistributed<SupporterKind>(dm::ComputerIdentity(computer));
    if (!kind) return SmartPtr<dm::Supporter>();
    kind->companyAccountNameIdentity(dm::CompanyAccountNameIdentity(cCompanyId));
    kind->dm::UserImpl::alias(name);
    program.user = SmartPtr<dm::User>(kind.get());
    return SmartPtr<dm::Supporter>(kind.get());
  }

  sl::Url mRpcUrl;
};

}  // namespace application::testing
