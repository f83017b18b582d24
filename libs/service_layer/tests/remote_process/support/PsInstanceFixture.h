#pragma once
// A remote process served by the stand-in instance (ps_test_instance): the
// instance started with a command, its listening URL and access token, and
// JSON-RPC endpoints of this test process that reach it through the IPC
// session-token check.
#include "support/IpcFixture.h"
#include "remote_process/PsAccessToken.h"
// Qt's application headers last: their keyword macros would rename emit.
#include "PsInstanceNames.h"

#include <optional>

namespace service::testing {

class PsInstanceFixture : public IpcFixture {
protected:
  void SetUp() override
  {
    IpcFixture::SetUp();
    names.emplace();
  }
  void TearDown() override
  {
    IpcFixture::TearDown();
    names.reset();
  }

  // The instance running `command` under `uid` with the options before it;
  // its URL once it listens ("" when it does not).
  std::string startInstance(const std::string& uid, const std::vector<std::string>& options,
                            const std::vector<std::string>& command)
  {
    std::vector<std::string> words{PS_TEST_INSTANCE_EXE};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("--uid");
    words.push_back(uid);
    words.insert(words.end(), command.begin(), command.end());
    instance = std::make_unique<Peer>(words);
    const std::string url = waitFor(*instance, "^listening (.*)$");
    return url.rfind("<no line", 0) == 0 ? std::string() : url;
  }
  // An endpoint connected to the instance with its token.
  SmartPtr<Endpoint> client(const std::string& url, const std::string& uid)
  {
    const SmartPtr<Endpoint> endpoint = connectEndpoint(url, PsAccessToken::read(uid));
    EXPECT_TRUE(connected(endpoint));
    return endpoint;
  }
  void call(const SmartPtr<Endpoint>& endpoint, const std::string& method, const std::string& params,
            const std::string& tag)
  {
    onOwner([&] { endpoint->rpc(middleware::Addr(method), params, record.onResult(tag), record.onError(tag)); });
  }
  void subscribe(const SmartPtr<Endpoint>& endpoint, const std::string& method, const std::string& params,
                 const std::string& tag)
  {
    onOwner([&] { endpoint->res(middleware::Addr(method), params, record.onResult(tag), record.onError(tag)); });
  }
  std::vector<CallRecord::Event> eventsOf(const std::string& tag) const
  {
    std::vector<CallRecord::Event> found;
    for (const CallRecord::Event& event : record.events())
      if (event.tag == tag) found.push_back(event);
    return found;
  }
  bool waitForEventsOf(const std::string& tag, std::size_t count)
  {
    return sl::testing::waitFor([&] { return eventsOf(tag).size() >= count; });
  }

  std::optional<InstanceNames> names;
  std::unique_ptr<Peer> instance;
};

}  // namespace service::testing
