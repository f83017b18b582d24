#pragma once
// Helpers of the clipboard tests: the in-memory binding installed as the
// computer's clipboard for a test's life, a listener of the clipboard
// object that records what it is told, a receiver of a job's end, and a rig
// of two RPC servers on threads of their own joined in memory, with the
// clipboard and stream types registered: "home" holds content, "peer"
// fetches it.
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardRMI.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/MemoryClipboard.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/AtomBytes.h"
#include "support/RpcServerTesting.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace service::testing {

inline std::string text(const hx::mem::MemoryAtomList& list)
{
  std::string out;
  list.peek(out);
  return out;
}

// While it lives, ClipboardLCI::create makes MemoryClipboard bindings.
class MemoryClipboardSeam : public ClipboardLCI::Platform {
public:
  MemoryClipboardSeam() { mPrevious = ClipboardLCI::platform().replace(this); }
  ~MemoryClipboardSeam() override { ClipboardLCI::platform().replace(mPrevious); }
  ClipboardLCI* makeBinding() override
  {
    ++mMade;
    return new MemoryClipboard();
  }
  int mMade = 0;

private:
  ClipboardLCI::Platform* mPrevious = nullptr;
};

// What a clipboard object told one listener, in order.
class RecordingListener : public ClipboardRMI::IClipboardEvent {
public:
  struct Heard {
    std::string kind;  // "result", "data", "render", "progress", "changed"
    unsigned id = 0;
    hx::ErrorID result = hx::NoError;
    std::string format;
    std::string data;
    SizeList sizes;
    FormatList formats;
    unsigned done = 0;
    unsigned total = 0;
    ClipboardRMI::WeakReference source;
  };
  void onResultResponse(unsigned int id, hx::ErrorID result) override
  {
    Heard h;
    h.kind = "result";
    h.id = id;
    h.result = result;
    add(h);
  }
  void onDataResponse(unsigned int id, const FormatData& data) override
  {
    Heard h;
    h.kind = "data";
    h.id = id;
    h.format = data.first;
    h.data = text(data.second);
    add(h);
  }
  void onRenderResponse(unsigned int id, const SizeList& sizes) override
  {
    Heard h;
    h.kind = "render";
    h.id = id;
    h.sizes = sizes;
    add(h);
  }
  void onDataProgressEvent(unsigned int done, unsigned int total) override
  {
    Heard h;
    h.kind = "progress";
    h.done = done;
    h.total = total;
    add(h);
  }
  void onChangedContentEvent(const FormatList& formats, unsigned int contentId,
                             const ClipboardRMI::WeakReference& source) override
  {
    Heard h;
    h.kind = "changed";
    h.id = contentId;
    h.formats = formats;
    h.source = source;
    add(h);
  }
  std::vector<Heard> of(const std::string& kind) const
  {
    std::lock_guard<std::mutex> hold(mLock);
    std::vector<Heard> out;
    for (const Heard& h : mHeard)
      if (h.kind == kind) out.push_back(h);
    return out;
  }
  // The first answer of any kind for the id, waiting for it.
  bool answered(unsigned id, Heard* answer = nullptr) const
  {
    return sl::testing::eventually([&] {
      std::lock_guard<std::mutex> hold(mLock);
      for (const Heard& h : mHeard)
        if (h.id == id && h.kind != "changed" && h.kind != "progress") {
          if (answer != nullptr) *answer = h;
          return true;
        }
      return false;
    });
  }
  void clear()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mHeard.clear();
  }

private:
  void add(const Heard& h)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mHeard.push_back(h);
  }
  mutable std::mutex mLock;
  std::vector<Heard> mHeard;
};

// The end of a job, as its receiver heard it.
class JobEnd : public Job::IJobEvent {
public:
  void onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result) override
  {
    std::lock_guard<std::mutex> hold(mLock);
    mResults.push_back(result);
    mDoneWhileTold.push_back(job->isDone());
    if (mOnEnd) mOnEnd(*job);
  }
  std::vector<hx::ErrorID> results() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mResults;
  }
  std::function<void(Job&)> mOnEnd;
  std::vector<bool> mDoneWhileTold;

private:
  mutable std::mutex mLock;
  std::vector<hx::ErrorID> mResults;
};

inline SmartPtr<sl::TypeRepository> clipboardTypes()
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  ClipboardServer::configureTypeRepository(*types);
  ClipboardClient::configureTypeRepository(*types);
  return types;
}

// "home" (the root) and "peer" on work threads of their own, joined.
struct ClipboardRig {
  ClipboardRig()
  {
    joined = sl::testing::join(*home.get(), *peer.get()) && sl::testing::eventually([&] {
      return peer->channelState(home->getId()) == sl::CONNECTOR_GRANTED &&
             home->channelState(peer->getId()) == sl::CONNECTOR_GRANTED;
    });
  }
  // A content holder on home (not the system clipboard) with the items.
  SmartPtr<ClipboardServer> holder(const DataList& items, const std::string& name = "Content")
  {
    SmartPtr<ClipboardServer> made(new ClipboardServer(home.get(), name));
    if (!items.empty()) made->setClipboardData(items);
    return made;
  }
  // A client on peer subscribed to the object home holds under `name`.
  SmartPtr<ClipboardClient> clientOf(const ClipboardServer& server)
  {
    hx::smart_ptr::HoldAlive hold;
    const auto made = peer->createAndSubscribeRawPtr(hold, server.createWeakReference(), sl::LifeCycleCfg());
    return SmartPtr<ClipboardClient>(dynamic_cast<ClipboardClient*>(made.second));
  }

  SmartPtr<sl::TypeRepository> types = clipboardTypes();
  sl::testing::ServerOnThread home{"home", true, false, types};
  sl::testing::ServerOnThread peer{"peer", false, false, types};
  bool joined = false;
};

}  // namespace service::testing

namespace service::testing {

// A server of the test thread with the clipboard types: calls arrive on
// the thread that writes them.
struct LocalServer {
  explicit LocalServer(const std::string& name, bool isRoot = false)
      : server(sl::RPC_Server::Create(name, isRoot, false, false, clipboardTypes(),
                                      sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}}))
  {
  }
  ~LocalServer() { sl::RPC_Server::Destroy(server); }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  sl::RPC_Server* operator->() const { return server; }
  sl::RPC_Server* server;
};

// The value of the first "xs:int" argument of the first call of `method`
// in a package's text; -1 without one.
inline long long firstIntArgument(const std::string& xml, const std::string& method)
{
  const std::size_t call = xml.find("foo=\"" + method + "\"");
  if (call == std::string::npos) return -1;
  const std::size_t value = xml.find("val=\"", call);
  if (value == std::string::npos) return -1;
  const std::size_t end = xml.find('"', value + 5);
  return std::stoll(xml.substr(value + 5, end - value - 5));
}

inline std::string intVal(long long value)
{
  return "<Val type=\"xs:int\" val=\"" + std::to_string(value) + "\"/>";
}

}  // namespace service::testing
