#pragma once
// The chat panes' world over the local service program, for a forked child
// whose main thread (the application's, serving its queue inside Qt's event
// loop) owns everything, as in the program: the panes must live there, and
// so do the domain objects whose notifications they follow. Two supporter
// programs of the company "acme", each with its own client stack: Anna's
// support case with her read model of it, and the case's chat as Bert's
// program finds it. Waits run the event loop, so that the programs' queued
// calls and the service's answers come in meanwhile.
#include "support/ProgramsOverService.h"

#include <string>
#include <vector>

namespace application::testing {

class ChatOverService : public ProgramsOverService {
public:
  explicit ChatOverService(const sl::Url& rpcUrl) : ProgramsOverService(rpcUrl) {}
  ~ChatOverService()
  {
    if (model) model->onShutdownBegin();
    model.reset();
    releaseHeld();
    for (ServiceProgram* program : {&anna, &bert}) program->reset();
  }

  // Both programs connected and logged on, the company, Anna's case, her
  // read model and Bert's chat of the case; false (and the case failed)
  // when a step did not come through.
  bool make()
  {
    if (!connect({&anna, &bert}) || !makeCompany(anna)) return false;
    if (!expect(bool(obtain<dm::InquiriesArchive>(anna, "InquiriesArchive~acme", true)), "archive")) return false;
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
  SmartPtr<dm::Supporter> annasSupporter, bertsSupporter;
  SmartPtr<dm::InquiryRdModelProjection> model;
  SmartPtr<dm::Chat> bertsChat;
};

}  // namespace application::testing
