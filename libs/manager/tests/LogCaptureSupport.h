#pragma once
// Collects the log lines written while an object of this type lives.
#include "log/FullLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace norvale::testing {

class LogCapture {
public:
  explicit LogCapture(int level = hx::LogVerbose)
  {
    std::lock_guard<std::mutex> guard(mutex());
    lines().clear();
    hx::log_detail::setLevel(level);
    hx::log_detail::setLineSink(&LogCapture::sink);
  }
  ~LogCapture()
  {
    hx::log_detail::setLineSink(nullptr);
    hx::log_detail::setLevel(hx::LogError);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> taken() const
  {
    std::lock_guard<std::mutex> guard(mutex());
    return lines();
  }
  // All lines joined, for searching.
  std::string text() const
  {
    std::string all;
    for (const std::string& line : taken()) all += line;
    return all;
  }

private:
  static void sink(int, const std::string& line)
  {
    std::lock_guard<std::mutex> guard(mutex());
    lines().push_back(line);
  }
  static std::mutex& mutex()
  {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines()
  {
    static std::vector<std::string> l;
    return l;
  }
};

}  // namespace norvale::testing
