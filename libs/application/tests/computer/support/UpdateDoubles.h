#pragma once
// Stand-ins for the update objects' services: an update service whose
// requests the test answers (role, range, description address, result and
// progress callbacks kept; cancels counted), an execute service that
// records every start (how, program, argument text) and either keeps the
// answer for the test or passes the start on to the real service, a wall
// clock the test moves, entry points made from a few texts, and setup
// scripts that record the words they were started with. Test thread only,
// except the execute service's record (any thread).
#include "process/ExecuteServiceImpl.h"
#include "startup/VersionInfo.h"
#include "time/Clock.h"
#include "transport/Url.h"
#include "update/UpdateService.h"

#include "support/DrivenClock.h"
#include "FileTesting.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace application::testing {

inline ::service::IUpdateComponent::EntryPoint entryPoint(const std::string& path, const char* version,
                                                         const std::string& startParams = std::string())
{
  ::service::IUpdateComponent::EntryPoint entry;
  entry.mPath = path;
  entry.mVersion = tirem::VersionInfo(version);
  entry.mStartParams = startParams;
  return entry;
}

// A shell script that sleeps `sleepSeconds`, then writes each of its
// arguments on a line of `out` (complete when `out` appears).
inline std::string recordingScriptText(const std::string& out, int sleepSeconds = 0)
{
  return "#!/bin/sh\nsleep " + std::to_string(sleepSeconds) + "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
         out + ".part'\nmv '" + out + ".part' '" + out + "'\n";
}
// That script as an executable file at `path`; returns the path.
inline std::string writeRecordingScript(const std::string& path, const std::string& out, int sleepSeconds = 0)
{
  norvale::testing::writeFile(path, recordingScriptText(out, sleepSeconds), 0755);
  return path;
}
// The words a recording script wrote, waiting up to `waitMs` for them.
inline std::vector<std::string> recordedWords(const std::string& out, int waitMs = 5000)
{
  for (int waited = 0; waited < waitMs && !std::ifstream(out); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> words;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) words.push_back(line);
  return words;
}

class ScriptedUpdates : public ::service::UpdateService {
public:
  struct Request {
    bool download = false;  // updateApps; else findApps
    tirem::COMPONENT_ROLE role = tirem::roleUndefined;
    Range range;
    std::string description;
    ResultCallback result;
    ProgressCallback progress;
  };
  void findApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                const ResultCallback& result) override
  {
    requests.push_back({false, role, range, description.toString(), result, ProgressCallback()});
  }
  void updateApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                  const ResultCallback& result, const ProgressCallback& progress) override
  {
    requests.push_back({true, role, range, description.toString(), result, progress});
  }
  void cancelUpdates() override { ++cancels; }

  // Answers request `index` once (the update service posts; the test's
  // thread stands for that queue). The request lets go of its callbacks,
  // which may hold their requester.
  void answer(std::size_t index, hx::ErrorID error,
              const std::vector<::service::IUpdateComponent::EntryPoint>& entries = {})
  {
    const ResultCallback result = requests.at(index).result;
    requests.at(index).result.clear();
    requests.at(index).progress.clear();
    if (result) result(error, entries);
  }
  void answerLast(hx::ErrorID error, const std::vector<::service::IUpdateComponent::EntryPoint>& entries = {})
  {
    answer(requests.size() - 1, error, entries);
  }

  std::vector<Request> requests;
  int cancels = 0;
};

class RecordingExecute : public ::service::ExecuteServiceImpl {
public:
  struct Start {
    std::string how;  // "run", "runAsAdmin", "runAsAdminIfPossible"
    std::string path;
    std::string arguments;
    unsigned timeOutMs = 0;
    StartResult result;
  };
  // Passed on to the real service when set; else the answer is kept.
  bool realStarts = false;

  void run(const std::string& path, const std::string& commandLine, hx::threading::APPLICATION_CREATION_FLAGS flags,
           const StartResult& onResult) override
  {
    if (record({"run", path, commandLine, 0, onResult}))
      ExecuteServiceImpl::run(path, commandLine, flags, onResult);
  }
  void runAsAdmin(const std::string& path, const std::string& commandLine, const ::service::SystemAccount& account,
                  hx::threading::LOGON_SESSION_ID session, hx::threading::APPLICATION_CREATION_FLAGS flags,
                  const StartResult& onResult, unsigned timeOutMs) override
  {
    if (record({"runAsAdmin", path, commandLine, timeOutMs, onResult}))
      ExecuteServiceImpl::runAsAdmin(path, commandLine, account, session, flags, onResult, timeOutMs);
  }
  void runAsAdminIfPossible(const std::string& path, const std::string& commandLine,
                            const StartResult& onResult) override
  {
    if (record({"runAsAdminIfPossible", path, commandLine, 0, onResult}))
      ExecuteServiceImpl::runAsAdminIfPossible(path, commandLine, onResult);
  }
  std::vector<Start> starts() const
  {
    std::lock_guard<std::mutex> hold(mMutex);
    return mStarts;
  }
  std::size_t count() const { return starts().size(); }

private:
  // True when the start goes on to the real service.
  bool record(const Start& start)
  {
    std::lock_guard<std::mutex> hold(mMutex);
    mStarts.push_back(start);
    return realStarts;
  }
  mutable std::mutex mMutex;
  std::vector<Start> mStarts;
};

// The wall clock under DateTime::Current, moved by the test.
using MovedClock = DrivenClock;

}  // namespace application::testing
