// The recording control: the decision table of policy, presenter, state and
// wish; the start with the recording and player paths through the facade
// to the URP endpoint (a recording double registered as
// "UrpClientService"); one notification per state change; the final stop;
// an absent endpoint; a new endpoint; and the end of the entity's life.
#include "domainmodel/log/RecorderEntity.h"

#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RemoteAccess.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/support/EndpointDoubles.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/MainThreadQueue.h"
#include "support/SessionLogDoubles.h"
#include "support/TimeZone.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <memory>

namespace {

using application::dm::RecorderEntity;
using application::testing::MainThreadQueue;
using service::testing::Journal;
using service::testing::JournalEndpoint;
using service::testing::MadeEndpoints;
using Endpoint = boost::shared_ptr<service::IRemoteAccessEndpoint>;

class FakeRemoteAccess : public application::dm::RemoteAccess {
public:
  Endpoint endpoint;
  bool available = false;
  Endpoint remoteAccessEndpoint() const override { return endpoint; }
  bool presenterIsAvailable() const override { return available; }
  bool iAmControler() const override { return false; }
  std::string info() const override { return std::string(); }
  bool presenterHasAccessToSecureScreen() const override { return false; }
};

// Counts the entity's change notifications.
class EntityChanges : public hx::delegate::CallBack {
public:
  explicit EntityChanges(RecorderEntity& entity) { entity.changeSignal().connect(this, &EntityChanges::heard); }
  ~EntityChanges() override { disconnect_all(); }
  int taken()
  {
    const int n = count;
    count = 0;
    return n;
  }
  int count = 0;

private:
  void heard() { ++count; }
};

class Recording : public ::testing::Test {
protected:
  void SetUp() override
  {
    MadeEndpoints::reset(&journal);
    repository.registerType<service::testing::JournalUrpClientService>();
    facade = boost::make_shared<service::RemoteAccessEndpoint>(repository);
    facade->connectAppsharing(sl::Url("urp://127.0.0.1:16501"), sl::Url());
    access = SmartPtr<FakeRemoteAccess>(new FakeRemoteAccess);
    access->endpoint = facade;
    SmartPtr<application::testing::LogSession> session(new application::testing::LogSession);
    session->created = application::dm::DateTime(1778137384, 0);
    paths = boost::make_shared<application::dm::LogPaths>(logs, SmartPtr<application::dm::Session>(session.get()));
    main.drain();
    journal.clear();
  }
  void TearDown() override
  {
    observer.reset();
    entity = SmartPtr<RecorderEntity>();
    main.drain();
  }

  // Made as the repository makes it, with the first notifications run.
  void create(RecorderEntity::ControlPolicy policy)
  {
    entity = SmartPtr<RecorderEntity>(new RecorderEntity);
    entity->set(SmartPtr<application::dm::RemoteAccess>(access.get()));
    entity->set(policy);
    entity->set(paths);
    entity->onCreationDone();
    observer = std::make_unique<EntityChanges>(*entity);
  }
  // The presenter comes or goes, as the remote access object reports.
  void presenter(bool available)
  {
    access->available = available;
    access->notifyChange();
    main.drain();
  }
  Journal calls()
  {
    main.drain();
    Journal out;
    out.swap(journal);
    return out;
  }
  std::string startLine() const
  {
    return "urp1: startRecording " + paths->recordingFile().GetCanonicalPath() + " " +
           paths->embeddedPlayer().GetCanonicalPath();
  }

  application::testing::TimeZone zone{"UTC0"};
  MainThreadQueue main;
  Journal journal;
  service::ServiceRepository repository;
  boost::shared_ptr<service::RemoteAccessEndpoint> facade;
  SmartPtr<FakeRemoteAccess> access;
  std::string logs = application::testing::scratchFolder("recording");
  boost::shared_ptr<application::dm::LogPaths> paths;
  SmartPtr<RecorderEntity> entity;
  std::unique_ptr<EntityChanges> observer;
};

struct DecisionCase {
  RecorderEntity::ControlPolicy policy;
  bool available;
  RecorderEntity::RecorderState state;
  RecorderEntity::UserWish wish;
  RecorderEntity::RecorderState after;
  const char* call;  // the endpoint's call, "" for none; "start" for the start line
};

TEST_F(Recording, EvaluationFollowsPolicyPresenterStateAndWish)
{
  using E = RecorderEntity;
  const DecisionCase cases[] = {
      {E::USER_WISH, true, E::NOT_STARTED, E::WISH_RECORD, E::RECORDING, "start"},
      {E::USER_WISH, true, E::PAUSED, E::WISH_RECORD, E::RECORDING, "urp1: resumeRecording"},
      {E::USER_WISH, true, E::RECORDING, E::WISH_RECORD, E::RECORDING, ""},
      {E::USER_WISH, true, E::STOPPED, E::WISH_RECORD, E::STOPPED, ""},
      {E::USER_WISH, true, E::RECORDING, E::WISH_PAUSE, E::PAUSED, "urp1: pauseRecording"},
      {E::USER_WISH, true, E::PAUSED, E::WISH_PAUSE, E::PAUSED, ""},
      {E::USER_WISH, true, E::NOT_STARTED, E::WISH_NONE, E::NOT_STARTED, ""},
      {E::USER_WISH, false, E::RECORDING, E::WISH_RECORD, E::PAUSED, "urp1: pauseRecording"},
      {E::USER_WISH, false, E::NOT_STARTED, E::WISH_RECORD, E::NOT_STARTED, ""},
      {E::USER_WISH, false, E::PAUSED, E::WISH_RECORD, E::PAUSED, ""},
      {E::AUTOMATIC, true, E::NOT_STARTED, E::WISH_NONE, E::RECORDING, "start"},
      {E::AUTOMATIC, true, E::PAUSED, E::WISH_NONE, E::RECORDING, "urp1: resumeRecording"},
      {E::AUTOMATIC, true, E::RECORDING, E::WISH_PAUSE, E::RECORDING, ""},
      {E::AUTOMATIC, true, E::STOPPED, E::WISH_NONE, E::STOPPED, ""},
      {E::AUTOMATIC, false, E::RECORDING, E::WISH_NONE, E::PAUSED, "urp1: pauseRecording"},
      {E::AUTOMATIC, false, E::NOT_STARTED, E::WISH_NONE, E::NOT_STARTED, ""},
      {E::NO_CONTROL, true, E::NOT_STARTED, E::WISH_RECORD, E::NOT_STARTED, ""},
      {E::NO_CONTROL, false, E::RECORDING, E::WISH_RECORD, E::RECORDING, ""},
  };
  for (const DecisionCase& c : cases) {
    create(RecorderEntity::NO_CONTROL);
    main.drain();
    // The wish is taken while the presenter is away, in a state that
    // accepts it; then policy and state are put in place.
    access->available = false;
    if (c.wish == E::WISH_RECORD) entity->userWishStart();
    if (c.wish == E::WISH_PAUSE) {
      entity->setCurrenState(E::RECORDING);
      entity->userWishPause();
    }
    ASSERT_EQ(entity->wish(), c.wish);
    entity->changePolicyTo(c.policy);
    entity->setCurrenState(c.state);
    access->available = c.available;
    calls();
    observer->taken();

    entity->evualateRecordingConditions();
    const std::string want = std::string(c.call) == "start" ? startLine() : c.call;
    const std::string row = std::to_string(c.policy) + "/" + std::to_string(c.available) + "/" +
                            std::to_string(c.state) + "/" + std::to_string(c.wish);
    EXPECT_EQ(entity->state(), c.after) << row;
    EXPECT_EQ(calls(), want.empty() ? Journal{} : Journal{want}) << row;
    EXPECT_EQ(observer->taken(), c.after == c.state ? 0 : 1) << row;
    entity->finallyStop();
    observer.reset();
    entity = SmartPtr<RecorderEntity>();
    calls();
  }
}

TEST_F(Recording, AutomaticStartsAtTheFirstChangeAndFollowsThePresenter)
{
  access->available = true;
  create(RecorderEntity::AUTOMATIC);
  // Creation itself decides nothing.
  EXPECT_EQ(entity->state(), RecorderEntity::NOT_STARTED);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(calls(), Journal{startLine()});
  EXPECT_EQ(observer->taken(), 1);
  EXPECT_TRUE(entity->isRecording());
  EXPECT_EQ(entity->getRecordingDurationMs(), 1234u);
  EXPECT_EQ(entity->getRecordingSizeBytes(), 5678u);

  presenter(false);
  EXPECT_EQ(calls(), Journal{"urp1: pauseRecording"});
  EXPECT_EQ(observer->taken(), 1);
  EXPECT_TRUE(entity->isPause());
  EXPECT_FALSE(entity->isStopped());
  presenter(true);
  EXPECT_EQ(calls(), Journal{"urp1: resumeRecording"});
  EXPECT_EQ(observer->taken(), 1);
  EXPECT_FALSE(entity->isPause());
  EXPECT_FALSE(entity->isStopped());
}

TEST_F(Recording, WishesChangeThePolicyAndWaitForThePresenter)
{
  create(RecorderEntity::AUTOMATIC);
  main.drain();
  entity->userWishStart();
  EXPECT_EQ(entity->policy(), RecorderEntity::USER_WISH);
  EXPECT_TRUE(calls().empty());
  presenter(true);
  EXPECT_EQ(calls(), Journal{startLine()});

  // A start while recording changes nothing but the policy.
  entity->changePolicyTo(RecorderEntity::AUTOMATIC);
  observer->taken();
  entity->userWishStart();
  EXPECT_EQ(entity->policy(), RecorderEntity::USER_WISH);
  EXPECT_EQ(entity->state(), RecorderEntity::RECORDING);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(observer->taken(), 0);

  entity->userWishPause();
  EXPECT_EQ(calls(), Journal{"urp1: pauseRecording"});
  // Pause while paused: nothing.
  entity->changePolicyTo(RecorderEntity::NO_CONTROL);
  entity->userWishPause();
  EXPECT_EQ(entity->policy(), RecorderEntity::USER_WISH);
  EXPECT_EQ(entity->state(), RecorderEntity::PAUSED);
  EXPECT_TRUE(calls().empty());
  entity->userWishResume();
  EXPECT_EQ(calls(), Journal{"urp1: resumeRecording"});
}

TEST_F(Recording, FinallyStopEndsForGoodEvenBeforeAStart)
{
  create(RecorderEntity::USER_WISH);
  main.drain();
  observer->taken();
  EXPECT_TRUE(entity->isStopped());
  entity->finallyStop();
  EXPECT_EQ(entity->state(), RecorderEntity::STOPPED);
  EXPECT_EQ(calls(), Journal{"urp1: stopRecording"});
  EXPECT_EQ(observer->taken(), 1);
  entity->finallyStop();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(observer->taken(), 0);
  entity->userWishStart();
  presenter(true);
  entity->changePolicyTo(RecorderEntity::AUTOMATIC);
  presenter(false);
  presenter(true);
  EXPECT_EQ(entity->state(), RecorderEntity::STOPPED);
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(entity->isInternStopped());
}

TEST_F(Recording, WithoutAnEndpointNothingBreaksAndTheStartWaits)
{
  access->endpoint.reset();
  access->available = true;
  create(RecorderEntity::AUTOMATIC);
  main.drain();
  EXPECT_EQ(entity->state(), RecorderEntity::NOT_STARTED);
  EXPECT_FALSE(entity->isRecordingPossible());
  EXPECT_FALSE(entity->isRecording());
  EXPECT_EQ(entity->getRecordingDurationMs(), 0u);
  EXPECT_EQ(entity->getRecordingSizeBytes(), 0u);
  // The presenter's screen opens: the start that waited happens.
  access->endpoint = facade;
  presenter(true);
  EXPECT_EQ(calls(), Journal{startLine()});
  // It closes again: pause and stop change only the state.
  access->endpoint.reset();
  presenter(false);
  EXPECT_EQ(entity->state(), RecorderEntity::PAUSED);
  entity->finallyStop();
  EXPECT_EQ(entity->state(), RecorderEntity::STOPPED);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Recording, AnEndpointThatIsNotRecordableDoesNotStart)
{
  // The facade without a selected endpoint cannot record.
  facade->selectEndpoint(Endpoint());
  access->available = true;
  create(RecorderEntity::AUTOMATIC);
  main.drain();
  EXPECT_EQ(entity->state(), RecorderEntity::NOT_STARTED);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Recording, TheEndpointOfALaterPresenterIsFollowed)
{
  const Endpoint first(new JournalEndpoint("first", journal, QRect(0, 0, 8, 8)));
  const Endpoint second(new JournalEndpoint("second", journal, QRect(0, 0, 8, 8)));
  access->endpoint = first;
  create(RecorderEntity::NO_CONTROL);
  main.drain();
  observer->taken();
  first->notifyChange();
  main.drain();
  EXPECT_EQ(observer->taken(), 1);

  access->endpoint = second;
  presenter(false);
  observer->taken();
  first->notifyChange();
  main.drain();
  EXPECT_EQ(observer->taken(), 0);
  second->notifyChange();
  main.drain();
  EXPECT_EQ(observer->taken(), 1);
}

TEST_F(Recording, NothingHappensAfterShutdownBegins)
{
  create(RecorderEntity::AUTOMATIC);
  main.drain();
  entity->onShutdownBegin();
  observer->taken();
  presenter(true);
  facade->notifyChange();
  main.drain();
  entity->evualateRecordingConditions();
  EXPECT_EQ(entity->state(), RecorderEntity::NOT_STARTED);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(observer->taken(), 0);
}

TEST_F(Recording, MadeThroughTheRepositoryUnderTheSessionName)
{
  ::service::ServiceRepository services;
  std::unique_ptr<application::service::DO_Repository> objects(
      application::service::DO_Repository::createIsolated_Repository(&services));
  objects->localRepo()->creator().registerType<RecorderEntity>();
  access->available = true;
  entity = objects->createLocal_w_Name<RecorderEntity>(
      "SessionName~12345678", SmartPtr<application::dm::RemoteAccess>(access.get()), RecorderEntity::AUTOMATIC,
      paths);
  ASSERT_TRUE(entity);
  EXPECT_EQ(entity->getType(), "RecorderEntity");
  EXPECT_EQ(entity->getVersion(), "1.0");
  EXPECT_EQ(entity->policy(), RecorderEntity::AUTOMATIC);
  EXPECT_TRUE(entity->isCreationDone());
  EXPECT_EQ(calls(), Journal{startLine()});
  // Released without a stop first: the entity stops the recording.
  entity->onShutdownBegin();
  entity = SmartPtr<RecorderEntity>();
  EXPECT_EQ(calls(), Journal{"urp1: stopRecording"});
}

TEST_F(Recording, StateQueriesAnswerFromTheState)
{
  access->endpoint.reset();
  create(RecorderEntity::NO_CONTROL);
  using E = RecorderEntity;
  const struct {
    E::RecorderState state;
    bool recording, pause, stopped, internStopped;
  } cases[] = {
      {E::NOT_STARTED, false, false, true, true},
      {E::RECORDING, true, false, false, false},
      {E::PAUSED, true, true, false, false},
      {E::STOPPED, false, false, true, true},
  };
  for (const auto& c : cases) {
    entity->setCurrenState(c.state);
    EXPECT_EQ(entity->isRecording(), c.recording) << c.state;
    EXPECT_EQ(entity->isPause(), c.pause) << c.state;
    EXPECT_EQ(entity->isStopped(), c.stopped) << c.state;
    EXPECT_EQ(entity->isInternStopped(), c.internStopped) << c.state;
    EXPECT_EQ(entity->isInternRecording(), c.recording) << c.state;
    EXPECT_EQ(entity->isInternPause(), c.pause) << c.state;
  }
}

}  // namespace
