// The remote-process starter: the instance's command line, the values it
// refuses, and end to end with the stand-in instance as the started
// executable: adoption, forwarding through a real redirection from
// 127.0.0.2, the change signal, dead and foreign records, termination by
// session, and silence after shutdown.
#include "remote_process/support/PsInstanceFixture.h"
#include "LogCapture.h"
#include "StringUtils.h"
#include "io/Path.h"
#include "presentation/SerializationContext.h"
#include "remote_process/PsInfoNotifier.h"
#include "remote_process/PsServerService.h"
#include "remote_process/support/StarterDoubles.h"
#include "remote_process/support/StuckProcessReport.h"
#include "remote_process/unix/ProcessImage.h"
#include "service/ServiceRepository.h"
#include "support/EventLoopWaits.h"
#include "threading/unix/SessionLayer.h"
#include "threading/unix/SpawnOptions.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using service::PsInfo;
using service::PsServerService;
using service::testing::ChangeCount;
using service::testing::PsInstanceFixture;
using service::testing::RealRedirection;
using service::testing::RecordingExecute;
using Words = std::vector<std::string>;

// What must not come is waited for this long.
constexpr auto cQuietTime = std::chrono::milliseconds(400);

// The log-on session number of this process, as the test sets it.
class FixedSession : public hx::threading::posix::SessionLayer {
public:
  explicit FixedSession(std::uint32_t id) : mId(id) {}
  bool securitySession(SecuritySession& out) override
  {
    out.id = mId;
    out.userLoggedIn = mId != 0;
    return true;
  }
  bool windowServerRunning() override { return mId == 0; }
  std::string consoleUser() override { return "someone"; }

private:
  std::uint32_t mId;
};

void killChild(pid_t pid)
{
  if (pid > 0) ::kill(pid, SIGKILL);
}

class PsServerServiceTest : public PsInstanceFixture {
protected:
  void TearDown() override
  {
    onOwner([this] {
      if (service)
        for (const auto& entry : service->getPsConst()) killChild(static_cast<pid_t>(entry.first.mPid));
      service.reset();
      execute.reset();
      redirection.reset();
      registry.reset();
      changes.reset();
      notifier.reset();
    });
    hx::threading::posix::setSessionLayer(nullptr);
    PsInstanceFixture::TearDown();
  }

  void makeService(bool startForReal)
  {
    onOwner([&] {
      registry = std::make_unique<service::ServiceRepository>();
      execute = new RecordingExecute(startForReal);
      redirection = new RealRedirection;
      registry->registerType(service::ExecuteService::cServiceName, SmartPtr<service::Service>(execute.get()));
      registry->registerType(service::PortRedirectionService::cServiceName,
                             SmartPtr<service::Service>(redirection.get()));
      registry->registerType<PsServerService>();
      service = registry->instance<PsServerService>();
      service->setAppWrapper(PS_TEST_INSTANCE_EXE);
      notifier = service::PsInfoNotifier::createNotifier();
      changes = std::make_unique<ChangeCount>();
      service->onChangesNotify(changes.get(), &ChangeCount::onChange);
    });
    // The announcement of the connection itself.
    ASSERT_TRUE(sl::testing::waitFor([&] { return changeCount() == 1; }));
  }
  std::string runAs(const std::string& command, const std::string& folder, const std::string& arguments,
                    service::PsFinishMode finish, const std::string& company, const PsInfo::Custom& custom = {})
  {
    return on([&] {
      return service->runAs(command, folder, arguments, service::SystemAccount(), hx::threading::CurrentSessionId,
                            hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault, finish,
                            company, custom);
    });
  }
  // A cat served by an instance that the starter starts; its uid.
  std::string startServedCat() { return runAs("/bin/cat", "", "", service::IfParentFinishes, "ACME"); }
  int changeCount() { return on([&] { return changes->count; }); }
  // The signals that came in the quiet time.
  int changesAfterQuiet()
  {
    std::this_thread::sleep_for(cQuietTime);
    return changeCount();
  }
  bool listed(const std::string& uid) { return on([&] { return service->has(uid); }); }
  // A started instance is listed once it has written its record, and a
  // killed one is dropped once its end shows. Neither has a tight bound on
  // a loaded machine (the instance is the whole program, sanitized, whose
  // start and whose end after SIGKILL take long there), so the record is
  // waited for as long as the instance that the starter made for the uid
  // may still write it (until the start failed or the instance ended), and
  // a killed instance's end as long as it takes, each up to cStuckLimit:
  // an instance that has made no progress by then is stuck, and the test
  // fails with what its threads (or a start that never answered) sit in.
  // The listing's own wait begins there. Unlisting is only waited for after
  // a kill.
  bool waitListed(const std::string& uid, bool wanted = true)
  {
    const auto end = std::chrono::steady_clock::now() + cStuckLimit;
    while (wanted ? !stored(uid) : instanceRuns(uid)) {
      if (wanted && !instanceRuns(uid)) return stored(uid);
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the instance of " << uid << (wanted ? " wrote no record" : " did not end") << " in "
                      << cStuckLimit.count() << " s:\n"
                      << service::testing::stuckProcessReport(instancePid(uid));
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sl::testing::waitFor([&] { return listed(uid) == wanted; });
  }
  // The process that the starter made for the uid: -1 while its start has
  // not answered, 0 when there was none or it did not start.
  long instancePid(const std::string& uid)
  {
    return on([&] {
      for (std::size_t start = 0; start < execute->starts.size(); ++start)
        if (execute->starts[start].commandLine.find(" --uid " + uid + " ") != std::string::npos)
          return execute->madeProcess(start);
      return 0L;
    });
  }
  // Whether the instance started for the uid is starting or runs: its
  // start has not answered yet, or its process lives (a pid taken over by
  // another program after the instance's end does not count).
  bool instanceRuns(const std::string& uid)
  {
    const long pid = instancePid(uid);
    if (pid < 0) return true;
    const service::unix::ProcessImage image = service::unix::readProcessImage(pid);
    return image.alive && hx::io::fileEquals(image.executable, PS_TEST_INSTANCE_EXE, hx::io::Path::CMP_PATH);
  }
  // The list's entry, or an empty one when the uid is not listed.
  std::pair<PsInfo, sl::Url> entry(const std::string& uid)
  {
    return on([&] {
      if (!service->has(uid)) return std::pair<PsInfo, sl::Url>();
      const auto& found = service->get(uid);
      return std::pair<PsInfo, sl::Url>(found.first, found.second);
    });
  }
  bool stored(const std::string& uid)
  {
    return on([&] { return service->readPsSettings().count(PsInfo::create(uid)) != 0; });
  }
  // Writes a record as some other process would, and moves the counter.
  void writeRecord(const PsInfo& record, bool announce = true)
  {
    onOwner([&] {
      if (announce)
        record.writeAndNotify(service->settings(), notifier);
      else
        record.write(service->settings());
    });
  }
  std::size_t requests() { return on([&] { return redirection->requests.size(); }); }

  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<RecordingExecute> execute;
  SmartPtr<RealRedirection> redirection;
  SmartPtr<PsServerService> service;
  boost::shared_ptr<service::PsInfoNotifier> notifier;
  std::unique_ptr<ChangeCount> changes;
};

TEST_F(PsServerServiceTest, TheInstanceGetsTheCommandAndTheOptionsAsSeparateWords)
{
  makeService(false);
  const std::string plain = runAs("/bin/ls", "/tmp", "-l", service::IfCmdFinishes, "");
  const std::string quoted = runAs("\"/bin/ls\"", "", "", service::ByRequest, "");
  const std::string empty = runAs("", "", "", service::IfParentFinishes, "");
  const std::string company =
      runAs("/bin/sh", "/a folder", "-c 'echo x'", service::IfParentAndCmdFinishes, "ACME Corp --StartMode AsApplication");
  const auto starts = on([&] { return execute->starts; });
  ASSERT_EQ(4u, starts.size());
  const struct {
    std::string uid;
    std::string text;
    Words words;
  } cases[] = {
      {plain, "--StartMode AsPsExec --finish IfCmdFinishes -w \"/tmp\" --uid " + plain + " \"/bin/ls\" -l",
       {"--StartMode", "AsPsExec", "--finish", "IfCmdFinishes", "-w", "/tmp", "--uid", plain, "/bin/ls", "-l"}},
      {quoted, "--StartMode AsPsExec --finish ByRequest --uid " + quoted + " \"/bin/ls\" ",
       {"--StartMode", "AsPsExec", "--finish", "ByRequest", "--uid", quoted, "/bin/ls"}},
      {empty, "--StartMode AsPsExec --finish IfParentFinishes --uid " + empty + "  ",
       {"--StartMode", "AsPsExec", "--finish", "IfParentFinishes", "--uid", empty}},
      {company,
       "--StartMode AsPsExec --finish IfParentAndCmdFinishes -w \"/a folder\" --uid " + company +
           " --companyId \"ACME Corp --StartMode AsApplication\" \"/bin/sh\" -c 'echo x'",
       {"--StartMode", "AsPsExec", "--finish", "IfParentAndCmdFinishes", "-w", "/a folder", "--uid", company,
        "--companyId", "ACME Corp --StartMode AsApplication", "/bin/sh", "-c", "echo x"}},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cases[i].text, starts[i].commandLine);
    EXPECT_EQ(cases[i].words, hx::threading::posix::splitCommandLine(starts[i].commandLine));
    EXPECT_EQ(PS_TEST_INSTANCE_EXE, starts[i].executable);
    EXPECT_EQ("", starts[i].workingPath);
    EXPECT_EQ(0u, starts[i].timeOutMs);
    EXPECT_EQ(hx::threading::CurrentSessionId, starts[i].session);
  }
}

TEST_F(PsServerServiceTest, CustomPairsTravelAsOneEscapedWordThatReadsBack)
{
  makeService(false);
  const PsInfo::Custom custom{{"ticket", "a&b<c \"d\"\ne"}, {"empty", ""}};
  runAs("/bin/true", "", "", service::ByRequest, "", custom);
  const std::string line = on([&] { return execute->starts.at(0).commandLine; });
  const std::string::size_type at = line.find(" --custom \"");
  ASSERT_NE(std::string::npos, at) << line;
  const std::string::size_type close = line.find('"', at + 11);
  ASSERT_NE(std::string::npos, close);
  const std::string word = line.substr(at + 11, close - at - 11);
  EXPECT_EQ(std::string::npos, word.find_first_of("<\n")) << word;
  EXPECT_NE(std::string::npos, word.find("&amp;")) << word;
  EXPECT_NE(std::string::npos, word.find("&lt;")) << word;
  // As the instance reads it back.
  std::string xml;
  std::makeStringFromXMLConformToNormal(xml, word);
  PsInfo::Custom read;
  sl::asNative(read, xml.c_str(), nullptr, 0, {});
  EXPECT_EQ(custom, read);
  const Words words = hx::threading::posix::splitCommandLine(line);
  ASSERT_EQ(Words({"--custom", word, "/bin/true"}), Words(words.end() - 3, words.end()));
}

TEST_F(PsServerServiceTest, ValuesThatWouldBreakTheCommandLineAreRefused)
{
  makeService(false);
  const struct {
    std::string command, folder, company;
    PsInfo::Custom custom;
    const char* refused;
  } cases[] = {
      {"/bin/ls", "", "ACME\" --StartMode AsApplication \"", {}, "company ID"},
      {"/bin/ls", "", "ACME\n--custom x", {}, "company ID"},
      {"/bin/ls", "", "ACME\rx", {}, "company ID"},
      {"/bin/ls", "/tmp\n-w /etc", "", {}, "working directory"},
      {"/bin/ls\" --uid x \"", "", "", {}, "command"},
      {std::string("/bin/ls\0x", 9), "", "", {}, "command"},
      {"/bin/ls", "", "", {{"k", "secret\rvalue"}}, "custom pairs"},
      {"/bin/ls", "", "", {{"k", std::string("secret\0value", 12)}}, "custom pairs"},
  };
  for (const auto& c : cases) {
    norvale::testing::LogCapture log;
    EXPECT_EQ("", runAs(c.command, c.folder, "", service::ByRequest, c.company, c.custom)) << c.refused;
    const auto lines = log.linesWith("remote process not started");
    ASSERT_EQ(1u, lines.size()) << c.refused;
    EXPECT_NE(std::string::npos, lines[0].text.find(c.refused)) << lines[0].text;
    for (const char* part : {"ACME", "/tmp", "secret", "--uid"})
      EXPECT_EQ(std::string::npos, lines[0].text.find(part)) << lines[0].text;
  }
  EXPECT_TRUE(on([&] { return execute->starts.empty(); }));
  // Outer quotes are no breaking characters: they are replaced.
  EXPECT_NE("", runAs("/bin/ls", "\"/tmp\"", "", service::ByRequest, "'ACME'"));
  EXPECT_NE(std::string::npos, on([&] { return execute->starts.at(0).commandLine; }).find("--companyId \"ACME\""));
}

TEST_F(PsServerServiceTest, EachStartHasAnotherUidOfThePattern)
{
  makeService(false);
  const std::regex pattern("^[0-8a-y]{8}-[0-8a-y]{4}-4[0-8a-y]{3}-y[0-8a-y]{3}-[0-8a-y]{12}$");
  const std::string first = runAs("/bin/true", "", "", service::ByRequest, "");
  const std::string second = runAs("/bin/true", "", "", service::ByRequest, "");
  EXPECT_TRUE(std::regex_match(first, pattern)) << first;
  EXPECT_TRUE(std::regex_match(second, pattern)) << second;
  EXPECT_NE(first, second);
}

TEST_F(PsServerServiceTest, AStartedInstanceIsAdoptedForwardedAndAnnouncedOnce)
{
  makeService(true);
  onOwner([&] { redirection->hold(); });
  const std::string uid = startServedCat();
  ASSERT_TRUE(waitListed(uid));
  auto adopted = entry(uid);
  EXPECT_TRUE(PsServerService::isUnset(adopted.second));
  EXPECT_EQ("/bin/cat", adopted.first.mPath);
  EXPECT_EQ("ACME", adopted.first.mCreator);
  const std::string token = service::PsAccessToken::read(uid);
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(token, adopted.first.mLocalUrl.getPassphrase());
  EXPECT_EQ(1, changesAfterQuiet()) << "adopting alone announces nothing";
  ASSERT_EQ(1u, requests());
  EXPECT_TRUE(on([&] { return redirection->requests[0].local.equals(adopted.first.mLocalUrl); }));

  onOwner([&] { redirection->release(); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return !PsServerService::isUnset(entry(uid).second); }));
  const sl::Url remote = entry(uid).second;
  EXPECT_EQ("127.0.0.2", remote.getServer());
  EXPECT_EQ(token, remote.getPassphrase());
  EXPECT_EQ(2, changesAfterQuiet());

  // The forwarded URL reaches the process for real, with the token.
  sl::Url bare = remote;
  bare.setPassphrase(std::string());
  const SmartPtr<Endpoint> peer = client(bare.toString(), uid);
  subscribe(peer, "QProcess::subscribeOutputChannels", "[0,\"peer\"]", "out");
  call(peer, "QProcess::writeChannel", "[\"hi\\n\"]", "write");
  ASSERT_TRUE(sl::testing::waitFor([&] {
    for (const auto& event : eventsOf("out"))
      if (event.result.find("hi\\n") != std::string::npos) return true;
    return false;
  }));

  // The same answer again changes nothing.
  onOwner([&] { redirection->requests[0].onSuccess(remote); });
  EXPECT_EQ(2, changesAfterQuiet());
  // A lost forwarding empties the URL; it is asked for again once the
  // redirection works again, not while it does not.
  onOwner([&] { redirection->requests[0].onFailure(hx::sl_ConnectionClosed); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return PsServerService::isUnset(entry(uid).second); }));
  EXPECT_EQ(3, changesAfterQuiet());
  onOwner([&] { redirection->setWorking(false); });
  std::this_thread::sleep_for(cQuietTime);
  EXPECT_EQ(1u, requests());
  onOwner([&] { redirection->setWorking(true); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return requests() == 2; }));
  ASSERT_TRUE(sl::testing::waitFor([&] { return entry(uid).second.equals(remote); }));
  EXPECT_EQ(4, changesAfterQuiet());

  // An instance that dies without removing its record leaves the store and
  // the list, with one signal; a late answer for it changes nothing.
  const pid_t pid = static_cast<pid_t>(adopted.first.mPid);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(waitListed(uid, false));
  EXPECT_FALSE(stored(uid));
  EXPECT_EQ(5, changesAfterQuiet());
  onOwner([&] { redirection->requests[1].onSuccess(RealRedirection::forwardedUrl(remote, 1)); });
  EXPECT_FALSE(listed(uid));
  EXPECT_EQ(5, changesAfterQuiet());
}

TEST_F(PsServerServiceTest, OnlyLiveLoopbackInstancesOfOurOwnAreAdoptedAndDeadRecordsGoSilently)
{
  makeService(false);
  onOwner([&] { redirection->hold(); });
  ASSERT_FALSE(startInstance("own", {"--finish", "IfParentFinishes"}, {"/bin/cat"}).empty());
  ASSERT_TRUE(waitListed("own"));
  const PsInfo own = entry("own").first;
  Peer stranger({"/bin/sleep", "30"});
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);

  const auto record = [&](const std::string& id, std::int64_t pid, const std::string& url) {
    return PsInfo::create(id, pid, "/bin/cat", PS_TEST_INSTANCE_EXE, sl::Url(url), service::IfParentFinishes, "",
                          {});
  };
  const struct {
    PsInfo record;
    bool staysStored;
  } cases[] = {
      {record("far", own.mPid, "http://192.0.2.1:4000"), true},
      {record("port-zero", own.mPid, "http://127.0.0.1:0"), true},
      {record("stranger", stranger.pid(), "http://127.0.0.1:4000"), false},
      {record("zero", 0, "http://127.0.0.1:4000"), false},
      {record("ended", gone, "http://127.0.0.1:4000"), false},
  };
  for (const auto& c : cases) writeRecord(c.record);
  for (const auto& c : cases)
    ASSERT_TRUE(sl::testing::waitFor([&] { return stored(c.record.mId) == c.staysStored; })) << c.record.mId;
  EXPECT_EQ(1, changesAfterQuiet()) << "no listed record went";
  for (const auto& c : cases) EXPECT_FALSE(listed(c.record.mId)) << c.record.mId;
  EXPECT_TRUE(listed("own"));
  EXPECT_EQ(0, ::kill(stranger.pid(), 0));
}

TEST_F(PsServerServiceTest, TerminatingBySessionKillsOnlyConfirmedInstancesInSessionZero)
{
  makeService(true);
  onOwner([&] { redirection->hold(); });
  const std::string uid = startServedCat();
  ASSERT_TRUE(waitListed(uid));
  const PsInfo own = entry(uid).first;
  Peer stranger({"/bin/sleep", "30"});
  // Not announced: a record that no scan has seen yet.
  writeRecord(PsInfo::create("stranger", stranger.pid(), "/bin/cat", PS_TEST_INSTANCE_EXE,
                             sl::Url("http://127.0.0.1:4000"), service::ByRequest, "", {}),
              false);

  FixedSession session5(5);
  hx::threading::posix::setSessionLayer(&session5);
  onOwner([&] { service->terminateAllPsOf(hx::threading::CurrentSessionId); });
  std::this_thread::sleep_for(cQuietTime);
  EXPECT_TRUE(on([&] { return execute->killed.empty(); }));
  EXPECT_TRUE(stored("stranger"));
  EXPECT_TRUE(listed(uid));

  FixedSession session0(0);
  hx::threading::posix::setSessionLayer(&session0);
  onOwner([&] { service->terminateAllPsOf(hx::threading::CurrentSessionId); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return !on([&] { return execute->killed.empty(); }); }));
  ASSERT_TRUE(waitListed(uid, false));
  EXPECT_EQ(std::vector<long>{static_cast<long>(own.mPid)}, on([&] { return execute->killed; }));
  EXPECT_FALSE(stored(uid));
  EXPECT_FALSE(stored("stranger"));
  EXPECT_EQ(0, ::kill(stranger.pid(), 0)) << "a stranger's pid survives";
}

TEST_F(PsServerServiceTest, NothingReactsAfterShutdownBegins)
{
  makeService(true);
  onOwner([&] { redirection->hold(); });
  const std::string uid = startServedCat();
  ASSERT_TRUE(waitListed(uid));
  const PsInfo own = entry(uid).first;
  onOwner([&] { service->onShutdownBegin(); });

  onOwner([&] { redirection->release(); });
  ASSERT_FALSE(startInstance("late", {"--finish", "IfParentFinishes"}, {"/bin/cat"}).empty());
  // The killed instance's record would go with the scan after the answer.
  onOwner([&] { service->terminate(own); });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return execute->killed.size(); }) == 1u; }));
  std::this_thread::sleep_for(cQuietTime);
  EXPECT_TRUE(PsServerService::isUnset(entry(uid).second));
  EXPECT_FALSE(listed("late"));
  EXPECT_TRUE(listed(uid));
  EXPECT_TRUE(stored(uid));
  EXPECT_EQ(1, changeCount());
}

}  // namespace

namespace {

TEST_F(PsServerServiceTest, TheStartAnswerTellsWhetherTheInstanceStarted)
{
  makeService(true);
  struct Case {
    const char* wrapper;
    bool started;
  };
  for (const Case& c : {Case{PS_TEST_INSTANCE_EXE, true}, Case{"/no/such/wrapper", false}}) {
    std::vector<hx::ErrorID> answers;
    std::string uid;
    onOwner([&] {
      service->setAppWrapper(c.wrapper);
      uid = service->runAs("/bin/cat", "", "", service::SystemAccount(), hx::threading::CurrentSessionId,
                           hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault,
                           service::IfParentFinishes, "ACME", {},
                           [&answers](hx::ErrorID error) { answers.push_back(error); });
    });
    ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return answers.size(); }) > 0; })) << c.wrapper;
    const std::vector<hx::ErrorID> got = on([&] { return answers; });
    ASSERT_EQ(got.size(), 1u) << c.wrapper;
    EXPECT_EQ(got[0] == hx::NoError, c.started) << c.wrapper << " " << got[0];
    EXPECT_FALSE(uid.empty());
    if (c.started) {
      EXPECT_TRUE(waitListed(uid)) << "the started instance is listed";
    }
  }
  // Refused values are answered too, never silently dropped.
  std::vector<hx::ErrorID> refused;
  onOwner([&] {
    service->runAs("/bin/cat", "a\"b", "", service::SystemAccount(), hx::threading::CurrentSessionId,
                   hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault, service::ByRequest, "",
                   {}, [&refused](hx::ErrorID error) { refused.push_back(error); });
  });
  ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return refused.size(); }) > 0; }));
  EXPECT_EQ(on([&] { return refused; }), (std::vector<hx::ErrorID>{hx::hx_WrongParameter}));
}

}  // namespace
