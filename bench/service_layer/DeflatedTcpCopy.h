#pragma once
// The work a file stream or clipboard copy cannot avoid, done by hand: the
// source's bytes deflated at level 1 in 64 KiB blocks (each block a zlib
// stream of its own, window bits 14, memory level 7, as the stream server
// packs them) on a peer thread and sent through a raw loopback TCP socket
// pair, each block behind its 4-byte length, to this thread, which reads
// every byte. A copy starts with one request byte, as a read request starts
// ours. Also the resident set's high-water mark, for the peak memory.
#include <boost/asio.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

namespace bench {

class DeflatedTcpCopy {
public:
  static constexpr std::size_t cBlock = 64 * 1024;

  explicit DeflatedTcpCopy(const std::string& source)
      : mAcceptor(mIo, {boost::asio::ip::make_address_v4("127.0.0.1"), 0}), mSource(source)
  {
    mPeer = std::thread([this] {
      boost::asio::ip::tcp::socket peer = mAcceptor.accept();
      peer.set_option(boost::asio::ip::tcp::no_delay(true));
      std::vector<unsigned char> packed(4 + compressBound(cBlock) + 64);
      boost::system::error_code error;
      char request = 0;
      while (boost::asio::read(peer, boost::asio::buffer(&request, 1), error) == 1 && !error) {
        for (std::size_t at = 0; at < mSource.size() && !error; at += cBlock) {
          const std::size_t n = std::min(cBlock, mSource.size() - at);
          z_stream d{};
          deflateInit2(&d, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
          d.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mSource.data() + at));
          d.avail_in = static_cast<uInt>(n);
          d.next_out = packed.data() + 4;
          d.avail_out = static_cast<uInt>(packed.size() - 4);
          deflate(&d, Z_FINISH);
          const auto size = static_cast<std::uint32_t>(d.total_out);
          deflateEnd(&d);
          for (int i = 0; i < 4; ++i) packed[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (24 - 8 * i));
          boost::asio::write(peer, boost::asio::buffer(packed.data(), 4 + size), error);
        }
      }
    });
    mClient.connect(mAcceptor.local_endpoint());
    mClient.set_option(boost::asio::ip::tcp::no_delay(true));
    mIn.resize(compressBound(cBlock) + 64);
  }
  ~DeflatedTcpCopy()
  {
    mClient.close();
    mPeer.join();
  }
  DeflatedTcpCopy(const DeflatedTcpCopy&) = delete;
  DeflatedTcpCopy& operator=(const DeflatedTcpCopy&) = delete;

  // One copy of the whole source; the deflated bytes received.
  std::uint64_t copy()
  {
    const char request = 1;
    boost::asio::write(mClient, boost::asio::buffer(&request, 1));
    std::uint64_t received = 0;
    for (std::size_t at = 0; at < mSource.size(); at += cBlock) {
      unsigned char header[4];
      boost::asio::read(mClient, boost::asio::buffer(header, 4));
      const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
      boost::asio::read(mClient, boost::asio::buffer(mIn.data(), size));
      received += size;
    }
    return received;
  }

private:
  boost::asio::io_context mIo;
  boost::asio::ip::tcp::acceptor mAcceptor;
  const std::string& mSource;
  boost::asio::ip::tcp::socket mClient{mIo};
  std::thread mPeer;
  std::vector<char> mIn;
};

// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:").
inline long statusKiB(const std::string& key)
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// Peak memory of a stretch of work: the resident set's high-water mark is
// reset when it starts; `done` states the peak and how far above the
// resident set at the start it rose, in MiB. The memory-block pool keeps
// the chunks it once took, so a later run in the same process reuses them
// and rises less: only a process's first run of a case shows the whole
// rise (the block caches' sampled level does not depend on it).
class PeakMemory {
public:
  PeakMemory()
  {
    std::ofstream("/proc/self/clear_refs") << "5";
    mStartKiB = statusKiB("VmRSS:");
  }
  template <class State>
  void done(State& state) const
  {
    const long peak = statusKiB("VmHWM:");
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["peak_above_start_MiB"] = static_cast<double>(peak - mStartKiB) / 1024.0;
  }

private:
  long mStartKiB = 0;
};

}  // namespace bench
