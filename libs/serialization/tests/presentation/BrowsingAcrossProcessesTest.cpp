// Introspection across a process boundary: this process browses the peer
// program's server over a binary channel. Its plain introspection object,
// subscribed over the channel as a client root, receives the far server's
// tree with type descriptions and follows the objects registered, renamed
// and removed there; its period request comes back as the event every
// subscriber gets; and when its channel closes, the far server drops its
// tree and its refresh timer.
#include "presentation/IntrospectorRMI.h"
#include "presentation/LifeCycleCfg.h"
#include "presentation/SerializableObjectInfo.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "support/PeerLink.h"
#include "support/PeerProcess.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using sl::presentation::IntrospectorRMI;
using sl::testing::PeerLink;
using sl::testing::PeerProcess;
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
  void TearDown() override
  {
    for (const PeerLink::Channel& c : link->channels()) sl::SourceSinkConnector::disconnect(*c, capture);
    hx::testsupport::runOn(browser.thread(), [this] { viewer.reset(); });
    link.reset();
  }
  // Starts the peer, connects to it and subscribes the viewer to its
  // introspection object as a client root; the channel, empty on failure.
  PeerLink::Channel browse()
  {
    peer = std::make_unique<PeerProcess>(std::vector<std::string>{"--name", "peer", "listen", "plain"});
    const unsigned short port = peer->listeningPort();
    if (port == 0) return PeerLink::Channel();
    const PeerLink::Channel channel = link->connectAndGrant(*peer, sl::testing::loopbackUrl(port));
    if (!channel) return channel;
    // From now on the channel also hands what comes to the capture.
    EXPECT_TRUE(sl::testing::join(*channel, capture));
    // Over the channel itself: the far introspection object is no server
    // object that a subscription by path could create or find.
    const int side = channel->getId();
    EXPECT_TRUE(hx::testsupport::runOn(browser.thread(), [this, side] {
      viewer = new IntrospectorRMI();
      viewer->setUrpPath("peer/IntrospectorRMI");
      viewer->setWorkBehaviour(sl::IS_CLIENT);
      browser->assignObject(viewer.get());
      EXPECT_EQ(viewer->subscribe(side, sl::LifeCycleCfg()), hx::NoError);
    }));
    if (!until([this] { return viewer->getSubscribtionState() == (S::ROOT | S::SUBSCRIBED); })) {
      ADD_FAILURE() << "state " << viewer->getSubscribtionState() << ", error " << viewer->getSubscribtionError()
                    << "\n"
                    << peer->allOutput();
      return PeerLink::Channel();
    }
    return channel;
  }
  bool until(const std::function<bool()>& done) { return PeerLink::until(*peer, done); }
  // What the viewer holds, read on its server's thread.
  template <class T>
  T onBrowser(const std::function<T()>& read)
  {
    T value{};
    EXPECT_TRUE(hx::testsupport::runOn(browser.thread(), [&] { value = read(); }));
    return value;
  }
  // The XML type name of the top-level entry `name` at the browser.
  std::string typeOf(const std::string& name)
  {
    return onBrowser<std::string>([&] {
      const auto entry = viewer->mObjectRepository.mChilds.find(name);
      if (entry == viewer->mObjectRepository.mChilds.end() || !entry->second || !entry->second->mTypeDescr ||
          !entry->second->mTypeDescr->mType)
        return std::string();
      return entry->second->mTypeDescr->mType->mXmlName;
    });
  }
  std::set<std::string> topLevelNames()
  {
    return onBrowser<std::set<std::string>>([this] {
      std::set<std::string> names;
      for (const auto& [name, entry] : viewer->mObjectRepository.mChilds) names.insert(name);
      return names;
    });
  }
  std::string ask(const std::string& command, const std::string& answer) { return peer->ask(command, answer); }

  sl::testing::ServerOnThread browser{"browser", false, false, browserTypes()};
  std::unique_ptr<PeerLink> link = std::make_unique<PeerLink>(*browser.get());
  sl::testing::CapturePeer capture;
  std::unique_ptr<PeerProcess> peer;
  SmartPtr<IntrospectorRMI> viewer;
};

TEST_F(BrowsingAcrossProcesses, TheTreeArrivesWithTypesAndThePeriodReachesTheSubscribers)
{
  ASSERT_TRUE(browse());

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
  EXPECT_EQ(topLevelNames().count("NameResolution"), 1u);
  EXPECT_EQ(topLevelNames().count("IntrospectorRMI"), 0u);

  ASSERT_TRUE(hx::testsupport::runOn(browser.thread(), [this] {
    viewer->remoteInvoke(sl::AddressLabel(), &IntrospectorRMI::SetUpdatePeriodRequest, 25u);
  }));
  EXPECT_TRUE(until([this] { return onBrowser<unsigned>([this] { return viewer->mUpdatePeriod; }) == 25u; }));

  // The far end goes: the viewer loses its home with the channel.
  peer->kill();
  EXPECT_TRUE(sl::testing::eventually([this] {
    return onBrowser<std::uint32_t>([this] { return viewer->getSubscribtionState(); }) == (S::ROOT | S::UNSUBSCRIBED);
  }));
}

TEST_F(BrowsingAcrossProcesses, ObjectsRegisteredRenamedAndRemovedThereArriveAtTheBrowsersEntries)
{
  ASSERT_TRUE(browse());
  ASSERT_EQ(topLevelNames().count("fresh"), 0u);

  struct Step {
    const char* command;
    const char* answer;
    const char* event;
    std::set<std::string> present;
    std::set<std::string> absent;
    const char* typed;  // an entry that must come with the probe's type
  };
  const Step steps[] = {
      {"add fresh", "added fresh 1", "AddInstance", {"fresh", "probe"}, {}, "fresh"},
      {"rename fresh renamed", "renamed fresh renamed 1", "RenameInstance", {"renamed", "probe"}, {"fresh"}, "renamed"},
      {"remove renamed", "removed renamed 1", "RemoveInstance", {"probe"}, {"renamed", "fresh"}, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(ask(step.command, step.answer), step.answer);
    const std::string event = std::string("foo=\"") + step.event + "\"";
    EXPECT_TRUE(until([&] { return capture.with(event).size() == 1; })) << peer->allOutput();
    EXPECT_TRUE(until([&] {
      const std::set<std::string> names = topLevelNames();
      for (const std::string& name : step.present)
        if (names.count(name) == 0) return false;
      for (const std::string& name : step.absent)
        if (names.count(name) != 0) return false;
      return true;
    }));
    if (step.typed != nullptr) EXPECT_EQ(typeOf(step.typed), "PeerProbe");
  }
}

TEST_F(BrowsingAcrossProcesses, WhenTheBrowsersChannelClosesTheFarSideClearsItsTreeAndStopsItsTimer)
{
  const PeerLink::Channel channel = browse();
  ASSERT_TRUE(channel);
  const std::string browsed = ask("introspection", "introspection ");
  const std::vector<std::string> words = PeerProcess::wordsOf(browsed);
  ASSERT_EQ(words.size(), 4u) << browsed;
  EXPECT_EQ(words[1], "1") << "active while browsed";
  EXPECT_GT(std::stoul(words[2]), 1u) << "top-level entries";
  EXPECT_EQ(words[3], "1") << "the refresh timer runs";

  channel->close(hx::sl_ConnectionClosed);
  EXPECT_TRUE(until([this] { return peer->linesMatching("^closed ").size() == 1; })) << peer->allOutput();
  std::string after;
  EXPECT_TRUE(until([&] {
    after = ask("introspection", "introspection ");
    return after == "introspection 0 0 0";
  })) << after;
  EXPECT_EQ(peer->quit(), 0);
}

}  // namespace
