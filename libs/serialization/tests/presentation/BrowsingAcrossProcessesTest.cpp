// Introspection across a process boundary: this process browses the peer
// program's server over a binary channel. Its plain introspection object,
// a client subscribed over the channel as a client root, receives the far server's tree with type
// descriptions, and its period request comes back as the event every
// subscriber gets.
#include "presentation/IntrospectorRMI.h"
#include "presentation/LifeCycleCfg.h"
#include "presentation/SerializableObjectInfo.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "support/PeerProcess.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using sl::SourceSinkChannelFactory;
using sl::presentation::IntrospectorRMI;
using sl::testing::PeerProcess;
using Channel = SourceSinkChannelFactory::Adapter;
using S = sl::IExternizable::SubscribtionState;

// The records a browser needs to read a tree.
SmartPtr<sl::TypeRepository> browserTypes()
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(std::vector<const sl::TypeInfo*>{
      IntrospectorRMI::getStaticTypeInfo(), sl::SerializableObjectInfo::getStaticTypeInfo(),
      sl::SerializableTypeInfo::getStaticTypeInfo(), sl::SerializablePropertyInfo::getStaticTypeInfo(),
      sl::SerializableMethodInfo::getStaticTypeInfo(), sl::SerializableSignatureInfo::getStaticTypeInfo()});
  return types;
}

class BrowsingAcrossProcesses : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(owner.run([this] {
      factory = new SourceSinkChannelFactory;
      hub = std::make_unique<sl::UrpHub>(*browser.get());
    }));
  }
  void TearDown() override
  {
    hx::testsupport::runOn(browser.thread(), [this] { viewer.reset(); });
    owner.run([this] {
      if (hub) hub->exit();
      hub.reset();
    });
    owner.run([this] {
      std::lock_guard<std::mutex> hold(lock);
      channels.clear();
    });
    owner.run([this] { factory.reset(); });
  }
  // Connects to the peer and waits until both servers granted each other.
  Channel connectAndGrant(PeerProcess& peer, unsigned short port)
  {
    factory->connect(
        sl::Url(std::string("127.0.0.1"), port), &SourceSinkChannelFactory::createTcpIpStack,
        [this](const Channel& c) {
          SmartPtr<sl::SourceSinkConnector> joined(c.get());
          owner.thread().post(hx::testsupport::makeCall([this, joined] { hub->add(joined); }));
          std::lock_guard<std::mutex> hold(lock);
          channels.push_back(c);
        },
        [](hx::ErrorID) {});
    if (!until(peer, [this] { return channelCount() == 1; })) return Channel();
    Channel channel;
    {
      std::lock_guard<std::mutex> hold(lock);
      channel = channels[0];
    }
    if (!until(peer, [&] { return browser->channelState(channel->getId()) == sl::CONNECTOR_GRANTED; }))
      return Channel();
    return channel;
  }
  bool until(PeerProcess& peer, const std::function<bool()>& done)
  {
    return sl::testing::eventually([&] {
      peer.pump();
      return done();
    });
  }
  std::size_t channelCount()
  {
    std::lock_guard<std::mutex> hold(lock);
    return channels.size();
  }
  // What the viewer holds, read on its server's thread.
  template <class T>
  T onBrowser(const std::function<T()>& read)
  {
    T value{};
    EXPECT_TRUE(hx::testsupport::runOn(browser.thread(), [&] { value = read(); }));
    return value;
  }

  sl::testing::QueueThread owner{"channel owner"};
  sl::testing::ServerOnThread browser{"browser", false, false, browserTypes()};
  SmartPtr<IntrospectorRMI> viewer;
  SmartPtr<SourceSinkChannelFactory> factory;
  std::unique_ptr<sl::UrpHub> hub;
  std::mutex lock;
  std::vector<Channel> channels;
};

TEST_F(BrowsingAcrossProcesses, TheTreeArrivesWithTypesAndThePeriodReachesTheSubscribers)
{
  PeerProcess peer({"--name", "peer", "listen", "plain"});
  const unsigned short port = peer.listeningPort();
  ASSERT_NE(port, 0);
  const Channel channel = connectAndGrant(peer, port);
  ASSERT_TRUE(channel);

  // Over the channel itself: the far introspection object is no server
  // object that a subscription by path could create or find.
  const int side = channel->getId();
  ASSERT_TRUE(hx::testsupport::runOn(browser.thread(), [this, side] {
    viewer = new IntrospectorRMI();
    viewer->setUrpPath("peer/IntrospectorRMI");
    viewer->setWorkBehaviour(sl::IS_CLIENT);
    browser->assignObject(viewer.get());
    EXPECT_EQ(viewer->subscribe(side, sl::LifeCycleCfg()), hx::NoError);
  }));
  ASSERT_TRUE(until(peer, [this] { return viewer->getSubscribtionState() == (S::ROOT | S::SUBSCRIBED); }))
      << "state " << viewer->getSubscribtionState() << ", error " << viewer->getSubscribtionError() << "\n"
      << peer.allOutput();

  // The far server's objects, the probe among them, with its type's names.
  const std::string probeType = onBrowser<std::string>([this] {
    const auto probe = viewer->mObjectRepository.mChilds.find("probe");
    if (probe == viewer->mObjectRepository.mChilds.end() || !probe->second || !probe->second->mTypeDescr ||
        !probe->second->mTypeDescr->mType)
      return std::string();
    const SmartPtr<sl::SerializableTypeInfo>& type = probe->second->mTypeDescr->mType;
    return type->mXmlName + " " + type->mCppName;
  });
  EXPECT_EQ(probeType.substr(0, probeType.find(' ')), "PeerProbe");
  EXPECT_NE(probeType.find("PeerProbe", probeType.find(' ')), std::string::npos) << probeType;
  EXPECT_TRUE(onBrowser<bool>([this] { return viewer->mObjectRepository.mChilds.count("NameResolution") == 1; }));
  EXPECT_FALSE(onBrowser<bool>([this] { return viewer->mObjectRepository.mChilds.count("IntrospectorRMI") == 1; }));

  ASSERT_TRUE(hx::testsupport::runOn(browser.thread(), [this] {
    viewer->remoteInvoke(sl::AddressLabel(), &IntrospectorRMI::SetUpdatePeriodRequest, 25u);
  }));
  EXPECT_TRUE(until(peer, [this] { return onBrowser<unsigned>([this] { return viewer->mUpdatePeriod; }) == 25u; }));

  // The far end goes: the viewer loses its home with the channel.
  peer.kill();
  EXPECT_TRUE(sl::testing::eventually([this] {
    return onBrowser<std::uint32_t>([this] { return viewer->getSubscribtionState(); }) == (S::ROOT | S::UNSUBSCRIBED);
  }));
}

}  // namespace
