#pragma once
// A remote process served by the stand-in instance (ps_test_instance): the
// instance started with a command, its listening URL and access token, and
// JSON-RPC endpoints of this test process that reach it through the IPC
// session-token check.
//
// With PS_INSTANCE_MODE_EXE defined (the same in every file of a test
// program) the program's own remote-process start mode runs in the stand-in's
// place: started with "--StartMode AsPsExec" and the options as the starter
// writes them, each word holding a blank in double quotes (the entry point
// joins its arguments into one text), a "/bin/sh -c" text as a script file
// (the mode's command line carries no shell text); its URL is the one of its
// record, and its "finished" is its end with status 0 and its record gone.
// Two cases are the stand-in's own and are skipped: its output-limit option,
// and serving a command that could not start (the mode ends then with the
// start error, which its own tests check).
#include "support/IpcFixture.h"
#include "remote_process/PsAccessToken.h"
#include "remote_process/PsInfo.h"
#include "remote_process/support/StuckProcessReport.h"
#include "remote_process/unix/ProcessImage.h"
#include "TestFolders.h"
// Qt's application headers last: their keyword macros would rename emit.
#include "PsInstanceNames.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace service::testing {

class PsInstanceFixture : public IpcFixture {
protected:
  // How long an instance may make no progress (no record, no end) before a
  // wait calls it stuck: far beyond the slowest start seen on a loaded
  // machine, well inside the test's own time limit.
  static constexpr std::chrono::seconds cStuckLimit{120};

  void SetUp() override
  {
    IpcFixture::SetUp();
    names.emplace();
#ifdef PS_INSTANCE_MODE_EXE
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (test == "TheOutputLimitKeepsTheNewestAfterSendingTheNewEntry" ||
        test == "ACommandThatCannotStartNamesTheStartFailure")
      GTEST_SKIP() << "a case of the stand-in's own";
#endif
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
#ifdef PS_INSTANCE_MODE_EXE
    std::vector<std::string> words{PS_INSTANCE_MODE_EXE, "--StartMode", "AsPsExec"};
#else
    std::vector<std::string> words{PS_TEST_INSTANCE_EXE};
#endif
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("--uid");
    words.push_back(uid);
#ifdef PS_INSTANCE_MODE_EXE
    std::vector<std::string> run = command;
    if (run.size() == 3 && run[0] == "/bin/sh" && run[1] == "-c") {
      const std::string file = norvale::testing::testFolder() + "/" + uid + ".sh";
      std::ofstream(file) << run[2] << "\n";
      run = {"/bin/sh", file};
    }
    for (const std::string& word : run)
      words.push_back(word.find(' ') == std::string::npos ? word : "\"" + word + "\"");
    instance = std::make_unique<Peer>(words);
    mUid = uid;
    return recordedUrl(uid);
#else
    words.insert(words.end(), command.begin(), command.end());
    instance = std::make_unique<Peer>(words);
    const std::string url = waitFor(*instance, "^listening (.*)$");
    return url.rfind("<no line", 0) == 0 ? std::string() : url;
#endif
  }
  // The instance's record in the all-users store (empty when there is none),
  // read afresh: the mode writes it from another process.
  static PsInfo recordOf(const std::string& uid)
  {
    return PsInfo::createFrom(SettingsPersister::readAllUserSettings("tirem"), uid);
  }
  // The URL of the running instance's record, once the record is there;
  // "" when the instance ended without one. Its start (the whole program,
  // sanitized, on a loaded machine) has no tight bound, so the wait lasts
  // as long as the instance runs, up to cStuckLimit: then the instance is
  // stuck, and the test fails with what its threads sit in.
  std::string recordedUrl(const std::string& uid)
  {
    const auto end = std::chrono::steady_clock::now() + cStuckLimit;
    for (;;) {
      const PsInfo record = recordOf(uid);
      if (record.mPid == instance->pid() && !record.mLocalUrl.getServer().empty()) return record.mLocalUrl.toString();
      if (!unix::readProcessImage(instance->pid()).alive) return std::string();
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the instance of " << uid << " wrote no record with an address in " << cStuckLimit.count()
                      << " s (its record names pid " << record.mPid << ", address '" << record.mLocalUrl.toString()
                      << "'):\n"
                      << stuckProcessReport(instance->pid());
        return std::string();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // As IpcFixture's; the start mode's "finished" is its end with status 0
  // and its record gone.
  std::string waitFor(Peer& peer, const std::string& pattern)
  {
#ifdef PS_INSTANCE_MODE_EXE
    if (pattern == "^(finished)$") {
      const int code = Peer::exitCode(peer.wait());
      if (code != 0) return "<exit " + std::to_string(code) + ">";
      return recordOf(mUid).mPid == 0 ? "finished" : "<record left>";
    }
#endif
    return IpcFixture::waitFor(peer, pattern);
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
  std::string mUid;
};

}  // namespace service::testing
