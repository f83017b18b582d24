#pragma once
// What the callbacks of a test's calls received, in order, from whichever
// thread they ran on; the test reads it from its own.
#include "ErrorID.h"

#include <boost/function.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace service::testing {

class CallRecord {
public:
  struct Event {
    std::string tag;
    bool ok = false;
    std::string result;
    hx::ErrorID error = hx::NoError;
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
  };

  boost::function<void(const std::string&)> onResult(const std::string& tag)
  {
    return [this, tag](const std::string& result) { add({tag, true, result, hx::NoError, std::chrono::steady_clock::now()}); };
  }
  boost::function<void(hx::ErrorID)> onError(const std::string& tag)
  {
    return [this, tag](hx::ErrorID error) { add({tag, false, std::string(), error, std::chrono::steady_clock::now()}); };
  }
  std::vector<Event> events() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mEvents;
  }
  std::size_t size() const { return events().size(); }

private:
  void add(const Event& event)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mEvents.push_back(event);
  }

  mutable std::mutex mLock;
  std::vector<Event> mEvents;
};

}  // namespace service::testing
