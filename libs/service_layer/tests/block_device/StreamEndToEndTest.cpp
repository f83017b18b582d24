// A file stream between two RPC servers on threads of their own, joined by
// URP hubs over a loopback binary channel: a client reads a file-backed
// device of 1 MiB in ranges of varied sizes; a block that would inflate
// past a block and a write that would inflate past its bound are refused.
#include "support/StreamTesting.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

using namespace service::block_device;
using namespace service::block_device::testing;
using sl::testing::eventually;
using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;

// Answers reads of block cBombBlock with a block that inflates past a block.
class BombServer : public BlockDeviceStreamServer {
public:
  static constexpr unsigned cBombBlock = 1000;
  using BlockDeviceStreamServer::BlockDeviceStreamServer;
  void readBlockRequest(int id, unsigned int block) override
  {
    if (block != cBombBlock) {
      BlockDeviceStreamServer::readBlockRequest(id, block);
      return;
    }
    remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, id, static_cast<int>(block),
                 deflated(std::string(4 * BlockDeviceStreamRMI::cChunkSize, 'b')), true,
                 static_cast<service::events::EVENT_PROPERTIES>(3));
  }
};

class StreamEndToEnd : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr ? tmp : "/tmp") + "/stream-source.bin";
    content = patternBytes(1 << 20, 5);
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_TRUE(owner.run([this] {
      listening = new sl::SourceSinkChannelFactory;
      connecting = new sl::SourceSinkChannelFactory;
    }));
    std::atomic<int> port{0};
    ASSERT_TRUE(owner.run([&] {
      listening->listen(
          sl::Url(std::string("127.0.0.1"), 0u), &sl::SourceSinkChannelFactory::createTcpIpStack,
          [this](const Channel& c) {
            std::lock_guard<std::mutex> hold(lock);
            accepted.push_back(c);
          },
          [&port](const sl::Url& bound) { port = bound.getPortAsInt(); }, [](hx::ErrorID) {});
    }));
    ASSERT_TRUE(eventually([&] { return port.load() != 0; }));
    connecting->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(port.load())),
        &sl::SourceSinkChannelFactory::createTcpIpStack,
        [this](const Channel& c) {
          std::lock_guard<std::mutex> hold(lock);
          connected.push_back(c);
        },
        [](hx::ErrorID) {});
    ASSERT_TRUE(eventually([this] {
      std::lock_guard<std::mutex> hold(lock);
      return accepted.size() == 1 && connected.size() == 1;
    }));
    ASSERT_TRUE(owner.run([this] {
      homeHub = std::make_unique<sl::UrpHub>(*home.get());
      clientHub = std::make_unique<sl::UrpHub>(*client.get());
      homeHub->add(SmartPtr<sl::SourceSinkConnector>(accepted[0].get()));
      clientHub->add(SmartPtr<sl::SourceSinkConnector>(connected[0].get()));
    }));
    const int clientSide = connected[0]->getId();
    ASSERT_TRUE(eventually([&] { return client->channelState(clientSide) == sl::CONNECTOR_GRANTED; }));
  }
  void TearDown() override
  {
    slave = nullptr;
    master = nullptr;
    server = nullptr;
    owner.run([this] {
      if (homeHub) homeHub->exit();
      if (clientHub) clientHub->exit();
      homeHub.reset();
      clientHub.reset();
    });
    {
      std::lock_guard<std::mutex> hold(lock);
      accepted.clear();
      connected.clear();
    }
    owner.run([this] {
      listening.reset();
      connecting.reset();
    });
  }

  // A master subscribed to the server over the channel, and a slave open
  // for reading with a listener.
  bool openStream()
  {
    SmartPtr<sl::IExternizable> clientParent = anchor(sl::IS_CLIENT);
    SmartPtr<sl::IExternizable> homeParent = anchor(sl::IS_SERVER);
    device = SmartPtr<FileDevice>(new FileDevice(path));
    server = SmartPtr<BombServer>(
        new BombServer(*homeParent, "file-hash", device, SHARE_PROPERTIES(1), false, "file", false));
    server->setWorkBehaviour(sl::IS_SERVER);
    home->assignObject(server.get());
    master = SmartPtr<BlockDeviceStreamClient>(new BlockDeviceStreamClient(*clientParent, cHash));
    client->assignObject(master.get());
    if (master->subscribe(std::string("home/file"), sl::LifeCycleCfg()) != hx::NoError) return false;
    if (!eventually([this] { return (master->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0; }))
      return false;
    slave = SmartPtr<BlockDeviceStreamClient>(new BlockDeviceStreamClient(*clientParent, cHash));
    client->assignObject(slave.get());
    slave->setStreamEventListener(heard.get());
    if (!slave->isSlave() || slave->open(StreamMode::UPDATE) == BlockDeviceStreamClient::cRefused) return false;
    return eventually([this] { return slave->openMode() == 3u; });
  }
  // The read's data once it finished, "<timeout>" otherwise.
  std::string collect(std::uint32_t id, hx::ErrorID* result)
  {
    std::string data = "<timeout>";
    eventually([&] {
      const auto got = slave->getFinishedReadRequest(static_cast<int>(id));
      if (got.first == nullptr) return false;
      data = bytesOf(*got.first);
      *result = got.second;
      return true;
    });
    return data;
  }

  sl::testing::QueueThread owner{"channel owner"};
  sl::testing::ServerOnThread home{"home", true};
  sl::testing::ServerOnThread client{"client"};
  SmartPtr<sl::SourceSinkChannelFactory> listening;
  SmartPtr<sl::SourceSinkChannelFactory> connecting;
  std::mutex lock;
  std::vector<Channel> accepted;
  std::vector<Channel> connected;
  std::unique_ptr<sl::UrpHub> homeHub;
  std::unique_ptr<sl::UrpHub> clientHub;
  std::string path;
  std::string content;
  SmartPtr<FileDevice> device;
  SmartPtr<BombServer> server;
  SmartPtr<BlockDeviceStreamClient> master;
  SmartPtr<BlockDeviceStreamClient> slave;
  SmartPtr<Listener> heard{new Listener()};
};

TEST_F(StreamEndToEnd, RangesOfAFileArriveAsTheFilesBytes)
{
  ASSERT_TRUE(openStream());
  struct Range {
    std::uint32_t offset, length;
  };
  for (const Range& r : {Range{0, 1}, Range{65535, 2}, Range{100000, 300000}, Range{0, 1 << 20},
                         Range{(1 << 20) - 10, 500}, Range{777777, 65536}}) {
    const std::uint32_t id = slave->read(r.offset, r.length);
    ASSERT_NE(id, BlockDeviceStreamClient::cRefused);
    hx::ErrorID result = hx::sl_WrongState;
    const std::string got = collect(id, &result);
    EXPECT_EQ(result, hx::NoError) << r.offset;
    EXPECT_TRUE(got == content.substr(r.offset, r.length)) << r.offset << " " << r.length << " got " << got.size();
    slave->removeFinishedReadRequest(static_cast<int>(id));
  }
}

TEST_F(StreamEndToEnd, BombsAreRefusedAndTheStreamGoesOn)
{
  ASSERT_TRUE(openStream());
  const std::uint32_t bomb = slave->read(BombServer::cBombBlock * BlockDeviceStreamRMI::cChunkSize, 10);
  hx::ErrorID result = hx::NoError;
  EXPECT_EQ(collect(bomb, &result), "");
  EXPECT_EQ(result, hx::dl_CompressionError);

  slave->write(0, deflated(std::string(BlockDeviceStreamServer::cMaxInflatedWrite + 1, '\0')), true);
  ASSERT_TRUE(eventually([this] { return !heard->seen("error").empty(); }));
  EXPECT_EQ(heard->seen("error")[0].code, static_cast<int>(hx::dl_CompressionError));

  const std::uint32_t after = slave->read(0, 100);
  EXPECT_EQ(collect(after, &result), content.substr(0, 100));
  EXPECT_EQ(result, hx::NoError);
}

}  // namespace
