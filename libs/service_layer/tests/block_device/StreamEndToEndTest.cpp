// A file stream between two RPC servers on threads of their own, joined by
// URP hubs over a loopback binary channel: a client reads a file-backed
// device of 1 MiB in ranges of varied sizes; a block that would inflate
// past a block and a write that would inflate past its bound are refused.
#include "support/LoopbackServers.h"
#include "support/StreamTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

using namespace service::block_device;
using namespace service::block_device::testing;
using service::testing::LoopbackServers;
using sl::testing::eventually;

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
    ASSERT_TRUE(servers.connect());
  }
  void TearDown() override
  {
    slave = nullptr;
    master = nullptr;
    server = nullptr;
    servers.disconnect();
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
      data = textOf(*got.first);
      *result = got.second;
      return true;
    });
    return data;
  }

  LoopbackServers servers;
  sl::testing::ServerOnThread& home = servers.home;
  sl::testing::ServerOnThread& client = servers.client;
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
