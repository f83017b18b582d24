#include "LogCapture.h"
#include "log/LogLevels.h"
#include "support/TransportTesting.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"
#include "transport/Channels/TcpIpLayer.h"
#include "transport/TcpIpConnector.h"
#include "transport/TransportEndpointFactoryBase.h"
#include "transport/Url.h"

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using sl::testing::RawSocket;
using sl::testing::RecordingTop;
using sl::testing::waitFor;

// A TCP layer under a recording top, connected to a raw peer socket, built
// on a factory's network thread as the factories build their stacks.
class TcpIpLayerTest : public ::testing::Test {
protected:
  void SetUp() override { factory = new sl::TransportEndpointFactoryBase; }

  void TearDown() override
  {
    onNetwork([this] {
      top.reset();
      tcp = nullptr;
    });
    factory.reset();
  }

  // Connects and builds the stack; `start` opens it as the connecting side.
  // `sendBuffer` (bytes, 0: the system's) limits the layer's socket.
  void build(bool start = true, bool consume = true, int sendBuffer = 0)
  {
    RawSocket listener = RawSocket::listenOn();
    ASSERT_TRUE(listener.valid());
    std::atomic<bool> built{false};
    factory->tryCreateTcpIpConnector();
    factory->connector()->connect(
        sl::Url(std::string("127.0.0.1"), listener.port()),
        [this, &built, consume, sendBuffer](sl::TcpSocket* socket) {
          if (sendBuffer > 0) socket->set_option(boost::asio::socket_base::send_buffer_size(sendBuffer));
          top = new RecordingTop(consume);
          tcp = new sl::TcpIpLayer(socket);
          boost::asio::ip::tcp::no_delay option;
          socket->get_option(option);
          noDelay = option.value();
          fd = socket->native_handle();
          top->append(SmartPtr<sl::TransportLayer>(tcp));
          built = true;
        },
        [](hx::ErrorID) {});
    peer = listener.acceptOne();
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(waitFor([&] { return built.load(); }));
    if (start) {
      onNetwork([this] {
        tcp->connect([this] { started = true; }, [this](hx::ErrorID) { startFailed = true; });
      });
      ASSERT_TRUE(waitFor([this] { return started.load(); }));
    }
  }

  void onNetwork(const std::function<void()>& fn) { ASSERT_TRUE(sl::testing::runOn(*factory->networkThread(), fn)); }

  // The layer's socket acknowledges at once (1) or holds acknowledgements
  // for an answer to carry (0).
  void setQuickAck(int value) const { ASSERT_EQ(::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &value, sizeof value), 0); }
  int quickAck() const
  {
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &value, &length) == 0 ? value : -1;
  }

  SmartPtr<sl::TransportEndpointFactoryBase> factory;
  SmartPtr<RecordingTop> top;
  sl::TcpIpLayer* tcp = nullptr;
  RawSocket peer;
  std::atomic<bool> started{false};
  std::atomic<bool> startFailed{false};
  std::atomic<bool> noDelay{false};
  std::atomic<int> fd{-1};
};

TEST_F(TcpIpLayerTest, DeliversWhatThePeerSendsAndSendsWhatIsWritten)
{
  build();
  EXPECT_EQ(tcp->state(), sl::CONNECTED);
  EXPECT_EQ(top->state(), sl::CONNECTED);
  peer.writeAll("hello");
  ASSERT_TRUE(waitFor([this] { return top->received() == "hello"; }));
  onNetwork([this] { top->write(hx::mem::MemoryAtomList("back", 4), {}); });
  EXPECT_EQ(peer.readExactly(4), "back");
  EXPECT_FALSE(startFailed.load());
}

// Small writes in a row must not wait for the peer's delayed acknowledgement.
TEST_F(TcpIpLayerTest, TheLayerTurnsNagleOffOnItsSocket)
{
  build(false);
  EXPECT_TRUE(noDelay.load());
}

// A peer with Nagle on (a SOCKS5 proxy relaying a reply in two writes) sends
// its second piece only once the first is acknowledged. With no answer of
// ours leaving, the acknowledgement must not wait for the kernel's 40 ms
// delayed-acknowledgement timer.
TEST_F(TcpIpLayerTest, BytesReceivedWithNoAnswerLeavingAreAcknowledgedAtOnce)
{
  build();
  // The kernel holds acknowledgements once a socket answers promptly, as
  // after any request and reply; the test puts the socket there directly.
  onNetwork([this] {
    setQuickAck(0);
    EXPECT_EQ(quickAck(), 0);
  });
  peer.writeAll(std::string("\x05\x00\x00\x01", 4));
  ASSERT_TRUE(waitFor([this] { return top->received().size() == 4; }));
  onNetwork([this] { EXPECT_EQ(quickAck(), 1); });
}

TEST_F(TcpIpLayerTest, ReadMovesExactlyNBytesOrNothing)
{
  build(true, false);
  peer.writeAll("abcd");
  ASSERT_TRUE(waitFor([this] {
    unsigned int held = 0;
    onNetwork([&] { held = tcp->bytesAvailable(); });
    return held == 4;
  }));
  onNetwork([this] {
    hx::mem::MemoryAtomList out;
    EXPECT_EQ(tcp->read(10, &out), hx::sl_WrongState);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(tcp->bytesAvailable(), 4u);
    EXPECT_EQ(tcp->read(3, &out), hx::NoError);
    std::string text;
    out.read(text, out.size());
    EXPECT_EQ(text, "abc");
    tcp->close(hx::sl_DisconnectByUser);
  });
  ASSERT_TRUE(waitFor([this] { return tcp->state() == sl::CLOSED; }));
  onNetwork([this] {
    hx::mem::MemoryAtomList out;
    EXPECT_EQ(tcp->read(10, &out), hx::hx_CouldNotReadFile);
    EXPECT_EQ(tcp->readAll(&out), hx::NoError);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(tcp->readAll(&out), hx::NoError);
    EXPECT_EQ(out.size(), 1u);
  });
}

TEST_F(TcpIpLayerTest, LargeWriteLeavesInChunksOf8192WithOneCallback)
{
  // Small buffers on both sides keep the chunks apart: a chunk completes
  // only once the peer has taken most of it.
  build(true, true, 1);
  peer.setReceiveBuffer(1);
  std::string data(20000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  std::atomic<int> callbacks{0};
  std::atomic<int> result{-1};
  onNetwork([&] {
    tcp->write(hx::mem::MemoryAtomList(data.data(), static_cast<unsigned>(data.size())), [&](hx::ErrorID e) {
      ++callbacks;
      result = e;
    });
  });
  std::set<std::uint64_t> seen;
  std::string got;
  while (got.size() < data.size()) {
    const std::string more = peer.readSome(512);
    if (more.empty()) break;
    got += more;
    onNetwork([&] { seen.insert(tcp->bytesSent()); });
  }
  EXPECT_EQ(got, data);
  ASSERT_TRUE(waitFor([&] { return callbacks.load() == 1; }));
  EXPECT_EQ(result.load(), hx::NoError);
  onNetwork([&] { seen.insert(tcp->bytesSent()); });
  for (const std::uint64_t sent : seen) EXPECT_TRUE(sent == 0 || sent == 8192 || sent == 16384 || sent == 20000) << sent;
  EXPECT_TRUE(seen.count(20000));
  EXPECT_TRUE(seen.count(8192) || seen.count(16384)) << "no chunk boundary observed";
  EXPECT_EQ(callbacks.load(), 1);
}

TEST_F(TcpIpLayerTest, EmptyWriteCompletesInQueueOrder)
{
  build();
  std::vector<std::string> order;
  onNetwork([&] {
    tcp->write(hx::mem::MemoryAtomList("a", 1), [&](hx::ErrorID e) { order.push_back("a" + std::to_string(e)); });
    tcp->write(hx::mem::MemoryAtomList(), [&](hx::ErrorID e) { order.push_back("empty" + std::to_string(e)); });
    tcp->write(hx::mem::MemoryAtomList("b", 1), [&](hx::ErrorID e) { order.push_back("b" + std::to_string(e)); });
  });
  EXPECT_EQ(peer.readExactly(2), "ab");
  ASSERT_TRUE(waitFor([&] {
    std::size_t n = 0;
    onNetwork([&] { n = order.size(); });
    return n == 3;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"a0", "empty0", "b0"}));
}

// Buffers queued behind a send leave together in the next one (a message's
// packages, a run of acknowledgements), in order and each answered once;
// a buffer longer than what is left of a chunk continues in the next.
TEST_F(TcpIpLayerTest, QueuedWritesLeaveTogetherInOneChunk)
{
  build();
  const std::string big(9000, 'z');
  std::vector<std::pair<std::string, std::uint64_t>> answered;
  onNetwork([&] {
    const auto write = [&](const std::string& bytes) {
      tcp->write(hx::mem::MemoryAtomList(bytes.data(), static_cast<unsigned>(bytes.size())),
                 [&, bytes](hx::ErrorID e) { answered.emplace_back(bytes.substr(0, 4) + std::to_string(e), tcp->bytesSent()); });
    };
    for (const std::string& bytes : {std::string("a"), std::string("bb"), std::string("ccc"), big, std::string("dd")})
      write(bytes);
  });
  EXPECT_EQ(peer.readExactly(1 + 2 + 3 + 9000 + 2), "abbccc" + big + "dd");
  ASSERT_TRUE(waitFor([&] {
    std::size_t n = 0;
    onNetwork([&] { n = answered.size(); });
    return n == 5;
  }));
  // "bb" and "ccc" went out with the first 8187 bytes of the large one, "dd"
  // with its rest.
  const std::vector<std::pair<std::string, std::uint64_t>> expected{
      {"a0", 1}, {"bb0", 1 + 8192}, {"ccc0", 1 + 8192}, {"zzzz0", 9008}, {"dd0", 9008}};
  onNetwork([&] { EXPECT_EQ(answered, expected); });
}

// Answers every arrival with three writes, as the binary channel answers
// the parts of a message with a run of acknowledgements, and notes for each
// how many bytes the layer beneath had sent when it completed.
class AnsweringTop : public sl::TransportLayer {
public:
  void onReadable() override
  {
    hx::mem::MemoryAtomList in;
    readAll(&in);
    if (in.empty()) return;
    for (const std::string piece : {"one", "two", "three"}) {
      write(hx::mem::MemoryAtomList(piece.data(), static_cast<unsigned>(piece.size())), [this, piece](hx::ErrorID) {
        completions.emplace_back(piece, static_cast<sl::TcpIpLayer*>(lower().get())->bytesSent());
      });
    }
  }
  std::vector<std::pair<std::string, std::uint64_t>> completions;
};

// The answers written while the layer above reads leave in one send once it
// is done, not the first one alone and the others behind it.
TEST_F(TcpIpLayerTest, WritesMadeWhileTheLayerAboveReadsLeaveInOneSend)
{
  build(false);
  SmartPtr<AnsweringTop> answering;
  onNetwork([&] {
    const SmartPtr<sl::TransportLayer> kept(tcp);
    top.reset();
    answering = new AnsweringTop;
    answering->append(kept);
    tcp->connect([this] { started = true; }, {});
  });
  ASSERT_TRUE(waitFor([this] { return started.load(); }));
  peer.writeAll("?");
  EXPECT_EQ(peer.readExactly(11), "onetwothree");
  ASSERT_TRUE(waitFor([&] {
    std::size_t n = 0;
    onNetwork([&] { n = answering->completions.size(); });
    return n == 3;
  }));
  const std::vector<std::pair<std::string, std::uint64_t>> expected{{"one", 11}, {"two", 11}, {"three", 11}};
  onNetwork([&] {
    EXPECT_EQ(answering->completions, expected);
    answering.reset();
    tcp = nullptr;
  });
}

// A written list is sent from the caller's own slices and left as it was:
// the bytes that left are not cut off its front.
TEST_F(TcpIpLayerTest, AWrittenListIsLeftAsItWas)
{
  build();
  const std::string text(9000, 'q');
  hx::mem::MemoryAtomList kept(text.data(), static_cast<unsigned>(text.size()));
  std::atomic<bool> written{false};
  onNetwork([&] { tcp->write(kept, [&](hx::ErrorID) { written = true; }); });
  EXPECT_EQ(peer.readExactly(text.size()), text);
  ASSERT_TRUE(waitFor([&] { return written.load(); }));
  std::string after;
  onNetwork([&] { kept.peek(after); });
  EXPECT_EQ(after, text);
}

TEST_F(TcpIpLayerTest, WriteBeforeStartWaitsForTheNextWrite)
{
  build(false);
  onNetwork([&] {
    tcp->write(hx::mem::MemoryAtomList("x", 1), {});
    EXPECT_EQ(tcp->state(), sl::CLOSED);
    tcp->start([] {}, [](hx::ErrorID) {});
  });
  onNetwork([&] { EXPECT_EQ(tcp->bytesSent(), 0u); });
  onNetwork([&] { tcp->write(hx::mem::MemoryAtomList("y", 1), {}); });
  EXPECT_EQ(peer.readExactly(2), "xy");
}

TEST_F(TcpIpLayerTest, CloseDuringAPendingReceiveGivesOneUpwardCloseWithItsReason)
{
  build();
  norvale::testing::LogCapture log;
  onNetwork([this] { tcp->close(hx::sl_DisconnectByUser); });
  ASSERT_TRUE(waitFor([this] { return top->closes().size() == 1; }));
  EXPECT_EQ(top->closes()[0], hx::sl_DisconnectByUser);
  EXPECT_TRUE(peer.waitForEnd());

  std::vector<std::string> states;
  for (const auto& line : log.linesWith("set state to ")) states.push_back(line.text);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_NE(states[0].find("set state to CLOSING"), std::string::npos);
  EXPECT_NE(states[1].find("set state to CLOSED"), std::string::npos);
  EXPECT_NE(states[0].find("libs/serialization/src/transport/Channels/TcpIpLayer"), std::string::npos);
  EXPECT_EQ(log.linesWith("onClose - sl_DisconnectByUser").size(), 1u);

  // A second close only logs.
  log.take();
  onNetwork([this] { tcp->close(hx::sl_TimeOut); });
  onNetwork([] {});
  EXPECT_EQ(log.linesWith("onClose - sl_TimeOut").size(), 1u);
  EXPECT_EQ(log.linesWith("is already closed").size(), 1u);
  EXPECT_EQ(top->closes().size(), 1u);
}

TEST_F(TcpIpLayerTest, PeerCloseGivesConnectionClosedOnce)
{
  build();
  peer.close();
  ASSERT_TRUE(waitFor([this] { return !top->closes().empty(); }));
  onNetwork([] {});
  EXPECT_EQ(top->closes(), (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed}));
  EXPECT_EQ(tcp->state(), sl::CLOSED);
}

TEST_F(TcpIpLayerTest, ALayerDestroyedWhileOpenClosesItsSocket)
{
  build();
  norvale::testing::LogCapture log;
  onNetwork([this] {
    top.reset();
    tcp = nullptr;
  });
  EXPECT_EQ(log.linesWith("destroy an OPEN TcpIpLayer ").size(), 1u);
  EXPECT_TRUE(peer.waitForEnd());
  onNetwork([] {});
}

std::atomic<std::int64_t> gFrozenQs{1'700'000'000'000'000};
std::int64_t frozenClock() { return gFrozenQs.load(); }

TEST_F(TcpIpLayerTest, ProfileLinesInOneMillisecondDivideByOne)
{
  build();
  const hx::time::WallClock previous = hx::time::setWallClock(&frozenClock);
  hx::time::time_qs();
  norvale::testing::LogCapture log;
  onNetwork([this] { tcp->logProfile(); });
  onNetwork([this] { tcp->write(hx::mem::MemoryAtomList(std::string(1000, 'z').data(), 1000), {}); });
  EXPECT_EQ(peer.readExactly(1000).size(), 1000u);
  ASSERT_TRUE(waitFor([this] {
    std::uint64_t sent = 0;
    onNetwork([&] { sent = tcp->bytesSent(); });
    return sent == 1000;
  }));
  onNetwork([this] { tcp->logProfile(); });
  hx::time::setWallClock(previous);
  const auto lines = log.linesWith("TcpIpLayer scheduled: ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].text.find("TcpIpLayer scheduled: 1000, sent: 1000, rd: 0, 1000kByte/s"), std::string::npos)
      << lines[1].text;
  EXPECT_EQ(lines[1].text.find("TcpIpLayer.cpp("), std::string::npos);
  EXPECT_EQ(lines[1].level, hx::LogProfile);
}

}  // namespace
