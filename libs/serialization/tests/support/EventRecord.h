#pragma once
// What the callbacks of a test reported, in order, from any thread: a name,
// a code and a URL each. Tests of the tunnels derive from it.
#include "support/TransportTesting.h"
#include "transport/Url.h"

#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace sl::testing {

class EventRecord {
public:
  struct Event {
    std::string what;
    hx::ErrorID error = hx::NoError;
    Url url;
  };

  void record(const std::string& what, hx::ErrorID error = hx::NoError, const Url& url = Url())
  {
    std::lock_guard<std::mutex> hold(mLock);
    mEvents.push_back({what, error, url});
  }
  // Forgets what was recorded.
  void clear()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mEvents.clear();
  }
  std::vector<Event> events()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mEvents;
  }
  size_t count(const std::string& what)
  {
    size_t n = 0;
    for (const Event& e : events()) n += e.what == what;
    return n;
  }
  // The first event of that name (what() empty when none).
  Event first(const std::string& what)
  {
    for (const Event& e : events())
      if (e.what == what) return e;
    return {};
  }
  bool awaitEvent(const std::string& what, size_t n = 1)
  {
    return waitFor([&] { return count(what) >= n; }, std::chrono::seconds(10));
  }
  // "<what>(<error>[ <address>]) " per event.
  std::string describe()
  {
    std::ostringstream text;
    for (const Event& e : events()) {
      text << e.what << "(" << e.error;
      if (!e.url.getServer().empty()) text << " " << e.url.toStringAsIP();
      text << ") ";
    }
    return text.str();
  }

private:
  std::mutex mLock;
  std::vector<Event> mEvents;
};

}  // namespace sl::testing
