// The read model's base (a fresh model, the first-call rule of
// subscribeInquiryModelChange, the reason predicates) and the archived read
// model over entries of erased, closed and open inquiries.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "support/MainThreadQueue.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application;
using namespace application::testing;
using dm::InquiryArchived;
using dm::InquiryRdModelProjection;
using dm::InquiryRdModelProjectionArchive;

struct ModelWatcher : hx::delegate::CallBack {
  int calls = 0;
  ~ModelWatcher() override { disconnect_all(); }
  void onModel(const SmartPtr<InquiryRdModelProjection>&) { ++calls; }
  template <class A>
  void onAny(const A&)
  {
    ++calls;
  }
};

template <class T>
SmartPtr<T> published(const std::string& address, const std::string& alias = std::string())
{
  SmartPtr<T> object(new T());
  object->setForeign(true);
  object->setObjAddr(address);
  if (!alias.empty()) object->alias(alias);
  return object;
}

class ArchivedReadModel : public ::testing::Test {
protected:
  ~ArchivedReadModel() override
  {
    for (const auto& inquiry : inquiries) inquiry->onShutdownBegin();
    main.drain();
  }
  // An inquiry named Inquiry~<name>, as a supporter's program leaves it.
  SmartPtr<dm::Inquiry> inquiry(const std::string& name)
  {
    SmartPtr<dm::Inquiry> made(new dm::Inquiry());
    made->setIdentity("Inquiry~" + name);
    made->lastAssignedSessionTime(dm::DateTime(hx::time::DateTime(1690000000, 0)));
    inquiries.push_back(made);
    return made;
  }
  static void state(const SmartPtr<dm::Inquiry>& inquiry, int explicitState)
  {
    inquiry->setPersistantKey(dm::Inquiry::cExplicitStateKey, "[" + std::to_string(explicitState) + "]");
    inquiry->notifyChange();
  }
  static SmartPtr<InquiryRdModelProjectionArchive> over(const SmartPtr<InquiryArchived>& entry)
  {
    SmartPtr<InquiryRdModelProjectionArchive> model(new InquiryRdModelProjectionArchive());
    model->set(entry);
    model->onCreationDone();
    return model;
  }

  MainThreadQueue main;
  std::vector<SmartPtr<dm::Inquiry>> inquiries;
};

TEST_F(ArchivedReadModel, AFreshModelHasEmptyReferencesAndNoReceivers)
{
  const SmartPtr<InquiryRdModelProjectionArchive> model(new InquiryRdModelProjectionArchive());
  EXPECT_FALSE(model->isValid());
  EXPECT_EQ(model->getType(), "InquiryRdModelProjectionArchive");
  EXPECT_EQ(model->getVersion(), "1.0");
  EXPECT_EQ(model->getBehaviour(), dm::LocalObject);
  EXPECT_EQ(model->supporterChangedEvent().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(model->clientChangedEvent().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(model->sessionChangedEvent().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(model->chatChangedEvent().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(model->historyChangedEvent().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(model->notesChangedEvent().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(model->inquiryModelChangedEvent().GetNumberConnectedSlots(), 0u);
  EXPECT_EQ(model->descriptionTitle(), "") << "no entry: the empty answer";
  EXPECT_EQ(model->inquiryId(), 0u);
}

TEST_F(ArchivedReadModel, SubscribingTwiceCallsOnceAtOnce)
{
  const SmartPtr<InquiryRdModelProjectionArchive> model = over(InquiryArchived::createArchive({}, inquiry("1")));
  ModelWatcher watcher;
  model->subscribeInquiryModelChange(&watcher, &ModelWatcher::onModel);
  EXPECT_EQ(watcher.calls, 1);
  model->subscribeInquiryModelChange(&watcher, &ModelWatcher::onModel);
  EXPECT_EQ(watcher.calls, 1);
  EXPECT_EQ(model->inquiryModelChangedEvent().GetNumberConnectedSlots(), 1u);
}

TEST_F(ArchivedReadModel, ReasonPredicates)
{
  const struct {
    dm::ReasonOfInquiryCreation reason;
    bool supportCase, byClient, session;
  } rows[] = {
      {dm::Unknown_Reason, false, false, false},
      {dm::ClientCreatedSupportCase, true, true, false},
      {dm::SupporterCreatedSupportCaseFromSession, true, false, false},
      {dm::EmptySessionForRemoteAccess_Or_Presentation, false, false, true},
      {dm::SessionForRemoteHostAccess, false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.reason));
    const SmartPtr<dm::Inquiry> live = inquiry("r" + std::to_string(row.reason));
    live->changeReasonOfCreation(row.reason);
    const SmartPtr<InquiryRdModelProjectionArchive> model = over(InquiryArchived::createArchive({}, live));
    EXPECT_EQ(model->reasonOfCreation(), row.reason);
    EXPECT_EQ(model->reasonOfCreationIsAnSupportCase(), row.supportCase);
    EXPECT_EQ(model->reasonOfCreationIsA_SupportCaseByClient(), row.byClient);
    EXPECT_EQ(model->reasonOfCreationIsA_Session(), row.session);
  }
}

TEST_F(ArchivedReadModel, ErasedClosedAndOpenCasesAnswerFromTheStateWord)
{
  const SmartPtr<dm::Supporter> s = published<SupporterKind>("home-s/Supporter~s1");
  const SmartPtr<dm::User> anyone(published<dm::LoggedOnUser>("home-c/LoggedOnUser~u").get());
  const struct {
    const char* name;
    bool handled;
    int explicitState;
    bool fresh, reserved, finished, erased, lookable;
  } rows[] = {
      {"erased", true, 2, false, true, false, true, false},
      {"closed and handled", true, 1, false, true, true, false, true},
      {"open and untouched", false, 0, true, false, false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const SmartPtr<dm::Inquiry> live = inquiry(row.name);
    if (row.handled) live->overtakeInquiryBySupporter(s);
    state(live, row.explicitState);
    const SmartPtr<InquiryRdModelProjectionArchive> model = over(InquiryArchived::createArchive({}, live));
    EXPECT_EQ(model->isNew(), row.fresh);
    EXPECT_EQ(model->isUnclaimed(), row.fresh);
    EXPECT_EQ(model->isReserved(), row.reserved);
    EXPECT_EQ(model->isFinished(), row.finished);
    EXPECT_EQ(model->isErased(), row.erased);
    EXPECT_FALSE(model->isAssigned());
    EXPECT_EQ(model->inquiryCanBeLookedAtByUser(anyone), row.lookable);
    EXPECT_EQ(model->inquiryCanBeLookedAtByUser(SmartPtr<dm::User>()), row.lookable);
    EXPECT_EQ(model->isReservedSupporter(s), row.handled);
    EXPECT_EQ(model->accountNameOfReservedSupporter(), row.handled ? "support@acme" : "");
  }
}

TEST_F(ArchivedReadModel, TheClientIsRecognisedByDisplayName)
{
  const SmartPtr<dm::Inquiry> live = inquiry("c");
  live->clientInformation(dm::Inquiry::InquiryClientInformation::create("ACME", "Bert", "0815", "id7"));
  const SmartPtr<InquiryRdModelProjectionArchive> model = over(InquiryArchived::createArchive({}, live));
  const SmartPtr<dm::LoggedOnUser> one = published<dm::LoggedOnUser>("home-a/LoggedOnUser~1", "Bert");
  const SmartPtr<dm::LoggedOnUser> other = published<dm::LoggedOnUser>("home-b/LoggedOnUser~2", "Bert");
  const SmartPtr<dm::LoggedOnUser> stranger = published<dm::LoggedOnUser>("home-a/LoggedOnUser~1", "bert");
  EXPECT_TRUE(model->isAssignedClient(one));
  EXPECT_TRUE(model->isAssignedClient(other));
  EXPECT_FALSE(model->isAssignedClient(stranger)) << "case-sensitive";
  EXPECT_TRUE(model->isClientOfInquiry(SmartPtr<dm::User>(other.get())));
  EXPECT_FALSE(model->isAssignedClient(SmartPtr<dm::LoggedOnUser>()));
  EXPECT_EQ(model->descriptionClientId(), "id7") << "kept in memory, not stored";
}

TEST_F(ArchivedReadModel, EveryObjectAccessorIsEmptyAndNoEventReachesAnObserver)
{
  const SmartPtr<dm::Supporter> s = published<SupporterKind>("home-s/Supporter~s1");
  const SmartPtr<dm::Inquiry> live = inquiry("e");
  live->overtakeInquiryBySupporter(s);
  const SmartPtr<InquiryRdModelProjectionArchive> model = over(InquiryArchived::createArchive({}, live));
  ModelWatcher watcher;
  model->supporterChangedEvent().connect(&watcher, &ModelWatcher::onAny<SmartPtr<dm::Supporter>>);
  model->clientChangedEvent().connect(&watcher, &ModelWatcher::onAny<SmartPtr<dm::LoggedOnUser>>);
  model->sessionChangedEvent().connect(&watcher, &ModelWatcher::onAny<SmartPtr<dm::Session>>);
  model->chatChangedEvent().connect(&watcher, &ModelWatcher::onAny<SmartPtr<dm::Chat>>);
  model->historyChangedEvent().connect(&watcher, &ModelWatcher::onAny<SmartPtr<dm::Chat>>);
  model->notesChangedEvent().connect(&watcher, &ModelWatcher::onAny<SmartPtr<dm::Chat>>);
  model->inquiryModelChangedEvent().connect(&watcher, &ModelWatcher::onModel);
  EXPECT_FALSE(model->inquiry());
  EXPECT_FALSE(model->description());
  EXPECT_FALSE(model->assignedClient());
  EXPECT_FALSE(model->assignedSupporter());
  EXPECT_FALSE(model->lastAssignedSupporter());
  EXPECT_FALSE(model->assignedSession());
  EXPECT_FALSE(model->assignedSessionChat());
  EXPECT_FALSE(model->assignedChat());
  EXPECT_FALSE(model->assignedHistory());
  EXPECT_FALSE(model->supportNotes());
  EXPECT_FALSE(model->logService());
  EXPECT_TRUE(model->isValid());
  EXPECT_FALSE(model->isActiveInquiry());
  EXPECT_TRUE(model->isConnectedToServer());
  EXPECT_FALSE(model->hasAssignedSupporter());
  EXPECT_FALSE(model->isAssignedSupporter(s));
  EXPECT_FALSE(model->isMySelfInteresstedInChat(SmartPtr<dm::User>(s.get())));
  EXPECT_EQ(model->identity(), "Inquiry~e");
  EXPECT_EQ(model->assignedSupporterDisplayName(), model->displayNameOfReservedSupporter());
  EXPECT_EQ(model->assignedChatIdentity(), "");
  main.drain();
  EXPECT_EQ(watcher.calls, 0);
}

}  // namespace
