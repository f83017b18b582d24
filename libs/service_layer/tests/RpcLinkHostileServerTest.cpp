// The client's JSON-RPC link to the local service with a hostile server in
// front of the service's rpc listener: bytes that open a text and never
// finish it, and endless nesting. Either ends the connection with one error
// line, the client connects again as after any loss of the link, and the
// server's echo call is answered on the new connection; the nesting costs
// the client no more memory than the bytes it read.
#include "LogCapture.h"
#include "log/LogLevels.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/ipc/LocalConnectionService.h"
#include "support/InjectingTcpRelay.h"
#include "support/RpcServiceFixture.h"

#include <boost/json.hpp>

#include <chrono>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using service::testing::Endpoint;
using service::testing::InjectingTcpRelay;
using service::testing::RpcServiceFixture;
using sl::testing::waitFor;
using Clock = std::chrono::steady_clock;

// The peak resident memory of this process, in KiB (VmHWM); 0 when unknown.
std::size_t peakMemoryKiB()
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

class RpcLinkHostileServerTest : public RpcServiceFixture {
protected:
  // The reply time-out of the client's calls, short so that the wait for a
  // text that never ends stays short.
  static constexpr unsigned cReplyTimeOutMs = 2000;
  static constexpr auto cAnswerLimit = 20s;

  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    relay = std::make_unique<InjectingTcpRelay>(service->port("rpc"));
    ASSERT_NE(relay->port(), 0u);
    // The client as a program has it on the local link: the RPC service
    // with the loopback service, over an endpoint whose local connection
    // asks for a new channel when one is lost.
    onOwner([this] {
      link = new service::LocalConnectionService;
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", relay->port()), link));
      endpoint = new Endpoint(link, factory, cReplyTimeOutMs);
      registry = std::make_unique<service::ServiceRepository>();
      registry->registerType<service::testing::FakeOs>();
      const SmartPtr<service::middleware::RpcEndpoint> given(endpoint.get());
      registry->registerType<service::RpcServiceImpl>(
          [given](service::Service* made) { service::RpcServiceImpl::configure(made, given, cReplyTimeOutMs); });
      registry->registerType<service::LoopbackService>();
      SmartPtr<service::RpcService> made = registry->instance<service::RpcService>();
      rpc = SmartPtr<service::RpcServiceImpl>(static_cast<service::RpcServiceImpl*>(made.get()));
      loopback = registry->instance<service::LoopbackService>();
    });
  }
  void TearDown() override
  {
    onOwner([this] { loopback.reset(); });
    RpcServiceFixture::TearDown();
    onOwner([this] { link.reset(); });
    relay.reset();
  }

  // The server's echo call to the client; the id it has in the call log,
  // or "" when the server holds no endpoint of the client's name.
  std::string serverEchoes(const std::string& text)
  {
    const std::string home = on([&] { return rpc->home(); });
    const std::string answer = service->command(R"({"cmd":"rpc.call","method":")" + home +
                                                R"(/loopback::echo","params":[")" + text + R"("]})");
    boost::system::error_code error;
    const boost::json::value parsed = boost::json::parse(answer, error);
    if (error || !parsed.is_object() || !parsed.as_object().contains("id")) return std::string();
    return "[\"server\"," + std::to_string(parsed.at("id").as_int64()) + "]";
  }
  bool answered(const std::string& id, const std::string& text, std::chrono::milliseconds within)
  {
    if (id.empty()) return false;
    const auto replies = logged("\"id\":" + id, "in", 1, static_cast<int>(std::max(within.count(), 0L)));
    return replies.size() == 1 && replies[0] == R"({"result":[")" + text + R"("],"id":)" + id + "}";
  }

  // The server sends `bytes` `times` to the client, and then its echo call.
  // Returns how long it took until an echo call, on a new connection, was
  // answered; cAnswerLimit when none was.
  std::chrono::milliseconds answerTimeAfter(const std::string& bytes, std::size_t times)
  {
    const auto start = Clock::now();
    relay->inject(bytes, times);
    serverEchoes("swallowed");
    const auto deadline = start + cAnswerLimit;
    const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
    const bool connectedAgain = waitFor(
        [&] { return relay->connections() >= 2 && on([&] { return rpc->isConnected(); }); }, left());
    if (!connectedAgain) {
      ADD_FAILURE() << "the client neither dropped nor reconnected its link";
      return cAnswerLimit;
    }
    if (!answered(serverEchoes("after"), "after", left())) {
      ADD_FAILURE() << "the echo call on the new connection was not answered";
      return cAnswerLimit;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }

  // The client connected through the relay, the server's echo answered.
  void connectClient()
  {
    ASSERT_TRUE(waitFor([&] { return on([&] { return rpc->isConnected(); }); }));
    ASSERT_TRUE(answered(serverEchoes("before"), "before", 5s));
    ASSERT_EQ(relay->connections(), 1u);
  }

  std::unique_ptr<InjectingTcpRelay> relay;
  SmartPtr<service::LocalConnectionService> link;
  SmartPtr<service::LoopbackService> loopback;
};

// The memory case comes first: the peak only grows within a process.
TEST_F(RpcLinkHostileServerTest, EndlessNestingIsRefusedWithinBoundedMemory)
{
  ASSERT_NO_FATAL_FAILURE(connectClient());
  norvale::testing::LogCapture log;
  const std::size_t before = peakMemoryKiB();
  ASSERT_NE(before, 0u);
  // 17 million opening brackets, never closed.
  const auto took = answerTimeAfter(std::string(64 * 1024, '['), 17'000'000 / (64 * 1024) + 1);
  const std::size_t after = peakMemoryKiB();
  std::printf("endless nesting: answered after %lld ms, peak memory %zu KiB -> %zu KiB\n",
              static_cast<long long>(took.count()), before, after);
  EXPECT_LT(took, cAnswerLimit);
  EXPECT_LT(after - before, 50u * 1024) << "KiB above the baseline of " << before;
  EXPECT_EQ(log.linesWith("closing a JSON channel").size(), 1u);
}

TEST_F(RpcLinkHostileServerTest, ATextThatNeverEndsEndsTheConnectionWithinTheReplyTimeOut)
{
  ASSERT_NO_FATAL_FAILURE(connectClient());
  norvale::testing::LogCapture log;
  // A text begun, after which the server's honest texts only seem to go on.
  const auto took = answerTimeAfter("[\"", 1);
  std::printf("unfinished text: answered after %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, cAnswerLimit);
  // Not before the reply time-out: a slow honest text is not cut short.
  EXPECT_GE(took, std::chrono::milliseconds(cReplyTimeOutMs));
  const auto lines = log.linesWith("closing a JSON channel");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
}

}  // namespace
