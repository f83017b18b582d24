// A JSON channel between two factories on loopback against a raw Boost.Asio
// TCP echo, in the same run: round trips of one text (latency) and a window
// of texts in flight (messages per second).
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/JSON_EndpointFactory.h"
#include "transport/Url.h"

#include "delegate/FunctorBox.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Adapter = sl::JSON2TransportLayerAdapter;
using Channel = SmartPtr<Adapter>;

const std::string& requestText()
{
  static const std::string text =
      R"({"method":"local_server_priv_u_session_1_app_client/loopback::echo","params":["ping",12345],"id":["local_client_priv_u_session_1_app_client",7]})"
      "\n";
  return text;
}

// Counts texts coming back; the benchmark thread waits for a count.
struct Arrivals {
  std::mutex lock;
  std::condition_variable changed;
  std::uint64_t count = 0;
  void add()
  {
    std::lock_guard<std::mutex> hold(lock);
    ++count;
    changed.notify_all();
  }
  void waitFor(std::uint64_t n)
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return count >= n; });
  }
};

// Two JSON factories owned by a thread with a queue: the server echoes
// every text, the client channel counts what comes back.
class JsonPair {
public:
  JsonPair() : mOwner("bench owner", false, true)
  {
    mOwner.Start();
    std::promise<int> port;
    run([&] {
      mServer = new sl::JSON_EndpointFactory;
      mClient = new sl::JSON_EndpointFactory;
      mServer->listen(
          sl::Url(std::string("127.0.0.1"), 0u), &sl::JSON_EndpointFactory::createTcpIpStack,
          [this](const Channel& channel) {
            mServerChannel = channel;
            Adapter* raw = channel.get();
            channel->registerReceiver([raw](hx::ErrorID, Adapter::Text text) {
              if (text) raw->writeJson(text);
            });
          },
          [&port](const sl::Url& bound) { port.set_value(bound.getPortAsInt()); }, [](hx::ErrorID) {});
    });
    const int bound = port.get_future().get();
    std::promise<void> connected;
    mClient->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned int>(bound)), &sl::JSON_EndpointFactory::createTcpIpStack,
        [this, &connected](const Channel& channel) {
          mClientChannel = channel;
          channel->registerReceiver([this](hx::ErrorID, Adapter::Text text) {
            if (text) arrivals.add();
          });
          connected.set_value();
        },
        [](hx::ErrorID) {});
    connected.get_future().wait();
  }
  ~JsonPair()
  {
    mClientChannel->resetReceiver();
    mServerChannel->resetReceiver();
    run([this] {
      mClientChannel.reset();
      mServerChannel.reset();
    });
    run([this] {
      mServer.reset();
      mClient.reset();
    });
    mOwner.FinishThread();
  }
  void send() { mClientChannel->writeJson(mText); }

  Arrivals arrivals;

private:
  void run(const std::function<void()>& fn)
  {
    std::promise<void> done;
    mOwner.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([&] {
      fn();
      done.set_value();
    })));
    done.get_future().wait();
  }

  hx::threading::ThreadObj mOwner;
  SmartPtr<sl::JSON_EndpointFactory> mServer;
  SmartPtr<sl::JSON_EndpointFactory> mClient;
  Channel mServerChannel;
  Channel mClientChannel;
  const boost::shared_ptr<std::string> mText = boost::make_shared<std::string>(requestText());
};

// A raw echo server on its own io_context thread and a blocking client.
class RawEcho {
public:
  RawEcho() : mAcceptor(mIo, {boost::asio::ip::make_address_v4("127.0.0.1"), 0})
  {
    auto session = std::make_shared<boost::asio::ip::tcp::socket>(mIo);
    mAcceptor.async_accept(*session, [this, session](const boost::system::error_code& error) {
      if (!error) echo(session);
    });
    mThread = std::thread([this] { mIo.run(); });
    boost::asio::ip::tcp::socket client(mClientIo);
    client.connect(mAcceptor.local_endpoint());
    mClientSocket = std::make_unique<boost::asio::ip::tcp::socket>(std::move(client));
  }
  ~RawEcho()
  {
    mClientSocket.reset();
    mIo.stop();
    mThread.join();
  }
  void send() { boost::asio::write(*mClientSocket, boost::asio::buffer(requestText())); }
  void receiveOne()
  {
    std::size_t got = 0;
    while (got < requestText().size())
      got += mClientSocket->read_some(boost::asio::buffer(mReply.data(), requestText().size() - got));
  }

private:
  void echo(const std::shared_ptr<boost::asio::ip::tcp::socket>& session)
  {
    session->async_read_some(boost::asio::buffer(mBuffer), [this, session](const boost::system::error_code& error,
                                                                           std::size_t n) {
      if (error) return;
      boost::asio::async_write(*session, boost::asio::buffer(mBuffer.data(), n),
                               [this, session](const boost::system::error_code& e, std::size_t) {
                                 if (!e) echo(session);
                               });
    });
  }

  boost::asio::io_context mIo;
  boost::asio::io_context mClientIo;
  boost::asio::ip::tcp::acceptor mAcceptor;
  std::unique_ptr<boost::asio::ip::tcp::socket> mClientSocket;
  std::array<char, 16384> mBuffer{};
  std::array<char, 512> mReply{};
  std::thread mThread;
};

constexpr int cWindow = 64;

void JsonChannelRoundTrip(benchmark::State& state)
{
  JsonPair pair;
  std::uint64_t expected = 0;
  for (auto _ : state) {
    pair.send();
    pair.arrivals.waitFor(++expected);
  }
  state.SetItemsProcessed(state.iterations());
}

void RawAsioEchoRoundTrip(benchmark::State& state)
{
  RawEcho echo;
  for (auto _ : state) {
    echo.send();
    echo.receiveOne();
  }
  state.SetItemsProcessed(state.iterations());
}

void JsonChannelMessagesPerSecond(benchmark::State& state)
{
  JsonPair pair;
  std::uint64_t expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < cWindow; ++i) pair.send();
    expected += cWindow;
    pair.arrivals.waitFor(expected);
  }
  state.SetItemsProcessed(state.iterations() * cWindow);
}

void RawAsioEchoMessagesPerSecond(benchmark::State& state)
{
  RawEcho echo;
  for (auto _ : state) {
    for (int i = 0; i < cWindow; ++i) echo.send();
    for (int i = 0; i < cWindow; ++i) echo.receiveOne();
  }
  state.SetItemsProcessed(state.iterations() * cWindow);
}

BENCHMARK(JsonChannelRoundTrip)->UseRealTime();
BENCHMARK(RawAsioEchoRoundTrip)->UseRealTime();
BENCHMARK(JsonChannelMessagesPerSecond)->UseRealTime();
BENCHMARK(RawAsioEchoMessagesPerSecond)->UseRealTime();

}  // namespace
