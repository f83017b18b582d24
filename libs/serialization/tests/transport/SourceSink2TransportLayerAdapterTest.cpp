#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "support/Bytes.h"
#include "support/FakeLowerLayer.h"
#include "support/RpcServerTesting.h"
#include "support/TransportTesting.h"
#include "transport/Channels/BinaryWireFormat.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/Url.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using sl::BinaryWireFormat;
using sl::SourceSink2TransportLayerAdapter;
using sl::testing::CapturePeer;
using sl::testing::FakeLowerLayer;
using sl::testing::QueueThread;
using sl::testing::RawSocket;
using Adapter = SourceSink2TransportLayerAdapter;

struct Package {
  unsigned version = 0;
  unsigned command = 0;
  int id = -1;
  std::string payload;
};

// Cuts a written byte stream into its packages.
std::vector<Package> packagesOf(const std::string& stream)
{
  std::vector<Package> found;
  std::size_t at = 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(stream[i]); };
  while (at + 4 <= stream.size()) {
    const std::uint32_t word = (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    at += 4;
    Package p;
    p.version = BinaryWireFormat::versionFrom(word);
    p.command = BinaryWireFormat::commandFrom(word);
    if (p.version == 1) {
      p.id = (byte(at) << 8) | byte(at + 1);
      at += 2;
    }
    const unsigned size = BinaryWireFormat::packageSizeFrom(word);
    p.payload = stream.substr(at, size);
    at += size;
    found.push_back(p);
  }
  EXPECT_EQ(at, stream.size()) << "a cut package";
  return found;
}

std::string v1(unsigned command, std::uint16_t id, const std::string& payload)
{
  const auto n = static_cast<unsigned>(payload.size());
  std::string p{char(1), char(command), char(n >> 8), char(n & 0xFF), char(id >> 8), char(id & 0xFF)};
  return p + payload;
}

std::string v0(const std::string& payload)
{
  const auto n = static_cast<std::uint32_t>(payload.size());
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + payload;
}

std::string le32(std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// An uncompressed message body.
std::string body(const std::string& xml, const std::string& binary, int priority = 0)
{
  return le32(static_cast<std::uint32_t>(xml.size())) + le32(static_cast<std::uint32_t>(xml.size())) +
         char(priority) + xml + binary;
}

// A message body whose XML part was deflated into `stored`.
std::string deflatedBody(const std::string& xml, const std::string& stored, const std::string& binary, int priority)
{
  return le32(static_cast<std::uint32_t>(xml.size())) + le32(static_cast<std::uint32_t>(stored.size())) +
         char(priority) + stored + binary;
}

// A sender's deflate stream of one priority, set up as a channel sets up
// its own; every message is flushed to a byte boundary.
class PeerDeflater {
public:
  PeerDeflater() { mReady = deflateInit2(&mStream, 7, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~PeerDeflater()
  {
    if (mReady) deflateEnd(&mStream);
  }
  PeerDeflater(const PeerDeflater&) = delete;
  PeerDeflater& operator=(const PeerDeflater&) = delete;

  std::string operator()(std::string xml)
  {
    std::string out(2 * xml.size() + 64, '\0');
    mStream.next_in = reinterpret_cast<Bytef*>(xml.data());
    mStream.avail_in = static_cast<uInt>(xml.size());
    mStream.next_out = reinterpret_cast<Bytef*>(out.data());
    mStream.avail_out = static_cast<uInt>(out.size());
    const int result = mReady ? deflate(&mStream, Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    EXPECT_EQ(result, Z_OK);
    EXPECT_EQ(mStream.avail_in, 0u);
    EXPECT_GT(mStream.avail_out, 0u) << "the flush did not fit";
    out.resize(out.size() - mStream.avail_out);
    return out;
  }

private:
  z_stream mStream{};
  bool mReady = false;
};

using sl::testing::bytesOf;

struct Received {
  std::string xml;
  std::string binary;
};

// A joined multiplexer that keeps whole messages.
class MessageSink : public CapturePeer {
public:
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
  {
    std::lock_guard<std::mutex> hold(mLock);
    mMessages.push_back({bytesOf(message->mXml), bytesOf(message->mBinary)});
  }
  std::vector<Received> messages() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mMessages;
  }
  std::vector<std::string> xmlParts() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    std::vector<std::string> parts;
    for (const Received& m : mMessages) parts.push_back(m.xml);
    return parts;
  }
  void forget()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mMessages.clear();
  }
  // Writes a message into the multiplexer with channel id `target`.
  void send(int target, const std::string& xml, const std::string& binary, int priority = 0)
  {
    SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
    message->mXml.write(xml);
    message->mBinary.write(binary);
    message->mPriorityLevel = priority;
    (*getWriteEvent())(sl::AddressLabel(target), message, gEmptyEvent);
  }

private:
  mutable std::mutex mLock;
  std::vector<Received> mMessages;
};

class AdapterTest : public ::testing::Test {
protected:
  void make(bool compressing, Adapter::ProtocolVersion version, bool open = true)
  {
    ASSERT_TRUE(worker.run([&] {
      adapter = compressing ? Adapter::create_wCompression(sl::CB_TRANSPORT_CHANNEL, 7, version)
                            : Adapter::create_woCompression(sl::CB_TRANSPORT_CHANNEL, version);
      fake = new FakeLowerLayer;
      adapter->append(SmartPtr<sl::TransportLayer>(fake));
      if (open) adapter->connect([this] { connected = true; }, sl::TransportLayer::ErrorCallback());
    }));
    if (open) ASSERT_TRUE(sl::testing::waitFor([this] { return connected.load(); }));
  }
  void TearDown() override
  {
    if (adapter) SourceSinkConnector_disconnect();
    worker.run([this] { adapter.reset(); });
  }
  // Ends this adapter, so that the next make() starts afresh.
  void restart()
  {
    TearDown();
    joined = false;
    connected = false;
    sink.forget();
  }
  void SourceSinkConnector_disconnect()
  {
    if (joined) sl::SourceSinkConnector::disconnect(*adapter, sink);
    sl::testing::eventually([this] { return sink.getNumberConnections() == 0; });
  }
  void joinSink()
  {
    ASSERT_TRUE(sl::testing::join(*adapter, sink));
    joined = true;
  }
  // Everything the adapter wrote, once the calls queued before have run.
  std::vector<Package> written()
  {
    std::string all;
    EXPECT_TRUE(worker.run([&] { all = fake->written(); }));
    return packagesOf(all);
  }
  void deliver(const std::string& bytes)
  {
    ASSERT_TRUE(worker.run([&] { fake->deliver(bytes); }));
  }
  std::vector<hx::ErrorID> closes()
  {
    std::vector<hx::ErrorID> requests;
    EXPECT_TRUE(worker.run([&] { requests = fake->closeRequests(); }));
    return requests;
  }
  // The packages written after the greeting.
  std::vector<Package> afterGreeting()
  {
    std::vector<Package> all = written();
    if (!all.empty() && all.front().command == BinaryWireFormat::CMD_GREETING_REQUEST) all.erase(all.begin());
    return all;
  }

  QueueThread worker{"binary adapter worker"};
  SmartPtr<Adapter> adapter;
  FakeLowerLayer* fake = nullptr;
  std::atomic<bool> connected{false};
  MessageSink sink;
  bool joined = false;
};

// Tells when the stack beneath an adapter ends, which happens only when
// the adapter itself does.
class WatchedLayer : public FakeLowerLayer {
public:
  explicit WatchedLayer(std::shared_ptr<std::atomic<bool>> gone) : mGone(std::move(gone)) {}
  ~WatchedLayer() override { *mGone = true; }

private:
  std::shared_ptr<std::atomic<bool>> mGone;
};

TEST(AdapterLifetime, ALastReleaseEndsTheAdapterWithItsTimeOutRunning)
{
  QueueThread worker{"binary adapter worker"};
  for (const bool connect : {false, true}) {
    auto gone = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> connected{false};
    SmartPtr<Adapter> adapter;
    ASSERT_TRUE(worker.run([&] {
      adapter = Adapter::create_wCompression(sl::CB_TRANSPORT_CHANNEL, 7, Adapter::PROTOCOL_VERSION_1);
      adapter->append(SmartPtr<sl::TransportLayer>(new WatchedLayer(gone)));
      if (connect) adapter->connect([&connected] { connected = true; }, sl::TransportLayer::ErrorCallback());
    }));
    if (connect) ASSERT_TRUE(sl::testing::waitFor([&] { return connected.load(); }));
    ASSERT_TRUE(worker.run([&] { adapter.reset(); }));
    EXPECT_TRUE(sl::testing::waitFor([&] { return gone->load(); })) << (connect ? "connected" : "never connected");
  }
}

TEST_F(AdapterTest, NeverConnectedIsClosed)
{
  make(false, Adapter::PROTOCOL_VERSION_1, false);
  EXPECT_TRUE(adapter->isClosed());
  EXPECT_FALSE(adapter->isConnected());
}

TEST_F(AdapterTest, Version1GreetsFirstWithIdZeroAndVersion0Not)
{
  struct Case {
    Adapter::ProtocolVersion version;
    std::string greeting;
  };
  const Case cases[] = {
      {Adapter::PROTOCOL_VERSION_1, std::string("\x01\x02\x00\x00\x00\x00", 6)},
      {Adapter::PROTOCOL_VERSION_0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Both compress: the version alone decides. The greeting goes out
    // before the connection is reported, so nothing can still follow.
    make(true, c.version);
    EXPECT_TRUE(adapter->isConnected());
    std::string bytes;
    ASSERT_TRUE(worker.run([&] { bytes = fake->written(); }));
    EXPECT_EQ(bytes, c.greeting);
    restart();
  }
}

TEST_F(AdapterTest, BodiesAreCutInto2048BytePartsWithRisingIds)
{
  struct Case {
    unsigned bodySize;
    std::vector<std::pair<unsigned, std::size_t>> parts;  // command, payload size
  };
  const Case cases[] = {
      {2048, {{5, 2048}}},
      {2049, {{4, 2048}, {5, 1}}},
      {4096, {{4, 2048}, {5, 2048}}},
  };
  make(false, Adapter::PROTOCOL_VERSION_1);
  joinSink();
  int expectedId = 1;  // 0 went to the greeting
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bodySize);
    const std::string xml = "<m/>";
    const std::string binary(c.bodySize - 9 - xml.size(), 'b');
    sink.send(adapter->getId(), xml, binary);
    const std::vector<Package> all = afterGreeting();
    ASSERT_EQ(all.size(), seen + c.parts.size());
    std::string joinedBody;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      const Package& p = all[seen + i];
      EXPECT_EQ(p.version, 1u);
      EXPECT_EQ(p.command, c.parts[i].first);
      EXPECT_EQ(p.payload.size(), c.parts[i].second);
      EXPECT_EQ(p.id, expectedId++);
      joinedBody += p.payload;
    }
    EXPECT_EQ(joinedBody, body(xml, binary));
    seen = all.size();
  }
}

TEST_F(AdapterTest, Version0MessageIsOneSizedPackage)
{
  make(false, Adapter::PROTOCOL_VERSION_0);
  joinSink();
  sink.send(adapter->getId(), "<call/>", "", 3);
  const std::vector<Package> all = written();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].version, 0u);
  EXPECT_EQ(all[0].payload, body("<call/>", "", 3));  // an empty binary part ends the body
}

TEST_F(AdapterTest, XmlOver35BytesIsDeflatedPerPriorityStream)
{
  make(true, Adapter::PROTOCOL_VERSION_1);
  joinSink();
  const std::string short35(35, 'x');
  const std::string long36(36, 'y');
  sink.send(adapter->getId(), short35, "B", 2);
  sink.send(adapter->getId(), long36, "B", 2);
  const std::vector<Package> all = afterGreeting();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].payload, body(short35, "B", 2));

  const std::string& deflated = all[1].payload;
  ASSERT_GE(deflated.size(), 9u);
  EXPECT_EQ(deflated.substr(0, 4), le32(36));
  const std::uint32_t stored = static_cast<unsigned char>(deflated[4]) | (static_cast<unsigned char>(deflated[5]) << 8);
  EXPECT_NE(stored, 36u);
  EXPECT_EQ(deflated[8], 2);
  ASSERT_EQ(deflated.size(), 9 + stored + 1);
  EXPECT_EQ(deflated.back(), 'B');
  // A fresh inflate stream with the window the channel uses restores it.
  z_stream zs{};
  ASSERT_EQ(inflateInit2(&zs, 14), Z_OK);
  std::string in = deflated.substr(9, stored);
  std::string out(100, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(in.data());
  zs.avail_in = stored;
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = 100;
  EXPECT_EQ(inflate(&zs, Z_SYNC_FLUSH), Z_OK);
  out.resize(100 - zs.avail_out);
  inflateEnd(&zs);
  EXPECT_EQ(out, long36);
}

TEST_F(AdapterTest, ReceivedPartsAreAcknowledgedAndDelivered)
{
  make(false, Adapter::PROTOCOL_VERSION_0);  // answers in version 1 all the same
  joinSink();
  const std::string full = body("<x/>", std::string(3000, 'q'));
  deliver(v1(4, 0x1234, full.substr(0, 2048)));
  EXPECT_TRUE(sink.messages().empty());
  deliver(v1(5, 0x1235, full.substr(2048)));
  ASSERT_TRUE(sl::testing::eventually([this] { return sink.messages().size() == 1; }));
  EXPECT_EQ(sink.messages()[0].xml, "<x/>");
  EXPECT_EQ(sink.messages()[0].binary, std::string(3000, 'q'));

  const std::vector<Package> all = written();
  ASSERT_EQ(all.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(all[i].command, 6u);
    EXPECT_EQ(all[i].id, static_cast<int>(i));  // the adapter's own ids, big-endian in the header
    ASSERT_EQ(all[i].payload.size(), 12u);
  }
  EXPECT_EQ(all[0].payload.substr(0, 2), "\x34\x12");
  EXPECT_EQ(all[1].payload.substr(0, 2), "\x35\x12");
}

TEST_F(AdapterTest, GreetingRequestGets13ByteAnswer)
{
  make(false, Adapter::PROTOCOL_VERSION_1);
  deliver(v1(2, 0x0201, ""));
  const std::vector<Package> all = afterGreeting();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].command, 3u);
  ASSERT_EQ(all[0].payload.size(), 13u);
  EXPECT_EQ(all[0].payload.substr(0, 3), std::string("\x01\x02\x01", 3));
}

TEST_F(AdapterTest, HeaderInPiecesIsReadWhenComplete)
{
  make(false, Adapter::PROTOCOL_VERSION_0);
  joinSink();
  const std::string package = v0(body("<a/>", "z"));
  deliver(package.substr(0, 2));
  deliver(package.substr(2, 2));
  EXPECT_TRUE(sink.messages().empty());
  deliver(package.substr(4));
  ASSERT_TRUE(sl::testing::eventually([this] { return sink.messages().size() == 1; }));
  EXPECT_EQ(sink.messages()[0].binary, "z");
}

TEST_F(AdapterTest, MessagesWaitForTheFirstSubscriberInOrder)
{
  make(false, Adapter::PROTOCOL_VERSION_0);
  deliver(v0(body("<1/>", "")) + v0(body("<2/>", "")));
  joinSink();
  ASSERT_TRUE(sl::testing::eventually([this] { return sink.messages().size() == 2; }));
  EXPECT_EQ(sink.messages()[0].xml, "<1/>");
  EXPECT_EQ(sink.messages()[1].xml, "<2/>");
}

// The peer's malformed input, fed to one adapter through the fake layer and
// to a real stack through a raw socket: the stack closes with `code`, and
// nothing but the sound messages before the refused input reaches the
// subscriber.
struct MalformedInput {
  const char* what;
  bool compressing;  // the fake layer's adapter; the real stack always compresses
  std::string bytes;  // sound packages first, if any, then the refused input
  hx::ErrorID code;
  std::vector<std::string> delivered = {};  // the XML parts of the sound messages
  std::uint32_t limit = 0;  // a lower size limit for the adapter (0: its own)
  bool subscribed = true;  // a subscriber is joined while the input comes
};

const std::vector<MalformedInput>& malformedInputs()
{
  static const std::vector<MalformedInput> cases = [] {
    const std::string garbage(60, '\x5A');
    // A sound deflated message, then one whose next deflate block has the
    // reserved block type, on the same priority's stream.
    PeerDeflater deflater;
    const std::string first = "<first>" + std::string(80, 'a') + "</first>";
    const std::string second = "<second>" + std::string(80, 'b') + "</second>";
    const std::string firstStored = deflater(first);
    std::string secondStored = deflater(second);
    secondStored[0] = static_cast<char>((secondStored[0] & ~0x07) | 0x06);
    std::string endlessParts;
    for (std::uint16_t id = 10; id < 15; ++id) endlessParts += v1(4, id, std::string(2048, 'p'));
    std::string held;
    for (int i = 0; i < 3; ++i) held += v0(body("<m/>", std::string(2000, 'h')));
    return std::vector<MalformedInput>{
        {"version 2", false, std::string("\x02\x05\x00\x00", 4), hx::sl_UnsupportedProtocol},
        {"command 1", false, v1(1, 0, ""), hx::sl_UnsupportedProtocol},
        {"command 7", false, v1(7, 0, ""), hx::sl_UnsupportedProtocol},
        {"body under 9 bytes", false, v0("abcde"), hx::sl_DataContentError},
        {"stored part past the end", false, v0(le32(50) + le32(50) + char(0) + "short"), hx::sl_DataContentError},
        {"short acknowledgement", false, v1(6, 0, std::string(11, '\0')), hx::sl_DataContentError},
        {"short greeting answer", false, v1(3, 0, std::string(12, '\0')), hx::sl_DataContentError},
        {"corrupt deflate data first", true, v1(5, 0, le32(100) + le32(60) + char(1) + garbage),
         hx::sl_DataContentError},
        {"corrupt deflate data mid-stream", true,
         v1(5, 20, deflatedBody(first, firstStored, "B", 3)) + v1(5, 21, deflatedBody(second, secondStored, "B", 3)),
         hx::sl_DataContentError, {first}},
        {"announced size past the limit", true, v1(5, 0, le32(64u << 20) + le32(1) + char(1) + "x"),
         hx::sl_DataContentError},
        // Five parts of 2048 bytes pass a limit of 10000 with the fifth.
        {"endless parts", false, endlessParts, hx::sl_DataContentError, {}, 10000},
        // With nobody joined, three messages of 2013 bytes pass 5000.
        {"a full held queue", false, held, hx::sl_DataContentError, {}, 5000, false},
    };
  }();
  return cases;
}

// Must not arrive: nothing is read after a refusal.
std::string soundAfter() { return v0(body("<after/>", "")); }

TEST_F(AdapterTest, MalformedInputClosesWithItsCode)
{
  for (const MalformedInput& c : malformedInputs()) {
    SCOPED_TRACE(c.what);
    make(c.compressing, Adapter::PROTOCOL_VERSION_0);
    if (c.limit != 0) ASSERT_TRUE(worker.run([&] { adapter->setMaxMessageBytes(c.limit); }));
    if (c.subscribed) joinSink();
    deliver(c.bytes + soundAfter());
    ASSERT_TRUE(sl::testing::eventually([this] { return adapter->isClosed(); }));
    EXPECT_EQ(closes(), std::vector<hx::ErrorID>{c.code});
    EXPECT_EQ(adapter->mCloseError, c.code);
    if (!c.subscribed) {
      joinSink();
      ASSERT_TRUE(worker.run([] {}));  // the adapter has taken the join in
    }
    EXPECT_EQ(sink.xmlParts(), c.delivered);
    restart();
  }
}

TEST_F(AdapterTest, ClosedEventCarriesTheAdapterAndTheFirstReason)
{
  make(false, Adapter::PROTOCOL_VERSION_1);
  std::atomic<sl::SourceSinkConnector*> reported{nullptr};
  struct Listener : hx::delegate::CallBack {
    std::atomic<sl::SourceSinkConnector*>* into;
    void onClosed(sl::SourceSinkConnector* c) { into->store(c); }
  } listener;
  listener.into = &reported;
  adapter->mClosedEvent.connect(&listener, &Listener::onClosed, SmartPtr<hx::threading::ThreadInfo>());
  adapter->close(hx::sl_DisconnectByUser);
  adapter->close(hx::sl_TimeOut);
  ASSERT_TRUE(sl::testing::eventually([&] { return reported.load() != nullptr; }));
  EXPECT_EQ(reported.load(), adapter.get());
  EXPECT_EQ(adapter->mCloseError, hx::sl_DisconnectByUser);
  listener.disconnect_all();
}

// A greeting answer naming `requestId`, stamped now.
std::string greetingAnswer(std::uint16_t requestId)
{
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::string payload{char(requestId & 0xFF), char(requestId >> 8), char(1)};
  for (int i = 0; i < 8; ++i) payload += char((now / 1000) >> (8 * i));
  payload += char((now % 1000) & 0xFF);
  payload += char((now % 1000) >> 8);
  return payload;
}

// A real compressing stack that a binary channel factory accepted over
// TCP, and as its peer a plain socket that writes the wire format by hand.
class RawPeerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(owner.run([this] {
      factory = new sl::SourceSinkChannelFactory;
      factory->listen(
          sl::Url(std::string("127.0.0.1"), 0u), &sl::SourceSinkChannelFactory::createTcpIpStack,
          [this](const SmartPtr<Adapter>& channel) {
            // On the stack's worker, before the peer sends anything.
            if (const std::uint32_t limit = nextLimit.load()) channel->setMaxMessageBytes(limit);
            std::lock_guard<std::mutex> hold(lock);
            accepted.push_back(channel);
          },
          [this](const sl::Url& bound) { port = bound.getPortAsInt(); }, [](hx::ErrorID) {});
    }));
    ASSERT_TRUE(sl::testing::waitFor([this] { return port.load() != 0; }));
  }
  void TearDown() override
  {
    // Channels go before their factory, on the owner thread; a channel
    // whose work thread has ended may hold its factory up to the drain time.
    owner.run([this] {
      std::lock_guard<std::mutex> hold(lock);
      accepted.clear();
    });
    auto released = std::make_shared<std::atomic<bool>>(false);
    if (!owner.run([this, released] {
          factory.reset();
          *released = true;
        }))
      ASSERT_TRUE(sl::testing::eventually([released] { return released->load(); },
                                          static_cast<unsigned>(sl::SourceSinkConnector::cDrainWaitMs) + 5000));
  }
  // A new connection from `peer` and the stack accepted for it.
  SmartPtr<Adapter> connect(RawSocket& peer)
  {
    std::size_t before = 0;
    {
      std::lock_guard<std::mutex> hold(lock);
      before = accepted.size();
    }
    peer = RawSocket::connectTo(static_cast<unsigned short>(port.load()));
    EXPECT_TRUE(peer.valid());
    SmartPtr<Adapter> channel;
    EXPECT_TRUE(sl::testing::waitFor([&] {
      std::lock_guard<std::mutex> hold(lock);
      if (accepted.size() > before) channel = accepted[before];
      return channel.get() != nullptr;
    }));
    return channel;
  }
  // The greeting exchange: the stack's request, its first package (id 0),
  // gets an answer, and the peer's own request (id 1) the stack's answer.
  static void greet(RawSocket& peer)
  {
    EXPECT_EQ(peer.readExactly(6), v1(2, 0, ""));
    peer.writeAll(v1(3, 0, greetingAnswer(0)) + v1(2, 1, ""));
    const std::string answer = peer.readExactly(6 + 13);
    ASSERT_EQ(answer.size(), 19u);
    EXPECT_EQ(answer.substr(0, 6), std::string("\x01\x03\x00\x0D\x00\x01", 6));
    EXPECT_EQ(answer.substr(6, 3), std::string("\x01\x00\x01", 3));  // names the request, little-endian
  }

  QueueThread owner{"channel factory owner"};
  SmartPtr<sl::SourceSinkChannelFactory> factory;
  std::atomic<int> port{0};
  std::atomic<std::uint32_t> nextLimit{0};
  std::mutex lock;
  std::vector<SmartPtr<Adapter>> accepted;
  MessageSink sink;
};

// One connection per case to the same listener: every refusal ends its own
// connection only, and the process goes on serving the next one.
TEST_F(RawPeerTest, MalformedInputClosesTheStackWithItsCode)
{
  for (const MalformedInput& c : malformedInputs()) {
    SCOPED_TRACE(c.what);
    nextLimit = c.limit;
    RawSocket peer;
    const SmartPtr<Adapter> channel = connect(peer);
    ASSERT_TRUE(channel);
    if (c.subscribed) ASSERT_TRUE(sl::testing::join(*channel, sink));
    greet(peer);
    peer.writeAll(c.bytes + soundAfter());
    ASSERT_TRUE(sl::testing::eventually([&] { return channel->isClosed(); }));
    EXPECT_EQ(channel->mCloseError, c.code);
    EXPECT_TRUE(peer.drainToEnd()) << "the stack left the socket open";
    if (!c.subscribed) ASSERT_TRUE(sl::testing::join(*channel, sink));
    // Deliveries run on the stack's worker before it reports the close;
    // a late join is taken in there too.
    ASSERT_TRUE(sl::testing::runOn(*channel->getWorkThread()->GetThreadObj(), [] {}));
    EXPECT_EQ(sink.xmlParts(), c.delivered);
    sl::SourceSinkConnector::disconnect(*channel, sink);
    ASSERT_TRUE(sl::testing::eventually([this] { return sink.getNumberConnections() == 0; }));
    sink.forget();
  }
}

struct TimeOutTest : AdapterTest {
  sl::testing::DrivenWallClock clock;
};

TEST_F(TimeOutTest, SilenceOf15sClosesWithTimeOutButMessagesKeepItOpen)
{
  make(false, Adapter::PROTOCOL_VERSION_1);
  joinSink();
  // Only acknowledgements and greetings for a while: they do not count.
  for (int i = 0; i < 3; ++i) {
    clock.advanceMs(4000);
    deliver(v1(6, 0, std::string(12, '\0')) + v1(2, 1, ""));
  }
  // A whole message at 12 s renews the channel.
  deliver(v1(5, 9, body("<keep/>", "")));
  clock.advanceMs(14000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // more than one check period
  EXPECT_TRUE(adapter->isConnected());
  clock.advanceMs(1500);
  ASSERT_TRUE(sl::testing::eventually([this] { return adapter->isClosed(); }, 2500));
  EXPECT_EQ(adapter->mCloseError, hx::sl_TimeOut);
}

}  // namespace
