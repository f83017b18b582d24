#pragma once
// A test fixture that collects the log lines written during a test.
#include "log/FullLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace norvale::testing {

class LogCapture : public ::testing::Test {
protected:
  void SetUp() override
  {
    clear();
    hx::log_detail::setLineSink([](int, const std::string& line) {
      std::lock_guard<std::mutex> guard(lock());
      lines().push_back(line);
    });
  }
  void TearDown() override { hx::log_detail::setLineSink(nullptr); }

  static void clear()
  {
    std::lock_guard<std::mutex> guard(lock());
    lines().clear();
  }
  // True when a line written since the last clear contains the text.
  static bool logged(const std::string& text)
  {
    std::lock_guard<std::mutex> guard(lock());
    return std::any_of(lines().begin(), lines().end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

private:
  static std::mutex& lock()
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
