// The relay driven as the relay probe drives it: a raw TCP client sends the
// 16-byte request and reads what comes, piece by piece.
#include "Service.h"
#include "ServiceConfig.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr std::string_view kRequest = "DETECT RELAY\r\n\r\n";

class RelayClient {
public:
  explicit RelayClient(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RelayClient() { closeNow(); }

  bool connected() const { return connected_; }
  void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  void closeNow()
  {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

  // One read: the bytes, "" at the end of the stream, nullopt when nothing
  // came within `timeout`.
  std::optional<std::string> readOnce(std::chrono::milliseconds timeout = 3s)
  {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) != 1)
      return std::nullopt;
    char buffer[1000];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

  // Everything up to the end of the stream; nullopt when it did not end
  // within `timeout`.
  std::optional<std::string> readToEnd(std::chrono::milliseconds timeout = 3s)
  {
    std::string all;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const auto piece = readOnce(std::max(left, 1ms));
      if (!piece)
        return std::nullopt;
      if (piece->empty())
        return all;
      all += *piece;
    }
    return std::nullopt;
  }

private:
  int fd_;
  bool connected_ = false;
};

class RelayTest : public testing::Test {
protected:
  void start(std::chrono::milliseconds bound = 500ms, std::string token = "T0K3N")
  {
    config_.httpPort.reset();
    config_.relayPort = 0;
    config_.relayToken = std::move(token);
    config_.relayBound = bound;
    service_ = std::make_unique<nsvc::Service>(config_);
    ASSERT_NO_THROW(service_->start());
  }

  void setMode(const std::string& kind)
  {
    ASSERT_EQ(service_->command(R"({"cmd":"relay.mode","kind":")" + kind + R"("})"), R"({"ok":true})");
  }

  // Waits for a note of the relay's log that contains `text`.
  bool logged(const std::string& text, std::chrono::milliseconds timeout = 3s)
  {
    const auto answer = service_->command(R"({"cmd":"log.wait","match":")" + text + R"(","direction":"note","timeoutMs":)" +
                                          std::to_string(timeout.count()) + "}");
    return answer.rfind(R"({"ok":true)", 0) == 0;
  }

  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
};

TEST_F(RelayTest, EachModeAnswersItsBytesAndEndsAtTheBound)
{
  start();
  struct Case {
    const char* mode;
    const char* answer;  // everything sent before the relay's close
  };
  for (const Case& c : {Case{"answer", "OK T0K3N\r\n"}, Case{"split", "OK T0K3N\r\n"}, Case{"noToken", "OK\r\n"},
                        Case{"silent", ""}}) {
    SCOPED_TRACE(c.mode);
    setMode(c.mode);
    RelayClient client(service_->relayPort());
    ASSERT_TRUE(client.connected());
    client.send(kRequest);
    EXPECT_EQ(client.readToEnd(), std::optional<std::string>(c.answer));
  }
}

TEST_F(RelayTest, TheSplitAnswerArrivesAsTwoReads)
{
  start();
  setMode("split");
  RelayClient client(service_->relayPort());
  client.send(kRequest);
  EXPECT_EQ(client.readOnce(), std::optional<std::string>("OK "));
  EXPECT_EQ(client.readOnce(), std::optional<std::string>("T0K3N\r\n"));
}

TEST_F(RelayTest, TheTokenOptionIsTheAnswer)
{
  start(500ms, "ABCDE");
  RelayClient client(service_->relayPort());
  client.send(kRequest);
  EXPECT_EQ(client.readOnce(), std::optional<std::string>("OK ABCDE\r\n"));
}

TEST_F(RelayTest, CloseModeEndsTheConnectionOnAccept)
{
  start(5s);
  setMode("close");
  RelayClient client(service_->relayPort());
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.readToEnd(1s), std::optional<std::string>(""));
}

TEST_F(RelayTest, AWrongRequestIsClosedUnanswered)
{
  start(5s);
  for (const std::string& request : {std::string("DETECT RELAX\r\n\r\n"), std::string("GET / HTTP/1.0\r\n\r\n"), std::string(kRequest) + "more"}) {
    SCOPED_TRACE(request);
    RelayClient client(service_->relayPort());
    client.send(request);
    EXPECT_EQ(client.readToEnd(1s), std::optional<std::string>(""));
  }
}

TEST_F(RelayTest, TheRequestMayComeInPieces)
{
  start();
  RelayClient client(service_->relayPort());
  client.send(kRequest.substr(0, 7));
  EXPECT_EQ(client.readOnce(100ms), std::nullopt);
  client.send(kRequest.substr(7));
  EXPECT_EQ(client.readOnce(), std::optional<std::string>("OK T0K3N\r\n"));
}

TEST_F(RelayTest, TheStreamSendsNoOkAndEndsAtItsBound)
{
  start(400ms);
  setMode("stream");
  RelayClient client(service_->relayPort());
  client.send(kRequest);
  const auto received = client.readToEnd(5s);
  ASSERT_TRUE(received.has_value()) << "the stream did not end";
  EXPECT_GT(received->size(), 64u) << "more than one piece";
  EXPECT_EQ(received->find("OK"), std::string::npos);
  EXPECT_TRUE(logged("bound reached"));
}

TEST_F(RelayTest, SilenceAndStreamEndAtOnceWhenTheClientCloses)
{
  start(60s);  // far beyond the test: only the client's close can end them
  for (const char* mode : {"silent", "stream"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(service_->command(R"({"cmd":"log.clear"})"), R"({"ok":true})");
    setMode(mode);
    RelayClient client(service_->relayPort());
    client.send(kRequest);
    client.readOnce(100ms);
    client.closeNow();
    EXPECT_TRUE(logged("client closed")) << "the relay holds the connection after the client's close";
  }
}

TEST_F(RelayTest, WhatArrivedGoesIntoTheCallLog)
{
  start();
  RelayClient client(service_->relayPort());
  client.send(kRequest);
  ASSERT_TRUE(client.readOnce().has_value());
  const auto answer = service_->command(R"({"cmd":"log.wait","match":"DETECT RELAY","direction":"in"})");
  EXPECT_NE(answer.find(R"("name":"relay")"), std::string::npos) << answer;
  EXPECT_NE(answer.find(R"(DETECT RELAY\r\n\r\n)"), std::string::npos) << answer;
}

TEST_F(RelayTest, ATokenOfAnotherLengthIsRefusedAtStart)
{
  config_.relayPort = 0;
  config_.relayToken = "LONGER";
  nsvc::Service service(config_);
  EXPECT_THROW(service.start(), std::runtime_error);
}

TEST_F(RelayTest, AnUnknownModeIsRefused)
{
  start();
  EXPECT_EQ(service_->command(R"({"cmd":"relay.mode","kind":"loud"})").rfind(R"({"ok":false)", 0), 0u);
}

}  // namespace
