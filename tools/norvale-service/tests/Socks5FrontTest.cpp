// The SOCKS5 front, driven byte by byte by a client of the test and by
// Debian's curl, in front of the service's own web and rpc listeners.
#include "Service.h"
#include "ServiceConfig.h"
#include "socks5/Socks5Protocol.h"
#include "support/ChildProcess.h"
#include "support/TestDestination.h"
#include "support/TestLineClient.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using namespace std::string_literals;
using nsvc::test::ChildProcess;
using nsvc::test::TestLineClient;

namespace {

std::string reply(std::uint8_t code)
{
  return std::string{0x05, static_cast<char>(code), 0, 0x01, 0, 0, 0, 0, 0, 0};
}

std::string ipv4Request(std::uint8_t command, std::array<std::uint8_t, 4> address, std::uint16_t port)
{
  std::string bytes{0x05, static_cast<char>(command), 0x00, 0x01};
  for (const auto octet : address)
    bytes += static_cast<char>(octet);
  return bytes + static_cast<char>(port >> 8) + static_cast<char>(port & 0xff);
}

std::string domainRequest(const std::string& name, std::uint16_t port)
{
  return std::string{0x05, 0x01, 0x00, 0x03, static_cast<char>(name.size())} + name + static_cast<char>(port >> 8) +
         static_cast<char>(port & 0xff);
}

TEST(Socks5ProtocolTest, ReadsWholeMessagesAndWaitsForTheRest)
{
  using nsvc::socks5::State;
  EXPECT_EQ(nsvc::socks5::readGreeting("\x05").state, State::Incomplete);
  EXPECT_EQ(nsvc::socks5::readGreeting("\x05\x02\x00"s).state, State::Incomplete);
  EXPECT_EQ(nsvc::socks5::readGreeting("\x04\x01\x00"s).state, State::Malformed);
  EXPECT_EQ(nsvc::socks5::readGreeting("\x05\x00"s).state, State::Malformed);
  const auto greeting = nsvc::socks5::readGreeting("\x05\x02\x00\x02rest"s);
  EXPECT_EQ(greeting.state, State::Complete);
  EXPECT_EQ(greeting.size, 4u);
  EXPECT_EQ(greeting.methods, (std::vector<std::uint8_t>{0, 2}));

  const auto login = nsvc::socks5::readLogin("\x01\x03usr\x02pw"s);
  EXPECT_EQ(login.state, State::Complete);
  EXPECT_EQ(login.user, "usr");
  EXPECT_EQ(login.password, "pw");
  EXPECT_EQ(nsvc::socks5::readLogin("\x01\x03usr\x02p"s).state, State::Incomplete);
  EXPECT_EQ(nsvc::socks5::readLogin("\x05\x00"s).state, State::Malformed);

  const auto request = nsvc::socks5::readRequest(ipv4Request(1, {127, 0, 0, 1}, 8080));
  EXPECT_EQ(request.state, State::Complete);
  EXPECT_EQ(request.host, "127.0.0.1");
  EXPECT_EQ(request.port, 8080);
  EXPECT_EQ(request.size, 10u);
  EXPECT_EQ(nsvc::socks5::readRequest(domainRequest("localhost", 1)).host, "localhost");
  const std::string truncated = domainRequest("localhost", 1);
  for (std::size_t size = 0; size < truncated.size(); ++size)
    EXPECT_EQ(nsvc::socks5::readRequest(truncated.substr(0, size)).state, State::Incomplete) << size;
  EXPECT_EQ(nsvc::socks5::readRequest("\x05\x01\x00\x05\x00\x00"s).state, State::Malformed);
  EXPECT_EQ(nsvc::socks5::readRequest("\x05\x01\x00\x03\x00\x00\x00"s).state, State::Malformed);
  EXPECT_EQ(nsvc::socks5::formatReply(nsvc::socks5::NotAllowed), reply(2));
}

class Socks5FrontTest : public testing::Test {
protected:
  void SetUp() override
  {
    config_.httpPort.reset();
    config_.rpcPort = 0;
    config_.webPort = 0;
    config_.socks5Port = 0;
    config_.controlPort = 0;
  }

  void start()
  {
    service_ = std::make_unique<nsvc::Service>(config_);
    ASSERT_NO_THROW(service_->start());
  }

  // A client past the greeting with method 0x00.
  std::unique_ptr<TestLineClient> greeted()
  {
    auto client = std::make_unique<TestLineClient>(service_->socks5Port());
    EXPECT_TRUE(client->send("\x05\x01\x00"s));
    EXPECT_EQ(client->bytes(2), "\x05\x00"s);
    return client;
  }

  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
};

TEST_F(Socks5FrontTest, LeadsTheWellKnownDestinationsToItsOwnListeners)
{
  start();
  auto web = greeted();
  ASSERT_TRUE(web->send(ipv4Request(1, {127, 0, 0, 1}, 8080)));
  EXPECT_EQ(web->bytes(10), reply(0));
  ASSERT_TRUE(web->send("GET /alive/check.json HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: close\r\n\r\n"));
  const std::string page = web->rest();
  EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page;
  EXPECT_NE(page.find("\r\n\r\n[\"ok\",[]]"), std::string::npos) << page;

  auto rpc = greeted();
  ASSERT_TRUE(rpc->send(domainRequest("localhost", 8123)));
  EXPECT_EQ(rpc->bytes(10), reply(0));
  EXPECT_EQ(rpc->ask(R"({"method":"server/loopback::echo","params":["abc",1],"id":["c",3]})"),
            R"({"result":["abc",1],"id":["c",3]})");

  nsvc::test::TestDestination echo(nsvc::test::TestDestination::echo);
  auto other = greeted();
  ASSERT_TRUE(other->send(ipv4Request(1, {127, 0, 0, 1}, echo.port()) + "early"));
  EXPECT_EQ(other->bytes(10), reply(0));
  EXPECT_EQ(other->bytes(5), "early") << "bytes sent right after the request reach the destination";
}

TEST_F(Socks5FrontTest, RefusesWhatItDoesNotConnect)
{
  start();
  nsvc::test::TestDestination echo(nsvc::test::TestDestination::echo);
  ASSERT_EQ(service_->command(R"({"cmd":"socks.refuse","destination":"localhost:)" + std::to_string(echo.port()) +
                              R"(","code":5})"),
            R"({"ok":true})");
  const std::pair<std::string, std::uint8_t> cases[] = {
    {ipv4Request(1, {10, 0, 0, 1}, 80), 2},
    {ipv4Request(1, {127, 0, 0, 1}, service_->controlPort()), 2},
    {domainRequest("example.com", 80), 2},
    {domainRequest("127.0.0.1.example.com", 80), 2},
    {"\x05\x01\x00\x04"s + std::string(15, '\0') + "\x01\x00\x50"s, 8},
    {ipv4Request(2, {127, 0, 0, 1}, 8080), 7},
    {ipv4Request(3, {127, 0, 0, 1}, 8080), 7},
    {ipv4Request(1, {127, 0, 0, 1}, echo.port()), 5},
    {ipv4Request(1, {127, 0, 0, 1}, nsvc::test::unusedPort()), 5},
  };
  for (const auto& [request, code] : cases) {
    auto client = greeted();
    ASSERT_TRUE(client->send(request));
    EXPECT_EQ(client->bytes(10), reply(code)) << testing::PrintToString(request);
    EXPECT_TRUE(client->closedWithin(2s));
  }
  EXPECT_EQ(echo.connectionCount(), 0u);

  // Garbage and truncated greetings end their connection; others go on.
  for (const std::string& bad : {"\x04\x01\x00"s, "GET / HTTP/1.1\r\n\r\n"s, "\x05\x01\x07"s}) {
    TestLineClient client(service_->socks5Port());
    ASSERT_TRUE(client.send(bad));
    const std::string rest = client.rest(2s);
    EXPECT_TRUE(rest.empty() || rest == "\x05\xff"s) << testing::PrintToString(bad);
  }
  {
    TestLineClient truncated(service_->socks5Port());
    ASSERT_TRUE(truncated.send("\x05\x02\x00"s));
  }
  auto still = greeted();
  ASSERT_TRUE(still->send(ipv4Request(1, {127, 0, 0, 1}, 8123)));
  EXPECT_EQ(still->bytes(10), reply(0));
}

TEST_F(Socks5FrontTest, ChecksALoginWhenOneIsSetAndKeepsSshModeToMethodZero)
{
  start();
  {
    auto anyLogin = std::make_unique<TestLineClient>(service_->socks5Port());
    ASSERT_TRUE(anyLogin->send("\x05\x01\x02"s));
    EXPECT_EQ(anyLogin->bytes(2), "\x05\x02"s);
    ASSERT_TRUE(anyLogin->send("\x01\x01u\x01p"s));
    EXPECT_EQ(anyLogin->bytes(2), "\x01\x00"s) << "any login goes while none is set";
  }
  ASSERT_EQ(service_->command(R"({"cmd":"socks.login","user":"joe","password":"s3cret"})"), R"({"ok":true})");
  TestLineClient noAuth(service_->socks5Port());
  ASSERT_TRUE(noAuth.send("\x05\x01\x00"s));
  EXPECT_EQ(noAuth.bytes(2), "\x05\xff"s);
  EXPECT_TRUE(noAuth.closedWithin(2s));

  TestLineClient wrong(service_->socks5Port());
  ASSERT_TRUE(wrong.send("\x05\x02\x00\x02"s + "\x01\x03joe\x05wrong"s));
  EXPECT_EQ(wrong.bytes(2), "\x05\x02"s);
  EXPECT_EQ(wrong.bytes(2), "\x01\x01"s);
  EXPECT_TRUE(wrong.closedWithin(2s));

  TestLineClient right(service_->socks5Port());
  ASSERT_TRUE(right.send("\x05\x01\x02"s + "\x01\x03joe\x06s3cret"s + ipv4Request(1, {127, 0, 0, 1}, 8123)));
  EXPECT_EQ(right.bytes(4), "\x05\x02\x01\x00"s);
  EXPECT_EQ(right.bytes(10), reply(0));

  ASSERT_EQ(service_->command(R"({"cmd":"socks.login","user":"","password":""})"), R"({"ok":true})");
  ASSERT_EQ(service_->command(R"({"cmd":"socks.sshMode","on":true})"), R"({"ok":true})");
  TestLineClient onlyLogin(service_->socks5Port());
  ASSERT_TRUE(onlyLogin.send("\x05\x01\x02"s));
  EXPECT_TRUE(onlyLogin.closedWithin(2s)) << "ssh -D closes on a greeting without 0x00";
  auto plain = greeted();

  const std::string sessions = service_->command(R"({"cmd":"socks.sessions"})");
  EXPECT_EQ(sessions.find("s3cret"), std::string::npos) << "no record holds a password";
  EXPECT_EQ(sessions.find("wrong"), std::string::npos);
  EXPECT_NE(sessions.find(R"("user":"joe","passwordGiven":true,"destinationAsked":"127.0.0.1:8123")"),
            std::string::npos)
    << sessions;
}

TEST_F(Socks5FrontTest, CurlFetchesTheAliveDocumentThroughTheFront)
{
  start();
  ASSERT_EQ(service_->command(R"({"cmd":"web.set","path":"/alive/check.json","body":"[\"ok\",[\"2.1\",\"3\"]]","headers":[["Age","9"]]})"),
            R"({"ok":true})");
  const std::string proxy = "127.0.0.1:" + std::to_string(service_->socks5Port());
  const std::vector<std::vector<std::string>> runs = {
    {"--socks5-hostname", proxy},
    {"--socks5", proxy},
    {"--socks5-hostname", proxy, "--proxy-user", "joe:s3cret"},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i == 2) {
      ASSERT_EQ(service_->command(R"({"cmd":"socks.login","user":"joe","password":"s3cret"})"), R"({"ok":true})");
    }
    std::vector<std::string> words{"/usr/bin/curl", "--silent", "--show-error", "--include", "--max-time", "10"};
    words.insert(words.end(), runs[i].begin(), runs[i].end());
    words.push_back("http://127.0.0.1:8080/alive/check.json");
    ChildProcess curl(words);
    ASSERT_EQ(ChildProcess::exitCode(curl.wait()), 0) << curl.text(ChildProcess::Errors);
    const std::string& out = curl.text(ChildProcess::Output);
    EXPECT_NE(out.find("\r\n\r\n[\"ok\",[\"2.1\",\"3\"]]"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nAge:"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nage:"), std::string::npos) << out;
  }
  const std::string sessions = service_->command(R"({"cmd":"socks.sessions"})");
  EXPECT_EQ(sessions.find("s3cret"), std::string::npos);
  EXPECT_NE(sessions.find(R"("destinationUsed":"127.0.0.1:)" + std::to_string(service_->webPort())), std::string::npos)
    << sessions;
}

}  // namespace
