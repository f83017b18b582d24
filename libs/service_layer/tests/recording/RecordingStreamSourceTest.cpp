// Recordable objects: the recorder's channel served as a root subscriber,
// pauses that deliver the state anew, the interface obtained by name, and
// start and stop called from a thread other than the server's.
#include "recording/RecordingStreamSourceBase.h"
#include "recording/RecordingStreamSourceHelperRMI.h"
#include "recording/RecordingStreamSourceLCI.h"

#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "presentation/SignatureInfo.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace service::recording::testing {

// A recordable gauge: its level is its state, each change an event.
class Gauge : public RecordingStreamSourceBase<sl::IExternizable> {
  SL_EXTERNIZABLE_CLASS(Gauge)

public:
  using SlBaseClass = sl::IExternizable;
  using RecordingStreamSourceBase::RecordingStreamSourceBase;
  static void reflectClass(sl::ClassRecipe<Gauge>& recipe)
  {
    recipe.method("OnLevelEvent", sl::METHOD_EVENT, &Gauge::OnLevelEvent);
    recipe.property("mLevel", &Gauge::mLevel);
    registerRecordingStreamSource(recipe);
  }
  void change(int level)
  {
    mLevel = level;
    remoteInvoke(sl::AddressLabel(), &Gauge::OnLevelEvent, level);
  }
  void OnLevelEvent(int level) { mLevel = level; }
  int mLevel = 0;
};

// A reflected class without the interface's method.
class Plain : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(Plain)

public:
  using SlBaseClass = sl::IExternizable;
  using IExternizable::IExternizable;
  static void reflectClass(sl::ClassRecipe<Plain>& recipe) { recipe.property("mValue", &Plain::mValue); }
  int mValue = 0;
};

}  // namespace service::recording::testing

namespace {

using service::recording::RecordingStreamSourceHelperRMI;
using service::recording::RecordingStreamSourceLCI;
using service::recording::testing::Gauge;
using service::recording::testing::Plain;
using sl::RPC_Server;
using sl::testing::CapturePeer;
using sl::testing::eventually;
using S = sl::IExternizable::SubscribtionState;

// The methods named in what a peer received, in order, without the name
// resolution's own traffic.
std::vector<std::string> calls(const CapturePeer& peer)
{
  std::vector<std::string> found;
  for (const auto& p : peer.packages()) {
    for (std::size_t at = p.xml.find("foo=\""); at != std::string::npos; at = p.xml.find("foo=\"", at + 1)) {
      const std::size_t end = p.xml.find('"', at + 5);
      const std::string method = p.xml.substr(at + 5, end - at - 5);
      if (method.find("Registration") == std::string::npos && method.find("iming") == std::string::npos &&
          method != "OnUpdateRouteEvent")
        found.push_back(method);
    }
  }
  return found;
}

// A peer that notes the thread each package was written to it on.
class ThreadPeer : public CapturePeer {
public:
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
  {
    mWrittenOn = pthread_self();
    CapturePeer::onWriteEvent(message);
  }
  std::atomic<pthread_t> mWrittenOn{0};
};

struct Bench {
  Bench()
      : server(RPC_Server::Create("srv", false, false, false, {},
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}}))
  {
    joined = sl::testing::join(*server, peer);
  }
  ~Bench() { RPC_Server::Destroy(server); }
  SmartPtr<Gauge> gauge(unsigned behaviour)
  {
    SmartPtr<Gauge> made(new Gauge(std::string("gauge")));
    made->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(behaviour));
    server->assignObject(made.get());
    return made;
  }
  RPC_Server* server;
  CapturePeer peer;
  bool joined = false;
};

RecordingStreamSourceLCI* interfaceOf(sl::IExternizable& object)
{
  RecordingStreamSourceLCI* found = nullptr;
  EXPECT_EQ(RecordingStreamSourceHelperRMI::obtain(object, found), hx::NoError);
  return found;
}

TEST(RecordingStreamSource, APauseAndAResumeDeliverTheCompleteStateAgainBeforeLaterChanges)
{
  Bench b;
  ASSERT_TRUE(b.joined);
  SmartPtr<Gauge> gauge = b.gauge(sl::IS_SERVER);
  gauge->mLevel = 12;
  RecordingStreamSourceLCI* source = interfaceOf(*gauge);
  ASSERT_NE(source, nullptr);
  const int channel = b.peer.getId();
  b.peer.clear();

  source->start(channel);
  EXPECT_TRUE(source->isRecording(channel));
  gauge->change(13);
  ASSERT_EQ(calls(b.peer), (std::vector<std::string>{"Copy", "OnSubscribeResponse", "OnLevelEvent"}));
  EXPECT_NE(b.peer.packages()[0].xml.find("val=\"12\""), std::string::npos) << b.peer.packages()[0].xml;

  source->pause(channel, true);
  EXPECT_FALSE(source->isRecording(channel));
  b.peer.clear();
  gauge->change(14);
  EXPECT_TRUE(calls(b.peer).empty());

  source->pause(channel, false);
  EXPECT_TRUE(source->isRecording(channel));
  gauge->change(15);
  ASSERT_EQ(calls(b.peer), (std::vector<std::string>{"Copy", "OnSubscribeResponse", "OnLevelEvent"}));
  EXPECT_NE(b.peer.packages()[0].xml.find("val=\"14\""), std::string::npos) << b.peer.packages()[0].xml;

  source->stop(channel);
  EXPECT_FALSE(source->isRecording(channel));
  EXPECT_EQ(gauge->getNumberSubscribers(), 0);
}

TEST(RecordingStreamSource, AvailableWhileServingItselfOrWhileItsOwnSubscriptionIsUnderWay)
{
  Bench b;
  struct Case {
    const char* what;
    unsigned behaviour;
    std::uint32_t state;
    bool available;
  };
  const Case cases[] = {
      {"server, unsubscribed", sl::IS_SERVER, S::UNSUBSCRIBED, true},
      {"client, unsubscribed", sl::IS_CLIENT, S::UNSUBSCRIBED, false},
      {"proxy, root unsubscribed", sl::IS_PROXY, S::ROOT | S::UNSUBSCRIBED, false},
      {"client, subscribing", sl::IS_CLIENT, S::ROOT | S::SUBSCRIBING, true},
      {"proxy, subscribed", sl::IS_PROXY, S::ROOT | S::SUBSCRIBED, true},
  };
  for (const Case& c : cases) {
    SmartPtr<Gauge> gauge = b.gauge(c.behaviour);
    if (c.state != S::UNSUBSCRIBED) gauge->setSubscribtionState(c.state, -2, false, hx::NoError);
    EXPECT_EQ(gauge->isStreamAvailable(), c.available) << c.what;
    b.server->removeObject(gauge.get());
  }
}

TEST(RecordingStreamSource, TheInterfaceIsObtainedByNameAndAClassWithoutTheMethodIsRefused)
{
  Bench b;
  SmartPtr<Gauge> gauge = b.gauge(sl::IS_SERVER);
  RecordingStreamSourceLCI* found = nullptr;
  ASSERT_EQ(RecordingStreamSourceHelperRMI::obtain(*gauge, found), hx::NoError);
  EXPECT_EQ(found, static_cast<RecordingStreamSourceLCI*>(gauge.get()));

  SmartPtr<Plain> plain(new Plain(std::string("plain")));
  b.server->assignObject(plain.get());
  found = reinterpret_cast<RecordingStreamSourceLCI*>(gauge.get());
  EXPECT_EQ(RecordingStreamSourceHelperRMI::obtain(*plain, found), hx::sl_UnknownMethod);
  EXPECT_EQ(found, nullptr);

  // The helper's record names the method; it is private, so no peer can
  // call it.
  const sl::MethodInfo* method = RecordingStreamSourceHelperRMI::getStaticTypeInfo()->GetMethod(
      "getRecordingStreamSourceLCI");
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->mAttributes, sl::METHOD_PRIVATE);
  EXPECT_EQ(RecordingStreamSourceHelperRMI::getStaticTypeInfo()->mXmlName, "RecordingStreamSourceHelperRMI");
}

TEST(RecordingStreamSource, StartAndStopFromAnotherThreadArePostedToTheServersThread)
{
  sl::testing::ServerOnThread server("rec");
  ThreadPeer peer;
  ASSERT_TRUE(sl::testing::join(*server.get(), peer));
  SmartPtr<Gauge> gauge(new Gauge(std::string("gauge")));
  gauge->setWorkBehaviour(sl::IS_SERVER);
  server->assignObject(gauge.get());
  pthread_t serverThread = 0;
  ASSERT_TRUE(hx::testsupport::runOn(server.thread(), [&] { serverThread = pthread_self(); }));
  RecordingStreamSourceLCI* source = interfaceOf(*gauge);
  ASSERT_NE(source, nullptr);

  hx::testsupport::Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(server.thread(), release));
  source->start(peer.getId());
  // Not run here: the server's thread is still busy.
  EXPECT_FALSE(source->isRecording(peer.getId()));
  release.open();
  ASSERT_TRUE(eventually([&] { return source->isRecording(peer.getId()); }));
  // The state went out from the server's thread.
  EXPECT_EQ(peer.mWrittenOn.load(), serverThread);

  hx::testsupport::Gate again;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(server.thread(), again));
  source->stop(peer.getId());
  EXPECT_TRUE(source->isRecording(peer.getId()));
  again.open();
  EXPECT_TRUE(eventually([&] { return !source->isRecording(peer.getId()); }));
}

}  // namespace
