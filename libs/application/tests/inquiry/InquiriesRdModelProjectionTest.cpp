// The read model of a company's inquiry lists over a scripted list and the
// company's archive: the live read models come from a maker the test
// answers by hand, the archived ones from the repository's factory. The
// edge cases of following both, the selections of a supporter's side,
// ending a supporter's sessions and delivering a live model on demand.
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"

#include "support/ScriptedInquiryLists.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::service::DO_Repository;
using application::testing::CountedArchivedModel;
using application::testing::ListsReadModel;
using application::testing::ParticipantSession;
using application::testing::ListChangeCounter;
using application::testing::ScriptedList;
using application::testing::ScriptedModel;
using application::testing::SessionDouble;

TEST_F(ListsReadModel, FollowsTheListAndTheArchiveThroughTheirEdgeCases)
{
  struct Row {
    const char* what;
    std::function<void()> run;
  };
  const Row rows[] = {
      {"creation done builds nothing; one creation per listed identity, a duplicate once; none while marked",
       [this] {
         main.drain();
         EXPECT_TRUE(pending.empty());
         script({Identity("Inquiry~a"), Identity("Inquiry~b"), Identity("Inquiry~a")});
         EXPECT_EQ(requested(), (std::vector<std::string>{"Inquiry~a", "Inquiry~b"}));
         list->notifyChange();
         main.drain();
         EXPECT_EQ(requested().size(), 2u);
         answer("Inquiry~a");
         answer("Inquiry~b");
         EXPECT_EQ(model->numOfActiveInquiryModels(), 2u);
       }},
      {"an identity leaving the list during its creation drops the late model",
       [this] {
         script({Identity("Inquiry~c")});
         script({});
         const int before = probe.changes;
         const SmartPtr<ScriptedModel> late = answer("Inquiry~c");
         EXPECT_FALSE(model->has(InquiryIdentity("Inquiry~c")));
         EXPECT_TRUE(model->inquiryModels().empty());
         late->notifyChange();
         main.drain();
         EXPECT_EQ(probe.changes, before);
       }},
      {"hx_DoesNotExists erases the identity from the list; another error retries at the next notification",
       [this] {
         script({Identity("Inquiry~d"), Identity("Inquiry~e")});
         fail("Inquiry~d", hx::hx_DoesNotExists);
         fail("Inquiry~e", hx::sl_TimeOut);
         EXPECT_EQ(list->erased, (std::vector<std::string>{"Inquiry~d"}));
         EXPECT_TRUE(pending.empty());
         list->notifyChange();
         main.drain();
         EXPECT_EQ(requested(), (std::vector<std::string>{"Inquiry~e"}));
         answer("Inquiry~e");
       }},
      {"an inserted model notifies nothing, its first change does",
       [this] {
         script({Identity("Inquiry~f")});
         const int before = probe.changes;
         const SmartPtr<ScriptedModel> made = answer("Inquiry~f");
         EXPECT_TRUE(model->has(InquiryIdentity("Inquiry~f")));
         EXPECT_EQ(probe.changes, before);
         made->notifyChange();
         main.drain();
         EXPECT_EQ(probe.changes, before + 1);
       }},
      {"both listed and archived: the live model in the union and by identity; leaving the list keeps the "
       "archived one silently and rebuilds an entry",
       [this] {
         const SmartPtr<Inquiry> live = supportCase();
         ASSERT_TRUE(live);
         const std::string g = live->getIdentity();
         script({Identity(g)});
         const SmartPtr<ScriptedModel> active = answer(g);
         active->live = live;
         archive->syncInquiry(entryOf(live));
         main.drain();
         ASSERT_EQ(model->inquiryModels().count(InquiryIdentity(g)), 1u);
         EXPECT_EQ(model->inquiryModels()[InquiryIdentity(g)].get(), active.get());
         EXPECT_EQ(model->inquiryModelByIdentity(InquiryIdentity(g)).get(), active.get());
         const std::size_t archivedMade = CountedArchivedModel::names.size();
         ASSERT_GE(archivedMade, 1u);

         const int before = probe.changes;
         script({});
         EXPECT_EQ(probe.changes, before);
         EXPECT_FALSE(model->has(InquiryIdentity(g)));
         const SmartPtr<InquiryRdModelProjection> kept = model->inquiryModelByIdentity(InquiryIdentity(g));
         ASSERT_TRUE(kept);
         EXPECT_FALSE(kept->isActiveInquiry());
         // One more archived model was made from the rebuilt entry; the
         // one held stays.
         EXPECT_EQ(CountedArchivedModel::names.size(), archivedMade + 1);
         EXPECT_EQ(model->inquiryModelByIdentity(InquiryIdentity(g)).get(), kept.get());
         archive->removeInquiry(InquiryIdentity(g));
         main.drain();
       }},
      {"an archived inquiry that reappears in the list drops its archived model in the same pass",
       [this] {
         archiveEntry("Inquiry~h");
         ASSERT_TRUE(model->inquiryModelByIdentity(InquiryIdentity("Inquiry~h")));
         script({Identity("Inquiry~h")});
         EXPECT_FALSE(model->inquiryModelByIdentity(InquiryIdentity("Inquiry~h")));
         EXPECT_EQ(requested(), (std::vector<std::string>{"Inquiry~h"}));
         answer("Inquiry~h");
         EXPECT_TRUE(model->inquiryModelByIdentity(InquiryIdentity("Inquiry~h"))->isActiveInquiry());
         archive->removeInquiry(InquiryIdentity("Inquiry~h"));
         main.drain();
       }},
      {"an archived model has no session: the session look-up never yields it",
       [this] {
         archiveEntry("Inquiry~k");
         ASSERT_TRUE(model->inquiryModelByIdentity(InquiryIdentity("Inquiry~k")));
         EXPECT_FALSE(model->inquiryModelBySessionIdentity(SessionIdentity()));
         EXPECT_FALSE(model->inquiryModelBySessionIdentity(SessionIdentity("Inquiry~k")));
         archive->removeInquiry(InquiryIdentity("Inquiry~k"));
         main.drain();
         EXPECT_FALSE(model->inquiryModelByIdentity(InquiryIdentity("Inquiry~k")));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    pending.clear();
    list = SmartPtr<ScriptedList>(new ScriptedList);
    model->onShutdownBegin();
    model = keep(owner.facade->createLocalSingleton<InquiriesRdModelProjection>(SmartPtr<Inquiries>(list.get()),
                                                                                 archive));
    model->changeSignal().connect(&probe, &ListChangeCounter::onChange);
    row.run();
  }
}

TEST_F(ListsReadModel, TheSelectionsAndCountsOverASeededCompany)
{
  const SmartPtr<Supporter> anna = me();
  const std::string annaAccount = anna->accountName();
  script({Identity("Inquiry~m1"), Identity("Inquiry~m2"), Identity("Inquiry~m3")});
  const SmartPtr<ScriptedModel> m1 = answer("Inquiry~m1");
  const SmartPtr<ScriptedModel> m2 = answer("Inquiry~m2");
  const SmartPtr<ScriptedModel> m3 = answer("Inquiry~m3");
  // m1: Anna's own case with her session; m2: a colleague's session Anna
  // takes part in; m3: a colleague's case without a session; a4: Anna's
  // archived case.
  m1->reservedFor = m1->assignedTo = annaAccount;
  m1->assignedIdentity = std::string(anna->userIdentity());
  m1->session = SmartPtr<Session>(new SessionDouble);
  m1->sessionId = "Session~s1";
  m2->reservedFor = m2->assignedTo = "bert@acme";
  const SmartPtr<ParticipantSession> s2(new ParticipantSession);
  s2->participants.insert(std::string(anna->userIdentity()));
  m2->session = SmartPtr<Session>(s2.get());
  m2->sessionId = "Session~s2";
  m3->reservedFor = "bert@acme";
  archiveEntry("Inquiry~a4", annaAccount);

  const auto keys = [](const InquiriesRdModelProjection::Models& models) {
    std::vector<std::string> out;
    for (const auto& [identity, m] : models) out.push_back(identity);
    return out;
  };
  const auto texts = [](const InquiriesRdModelProjection::SessionIdentities& ids) {
    return std::vector<std::string>(ids.begin(), ids.end());
  };
  EXPECT_EQ(keys(model->inquiryModels()),
            (std::vector<std::string>{"Inquiry~a4", "Inquiry~m1", "Inquiry~m2", "Inquiry~m3"}));
  EXPECT_EQ(keys(model->inquiryModelsFromOfThisSupporter(anna)), (std::vector<std::string>{"Inquiry~a4", "Inquiry~m1"}));
  EXPECT_EQ(keys(model->inquiryModelsWithSessionParticipatedBySupporter(anna)), (std::vector<std::string>{"Inquiry~m1"}));
  EXPECT_EQ(keys(model->inquiryModelsExceptOfThisSupporter(anna)),
            (std::vector<std::string>{"Inquiry~a4", "Inquiry~m2", "Inquiry~m3"}));
  EXPECT_EQ(texts(model->sessionIdentitiesOwnedBySupporter(anna)), (std::vector<std::string>{"Session~s1"}));
  EXPECT_EQ(texts(model->sessionIdentitiesOwnedBySupporterInstance(anna)), (std::vector<std::string>{"Session~s1"}));
  EXPECT_EQ(texts(model->sessionIdentitiesParticipatedBySupporter(anna)), (std::vector<std::string>{"Session~s2"}));
  EXPECT_EQ(model->numOfSessionsBySupporter(anna), 1u);
  EXPECT_EQ(model->numOfInquiriesWithSession(), 2u);
  EXPECT_EQ(model->numOfActiveInquiryModels(), 3u);
  EXPECT_EQ(model->inquiryModelBySessionIdentity(SessionIdentity("Session~s2")).get(), m2.get());
  EXPECT_FALSE(model->inquiryModelBySessionIdentity(SessionIdentity("Session~s9")));
  EXPECT_TRUE(model->has(InquiryIdentity("Inquiry~m3")));
  EXPECT_FALSE(model->has(InquiryIdentity("Inquiry~a4")));
  EXPECT_TRUE(model->isConnectedToServer());
  const auto all = model->getAllInquiryIdentities();
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.end()),
            (std::vector<std::string>{"Inquiry~a4", "Inquiry~m1", "Inquiry~m2", "Inquiry~m3"}));
  archive->removeInquiry(InquiryIdentity("Inquiry~a4"));
  main.drain();
}

TEST_F(ListsReadModel, ClosingASupportersSessionsReportsOncePostedOrAfterAllFinished)
{
  int successes = 0;
  std::vector<hx::ErrorID> errors;
  const auto onSuccess = [&] { ++successes; };
  const auto onError = [&](hx::ErrorID error) { errors.push_back(error); };
  model->closeAllSessionsOfSupporter(me(), onSuccess, onError);
  EXPECT_EQ(successes, 0);
  main.drain();
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(errors.empty());

  // Two of Anna's inquiries name sessions nobody publishes: finishing ends
  // each link and destroys the session by its identity, which fails for
  // the second.
  std::vector<std::string> destroyed;
  DO_Repository::CompoundFactories factories;
  factories.destroySessionByIdentity = [&](const SessionIdentity& session, const DO_Repository::Done& done,
                                           const DO_Repository::Failure& failure) {
    destroyed.push_back(session);
    const bool fails = std::string(session) == "Session~bad";
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
        boost::function<void()>([done, failure, fails] { fails ? failure(hx::sl_TimeOut) : done(); }))));
  };
  owner.facade->setCompoundFactories(factories);
  std::vector<SmartPtr<ScriptedModel>> models;
  std::deque<Identity> names;
  for (const std::string session : {"Session~good", "Session~bad"}) {
    const SmartPtr<Inquiry> live = supportCase();
    ASSERT_TRUE(live);
    live->setExpiringKey(Inquiry::cAssignedRemoteAccessKey, session);
    names.push_back(Identity(live->getIdentity()));
    script(names);
    const SmartPtr<ScriptedModel> m = answer(live->getIdentity());
    m->live = live;
    m->assignedIdentity = std::string(me()->userIdentity());
    m->session = SmartPtr<Session>(new SessionDouble);
    m->sessionId = session;
    models.push_back(m);
  }
  successes = 0;
  model->closeAllSessionsOfSupporter(me(), onSuccess, onError);
  main.drain();
  std::sort(destroyed.begin(), destroyed.end());
  EXPECT_EQ(destroyed, (std::vector<std::string>{"Session~bad", "Session~good"}));
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
}

TEST_F(ListsReadModel, AHeldModelIsDeliveredPostedAnUnrestorableOneNever)
{
  script({Identity("Inquiry~n1")});
  const SmartPtr<ScriptedModel> held = answer("Inquiry~n1");
  std::vector<InquiryRdModelProjection*> got;
  model->findOrCreateActiveInquiry(InquiryIdentity("Inquiry~n1"),
                                   [&](const SmartPtr<InquiryRdModelProjection>& m) { got.push_back(m.get()); });
  EXPECT_TRUE(got.empty());
  main.drain();
  EXPECT_EQ(got, (std::vector<InquiryRdModelProjection*>{held.get()}));

  got.clear();
  model->findOrCreateActiveInquiry(InquiryIdentity("Inquiry~nirgends"),
                                   [&](const SmartPtr<InquiryRdModelProjection>& m) { got.push_back(m.get()); });
  main.drain();
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(application::testing::CountedDearchiver::names,
            (std::vector<std::string>{"Dearchiver~for~Inquiry~nirgends"}));
  EXPECT_EQ(application::testing::CountedDearchiver::alive, 0);
}

}  // namespace
