#pragma once
// Every channel-state change the RPC servers of one test report, in order;
// connect record() to each server's route event.
#include "presentation/RPC_Server.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sl::testing {

struct RouteLog {
  static RouteLog& get()
  {
    static RouteLog log;
    return log;
  }
  static void record(int channel, const std::string&, sl::ConnectorState state)
  {
    std::lock_guard<std::mutex> hold(get().lock);
    get().entries.emplace_back(channel, state);
  }
  std::vector<sl::ConnectorState> of(int channel)
  {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<sl::ConnectorState> states;
    for (const auto& e : entries)
      if (e.first == channel) states.push_back(e.second);
    return states;
  }
  void clear()
  {
    std::lock_guard<std::mutex> hold(lock);
    entries.clear();
  }
  std::mutex lock;
  std::vector<std::pair<int, sl::ConnectorState>> entries;
};

}  // namespace sl::testing
