// The SFTP server object with the stand-in helper (and once the real one)
// started through the real watchrun: the port it takes, the helper's
// argument vector and environment, its key file, its failures, restarts,
// the URL and the host key. The port search takes 10002 to 19999, so these
// cases run in a network namespace of their own (service_layer.netns.SftpServer).
#include "ftp/SFTP_Server.h"

#include "delegate/FunctorBox.h"
#include "threading/Post.h"

#include "LogCapture.h"
#include "SshdFixture.h"
#include "ftp/SftpHelperTree.h"
#include "threading/UnixTools.h"
#include "ftp/private/HostKey.h"
#include "ftp/private/unix/DropbearProcess.h"
#include "ftp/private/unix/HelperLogin.h"
#include "support/ChangeCounter.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::ftp::SFTP_Server;
using service::testing::SftpHelperTree;
using sl::testing::RawSocket;
using sl::testing::waitFor;
using namespace std::chrono_literals;

std::string effectiveUserName()
{
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? entry->pw_name : "";
}

using service::testing::ChangeCounter;
using service::testing::fileExists;

// The output of a command run through the shell of the test.
std::string outputOf(const std::string& command)
{
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return text;
  std::array<char, 512> piece{};
  while (std::fgets(piece.data(), piece.size(), pipe)) text += piece.data();
  ::pclose(pipe);
  return text;
}

class SftpServerTest : public ::testing::Test {
public:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "searches the ports 10002-19999: runs in the ctest entry service_layer.netns.SftpServer";
    // A helper an earlier case ended may still hold the range's first port
    // for a moment after its kill; every case counts from that port.
    ASSERT_TRUE(waitFor([] { return !hx::threading::unix_tools::ipv4ListenerExists(SFTP_Server::cFirstPort); }));
    SFTP_Server::setListenDeadline(3000);
    hx::threading::ManagedProcessBase::setKillGracePeriod(300);
  }
  void TearDown() override
  {
    EXPECT_TRUE(owner.run([this] { server.reset(); }));
    SFTP_Server::setListenDeadline(SFTP_Server::cListenDeadlineMs);
    SFTP_Server::setPortRange(SFTP_Server::cFirstPort, SFTP_Server::cEndPort);
    SFTP_Server::setHostKeyReader({});
    hx::threading::ManagedProcessBase::setKillGracePeriod(0);
  }

  void make()
  {
    ASSERT_TRUE(owner.run([this] { server = SmartPtr<SFTP_Server>(new SFTP_Server); }));
  }
  // Runs `call` with a result callback on the owner's thread and waits for
  // the result; none when it did not come.
  std::optional<hx::ErrorID> call(const std::function<void(const SFTP_Server::Result&)>& call,
                                  std::chrono::milliseconds limit = 30s)
  {
    auto got = std::make_shared<std::optional<hx::ErrorID>>();
    auto inside = std::make_shared<bool>(false);
    // Posted, not run and waited for: a start that makes a host key may
    // take longer than a run is given.
    owner.thread().post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([call, got, inside] {
      call([got](hx::ErrorID e) { *got = e; });
      *inside = got->has_value();
    })));
    waitFor([&] {
      bool has = false;
      return owner.run([&] { has = got->has_value(); }) && has;
    }, limit);
    EXPECT_FALSE(*inside) << "the result came inside the call";
    return *got;
  }
  std::optional<hx::ErrorID> init() { return call([this](const auto& r) { server->init(r); }); }
  std::optional<hx::ErrorID> start() { return call([this](const auto& r) { server->start(r); }); }
  template <class F>
  auto on(F fn)
  {
    decltype(fn()) value{};
    EXPECT_TRUE(owner.run([&] { value = fn(); }));
    return value;
  }
  int state() { return on([this] { return static_cast<int>(server->state()); }); }
  // Starts on the owner's thread without waiting for the result: the slot
  // it lands in, read on that thread; none when the start could not run.
  using Slot = std::shared_ptr<std::optional<hx::ErrorID>>;
  Slot startUnwaited()
  {
    auto got = std::make_shared<std::optional<hx::ErrorID>>();
    if (!owner.run([this, got] { server->start([got](hx::ErrorID e) { *got = e; }); })) return nullptr;
    return got;
  }
  bool arrives(const Slot& got) { return waitFor([&] { return on([got] { return got->has_value(); }); }); }
  int port() { return on([this] { return server->getCurrentPort(); }); }
  std::string keyFile() { return on([this] { return server->process() ? server->process()->keyFile() : std::string(); }); }
  sl::Url url() { return on([this] { return server->getUrl(); }); }

  hx::time::LayerTimer timer{16};
  sl::testing::QueueThread owner{"sftp server owner"};
  SmartPtr<SFTP_Server> server;
};

TEST_F(SftpServerTest, InitWithoutTheHelperFailsAndSaysSo)
{
  SftpHelperTree tree(false);
  norvale::testing::LogCapture log;
  make();
  EXPECT_EQ(init(), hx::hx_ProcessDoesNotExists);
  EXPECT_EQ(log.linesWith("Cannot initialize SFTP_Server, dropbear process doesn't exist").size(), 1u);
  EXPECT_EQ(state(), SFTP_Server::Uninitialized);
  EXPECT_FALSE(on([this] { return server->isInitialized(); }));
}

TEST_F(SftpServerTest, StartTakesTheFirstFreePortAndGivesTheHelperExactlyItsArguments)
{
  SftpHelperTree tree;
  norvale::testing::LogCapture log;
  const RawSocket held = RawSocket::listenOn(10002);
  ASSERT_TRUE(held.valid());
  make();
  ChangeCounter changes;
  ASSERT_TRUE(owner.run([&] { server->notifyChangeSignal().connect(&changes, &ChangeCounter::onChange); }));
  EXPECT_EQ(url().getServer(), "");
  EXPECT_EQ(port(), -1);
  ASSERT_EQ(init(), hx::NoError);
  EXPECT_EQ(state(), SFTP_Server::Idle);
  ASSERT_EQ(start(), hx::NoError);
  EXPECT_EQ(state(), SFTP_Server::Running);
  EXPECT_TRUE(on([this] { return server->isActive(); }));
  EXPECT_EQ(port(), 10003);

  ASSERT_TRUE(tree.waitForRecord("keybytes"));
  const std::string key = keyFile();
  EXPECT_EQ(tree.recorded("arg"), (std::vector<std::string>{"-r", key, "-F", "-p", "127.0.0.1:10003", "-E"}));
  const std::vector<std::string> supervisor = service::testing::commandLineOf(tree.recordedPid("ppid"));
  ASSERT_EQ(supervisor.size(), 8u);
  EXPECT_EQ(supervisor[0].substr(supervisor[0].rfind('/') + 1), "watchrun");
  EXPECT_EQ(supervisor[1], tree.helperPath);
  EXPECT_EQ(tree.recorded("keymode"), (std::vector<std::string>{"600"}));
  EXPECT_EQ(key.rfind(std::string(std::getenv("TMPDIR")), 0), 0u) << key;

  const sl::Url where = url();
  EXPECT_EQ(where.getServer(), "127.0.0.1");
  EXPECT_EQ(where.getPortAsInt(), 10003);
  EXPECT_EQ(where.getSchemeText(), "");
  EXPECT_EQ(where.getLogin(), effectiveUserName());
  const std::string password = where.getPassphrase();
  EXPECT_TRUE(std::regex_match(password, std::regex("[0-9a-z]{8}"))) << password;
  EXPECT_EQ(tree.recorded("password"), (std::vector<std::string>{password}));
  for (const int pid : {tree.recordedPid("pid"), tree.recordedPid("ppid")}) {
    const auto words = service::testing::commandLineOf(pid);
    EXPECT_FALSE(words.empty()) << pid;
    for (const std::string& word : words) EXPECT_EQ(word.find(password), std::string::npos) << word;
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
  // init, and the entry into Starting.
  EXPECT_TRUE(waitFor([&] { return on([&] { return changes.count; }) == 2; }));

  ASSERT_TRUE(owner.run([this] { server->stop(); }));
  EXPECT_EQ(state(), SFTP_Server::Idle);
  EXPECT_EQ(port(), -1);
  EXPECT_EQ(url().getServer(), "");
  EXPECT_FALSE(fileExists(key));
  EXPECT_TRUE(service::testing::waitForProcessEnd(tree.recordedPid("pid")));
  EXPECT_TRUE(waitFor([&] { return on([&] { return changes.count; }) == 3; }));
  ASSERT_TRUE(owner.run([this] { server->notifyChangeSignal().disconnect_all(); }));
}

struct SftpStartFailure {
  const char* name;
  const char* mode;
  unsigned deadlineMs;
  hx::ErrorID error;
};
void PrintTo(const SftpStartFailure& row, std::ostream* os) { *os << row.name; }

class SftpServerStartFailures : public SftpServerTest, public ::testing::WithParamInterface<SftpStartFailure> {};

const SftpStartFailure kFailures[] = {
    // A deadline far beyond the few polls its end takes to be seen.
    {"HelperExitsAtOnce", "exit", 20000, hx::hx_ProcessDoesNotExists},
    {"HelperNeverListens", "never", 400, hx::sl_TimeOut},
};

INSTANTIATE_TEST_SUITE_P(Table, SftpServerStartFailures, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<SftpStartFailure>& info) { return info.param.name; });

TEST_P(SftpServerStartFailures, LeaveTheServerIdleWithTheChosenPort)
{
  SFTP_Server::setListenDeadline(GetParam().deadlineMs);
  SftpHelperTree tree(true, GetParam().mode);
  make();
  ASSERT_EQ(init(), hx::NoError);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(start(), GetParam().error);
  if (GetParam().error == hx::hx_ProcessDoesNotExists) {
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5000ms) << "the early end was not seen within a few polls";
  }
  EXPECT_EQ(state(), SFTP_Server::Idle);
  EXPECT_EQ(on([this] { return server->lastError(); }), hx::NoError);
  // The process object stays until the next start, stop or exit.
  ASSERT_TRUE(tree.waitForRecord("arg", 6));
  EXPECT_EQ("127.0.0.1:" + std::to_string(url().getPortAsInt()), tree.recorded("arg").at(4));
}

TEST_F(SftpServerTest, WithEveryPortOfTheRangeTakenTheStartFailsAndNothingChanges)
{
  // The range narrowed to three ports, all held; its end stays free and
  // would be taken if it were tried.
  SFTP_Server::setPortRange(10002, 10005);
  std::vector<RawSocket> held;
  for (unsigned short p = 10002; p < 10005; ++p) held.push_back(RawSocket::listenOn(p));
  SftpHelperTree tree;
  make();
  ASSERT_EQ(init(), hx::NoError);
  EXPECT_EQ(start(), hx::sl_AddrInUse);
  EXPECT_EQ(state(), SFTP_Server::Idle);
  EXPECT_EQ(port(), -1);
  EXPECT_FALSE(fileExists(tree.recordPath)) << "a helper was started";
}

TEST_F(SftpServerTest, ARestartTakesANewPortEndsTheOldHelperAndKeepsThePassword)
{
  SftpHelperTree tree;
  make();
  ASSERT_EQ(init(), hx::NoError);
  ASSERT_EQ(start(), hx::NoError);
  const int firstPort = port();
  const std::string firstKey = keyFile();
  const std::string password = url().getPassphrase();
  ASSERT_TRUE(tree.waitForRecord("pid"));
  const int firstHelper = tree.recordedPid("pid");

  ASSERT_EQ(start(), hx::NoError);
  // Chosen while the old helper still held its port.
  EXPECT_NE(port(), firstPort);
  EXPECT_TRUE(service::testing::waitForProcessEnd(firstHelper));
  EXPECT_FALSE(fileExists(firstKey));
  EXPECT_TRUE(fileExists(keyFile()));
  EXPECT_EQ(url().getPassphrase(), password);
  ASSERT_TRUE(tree.waitForRecord("password", 2));
  EXPECT_EQ(tree.recorded("password"), (std::vector<std::string>{password, password}));
  EXPECT_EQ(state(), SFTP_Server::Running);
}

TEST_F(SftpServerTest, ExitAndDestructionEndTheHelperAndDeleteItsKeyFile)
{
  SftpHelperTree tree;
  make();
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destruction" : "exit");
    ::unlink(tree.recordPath.c_str());
    ASSERT_EQ(init(), hx::NoError);
    ASSERT_EQ(start(), hx::NoError);
    ASSERT_TRUE(tree.waitForRecord("pid"));
    const std::string key = keyFile();
    const int helper = tree.recordedPid("pid");
    if (destroy) {
      ASSERT_TRUE(owner.run([this] { server.reset(); }));
    } else {
      int done = 0;
      bool inside = false;
      ASSERT_TRUE(owner.run([&] {
        server->exit([&] { ++done; });
        inside = done != 0;
      }));
      EXPECT_FALSE(inside);
      EXPECT_TRUE(waitFor([&] { return on([&] { return done; }) == 1; }));
      EXPECT_EQ(state(), SFTP_Server::Uninitialized);
      EXPECT_FALSE(on([this] { return server->isInitialized(); }));
      EXPECT_EQ(url().getServer(), "");
      EXPECT_EQ(port(), -1);
    }
    EXPECT_FALSE(fileExists(key));
    EXPECT_TRUE(service::testing::waitForProcessEnd(helper));
    EXPECT_TRUE(service::testing::waitForProcessEnd(tree.recordedPid("ppid")));
  }
}

// The callback is all that exit posts: with an empty one, nothing. Seen in
// the owner queue's post positions around the call.
TEST_F(SftpServerTest, ExitPostsItsCallbackAndNothingWithoutOne)
{
  SftpHelperTree tree;
  make();
  const auto postsDuring = [this](const SFTP_Server::Done& done) {
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    const auto mark = [] { return SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([] {})); };
    EXPECT_TRUE(owner.run([&] {
      before = hx::threading::post2current(mark()).first;
      server->exit(done);
      after = hx::threading::post2current(mark()).first;
    }));
    return after - before - 1;
  };
  ASSERT_EQ(init(), hx::NoError);
  EXPECT_EQ(postsDuring(SFTP_Server::Done()), 0u);
  ASSERT_EQ(init(), hx::NoError);
  int done = 0;
  EXPECT_EQ(postsDuring([&done] { ++done; }), 1u);
  EXPECT_TRUE(waitFor([&] { return on([&] { return done; }) == 1; }));
}

// A host key reader that holds its read back until the test opens the
// gate (at the latest at its own end, so that no server waits for it for
// ever); it notes the thread it ran on.
class HeldKeyReader {
public:
  HeldKeyReader()
  {
    const std::shared_future<void> opened = mGate.get_future().share();
    SFTP_Server::setHostKeyReader([this, opened](const std::string& path) {
      mThread = std::this_thread::get_id();
      mEntered = true;
      opened.wait();
      return service::ftp::HostKey::loadOrCreate(path);
    });
  }
  ~HeldKeyReader() { open(); }
  void open()
  {
    if (!mOpen.exchange(true)) mGate.set_value();
  }
  bool entered() const { return mEntered; }
  std::thread::id thread() const { return mThread; }

private:
  std::promise<void> mGate;
  std::atomic<bool> mOpen{false};
  std::atomic<bool> mEntered{false};
  std::atomic<std::thread::id> mThread{};
};

TEST_F(SftpServerTest, TheFirstStartReadsTheHostKeyAsideAndRunsTheHelperOnceItIsThere)
{
  SftpHelperTree tree;
  HeldKeyReader reader;
  make();
  ASSERT_EQ(init(), hx::NoError);
  const Slot got = startUnwaited();
  ASSERT_TRUE(got);
  ASSERT_TRUE(waitFor([&] { return reader.entered(); }));
  // The owner's thread answers while the key is read, elsewhere.
  EXPECT_EQ(state(), SFTP_Server::Starting);
  EXPECT_NE(reader.thread(), on([] { return std::this_thread::get_id(); }));
  EXPECT_EQ(port(), 10002);
  EXPECT_FALSE(on([got] { return got->has_value(); }));
  EXPECT_FALSE(fileExists(tree.recordPath)) << "the helper ran before its key was there";

  reader.open();
  ASSERT_TRUE(arrives(got));
  EXPECT_EQ(*got, hx::NoError);
  EXPECT_EQ(state(), SFTP_Server::Running);
  ASSERT_TRUE(tree.waitForRecord("arg", 6));
  EXPECT_EQ(tree.recorded("arg").at(4), "127.0.0.1:10002");
  EXPECT_FALSE(keyFile().empty());
}

struct KeyReadInterruption {
  const char* name;
  bool restart;  // else a stop
};
void PrintTo(const KeyReadInterruption& row, std::ostream* os) { *os << row.name; }

class SftpServerKeyReadInterrupted : public SftpServerTest,
                                     public ::testing::WithParamInterface<KeyReadInterruption> {};

const KeyReadInterruption kInterruptions[] = {{"ByARestart", true}, {"ByAStop", false}};

INSTANTIATE_TEST_SUITE_P(Table, SftpServerKeyReadInterrupted, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<KeyReadInterruption>& info) { return info.param.name; });

// A start replaced while the key is read ends as a replaced start's wait
// ends, and only the start that replaced it (if any) runs a helper.
TEST_P(SftpServerKeyReadInterrupted, TheReplacedStartEndsInWrongStateAndRunsNoHelper)
{
  SftpHelperTree tree;
  HeldKeyReader reader;
  make();
  ASSERT_EQ(init(), hx::NoError);
  const Slot first = startUnwaited();
  ASSERT_TRUE(first);
  Slot second;
  ASSERT_TRUE(waitFor([&] { return reader.entered(); }));
  if (GetParam().restart) {
    second = startUnwaited();
    ASSERT_TRUE(second);
  } else {
    ASSERT_TRUE(owner.run([this] { server->stop(); }));
  }
  reader.open();
  ASSERT_TRUE(arrives(first));
  EXPECT_EQ(*first, hx::sl_WrongState);
  if (GetParam().restart) {
    ASSERT_TRUE(arrives(second));
    EXPECT_EQ(*second, hx::NoError);
    EXPECT_EQ(state(), SFTP_Server::Running);
    ASSERT_TRUE(tree.waitForRecord("arg", 6));
    EXPECT_EQ(tree.recorded("arg").at(4), "127.0.0.1:" + std::to_string(port()));
    EXPECT_EQ(tree.recorded("pid").size(), 1u) << "the replaced start ran a helper too";
  } else {
    EXPECT_EQ(state(), SFTP_Server::Idle);
    EXPECT_EQ(port(), -1);
    // A helper would have been run in the call that reported the end.
    EXPECT_FALSE(tree.waitForRecord("arg", 1, std::chrono::milliseconds(500))) << "a stopped start ran its helper";
  }
}

TEST_F(SftpServerTest, AStartAfterAReadThatFoundNoKeyReadsAgain)
{
  SftpHelperTree tree;
  // The first start's read finds nothing, so that start fails as without a
  // key; the next start reads again and finds the stored key.
  auto reads = std::make_shared<std::atomic<int>>(0);
  SFTP_Server::setHostKeyReader([reads](const std::string& path) {
    return ++*reads == 1 ? service::ftp::HostKey() : service::ftp::HostKey::loadOrCreate(path);
  });
  make();
  ASSERT_EQ(init(), hx::NoError);
  EXPECT_EQ(start(), hx::hx_WrongParameter);
  EXPECT_EQ(reads->load(), 1);
  EXPECT_EQ(start(), hx::NoError);
  EXPECT_EQ(reads->load(), 2);
  EXPECT_EQ(state(), SFTP_Server::Running);
}

TEST_F(SftpServerTest, TheFirstStartMakesTheHostKeyAndEveryLaterObjectReusesIt)
{
  SftpHelperTree tree(true, "listen", SFTP_TEST_HELPER_EXE, false);
  const std::string path = service::ftp::HostKey::defaultPath();
  make();
  ASSERT_EQ(init(), hx::NoError);
  EXPECT_FALSE(fileExists(path));
  ASSERT_EQ(start(), hx::NoError);
  EXPECT_TRUE(fileExists(path));
  const std::string first = on([this] { return server->getServerKeyFingerPrint(); });
  EXPECT_TRUE(std::regex_match(first, std::regex("ssh-rsa 3072 ([0-9a-f]{2}:){15}[0-9a-f]{2}"))) << first;
  ASSERT_TRUE(owner.run([this] { server.reset(); }));
  make();
  EXPECT_EQ(on([this] { return server->getServerKeyFingerPrint(); }), first);
}

TEST_F(SftpServerTest, TheFingerprintIsThatOfTheKeyTheRealHelperServes)
{
  SftpHelperTree tree(true, "", NRVSFTP_HELPER_EXE);
  make();
  ASSERT_EQ(init(), hx::NoError);
  ASSERT_EQ(start(), hx::NoError);
  const std::string scanned = outputOf("ssh-keyscan -t rsa -p " + std::to_string(port()) +
                                       " 127.0.0.1 2>/dev/null | ssh-keygen -l -E md5 -f - 2>&1");
  // "3072 MD5:<pairs> 127.0.0.1 (RSA)"
  std::smatch parts;
  ASSERT_TRUE(std::regex_search(scanned, parts, std::regex("^(\\d+) MD5:(([0-9a-f]{2}:){15}[0-9a-f]{2}) "))) << scanned;
  const std::string fingerPrint = on([this] { return server->getServerKeyFingerPrint(); });
  EXPECT_EQ(fingerPrint, "ssh-rsa " + parts[1].str() + " " + parts[2].str());
  EXPECT_EQ(fingerPrint.size(), 60u);
}

TEST(SftpHelperLogin, WithoutATerminalTheLoginIsTheEffectiveUsersName)
{
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    const std::string name = service::ftp::helperLoginName();
    if (::write(fds[1], name.data(), name.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string name;
  char piece[256];
  for (ssize_t got; (got = ::read(fds[0], piece, sizeof piece)) > 0;) name.append(piece, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(name, effectiveUserName());
  EXPECT_NE(name, "");
}

}  // namespace
