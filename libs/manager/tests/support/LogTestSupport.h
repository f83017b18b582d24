#pragma once
// Helpers of the log tests: logging that runs for one test, a receiver of
// the log event that records what the container's thread hands it, and
// waits on files the container's thread writes. Every wait ends after a
// generous limit, so a fault fails the test instead of hanging it.
#include "FileTesting.h"
#include "log/FullLog.h"
#include "log/LogEventType.h"
#include "threading/ThreadInfo.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hx::testsupport {

constexpr auto cLogWaitLimit = std::chrono::seconds(10);

// Logging from construction to destruction.
class LoggingSession {
public:
  LoggingSession(int devices, int level, const std::string& file = {})
  {
    ok = FullLog::init(devices, level, file);
  }
  ~LoggingSession() { FullLog::LogExit(); }
  LoggingSession(const LoggingSession&) = delete;
  LoggingSession& operator=(const LoggingSession&) = delete;
  bool ok = false;
};

// Records the lines of an event (the log event unless told otherwise),
// called on the emitting thread (or on `thread` when given).
class HookRecorder : public delegate::CallBack {
public:
  struct Line {
    int level;
    std::string text;
    pthread_t thread;
  };

  explicit HookRecorder(const SmartPtr<threading::ThreadInfo>& thread = SmartPtr<threading::ThreadInfo>(),
                        LogEventType& event = FullLog::GetLogEvent())
  {
    event.connect(this, &HookRecorder::take, thread);
  }
  ~HookRecorder() override { disconnect_all(); }
  HookRecorder(const HookRecorder&) = delete;
  HookRecorder& operator=(const HookRecorder&) = delete;

  void take(int level, const std::string& text)
  {
    {
      std::lock_guard<std::mutex> guard(mLock);
      mLines.push_back({level, text, pthread_self()});
    }
    mChanged.notify_all();
  }
  std::vector<Line> lines() const
  {
    std::lock_guard<std::mutex> guard(mLock);
    return mLines;
  }
  // True once a recorded line contains `part` (within the limit).
  bool waitFor(const std::string& part) const
  {
    std::unique_lock<std::mutex> guard(mLock);
    return mChanged.wait_for(guard, cLogWaitLimit, [&] {
      for (const Line& line : mLines)
        if (line.text.find(part) != std::string::npos) return true;
      return false;
    });
  }

private:
  mutable std::mutex mLock;
  mutable std::condition_variable mChanged;
  std::vector<Line> mLines;
};

using norvale::testing::readFile;

inline bool fileContains(const std::string& path, const std::string& part)
{
  return readFile(path).find(part) != std::string::npos;
}

// Polls `done` until it holds or the limit passes; true when it held.
inline bool eventually(const std::function<bool()>& done)
{
  const auto deadline = std::chrono::steady_clock::now() + cLogWaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string tempPath(const std::string& name)
{
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder ? folder : "/tmp") + "/" + name;
}

}  // namespace hx::testsupport
