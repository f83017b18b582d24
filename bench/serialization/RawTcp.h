#pragma once
// Raw TCP over 127.0.0.1 between this thread and a peer thread of its own:
// what the channel benchmarks measure against. The peer echoes every
// `size` bytes, or answers each `size` bytes it reads with one byte.
#include <boost/asio.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace bench {

class RawTcp {
public:
  RawTcp(std::size_t size, bool echo) : mAcceptor(mIo, {boost::asio::ip::make_address_v4("127.0.0.1"), 0}), mSize(size)
  {
    mPeer = std::thread([this, echo] {
      boost::asio::ip::tcp::socket peer = mAcceptor.accept();
      peer.set_option(boost::asio::ip::tcp::no_delay(true));
      std::vector<char> buffer(mSize);
      boost::system::error_code error;
      for (;;) {
        boost::asio::read(peer, boost::asio::buffer(buffer), error);
        if (error) return;
        if (echo)
          boost::asio::write(peer, boost::asio::buffer(buffer), error);
        else
          boost::asio::write(peer, boost::asio::buffer(buffer.data(), 1), error);
        if (error) return;
      }
    });
    mClient = std::make_unique<boost::asio::ip::tcp::socket>(mIo);
    mClient->connect(mAcceptor.local_endpoint());
    mClient->set_option(boost::asio::ip::tcp::no_delay(true));
    mOut.assign(mSize, 'x');
    mIn.resize(mSize);
  }
  ~RawTcp()
  {
    mClient->close();
    mPeer.join();
  }
  void send() { boost::asio::write(*mClient, boost::asio::buffer(mOut)); }
  void receive(std::size_t n) { boost::asio::read(*mClient, boost::asio::buffer(mIn.data(), n)); }

private:
  boost::asio::io_context mIo;
  boost::asio::ip::tcp::acceptor mAcceptor;
  std::size_t mSize;
  std::unique_ptr<boost::asio::ip::tcp::socket> mClient;
  std::thread mPeer;
  std::vector<char> mOut;
  std::vector<char> mIn;
};

}  // namespace bench
