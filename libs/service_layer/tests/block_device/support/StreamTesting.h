#pragma once
// Helpers of the file stream tests: an in-memory device with failure
// injection, a server end that records the events it sends and can hold
// requests back, a client end that counts cache resets, a listener that
// records what it is told, and a rig of two RPC servers on the test thread
// joined through the multiplexer, a master client subscribed to a server
// over a device, with slaves made on demand.
#include "block_device/BlockDeviceLCI.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "deflate/CompressState.h"
#include "deflate/CompressStateSingleton.h"
#include "io/NotifyInterface.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "support/RpcServerTesting.h"
#include "support/TimerSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace service::block_device::testing {

using sl::testing::textOf;

inline std::string patternBytes(std::size_t n, unsigned seed = 7)
{
  std::string out(n, '\0');
  unsigned x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>('a' + (x >> 16) % 26);
  }
  return out;
}

// Deflated the way the server sends blocks: one finished stream.
inline hx::mem::MemoryAtomList deflated(const std::string& plain)
{
  hx::CompressState* state = hx::CompressStateSingleton::get();
  state->releaseCompressionStates();
  state->initializeCompressionStates(1);
  hx::mem::MemoryAtomList in(plain.data(), static_cast<unsigned>(plain.size()));
  hx::mem::MemoryAtomList out;
  state->deflate(out, in);
  state->flush(out, 4);
  return out;
}

inline std::string inflated(const hx::mem::MemoryAtomList& packed)
{
  hx::mem::MemoryAtomList copy(packed);
  hx::CompressState* state = hx::CompressStateSingleton::get();
  state->initializeDecompressionStates(14);
  copy.decompress(state->stream, static_cast<int>(copy.size()), 1u << 30);
  return textOf(copy);
}

class MemoryDevice : public BlockDeviceLCI {
public:
  explicit MemoryDevice(std::string content = {}) : mContent(std::move(content)) {}

  bool isOpened() const override { return mMode != 0; }
  hx::ErrorID open(hx::io::File::AccessMode mode) override
  {
    if (mRefuseOpen != hx::NoError) return mRefuseOpen;
    mMode = mode;
    if ((mode & 8) != 0) mContent.clear();
    return hx::NoError;
  }
  hx::ErrorID close() override
  {
    ++mCloses;
    mMode = 0;
    return hx::NoError;
  }
  hx::ErrorID flush() override
  {
    ++mFlushes;
    return hx::NoError;
  }
  unsigned read(hx::mem::MemoryAtomList& out, unsigned n) override
  {
    ++mReads;
    const std::size_t from = std::min(mPosition, mContent.size());
    const std::size_t count = std::min<std::size_t>(n, mContent.size() - from);
    out.push_back(mContent.data() + from, static_cast<unsigned>(count));
    mPosition = from + count;
    return static_cast<unsigned>(count);
  }
  unsigned write(const hx::mem::MemoryAtomList& data) override
  {
    std::string bytes = textOf(data);
    if (bytes.size() > mWriteLimit) bytes.resize(mWriteLimit);
    if (mContent.size() < mPosition + bytes.size()) mContent.resize(mPosition + bytes.size());
    mContent.replace(mPosition, bytes.size(), bytes);
    mPosition += bytes.size();
    ++mWrites;
    return static_cast<unsigned>(bytes.size());
  }
  hx::ErrorID truncate() override
  {
    if (mFailTruncate != hx::NoError) return mFailTruncate;
    mContent.resize(std::min(mPosition, mContent.size()));
    return hx::NoError;
  }
  hx::ErrorID seek(int position, hx::io::SEEK_MODE) override
  {
    if (mFailSeek != hx::NoError) return mFailSeek;
    mPosition = static_cast<std::size_t>(position);
    return hx::NoError;
  }
  unsigned length() const override { return static_cast<unsigned>(mContent.size()); }
  void registerNotify(hx::io::NotifyInterface* receiver, hx::io::Notify) override { mReceivers.insert(receiver); }
  void unregisterNotify(hx::io::NotifyInterface* receiver) override { mReceivers.erase(receiver); }
  void inspectChanges() override
  {
    ++mInspections;
    if (mChanged) {
      mChanged = false;
      for (hx::io::NotifyInterface* receiver : mReceivers) receiver->onChange(hx::io::NOTIFY_MODIFICATION_DATE);
    }
  }

  std::string mContent;
  std::size_t mPosition = 0;
  int mMode = 0;
  hx::ErrorID mRefuseOpen = hx::NoError;
  hx::ErrorID mFailSeek = hx::NoError;
  hx::ErrorID mFailTruncate = hx::NoError;
  std::size_t mWriteLimit = ~std::size_t{0};
  bool mChanged = false;
  int mCloses = 0;
  int mFlushes = 0;
  int mReads = 0;
  int mWrites = 0;
  int mInspections = 0;
  std::set<hx::io::NotifyInterface*> mReceivers;
};

// One event an end handled for one of its own requests.
struct Seen {
  Seen(std::string k, int i, std::string n, int c = 0, std::uint32_t p = 0, int b = -1, std::string d = {},
       unsigned long r = 0, unsigned long o = 0)
      : kind(std::move(k)), id(i), name(std::move(n)), code(c), properties(p), block(b), data(std::move(d)),
        remaining(r), done(o)
  {
  }
  std::string kind;  // "result", "error", "read", "progress"
  int id;
  std::string name;
  int code;
  std::uint32_t properties;
  int block;
  std::string data;  // as sent: inflated when it travelled compressed
  unsigned long remaining;
  unsigned long done;
};

class RecordingServer : public BlockDeviceStreamServer {
public:
  using BlockDeviceStreamServer::BlockDeviceStreamServer;
  ~RecordingServer() override { disconnect_all(); }

  void readBlockRequest(int id, unsigned int block) override
  {
    mReadBlocks.push_back(block);
    if (mHoldReads) {
      mHeldReads.push_back({id, block});
      return;
    }
    BlockDeviceStreamServer::readBlockRequest(id, block);
  }
  void closeRequest(int id) override
  {
    ++mCloseRequests;
    if (mHoldCloses) {
      mHeldCloses.push_back(id);
      return;
    }
    BlockDeviceStreamServer::closeRequest(id);
  }
  void truncateRequest(int id, unsigned int length) override
  {
    mTruncateIds.push_back(id);
    if (!mHoldTruncates) BlockDeviceStreamServer::truncateRequest(id, length);
  }
  void openAsyncRequest(int id, hx::io::File::AccessMode mode) override
  {
    ++mOpenRequests;
    BlockDeviceStreamServer::openAsyncRequest(id, mode);
  }
  void abortRequest(int id, const std::set<int>& ids, bool all) override
  {
    mAborts.push_back({ids, all});
    BlockDeviceStreamServer::abortRequest(id, ids, all);
  }
  void onIOResultEvent(int id, const std::string& name, hx::ErrorID result) override
  {
    BlockDeviceStreamServer::onIOResultEvent(id, name, result);
    if (mAcceptedHere) mSeen.push_back(Seen{"result", mAcceptedHereId, name, static_cast<int>(result)});
  }
  void onIOErrorEvent(int id, const std::string& name, const std::string& text, int code,
                      service::events::EVENT_PROPERTIES properties) override
  {
    BlockDeviceStreamServer::onIOErrorEvent(id, name, text, code, properties);
    if (mAcceptedHere) mSeen.push_back(Seen{"error", mAcceptedHereId, text, code, properties});
  }
  void onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                        service::events::EVENT_PROPERTIES properties) override
  {
    BlockDeviceStreamServer::onReadBytesEvent(id, block, data, compressed, properties);
    if (mAcceptedHere)
      mSeen.push_back(
          Seen{"read", mAcceptedHereId, "", 0, properties, block, compressed ? inflated(data) : textOf(data)});
  }
  void onOutputProgressEvent(int id, const std::string& name, unsigned long remaining, unsigned long done,
                             service::events::EVENT_PROPERTIES properties) override
  {
    BlockDeviceStreamServer::onOutputProgressEvent(id, name, remaining, done, properties);
    if (mAcceptedHere) mSeen.push_back(Seen{"progress", mAcceptedHereId, name, 0, properties, -1, "", remaining, done});
  }
  void onClearCacheEvent() override
  {
    ++mClears;
    BlockDeviceStreamServer::onClearCacheEvent();
  }

  // Sends an event to the subscribers as a peer's server would.
  void emitRead(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed, std::uint32_t properties)
  {
    remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, id, block, data, compressed,
                 static_cast<service::events::EVENT_PROPERTIES>(properties));
  }
  void emitResult(int id, const std::string& name, hx::ErrorID result)
  {
    remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOResultEvent, id, name, result);
  }
  void emitError(int id, hx::ErrorID error)
  {
    remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOErrorEvent, id, std::string("ioError"),
                 std::string("x"), static_cast<int>(error), service::events::NO_PROPERTIES);
  }
  std::vector<Seen> seen(const std::string& kind) const
  {
    std::vector<Seen> out;
    for (const Seen& s : mSeen)
      if (s.kind == kind) out.push_back(s);
    return out;
  }

  struct Held {
    int id;
    unsigned block;
  };
  struct Abort {
    std::set<int> ids;
    bool all;
  };
  bool mHoldReads = false;
  bool mHoldCloses = false;
  bool mHoldTruncates = false;
  std::vector<int> mTruncateIds;
  std::vector<Held> mHeldReads;
  std::vector<int> mHeldCloses;
  std::vector<unsigned> mReadBlocks;
  std::vector<Abort> mAborts;
  int mCloseRequests = 0;
  int mOpenRequests = 0;
  int mClears = 0;
  std::vector<Seen> mSeen;
};

class CountingClient : public BlockDeviceStreamClient {
public:
  using BlockDeviceStreamClient::BlockDeviceStreamClient;
  void onClearCacheEvent() override
  {
    ++mClears;
    BlockDeviceStreamClient::onClearCacheEvent();
  }
  void OnSubscribeResponse(hx::ErrorID error) override
  {
    mSubscribeAnswers.push_back(static_cast<int>(error));
    mCalls.push_back("OnSubscribeResponse");
    BlockDeviceStreamClient::OnSubscribeResponse(error);
  }
  void OnUnsubscribeEvent(hx::ErrorID error) override
  {
    mUnsubscribes.push_back(static_cast<int>(error));
    BlockDeviceStreamClient::OnUnsubscribeEvent(error);
  }
  void Copy(const sl::IExternizable& source) override
  {
    mCalls.push_back("Copy");
    BlockDeviceStreamClient::Copy(source);
  }
  int mClears = 0;
  std::vector<int> mSubscribeAnswers;
  std::vector<int> mUnsubscribes;
  std::vector<std::string> mCalls;
};

class Listener : public BlockDeviceStreamClient::IStreamEvent {
public:
  // Listeners may be called on a server's work thread.
  std::mutex mLock;
  void onFileStreamIOErrorEvent(int first, const std::string& name, const std::string& text, int code,
                                service::events::EVENT_PROPERTIES properties) override
  {
    std::lock_guard<std::mutex> hold(mLock);
    mSeen.push_back(Seen{"error", first, text, code, properties});
    (void)name;
  }
  void onFileStreamIOResultEvent(int id, const std::string& name, hx::ErrorID result) override
  {
    std::lock_guard<std::mutex> hold(mLock);
    mSeen.push_back(Seen{"result", id, name, static_cast<int>(result)});
  }
  void onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                        service::events::EVENT_PROPERTIES properties) override
  {
    std::string bytes = compressed ? inflated(data) : textOf(data);
    std::lock_guard<std::mutex> hold(mLock);
    mSeen.push_back(Seen{"read", id, "", 0, properties, block, std::move(bytes)});
  }
  std::vector<Seen> seen(const std::string& kind)
  {
    std::lock_guard<std::mutex> hold(mLock);
    std::vector<Seen> out;
    for (const Seen& s : mSeen)
      if (s.kind == kind) out.push_back(s);
    return out;
  }
  std::vector<Seen> mSeen;
};

// A listener set as the client's stream event listener.
inline SmartPtr<Listener> listenTo(BlockDeviceStreamClient& client)
{
  SmartPtr<Listener> listener(new Listener());
  client.setStreamEventListener(listener.get());
  return listener;
}

// A device over a file of the test's folders.
class FileDevice : public BlockDeviceLCI {
public:
  explicit FileDevice(std::string path) : mPath(std::move(path)) {}
  bool isOpened() const override { return mFile.isOpen(); }
  hx::ErrorID open(hx::io::File::AccessMode mode) override
  {
    const bool write = (mode & 2) != 0;
    if (!mFile.Open(mPath, write ? "r+b" : "rb")) return hx::hx_CouldNotOpenFile;
    return hx::NoError;
  }
  hx::ErrorID close() override
  {
    mFile.Close();
    return hx::NoError;
  }
  hx::ErrorID flush() override { return mFile.Flush() ? hx::NoError : hx::hx_CouldNotWriteFile; }
  unsigned read(hx::mem::MemoryAtomList& out, unsigned n) override { return mFile.Read(out, n); }
  unsigned write(const hx::mem::MemoryAtomList& data) override { return mFile.Write(data); }
  hx::ErrorID truncate() override { return mFile.Truncate() ? hx::NoError : hx::hx_CouldNotWriteFile; }
  hx::ErrorID seek(int position, hx::io::SEEK_MODE mode) override
  {
    return mFile.Seek(position, mode) == 0 ? hx::NoError : hx::hx_CouldNotReadFile;
  }
  unsigned length() const override { return static_cast<unsigned>(mFile.Length()); }
  void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
  void unregisterNotify(hx::io::NotifyInterface*) override {}
  void inspectChanges() override {}

private:
  std::string mPath;
  hx::io::File mFile;
};

// A server of the test thread.
struct Bench {
  explicit Bench(const std::string& name)
      : server(sl::RPC_Server::Create(name, false, false, false, SmartPtr<sl::TypeRepository>(),
                                      sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}}))
  {
  }
  ~Bench() { sl::RPC_Server::Destroy(server); }
  sl::RPC_Server* server;
};

// A remote object that only serves as the parent of the stream ends.
inline SmartPtr<sl::IExternizable> anchor(unsigned behaviour)
{
  SmartPtr<sl::IExternizable> made(new sl::IExternizable(std::string("anchor")));
  made->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(behaviour));
  return made;
}

inline const std::string cHash = "format@clipboard";

// Client process A and server process H on the test thread, joined; a
// master client on A subscribed to a recording server on H over a device.
struct StreamRig {
  explicit StreamRig(std::string content = patternBytes(300000))
      : device(new MemoryDevice(std::move(content))), clientAnchor(anchor(sl::IS_CLIENT)),
        serverAnchor(anchor(sl::IS_SERVER))
  {
    joined = sl::testing::join(*a.server, *h.server) && sl::testing::eventually([&] {
      return a.server->channelState(h.server->getId()) == sl::CONNECTOR_GRANTED;
    });
    master = SmartPtr<CountingClient>(new CountingClient(*clientAnchor, cHash));
    a.server->assignObject(master.get());
    server = SmartPtr<RecordingServer>(new RecordingServer(*serverAnchor, "server-hash", device, SHARE_PROPERTIES(1),
                                                           false, master->getInstanceName(), false));
    server->setWorkBehaviour(sl::IS_SERVER);
    h.server->assignObject(server.get());
    subscribeError = master->subscribe(h.server->getId(), sl::LifeCycleCfg());
    subscribed = subscribeError == hx::NoError;
  }
  ~StreamRig()
  {
    slaves.clear();
    master = nullptr;
    server = nullptr;
  }
  SmartPtr<CountingClient> slave()
  {
    SmartPtr<CountingClient> made(new CountingClient(*clientAnchor, cHash));
    a.server->assignObject(made.get());
    slaves.push_back(made);
    return made;
  }
  // A slave with the stream open for reading.
  SmartPtr<CountingClient> readingSlave()
  {
    SmartPtr<CountingClient> made = slave();
    made->open(StreamMode::READ);
    return made;
  }

  hx::testsupport::DrivenLayerTimer timer;
  sl::testing::DrivenWallClock clock;
  Bench a{"A"};
  Bench h{"H"};
  SmartPtr<MemoryDevice> device;
  SmartPtr<sl::IExternizable> clientAnchor;
  SmartPtr<sl::IExternizable> serverAnchor;
  SmartPtr<CountingClient> master;
  SmartPtr<RecordingServer> server;
  std::vector<SmartPtr<CountingClient>> slaves;
  bool joined = false;
  bool subscribed = false;
  hx::ErrorID subscribeError = hx::NoError;
};

}  // namespace service::block_device::testing
