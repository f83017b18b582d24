// The recording control against the real "UrpClientService": the facade's
// URP endpoint shares the test peer's feeder desktop over loopback TCP, the
// entity starts the recording when the presenter is there and stops it for
// good, and the movie and its page lie in the session's folder under the
// session log's names, the movie holding the replayed desktop and the
// mouse streams.
#include "domainmodel/log/RecorderEntity.h"

#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/RemoteAccess.h"
#include "private/TiremApplication.h"
#include "recording/RecordingReader.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/support/UrpEndpointFixture.h"
#include "service/ServiceRepository.h"
#include "support/SessionLogDoubles.h"
#include "support/TimeZone.h"

#include <boost/json.hpp>
#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using application::dm::RecorderEntity;
using service::testing::FakeNetwork;
using service::testing::UrpFeeder;
using service::testing::UrpTestPeer;
using Endpoint = boost::shared_ptr<service::IRemoteAccessEndpoint>;

constexpr int cLimitMs = 15000;

class PresentRemoteAccess : public application::dm::RemoteAccess {
public:
  Endpoint endpoint;
  Endpoint remoteAccessEndpoint() const override { return endpoint; }
  bool presenterIsAvailable() const override { return true; }
  bool iAmControler() const override { return false; }
  std::string info() const override { return std::string(); }
  bool presenterHasAccessToSecureScreen() const override { return false; }
};

TEST(RecordingOverUrp, TheMovieAndItsPageOfTheRealEndpointLieUnderTheSessionLogsNames)
{
  application::testing::TimeZone zone{"UTC0"};
  hx::TiremApplication app("application_tests");
  hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  // The player is looked for in the working directory (the test's own).
  std::ofstream(application::dm::LogPaths::cPlayerFileName, std::ios::binary) << std::string(200, 'P');

  service::ServiceRepository repository;
  SmartPtr<FakeNetwork> network(new FakeNetwork);
  network->setConnected(true);
  repository.registerType(service::NetworkConnectionService::cServiceName, SmartPtr<service::Service>(network.get()));
  repository.registerType<service::UrpClientServiceImpl>();
  UrpTestPeer peer("token-4417-secret");
  ASSERT_TRUE(peer.ready());
  UrpFeeder feeder(peer);

  auto facade = boost::make_shared<service::RemoteAccessEndpoint>(repository);
  const std::string at = "urp://127.0.0.1:" + std::to_string(peer.localPort) + "/peer/";
  facade->connectAppsharing(sl::Url(at + "urpWndMngr"), sl::Url(at + "urpInputControl"));
  SmartPtr<PresentRemoteAccess> access(new PresentRemoteAccess);
  access->endpoint = facade;
  SmartPtr<application::testing::LogSession> session(new application::testing::LogSession);
  session->created = application::dm::DateTime(1778137384, 0);
  const auto paths = boost::make_shared<application::dm::LogPaths>(application::testing::scratchFolder("urp-recording"),
                                                                   SmartPtr<application::dm::Session>(session.get()));
  ASSERT_EQ(paths->createLogDirectory(), hx::NoError);

  SmartPtr<RecorderEntity> entity(new RecorderEntity);
  entity->set(SmartPtr<application::dm::RemoteAccess>(access.get()));
  entity->set(RecorderEntity::AUTOMATIC);
  entity->set(paths);
  entity->onCreationDone();
  ASSERT_TRUE(service::testing::spinUntil([&] { return entity->state() == RecorderEntity::RECORDING; }, cLimitMs));
  // The endpoint's recorder runs once the screen is subscribed.
  ASSERT_TRUE(service::testing::spinUntil([&] { return facade->isRecording() && !facade->isPause(); }, cLimitMs));
  feeder.onPeer([&] {
    feeder.input->sendMouseEvent("peer-user", service::remote_control::rfbNone, hx::Point(21, 12), 0,
                                 service::remote_control::NR_ARROW);
    hx::Point to(6, 3);
    feeder.front->OnMoveEvent(to);
  });
  service::testing::spinFor(300);

  entity->finallyStop();
  EXPECT_EQ(entity->state(), RecorderEntity::STOPPED);
  const std::filesystem::path folder(paths->logDirectory().GetCanonicalPath());
  const std::filesystem::path movie = folder / paths->recordingSWF_FileName();
  const std::filesystem::path page = folder / paths->recordingWrapperFileName();
  ASSERT_TRUE(service::testing::spinUntil(
      [&] { return !facade->isRecording() && std::filesystem::exists(movie) && std::filesystem::exists(page); },
      cLimitMs))
      << movie << " " << page;
  EXPECT_EQ(paths->recordingSWF_FileName(), paths->sessionLogName() + ".swf");
  // The entity answers from the endpoint's finished recorder.
  EXPECT_GT(entity->getRecordingDurationMs(), 0u);
  EXPECT_GT(std::filesystem::file_size(page), 0u);
  std::ifstream pageIn(page);
  const std::string pageText((std::istreambuf_iterator<char>(pageIn)), std::istreambuf_iterator<char>());
  EXPECT_NE(pageText.find(paths->recordingSWF_FileName()), std::string::npos) << "the page names its movie";

  const boost::json::object answer = recordingtest::readRecording(movie.string());
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  const std::string all = boost::json::serialize(answer);
  EXPECT_NE(all.find("DefaultDesktop"), std::string::npos);
  EXPECT_NE(all.find("DefaultMouse"), std::string::npos);

  entity = SmartPtr<RecorderEntity>();
  access = SmartPtr<PresentRemoteAccess>();
  facade->disconnectAll();
  facade.reset();
  service::testing::spinFor(20);
}

}  // namespace
