#pragma once
// What the callbacks of a test's calls received, in order, from whichever
// thread they ran on; the test reads it from its own. The callbacks share the
// record's list rather than point at the record: an endpoint whose last
// reference is dropped on another thread after the test has ended still
// fails its pending calls then, and those answers must land somewhere alive.
#include "ErrorID.h"

#include <boost/function.hpp>

#include <chrono>
#include <memory>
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
    return [list = mList, tag](const std::string& result) { list->add({tag, true, result, hx::NoError, std::chrono::steady_clock::now()}); };
  }
  boost::function<void(hx::ErrorID)> onError(const std::string& tag)
  {
    return [list = mList, tag](hx::ErrorID error) { list->add({tag, false, std::string(), error, std::chrono::steady_clock::now()}); };
  }
  std::vector<Event> events() const
  {
    std::lock_guard<std::mutex> hold(mList->lock);
    return mList->events;
  }
  std::size_t size() const { return events().size(); }

private:
  struct List {
    void add(const Event& event)
    {
      std::lock_guard<std::mutex> hold(lock);
      events.push_back(event);
    }
    mutable std::mutex lock;
    std::vector<Event> events;
  };

  std::shared_ptr<List> mList = std::make_shared<List>();
};

}  // namespace service::testing
