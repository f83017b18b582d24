#pragma once
// Helpers of the shared-property tests: servers of the test thread that know
// the shared property's roles, slot contents from texts, the text of a
// slot, and a log of the reflected calls an object ran.
#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "depreciated/messaging/SharedPropertyServer.h"

#include "FileTesting.h"
#include "command_line/commandLineInterface.h"
#include "delegate/CallBack.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/RpcServerTesting.h"

#include <mutex>
#include <string>
#include <vector>

namespace service::messaging::testing {

// The option "sharedPropertyDir" on the process's command line, naming a
// folder of the test ("shared"), while the object lives.
class SharedFolderOption {
public:
  SharedFolderOption() : mFolder(norvale::testing::inTestFolder("shared")) { set({"client", "--sharedPropertyDir", mFolder.c_str()}); }
  ~SharedFolderOption() { set({"client"}); }
  SharedFolderOption(const SharedFolderOption&) = delete;
  SharedFolderOption& operator=(const SharedFolderOption&) = delete;
  const std::string& folder() const { return mFolder; }

private:
  static void set(std::vector<const char*> words)
  {
    hx::commandLineInterface::globalInstance(nullptr, static_cast<int>(words.size()), words.data());
  }
  std::string mFolder;
};

inline SmartPtr<sl::TypeRepository> sharedPropertyTypes()
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(SharedPropertyServer::getStaticTypeInfo(), sl::IS_SERVER);
  types->SetType(SharedPropertyClientProxy::getStaticTypeInfo(),
                 static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
  return types;
}

// A server of the test thread (calls between such servers run through at
// once), with the given channel name.
struct TestServer {
  explicit TestServer(const std::string& name, bool isRoot = false,
                      const std::string& channelName = sl::RPC_Server::cChannelName)
      : server(sl::RPC_Server::Create(name, isRoot, false, false, sharedPropertyTypes(),
                                      sl::ChannelAttributes{sl::CB_RPC_SERVER, channelName, {}}))
  {
  }
  ~TestServer() { sl::RPC_Server::Destroy(server); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  sl::RPC_Server* operator->() const { return server; }
  sl::RPC_Server* server;
};

// Joins two servers and waits until each has granted the other.
inline bool joinGranted(sl::RPC_Server& a, sl::RPC_Server& b)
{
  return sl::testing::join(a, b) && sl::testing::eventually([&] {
           return a.channelState(b.getId()) == sl::CONNECTOR_GRANTED &&
                  b.channelState(a.getId()) == sl::CONNECTOR_GRANTED;
         });
}

inline SlotContent content(DataFormat::DataFormatTypes format, const std::string& text)
{
  SlotContent made;
  made.first = format;
  made.second.first.push_back(text.data(), static_cast<unsigned>(text.size()));
  return made;
}

inline std::string textOf(const SharedPropertyRMI& object, const std::string& slot)
{
  return object.getSlotAsString(slot);
}

// The text a slot set with setSlot(name, text) holds.
inline std::string stored(const std::string& text) { return text + std::string(1, '\0'); }

// The names of the reflected calls an object ran, in order.
class CallLog : public hx::delegate::CallBack {
public:
  explicit CallLog(sl::IExternizable& object) { object.mInvokedEvent.connect(this, &CallLog::onInvoked); }
  ~CallLog() override { disconnect_all(); }
  std::vector<std::string> calls() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mCalls;
  }
  // The calls without the subscription protocol's own.
  std::vector<std::string> slotCalls() const
  {
    std::vector<std::string> found;
    for (const std::string& call : calls())
      if (call.find("ubscribe") == std::string::npos && call != "Copy") found.push_back(call);
    return found;
  }
  std::size_t count(const std::string& name) const
  {
    std::size_t n = 0;
    for (const std::string& call : calls()) n += call == name ? 1 : 0;
    return n;
  }
  void clear()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mCalls.clear();
  }

private:
  void onInvoked(sl::IExternizable*, const std::string& method)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mCalls.push_back(method);
  }
  mutable std::mutex mLock;
  std::vector<std::string> mCalls;
};

}  // namespace service::messaging::testing
