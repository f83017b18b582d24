// The live read model over a scripted inquiry and a repository that holds
// every find back: the binding order, the supporter, client and session
// bound, replaced and dropped, coalesced notifications, the chats' own
// events, the session chat, stale answers, the answers without an inquiry
// and the log service.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "presentation/AsJsonString.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "support/HeldBackRepository.h"
#include "support/MainThreadQueue.h"
#include "support/StoredSessionForms.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace application;
using namespace application::testing;
using dm::InquiryRdModelProjection;
using dm::InquiryRdModelProjectionActive;

// Every event of the model and its change signal, in the order they came:
// "supporter <address|->", "client ...", "session ...", "chat ...",
// "history ...", "notes ...", "model", "changed".
struct ModelObserver : hx::delegate::CallBack {
  std::vector<std::string> seen;
  ~ModelObserver() override { disconnect_all(); }
  static std::string of(const dm::DistributedDO_Base* object) { return object ? object->getAddr() : "-"; }
  static std::string of(const dm::DomainObject* object) { return object ? object->getIdentity() : "-"; }
  void onSupporter(const SmartPtr<dm::Supporter>& s) { seen.push_back("supporter " + of(static_cast<dm::DistributedDO_Base*>(s.get()))); }
  void onClient(const SmartPtr<dm::LoggedOnUser>& c) { seen.push_back("client " + of(static_cast<dm::DistributedDO_Base*>(c.get()))); }
  void onSession(const SmartPtr<dm::Session>& s) { seen.push_back("session " + of(static_cast<dm::DistributedDO_Base*>(s.get()))); }
  void onChat(const SmartPtr<dm::Chat>& c) { seen.push_back("chat " + of(static_cast<dm::DomainObject*>(c.get()))); }
  void onHistory(const SmartPtr<dm::Chat>& c) { seen.push_back("history " + of(static_cast<dm::DomainObject*>(c.get()))); }
  void onNotes(const SmartPtr<dm::Chat>& c) { seen.push_back("notes " + of(static_cast<dm::DomainObject*>(c.get()))); }
  void onModel(const SmartPtr<InquiryRdModelProjection>&) { seen.push_back("model"); }
  void onChanged() { seen.push_back("changed"); }
  void follow(InquiryRdModelProjection& model)
  {
    model.supporterChangedEvent().connect(this, &ModelObserver::onSupporter);
    model.clientChangedEvent().connect(this, &ModelObserver::onClient);
    model.sessionChangedEvent().connect(this, &ModelObserver::onSession);
    model.chatChangedEvent().connect(this, &ModelObserver::onChat);
    model.historyChangedEvent().connect(this, &ModelObserver::onHistory);
    model.notesChangedEvent().connect(this, &ModelObserver::onNotes);
    model.inquiryModelChangedEvent().connect(this, &ModelObserver::onModel);
    model.changeSignal().connect(this, &ModelObserver::onChanged);
  }
  int count(const std::string& entry) const { return static_cast<int>(std::count(seen.begin(), seen.end(), entry)); }
};

class LiveReadModel : public ::testing::Test {
public:
  LiveReadModel()
  {
    rpc->serverTime = hx::time::DateTime(1700000000, 250);
    services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    facade.reset(new HeldBackRepository(&services));
    inquiry->setIdentity("Inquiry~7");
    inquiry->setServiceRepository(&services);
    inquiry->setRepository(facade.get());
    inquiry->onCreationDone();
    // A stored end time, so that the update reads no clock.
    inquiry->lastAssignedSessionTime(dm::DateTime(hx::time::DateTime(1690000000, 0)));
    for (auto [chat, name] : {std::pair{&chat, "Chat~c"}, std::pair{&history, "Chat~h"}, std::pair{&notes, "Chat~n"}}) {
      *chat = new ScriptedChat();
      (*chat)->setIdentity(name);
      (*chat)->journal = &journal;
    }
  }
  ~LiveReadModel() override
  {
    observer.disconnect_all();
    if (model) model->onShutdownBegin();
    for (const SmartPtr<dm::DomainObject>& session : sessions) session->onShutdownBegin();
    inquiry->onShutdownBegin();
    main.drain();
    model.reset();
    facade.reset();
  }

  // Made and bound as the factory does.
  void makeModel()
  {
    model = facade->createLocal_w_Name<InquiryRdModelProjectionActive>(
        "InquiryRdModelProjection~7", inquiry,
        InquiryRdModelProjectionActive::ChatPair(SmartPtr<dm::Chat>(chat.get()), SmartPtr<dm::Chat>(history.get())),
        SmartPtr<dm::LoggedOnUser>(), SmartPtr<dm::Supporter>(), SmartPtr<dm::Session>(),
        SmartPtr<dm::InquiryDescription>(), SmartPtr<dm::Chat>(notes.get()));
    ASSERT_TRUE(model);
    main.drain();
    observer.follow(*model);
  }
  template <class T>
  static SmartPtr<T> published(const std::string& address)
  {
    SmartPtr<T> object(new T());
    object->setForeign(true);
    object->setObjAddr(address);
    object->setIdentity(address);
    return object;
  }
  SmartPtr<dm::Supporter> supporter(const std::string& address)
  {
    // Each its own account: two of one account are one person.
    const SmartPtr<SupporterKind> made = published<SupporterKind>(address);
    made->account = address;
    return SmartPtr<dm::Supporter>(made.get());
  }
  void assign(const SmartPtr<dm::Supporter>& s)
  {
    inquiry->overtakeInquiryBySupporter(s);
    inquiry->notifyChange();
  }
  void unassign()
  {
    inquiry->unassignSupporter();
    inquiry->notifyChange();
  }
  // The only client of the inquiry becomes `user` (none: the inquiry has
  // no client).
  void replaceClient(const SmartPtr<dm::LoggedOnUser>& user)
  {
    if (!clientUuid.empty()) {
      inquiry->eraseKey(dm::Inquiry::clientDescriptionKey(clientUuid));
      inquiry->eraseKey(dm::Inquiry::userIdentityKey(clientUuid));
      clientUuid.clear();
    }
    if (user) {
      const auto description = dm::ClientInInquiryDescription::createByUser(SmartPtr<dm::User>(user.get()));
      description->userIdentity(user->userIdentity());
      clientUuid = description->uuid();
      inquiry->setPersistantKey(dm::Inquiry::clientDescriptionKey(clientUuid), sl::asJsonString(description));
      inquiry->setExpiringKey(dm::Inquiry::userIdentityKey(clientUuid), user->getAddr());
    }
    inquiry->notifyChange();
  }
  void linkSession(const std::string& address)
  {
    if (address.empty())
      inquiry->eraseKey(dm::Inquiry::cAssignedRemoteAccessKey);
    else
      inquiry->setExpiringKey(dm::Inquiry::cAssignedRemoteAccessKey, address);
    inquiry->notifyChange();
  }
  void state(int explicitState)
  {
    inquiry->setPersistantKey(dm::Inquiry::cExplicitStateKey, "[" + std::to_string(explicitState) + "]");
    inquiry->notifyChange();
  }
  // The events after `from`, each followed by its notification.
  std::vector<std::string> since(std::size_t from) const
  {
    return std::vector<std::string>(observer.seen.begin() + static_cast<std::ptrdiff_t>(from), observer.seen.end());
  }

  MainThreadQueue main;
  ::service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("home-c")};
  std::unique_ptr<HeldBackRepository> facade;
  SmartPtr<dm::Inquiry> inquiry{new dm::Inquiry()};
  SmartPtr<ScriptedChat> chat, history, notes;
  std::vector<std::string> journal;
  SmartPtr<InquiryRdModelProjectionActive> model;
  ModelObserver observer;
  std::string clientUuid;
  // Sessions that follow the inquiry, shut down before it.
  std::vector<SmartPtr<dm::DomainObject>> sessions;
};

// The session a linked inquiry's find is answered with, published at
// `address` with that chat: the scripted double, told who takes part, or
// a copy of the support session read from its owner's publication, which
// learns who takes part from the inquiry the model follows.
struct LinkedSession {
  const char* name;
  std::function<SmartPtr<dm::Session>(LiveReadModel&, const std::string& address, const std::string& chat,
                                      const std::vector<std::string>& participants)>
      make;
};

void PrintTo(const LinkedSession& session, std::ostream* out) { *out << session.name; }

std::vector<LinkedSession> linkedSessions()
{
  return {
      {"Double",
       [](LiveReadModel&, const std::string& address, const std::string& chat,
          const std::vector<std::string>& participants) {
         const SmartPtr<ScriptedSession> session = LiveReadModel::published<ScriptedSession>(address);
         session->chat = chat;
         session->participants = participants;
         return SmartPtr<dm::Session>(session.get());
       }},
      {"SupportSessionCopy",
       [](LiveReadModel& w, const std::string& address, const std::string& chat, const std::vector<std::string>&) {
         const SmartPtr<dm::SessionImpl> copy =
             sessionCopy(address, storedSessionForm(true, "", "", chat, w.inquiry->getIdentity()));
         if (!copy) return SmartPtr<dm::Session>();
         copy->setServiceRepository(&w.services);
         copy->setRepository(w.facade.get());
         copy->onCreationDone();
         w.sessions.push_back(SmartPtr<dm::DomainObject>(copy.get()));
         w.facade->answer("server", w.inquiry->getIdentity(), w.inquiry);
         w.main.drain();
         return SmartPtr<dm::Session>(copy.get());
       }},
  };
}

class LiveReadModelWithSession : public LiveReadModel, public ::testing::WithParamInterface<LinkedSession> {
protected:
  SmartPtr<dm::Session> linked(const std::string& address, const std::string& chat,
                               const std::vector<std::string>& participants = {})
  {
    return GetParam().make(*this, address, chat, participants);
  }
};

TEST_F(LiveReadModel, BindingTheInquiryRunsTheFirstUpdateAtOnceBeforeTheOtherObjects)
{
  const SmartPtr<dm::Supporter> s = supporter("home-s/Supporter~s1");
  assign(s);
  main.drain();
  model = facade->createLocal_w_Name<InquiryRdModelProjectionActive>("InquiryRdModelProjection~7", inquiry);
  ASSERT_TRUE(model);
  EXPECT_EQ(facade->count("distributed", "home-s/Supporter~s1"), 2u) << "assigned and last assigned, inside set";
  EXPECT_EQ(model->descriptionTitle(), std::string());
  model->set(InquiryRdModelProjectionActive::ChatPair(SmartPtr<dm::Chat>(chat.get()), SmartPtr<dm::Chat>(history.get())));
  model->set(s);
  EXPECT_EQ(model->assignedSupporter(), s);
  EXPECT_EQ(model->lastAssignedSupporter(), s);
  // The finds of the first update answer with the object bound meanwhile:
  // nothing changes.
  observer.follow(*model);
  main.drain();
  const std::size_t before = observer.seen.size();
  ASSERT_TRUE(facade->answer("distributed", "home-s/Supporter~s1", s));
  ASSERT_TRUE(facade->answer("distributed", "home-s/Supporter~s1", s));
  main.drain();
  EXPECT_EQ(since(before), std::vector<std::string>());
}

// Supporter, client and session: one table row each.
struct Followed {
  const char* name;
  const char* find;
  std::function<SmartPtr<dm::DomainObject>(LiveReadModel&, const std::string&)> make;
  std::function<void(LiveReadModel&, const SmartPtr<dm::DomainObject>&)> name_;
  std::function<void(LiveReadModel&)> drop;
  std::function<dm::DomainObject*(const InquiryRdModelProjectionActive&)> bound;
};

std::vector<Followed> followedRows();

TEST_F(LiveReadModel, SupporterClientAndSessionAreBoundReplacedAndDropped)
{
  makeModel();
  for (const Followed& row : followedRows()) {
    SCOPED_TRACE(row.name);
    const SmartPtr<dm::DomainObject> first = row.make(*this, std::string("home-x/") + row.name + "~1");
    const SmartPtr<dm::DomainObject> second = row.make(*this, std::string("home-x/") + row.name + "~2");
    const std::string ev = row.name;
    const std::string firstAddr = "home-x/" + ev + "~1", secondAddr = "home-x/" + ev + "~2";

    // Bound: the event (from the object's first notification) with it,
    // then a notification.
    row.name_(*this, first);
    main.drain();
    std::size_t mark = observer.seen.size();
    ASSERT_TRUE(facade->answer(row.find, firstAddr, first));
    main.drain();
    EXPECT_EQ(row.bound(*model), first.get());
    std::vector<std::string> got = since(mark);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], ev + " " + firstAddr);
    EXPECT_EQ(got[1], "model");

    // Replaced: the old object's changes no longer reach the model.
    row.name_(*this, second);
    main.drain();
    ASSERT_TRUE(facade->answer(row.find, secondAddr, second));
    main.drain();
    EXPECT_EQ(row.bound(*model), second.get());
    mark = observer.seen.size();
    first->notifyChange();
    main.drain();
    EXPECT_EQ(observer.count(ev + " " + firstAddr), 1) << "no event from the replaced object";
    EXPECT_EQ(since(mark), std::vector<std::string>());

    // Dropped: an empty pointer at once and again from the queue, each
    // followed by a notification.
    mark = observer.seen.size();
    row.drop(*this);
    main.drain();
    EXPECT_EQ(row.bound(*model), nullptr);
    got = since(mark);
    int drops = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i] != ev + " -") continue;
      ++drops;
      ASSERT_LT(i + 1, got.size());
      EXPECT_EQ(got[i + 1], "model");
    }
    EXPECT_EQ(drops, 2);
    // Dropping again when none is bound does nothing.
    mark = observer.seen.size();
    row.drop(*this);
    main.drain();
    EXPECT_EQ(observer.count(ev + " -"), 2);
    while (facade->fail("chat", "")) {
    }
  }
}


TEST_F(LiveReadModel, ManyChangedValuesGiveOneNotificationAndNoChangeNone)
{
  makeModel();
  std::size_t mark = observer.seen.size();
  inquiry->descriptionTitle("Drucker");
  inquiry->clientInformation(dm::Inquiry::InquiryClientInformation::create("ACME", "Bert", "0815", "id7"));
  inquiry->changeReasonOfCreation(dm::SupporterCreatedSupportCase);
  inquiry->notifyChange();
  main.drain();
  // One from the update, one from the inquiry's own change; the change
  // signal coalesces them.
  EXPECT_EQ(since(mark), (std::vector<std::string>{"model", "model", "changed"}));
  EXPECT_EQ(model->descriptionTitle(), "Drucker");
  EXPECT_EQ(model->descriptionClientName(), "Bert");
  EXPECT_EQ(model->descriptionClientCompanyName(), "ACME");
  EXPECT_EQ(model->descriptionClientPhone(), "0815");
  EXPECT_EQ(model->descriptionClientId(), "id7");
  EXPECT_EQ(model->reasonOfCreation(), dm::SupporterCreatedSupportCase);

  mark = observer.seen.size();
  inquiry->notifyChange();
  main.drain();
  EXPECT_EQ(since(mark), (std::vector<std::string>{"model", "changed"})) << "nothing copied changed";

  // Missing client information clears the four fields.
  inquiry->eraseKey(dm::Inquiry::cClientInformationKey);
  inquiry->notifyChange();
  main.drain();
  EXPECT_EQ(model->descriptionClientName(), "");
  EXPECT_EQ(model->descriptionClientId(), "");
}

TEST_F(LiveReadModel, ChatAndHistoryChangesEmitOnlyTheirEventsNotesAlsoNotify)
{
  makeModel();
  const struct {
    ScriptedChat* chat;
    std::vector<std::string> expected;
  } rows[] = {
      {chat.get(), {"chat Chat~c"}},
      {history.get(), {"history Chat~h"}},
      {notes.get(), {"notes Chat~n", "model", "changed"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chat->getIdentity());
    const std::size_t mark = observer.seen.size();
    row.chat->notifyChange();
    main.drain();
    EXPECT_EQ(since(mark), row.expected);
  }
  EXPECT_EQ(model->assignedChatIdentity(), "Chat~c");
  EXPECT_EQ(model->assignedHistoryIdentity(), "Chat~h");
  EXPECT_EQ(model->supportNotesIdentity(), "Chat~n");
}

TEST_P(LiveReadModelWithSession, TheSessionChatIsFoundForEachSessionButNotForAFinishedOrErasedInquiry)
{
  makeModel();
  const SmartPtr<dm::Session> session = linked("home-s/Session~1", "Chat~session");
  ASSERT_TRUE(session);
  linkSession("home-s/Session~1");
  main.drain();
  ASSERT_TRUE(facade->answer("session", "home-s/Session~1", session));
  main.drain();
  const SmartPtr<ScriptedChat> sessionChat(new ScriptedChat());
  sessionChat->setIdentity("Chat~session");
  ASSERT_TRUE(facade->answer("chat", "Chat~session", sessionChat));
  main.drain();
  EXPECT_EQ(model->assignedSessionChat().get(), sessionChat.get());
  EXPECT_TRUE(model->isWithActiveRemoteAccess());

  // A session change rebinds the chat: a failed find drops it.
  session->notifyChange();
  main.drain();
  ASSERT_TRUE(facade->fail("chat", "Chat~session"));
  main.drain();
  EXPECT_FALSE(model->assignedSessionChat());
  session->notifyChange();
  main.drain();
  ASSERT_TRUE(facade->answer("chat", "Chat~session", sessionChat));
  main.drain();
  ASSERT_TRUE(model->assignedSessionChat());

  for (const int explicitState : {1, 2}) {
    SCOPED_TRACE(explicitState);
    state(explicitState);
    main.drain();
    EXPECT_TRUE(model->isFinished());
    EXPECT_EQ(model->isErased(), explicitState == 2);
    session->notifyChange();
    main.drain();
    EXPECT_EQ(facade->count("chat", "Chat~session"), 0u) << "no find for a finished inquiry";
    EXPECT_FALSE(model->assignedSessionChat());
  }
}

TEST_F(LiveReadModel, BindingTheSameObjectAgainDoesNothing)
{
  makeModel();
  const SmartPtr<dm::Supporter> s = supporter("home-s/Supporter~s1");
  const SmartPtr<dm::LoggedOnUser> client = published<dm::LoggedOnUser>("home-c/LoggedOnUser~u");
  const SmartPtr<ScriptedSession> session = published<ScriptedSession>("home-s/Session~1");
  const SmartPtr<dm::InquiryDescription> description(new dm::InquiryDescription());
  description->setIdentity("InquiryDescription~d");
  model->set(s);
  model->set(client);
  model->set(SmartPtr<dm::Session>(session.get()));
  model->set(description);
  main.drain();
  while (facade->fail("chat", "")) {
  }
  const std::size_t mark = observer.seen.size();
  model->set(s);
  model->set(client);
  model->set(SmartPtr<dm::Session>(session.get()));
  model->set(description);
  main.drain();
  EXPECT_EQ(since(mark), std::vector<std::string>());
}

TEST_F(LiveReadModel, BetweenAClaimAndTheSupporterObjectTheKeysAndTheBindingsDiffer)
{
  makeModel();
  assign(supporter("home-s/Supporter~s1"));
  main.drain();
  EXPECT_TRUE(model->hasAssignedSupporter());
  EXPECT_TRUE(model->isReserved());
  EXPECT_FALSE(model->isAssigned());
  EXPECT_FALSE(model->isUnclaimed()) << "reserved by the claim";
  EXPECT_FALSE(model->isNew());
  EXPECT_EQ(model->assignedSupporterDisplayName(), inquiry->assignedSupporter()->displayName());
  const SmartPtr<dm::Supporter> s = supporter("home-s/Supporter~s1");
  ASSERT_TRUE(facade->answer("distributed", "home-s/Supporter~s1", s));
  main.drain();
  EXPECT_TRUE(model->isAssigned());
  EXPECT_TRUE(model->isAssignedSupporter(s));
  EXPECT_TRUE(model->isAssignedSupporterIdentity(s));
  EXPECT_FALSE(model->isAssignedSupporterIdentity(supporter("home-s/Supporter~other")));
}

TEST_F(LiveReadModel, AnAnswerForAnObjectTheInquiryNoLongerNamesIsDropped)
{
  makeModel();
  const SmartPtr<dm::Supporter> s1 = supporter("home-s/Supporter~s1");
  const SmartPtr<dm::Supporter> s2 = supporter("home-s/Supporter~s2");
  assign(s1);
  main.drain();
  assign(s2);
  main.drain();
  // The second claim's find answers first, the first claim's later.
  ASSERT_TRUE(facade->answer("distributed", "home-s/Supporter~s2", s2));
  main.drain();
  ASSERT_TRUE(facade->answer("distributed", "home-s/Supporter~s1", s1));
  main.drain();
  EXPECT_EQ(model->assignedSupporter(), s2);
  ASSERT_TRUE(facade->fail("distributed", "home-s/Supporter~s1"));
  main.drain();
  EXPECT_EQ(model->assignedSupporter(), s2) << "a stale failure clears nothing";
  EXPECT_EQ(model->lastAssignedSupporter(), SmartPtr<dm::Supporter>()) << "its own find still pending";
  ASSERT_TRUE(facade->answer("distributed", "home-s/Supporter~s2", s2));
  main.drain();
  EXPECT_EQ(model->lastAssignedSupporter(), s2);

  // The same for the description.
  const SmartPtr<dm::InquiryDescription> d1(new dm::InquiryDescription());
  d1->setIdentity("InquiryDescription~d1");
  inquiry->setPersistantKey(dm::Inquiry::cDescriptionKey, "InquiryDescription~d1");
  inquiry->notifyChange();
  main.drain();
  ASSERT_EQ(facade->count("server", "InquiryDescription~d1"), 1u) << ::testing::PrintToString(facade->pending());
  inquiry->setPersistantKey(dm::Inquiry::cDescriptionKey, "InquiryDescription~d2");
  inquiry->notifyChange();
  main.drain();
  ASSERT_TRUE(facade->answer("server", "InquiryDescription~d1", d1));
  main.drain();
  EXPECT_FALSE(model->description());
}

TEST_F(LiveReadModel, WithoutAnInquiryEveryQueryAnswersTheEmptyValue)
{
  model = facade->createLocal_w_Name<InquiryRdModelProjectionActive>("InquiryRdModelProjection~none");
  ASSERT_TRUE(model);
  const SmartPtr<dm::User> anyone(published<dm::LoggedOnUser>("home-c/LoggedOnUser~u").get());
  const SmartPtr<dm::Supporter> s = supporter("home-s/Supporter~s1");
  EXPECT_FALSE(model->isValid());
  EXPECT_FALSE(model->isConnectedToServer());
  EXPECT_TRUE(model->isFinished());
  EXPECT_FALSE(model->isErased());
  EXPECT_FALSE(model->hasAssignedSupporter());
  EXPECT_FALSE(model->isReserved());
  EXPECT_FALSE(model->isNew());
  EXPECT_FALSE(model->lostAssignedSupporter());
  EXPECT_FALSE(model->inquiryCanBeLookedAtByUser(anyone));
  EXPECT_FALSE(model->isClientOfInquiry(anyone));
  EXPECT_FALSE(model->isReservedSupporter(s));
  EXPECT_FALSE(model->isAssignedSupporter(s));
  EXPECT_FALSE(model->isMySelfInteresstedInChat(anyone));
  EXPECT_EQ(model->inquiryId(), 0u);
  EXPECT_EQ(model->identity(), "");
  EXPECT_EQ(model->assignedClientIdentity(), "");
  EXPECT_EQ(model->assignedSessionIdentity(), "");
  EXPECT_EQ(model->inquiryDescriptionIdentity(), "");
  EXPECT_EQ(model->companyNameIdentity(), "");
  EXPECT_EQ(model->assignedSupporterDisplayName(), "");
  EXPECT_EQ(model->displayNameOfReservedSupporter(), "");
  EXPECT_EQ(model->descriptionContent(), "");
  EXPECT_TRUE(model->assignedChatRecords().empty());
  EXPECT_TRUE(model->supportNotesRecords().empty());
  EXPECT_TRUE(model->isActiveInquiry());
}

TEST_F(LiveReadModel, TheLogServiceIsMadeAtCreationWithHistoryThenChat)
{
  makeModel();
  ASSERT_TRUE(model->logService());
  journal.clear();
  model->logService()->log(dm::LogEvent());
  EXPECT_EQ(journal, (std::vector<std::string>{"log Chat~h", "log Chat~c"}));
}

TEST_P(LiveReadModelWithSession, TheSupportersAndClientsQuestionsFollowTheInquiry)
{
  makeModel();
  const SmartPtr<dm::Supporter> s = supporter("home-s/Supporter~s1");
  const SmartPtr<dm::LoggedOnUser> client = published<dm::LoggedOnUser>("home-c/LoggedOnUser~u");
  replaceClient(client);
  assign(s);
  main.drain();
  EXPECT_TRUE(model->isReservedSupporter(s));
  EXPECT_EQ(model->accountNameOfReservedSupporter(), "home-s/Supporter~s1");
  EXPECT_TRUE(model->isAssignedClient(client));
  EXPECT_FALSE(model->isAssignedClient(published<dm::LoggedOnUser>("home-c/LoggedOnUser~other")));
  EXPECT_TRUE(model->isClientOfInquiry(SmartPtr<dm::User>(client.get())));
  EXPECT_EQ(model->assignedClientIdentity(), "home-c/LoggedOnUser~u");
  EXPECT_TRUE(model->isMySelfInteresstedInChat(SmartPtr<dm::User>(s.get())));
  EXPECT_FALSE(model->isMySelfInteresstedInChat(SmartPtr<dm::User>(client.get()))) << "no session";
  const SmartPtr<dm::Session> session = linked("home-s/Session~1", "", {"home-c/LoggedOnUser~u"});
  ASSERT_TRUE(session);
  linkSession("home-s/Session~1");
  main.drain();
  ASSERT_TRUE(facade->answer("session", "home-s/Session~1", session));
  main.drain();
  EXPECT_TRUE(model->isMySelfInteresstedInChat(SmartPtr<dm::User>(client.get())));
  state(2);
  main.drain();
  EXPECT_FALSE(model->isMySelfInteresstedInChat(SmartPtr<dm::User>(s.get())));
  EXPECT_FALSE(model->inquiryCanBeLookedAtByUser(SmartPtr<dm::User>(client.get())));
}

INSTANTIATE_TEST_SUITE_P(Sessions, LiveReadModelWithSession, ::testing::ValuesIn(linkedSessions()),
                         [](const ::testing::TestParamInfo<LinkedSession>& info) { return std::string(info.param.name); });

std::vector<Followed> followedRows()
{
  return {
      {"supporter", "distributed",
       [](LiveReadModel& w, const std::string& a) { return SmartPtr<dm::DomainObject>(w.supporter(a).get()); },
       [](LiveReadModel& w, const SmartPtr<dm::DomainObject>& o) {
         w.assign(SmartPtr<dm::Supporter>(dynamic_cast<dm::Supporter*>(o.get())));
       },
       [](LiveReadModel& w) { w.unassign(); },
       [](const InquiryRdModelProjectionActive& m) -> dm::DomainObject* { return m.assignedSupporter().get(); }},
      {"client", "distributed",
       [](LiveReadModel&, const std::string& a) {
         return SmartPtr<dm::DomainObject>(LiveReadModel::published<dm::LoggedOnUser>(a).get());
       },
       [](LiveReadModel& w, const SmartPtr<dm::DomainObject>& o) {
         w.replaceClient(SmartPtr<dm::LoggedOnUser>(dynamic_cast<dm::LoggedOnUser*>(o.get())));
       },
       [](LiveReadModel& w) { w.replaceClient(SmartPtr<dm::LoggedOnUser>()); },
       [](const InquiryRdModelProjectionActive& m) -> dm::DomainObject* { return m.assignedClient().get(); }},
      {"session", "session",
       [](LiveReadModel&, const std::string& a) {
         return SmartPtr<dm::DomainObject>(LiveReadModel::published<ScriptedSession>(a).get());
       },
       [](LiveReadModel& w, const SmartPtr<dm::DomainObject>& o) {
         w.linkSession(dynamic_cast<dm::DistributedDO_Base*>(o.get())->getAddr());
       },
       [](LiveReadModel& w) { w.linkSession(""); },
       [](const InquiryRdModelProjectionActive& m) -> dm::DomainObject* { return m.assignedSession().get(); }},
  };
}

}  // namespace
