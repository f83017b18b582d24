// The SOCKS5 client against a real proxy: Debian's microsocks, started on a
// loopback port chosen at run time and stopped with each test.
#include "LogCapture.h"
#include "support/Bytes.h"
#include "support/TransportTesting.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/JSON_EndpointFactory.h"
#include "transport/Url.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using sl::testing::RawSocket;
using sl::testing::waitFor;
using Channel = SmartPtr<sl::JSON2TransportLayerAdapter>;

// One microsocks process; without a user it asks for no authentication.
class Microsocks {
public:
  Microsocks(const std::string& user, const std::string& password)
  {
    // The free port found may be taken again before the proxy binds it;
    // a proxy that ends at once is started again on another port.
    for (int attempt = 0; attempt < 5 && mPid <= 0; ++attempt) {
      unsigned short port = 0;
      {
        RawSocket probe = RawSocket::listenOn();
        port = probe.port();
      }
      std::vector<std::string> words{"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
      if (!user.empty()) words.insert(words.end(), {"-u", user, "-P", password});
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawnp(&pid, "microsocks", nullptr, nullptr, argv.data(), environ) != 0) return;
      const bool up = waitFor([&] {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        return RawSocket::connectTo(port).valid();
      });
      int status = 0;
      if (up && ::waitpid(pid, &status, WNOHANG) == 0) {
        mPid = pid;
        mPort = port;
      } else if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
    }
  }
  ~Microsocks()
  {
    if (mPid <= 0) return;
    ::kill(mPid, SIGTERM);
    int status = 0;
    ::waitpid(mPid, &status, 0);
  }
  bool running() const { return mPid > 0; }
  unsigned short port() const { return mPort; }

private:
  pid_t mPid = 0;
  unsigned short mPort = 0;
};

using sl::testing::bytes;

std::string connectRequest(unsigned short port)
{
  return bytes({5, 1, 0, 1, 127, 0, 0, 1, port >> 8, port & 0xFF});
}

TEST(Socks5Interop, MicrosocksAnswersConnectInTheTenByteIPv4Form)
{
  Microsocks proxy("", "");
  ASSERT_TRUE(proxy.running()) << "microsocks is needed (scripts/install-deps.sh)";
  RawSocket destination = RawSocket::listenOn();
  RawSocket client = RawSocket::connectTo(proxy.port());
  client.writeAll(bytes({5, 1, 0}));
  EXPECT_EQ(client.readExactly(2), bytes({5, 0}));
  client.writeAll(connectRequest(destination.port()));
  const std::string reply = client.readExactly(10);
  ASSERT_EQ(reply.size(), 10u);
  EXPECT_EQ(reply.substr(0, 4), bytes({5, 0, 0, 1}));
  // Nothing more until the destination speaks.
  RawSocket accepted = destination.acceptOne();
  accepted.writeAll("x");
  EXPECT_EQ(client.readSome(16), "x");
}

// A connecting factory on a thread of its own; what it hands over, guarded.
class Socks5InteropTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(owner.run([this] { factory = new sl::JSON_EndpointFactory; }));
  }
  void TearDown() override
  {
    ASSERT_TRUE(owner.run([this] {
      std::lock_guard<std::mutex> hold(lock);
      channels.clear();
    }));
    ASSERT_TRUE(owner.run([this] { factory.reset(); }));
  }

  void connect(const Microsocks& proxy, unsigned short target, const std::string& user, const std::string& password)
  {
    const sl::Url destination(std::string("127.0.0.1"), target);
    factory->connect(
        sl::Url(std::string("127.0.0.1"), proxy.port()),
        [destination, user, password](Channel* adapter, sl::TcpSocket* socket) {
          sl::JSON_EndpointFactory::createTcpIpStackOverSocks5(adapter, socket, destination, user, password);
        },
        [this](const Channel& channel) {
          channel->registerReceiver([this](hx::ErrorID, sl::JSON2TransportLayerAdapter::Text text) {
            std::lock_guard<std::mutex> hold(lock);
            if (text) texts.push_back(*text);
          });
          std::lock_guard<std::mutex> hold(lock);
          reachedBeforeEstablished = destinationListener != nullptr && destinationListener->hasPendingConnection();
          channels.push_back(channel);
        },
        [this](hx::ErrorID e) {
          std::lock_guard<std::mutex> hold(lock);
          errors.push_back(e);
        });
  }
  template <class F>
  auto with(F f)
  {
    std::lock_guard<std::mutex> hold(lock);
    return f();
  }

  sl::testing::QueueThread owner{"factory owner"};
  SmartPtr<sl::JSON_EndpointFactory> factory;
  std::mutex lock;
  std::vector<Channel> channels;
  std::vector<std::string> texts;
  std::vector<hx::ErrorID> errors;
  RawSocket* destinationListener = nullptr;
  bool reachedBeforeEstablished = false;
};

TEST_F(Socks5InteropTest, AJsonChannelThroughTheProxyReachesAnEchoServerWithoutThePasswordInTheLog)
{
  const std::string password = "pw-9Kd3-never-logged";
  norvale::testing::LogCapture log;
  Microsocks proxy("norvale", password);
  ASSERT_TRUE(proxy.running());
  RawSocket destination = RawSocket::listenOn();
  with([&] { destinationListener = &destination; return 0; });
  connect(proxy, destination.port(), "norvale", password);
  ASSERT_TRUE(waitFor([this] { return with([this] { return channels.size(); }) == 1; }));
  // The proxy had connected the destination when the channel was handed over.
  EXPECT_TRUE(with([this] { return reachedBeforeEstablished; }));

  RawSocket echo = destination.acceptOne();
  ASSERT_TRUE(echo.valid());
  with([this] { return channels[0]; })->writeJson(boost::make_shared<std::string>("[\"ping\"]"));
  const std::string text = echo.readExactly(8);
  EXPECT_EQ(text, "[\"ping\"]");
  echo.writeAll(text);
  ASSERT_TRUE(waitFor([this] { return with([this] { return texts.size(); }) == 1; }));
  EXPECT_EQ(texts[0], "[\"ping\"]");
  EXPECT_TRUE(with([this] { return errors.empty(); }));
  EXPECT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.linesWith(password).empty());
}

TEST_F(Socks5InteropTest, RefusalsOfTheProxyReachTheErrorCallbackOnceWithTheirCode)
{
  struct Case {
    const char* what;
    std::string proxyUser;
    std::string user;
    std::string password;
    bool destinationListens;
    hx::ErrorID code;
  };
  // microsocks answers wrong credentials with status 2, a greeting without
  // authentication with method 0xFF, and a destination where nothing
  // listens with reply code 5.
  const Case cases[] = {
      {"wrong password", "norvale", "norvale", "wrong-pw-7Hx", true, hx::sl_UnsupportedProtocol},
      {"no authentication offered", "norvale", "", "", true, hx::sl_UnsupportedProtocol},
      {"nothing listens at the destination", "", "", "", false, hx::sl_ConnectionRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    with([this] { errors.clear(); return 0; });
    norvale::testing::LogCapture log;
    Microsocks proxy(c.proxyUser, "right-pw-4tQ");
    ASSERT_TRUE(proxy.running());
    unsigned short target = 0;
    RawSocket destination;
    if (c.destinationListens) {
      destination = RawSocket::listenOn();
      target = destination.port();
    } else {
      RawSocket probe = RawSocket::listenOn();
      target = probe.port();
    }
    connect(proxy, target, c.user, c.password);
    ASSERT_TRUE(waitFor([this] { return with([this] { return errors.size(); }) == 1; }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sl::testing::runOn(*factory->networkThread(), [] {}));
    EXPECT_EQ(with([this] { return errors; }), (std::vector<hx::ErrorID>{c.code}));
    EXPECT_TRUE(with([this] { return channels.empty(); }));
    if (!c.password.empty()) EXPECT_TRUE(log.linesWith(c.password).empty());
  }
}

}  // namespace
