// clipboard_peer: a small program of the service layer's tests that plays
// the peer computer of a clipboard exchange in a process of its own. Its
// root RPC server holds the computer's clipboard at "SystemClipboard", with
// the in-memory binding of the tests as the desktop's clipboard, listens on
// 127.0.0.1 with the binary stack a viewer's URP connection uses, and joins
// every channel it accepts through a URP hub.
//
//   clipboard_peer [--name NAME] [--log-level N]
//
// NAME is the server's name (default "peer"). Lines on standard output (one
// write each): "listening PORT", "listen-error CODE", "accepted ID",
// "closed ID CODE", "bye" at the end.
//
// Commands on standard input, one a line, each answered with one line
// (unknown ones with "unknown LINE"); format names are written with "%20"
// for a space, bytes in hexadecimal:
//   "copy FORMAT HEX"   another application copies the bytes
//                       -> "copied FORMAT SIZE"
//   "paste FORMAT"      another application pastes the format, which content
//                       placed by reference fetches from its source
//                       -> "pasted FORMAT HEX" or "nothing FORMAT"
//   "formats"           -> "formats F1 F2 ..." (what the clipboard offers)
// It ends when standard input ends or says "quit", or when its parent dies.
#include "clipboard/ClipboardServer.h"
#include "clipboard/MemoryClipboard.h"
#include "clipboard/support/ClipboardTesting.h"
#include "log/FullLog.h"
#include "presentation/RPC_Server.h"
#include "support/PeerProgram.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"


#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sl::SourceSinkChannelFactory;
using Channel = SourceSinkChannelFactory::Adapter;

void say(const std::string& line) { sl::testing::sayLine(line); }

std::string nameOf(hx::ErrorID code)
{
  std::ostringstream text;
  text << code;
  return text.str();
}

void onChannelClosed(sl::SourceSinkConnector* channel)
{
  say("closed " + std::to_string(channel->getId()) + " " + nameOf(channel->mCloseError));
}

std::string hexOf(const std::string& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> bytesOf(const std::string& hex)
{
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
    out += static_cast<char>(std::stoi(pair, nullptr, 16));
  }
  return out;
}

// "%20" stands for a space in a format name ("air:file list").
std::string formatOf(const std::string& word)
{
  std::string out = word;
  for (std::size_t at = out.find("%20"); at != std::string::npos; at = out.find("%20", at + 1))
    out.replace(at, 3, " ");
  return out;
}

std::string wordOf(const std::string& format)
{
  std::string out;
  for (const char c : format) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

// The server with its clipboard, the hub and the factory, each on the
// thread it belongs to.
class Peer {
public:
  explicit Peer(const std::string& name) : mServer(name, true, false, service::testing::clipboardTypes())
  {
    hx::testsupport::runOn(mServer.thread(), [&] {
      mClipboard = new service::ClipboardServer(mServer.get(), service::ClipboardRMI::cSystemClipboardName);
    });
    mMemory = dynamic_cast<service::MemoryClipboard*>(mClipboard->systemClipboard().get());
    mOwner.run([this] {
      mFactory = new SourceSinkChannelFactory;
      mHub = std::make_unique<sl::UrpHub>(*mServer.get());
    });
  }
  ~Peer()
  {
    mOwner.run([this] {
      mHub->exit();
      mHub.reset();
    });
    mOwner.run([this] { mFactory.reset(); });
    hx::testsupport::runOn(mServer.thread(), [this] {
      mServer->removeObject(mClipboard.get());
      mClipboard.reset();
    });
    mServer.destroy();
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool hasClipboard() const { return mMemory != nullptr; }

  void listen()
  {
    mOwner.run([this] {
      mFactory->listen(
          sl::Url(std::string("127.0.0.1"), 0u), &SourceSinkChannelFactory::createTcpIpStackwoCompression,
          [this](const Channel& c) { opened(c); },
          [](const sl::Url& bound) { say("listening " + std::to_string(bound.getPortAsInt())); },
          [](hx::ErrorID e) { say("listen-error " + nameOf(e)); });
    });
  }

  // Runs one command line here, on the thread of standard input: a paste
  // waits for the fetch, which the server's thread carries on meanwhile.
  std::string command(const std::string& line)
  {
    const std::vector<std::string> w = sl::testing::commandWords(line);
    if (w.size() == 3 && w[0] == "copy") {
      const std::optional<std::string> bytes = bytesOf(w[2]);
      if (!bytes) return "unknown " + line;
      mMemory->applicationCopies({{formatOf(w[1]), service::testing::bytes(*bytes)}});
      return "copied " + w[1] + " " + std::to_string(bytes->size());
    }
    if (w.size() == 2 && w[0] == "paste") {
      const std::optional<std::string> pasted = mMemory->applicationPastes(formatOf(w[1]));
      return pasted ? "pasted " + w[1] + " " + hexOf(*pasted) : "nothing " + w[1];
    }
    if (w.size() == 1 && w[0] == "formats") {
      std::string answer = "formats";
      for (const std::string& format : mMemory->formats()) answer += " " + wordOf(format);
      return answer;
    }
    return "unknown " + line;
  }

private:
  // On the network thread: the channel is announced, then joined on the
  // hub's thread.
  void opened(const Channel& channel)
  {
    say("accepted " + std::to_string(channel->getId()));
    channel->mClosedEvent.connect(&onChannelClosed);
    SmartPtr<sl::SourceSinkConnector> joined(channel.get());
    mOwner.thread().post(hx::testsupport::makeCall([this, joined] { mHub->add(joined); }));
  }

  sl::testing::ServerOnThread mServer;
  SmartPtr<service::ClipboardServer> mClipboard;
  service::MemoryClipboard* mMemory = nullptr;
  sl::testing::QueueThread mOwner{"peer owner"};
  SmartPtr<SourceSinkChannelFactory> mFactory;
  std::unique_ptr<sl::UrpHub> mHub;
};

}  // namespace

int main(int argc, char** argv)
{
  if (!sl::testing::endWithParent()) return 1;

  std::string name = "peer";
  int logLevel = hx::LogWarning;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else if (word == "--log-level" && i + 1 < argc) {
      logLevel = std::stoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: clipboard_peer [--name NAME] [--log-level N]\n");
      return 2;
    }
  }
  hx::FullLog::init(hx::LogToConsole, logLevel, "");
  // Every clipboard binding of this process is an in-memory one.
  service::testing::MemoryClipboardSeam seam;
  {
    Peer peer(name);
    if (!peer.hasClipboard()) {
      std::fprintf(stderr, "clipboard_peer: the clipboard has no in-memory binding\n");
      return 1;
    }
    peer.listen();
    sl::testing::serveCommands([&peer](const std::string& line) { return peer.command(line); });
  }
  say("bye");
  hx::FullLog::LogExit();
  return 0;
}
