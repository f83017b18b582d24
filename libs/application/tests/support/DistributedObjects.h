#pragma once
// Distributed classes of the tests: a session with a title, a counter and
// two remote functions, and a console user with a name. Each records
// what reached it: the callers of its functions, the versions it was
// read as, the errors its subscription lost.
#include "domainmodel/DistributedDO.h"
#include "presentation/ArgCoder.h"
#include "presentation/Message.h"
#include "startup/VersionInfo.h"

#include <string>
#include <vector>

namespace application::testing {

class TestSession : public dm::DistributedDO {
public:
  static constexpr const char* cTypeName = "Session";
  static constexpr const char* cVersion = "3.2";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  void onCreationDone() override
  {
    dm::DistributedDO::onCreationDone();
    registerFunction("close", &TestSession::close);
    registerFunction("add", &TestSession::add);
  }
  void serialize(sl::Message& message) const override
  {
    message.WriteString(title);
    message.WriteSignedInt(count);
  }
  using dm::DistributedDO::deserialize;
  void deserialize(sl::Message& message, const tirem::VersionInfo& version) override
  {
    versions.push_back(version.asString());
    // Read into locals first: a text that breaks off keeps the old state.
    std::string readTitle;
    int readCount = 0;
    message.ReadString(readTitle);
    message.ReadSignedInt(readCount);
    title = readTitle;
    count = readCount;
  }
  void onDisconnected(hx::ErrorID error) override { disconnects.push_back(error); }

  // The typed creation's setter.
  void set(const std::string& text) { setTitle(text); }
  void setTitle(const std::string& text)
  {
    if (text == title) return;
    title = text;
    notifyChange();
  }

  void close(const std::string& caller, const std::string& reason, const Result& onResult, const Failure&)
  {
    callers.push_back(caller);
    closeReasons.push_back(reason);
    onResult(sl::Args(std::string("closed: ") + reason));
  }
  // Answers the sum, then, for a subscription, the sum doubled.
  void add(const std::string& caller, const int& a, const int& b, const Result& onResult, const Failure&)
  {
    callers.push_back(caller);
    onResult(sl::Args(a + b));
    onResult(sl::Args(2 * (a + b)));
  }

  std::string title;
  int count = 0;
  std::vector<std::string> callers;
  std::vector<std::string> closeReasons;
  std::vector<std::string> versions;
  std::vector<hx::ErrorID> disconnects;
};

class TestConsoleUser : public dm::DistributedDO {
public:
  static constexpr const char* cTypeName = "ConsoleUser";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void serialize(sl::Message& message) const override { message.WriteString(name); }
  void deserialize(sl::Message& message) override { message.ReadString(name); }
  std::string name;
};

}  // namespace application::testing
