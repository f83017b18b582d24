#include "threading/UnixTools.h"

#include "TestFolders.h"
#include "support/FileTesting.h"
#include "support/LogCapture.h"
#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using hx::ErrorID;
using namespace hx::threading::unix_tools;
using namespace hx::testsupport;

using norvale::testing::readFile;

// A writable copy of a pattern, as the functions want it.
std::vector<char> buffer(const std::string& text) { return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1); }

// A TCP socket on 127.0.0.1, bound to `port` (0: any free one) and
// optionally listening.
class LoopbackSocket {
public:
  explicit LoopbackSocket(int port = 0, bool listening = true)
  {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    if (listening && ::listen(mFd, 4) != 0) return;
    socklen_t length = sizeof address;
    ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
  }
  ~LoopbackSocket() { ::close(mFd); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  // 0 when binding failed.
  int port() const { return mPort; }

private:
  int mFd = -1;
  int mPort = 0;
};

TEST(UnixTools, TemporaryFileHoldsExactlyTheDataAndOnlyItsOwnerMayUseIt)
{
  const std::string pattern = norvale::testing::testFolder() + "/key_XXXXXX";
  const std::string data("line one\n\0binary\xff", 18);
  const mode_t previous = ::umask(0);
  auto name = buffer(pattern);
  const ErrorID result = generateTemporaryWithGivenContent(name.data(), data.data(), data.size());
  ::umask(previous);
  ASSERT_EQ(result, hx::NoError);
  const std::string path = name.data();
  EXPECT_EQ(path.size(), pattern.size());
  EXPECT_EQ(path.find("XXXXXX"), std::string::npos);
  EXPECT_EQ(readFile(path), data);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  // The next file from the same pattern is another one.
  auto second = buffer(pattern);
  ASSERT_EQ(generateTemporaryWithGivenContent(second.data(), "", 0), hx::NoError);
  EXPECT_NE(std::string(second.data()), path);
  EXPECT_EQ(readFile(second.data()), "");
}

TEST(UnixTools, PatternsThatGiveNoFileAreLogged)
{
  norvale::testing::LogCapture log;
  const std::string missingFolder = norvale::testing::testFolder() + "/missing/f_XXXXXX";
  const std::string noPlaceholders = norvale::testing::testFolder() + "/plain";
  for (const std::string& pattern : {missingFolder, noPlaceholders}) {
    auto content = buffer(pattern);
    EXPECT_EQ(generateTemporaryWithGivenContent(content.data(), "x", 1), hx::hx_CouldNotCreateFile) << pattern;
    EXPECT_EQ(std::string(content.data()), pattern) << "a name that was never made";
    EXPECT_EQ(log.linesWith("Could not generate file with pattern " + pattern).size(), 1u);
    auto name = buffer(pattern);
    EXPECT_EQ(randomFilename(name.data()), hx::hx_CouldNotCreateFile) << pattern;
    EXPECT_EQ(log.linesWith("Could not generate temporary file with pattern " + pattern).size(), 1u);
  }
}

TEST(UnixTools, AFileThatCannotBeWrittenWhollyIsRemoved)
{
  const std::string folder = norvale::testing::testFolder();
  // A file-size limit cuts the write short (root is held to it too).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousAction {};
  ::sigaction(SIGXFSZ, &ignore, &previousAction);
  rlimit previousLimit{};
  ::getrlimit(RLIMIT_FSIZE, &previousLimit);
  rlimit small = previousLimit;
  small.rlim_cur = 8;

  norvale::testing::LogCapture log;
  auto name = buffer(folder + "/cut_XXXXXX");
  const std::string data(100, 'k');
  ::setrlimit(RLIMIT_FSIZE, &small);
  const ErrorID result = generateTemporaryWithGivenContent(name.data(), data.data(), data.size());
  ::setrlimit(RLIMIT_FSIZE, &previousLimit);
  ::sigaction(SIGXFSZ, &previousAction, nullptr);

  EXPECT_EQ(result, hx::hx_CouldNotWriteFile);
  EXPECT_NE(::access(name.data(), F_OK), 0) << "the cut file stayed";
  EXPECT_EQ(log.linesWith("Could not write file " + std::string(name.data())).size(), 1u);
}

TEST(UnixTools, RandomFilenameGivesAFreshNameAndLeavesNoFile)
{
  const std::string pattern = norvale::testing::testFolder() + "/socket_XXXXXX";
  auto first = buffer(pattern);
  auto second = buffer(pattern);
  ASSERT_EQ(randomFilename(first.data()), hx::NoError);
  ASSERT_EQ(randomFilename(second.data()), hx::NoError);
  EXPECT_EQ(std::string(first.data()).find("XXXXXX"), std::string::npos);
  EXPECT_NE(std::string(first.data()), std::string(second.data()));
  EXPECT_NE(::access(first.data(), F_OK), 0);
  EXPECT_NE(::access(second.data(), F_OK), 0);
}

TEST(UnixTools, FreePortSearchSkipsTakenPortsAndEmptyRanges)
{
  // A taken port p whose successor is free right now.
  std::unique_ptr<LoopbackSocket> taken;
  int port = 0;
  for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
    taken = std::make_unique<LoopbackSocket>();
    const int candidate = taken->port();
    if (candidate <= 0 || candidate >= 65535) continue;
    if (LoopbackSocket(candidate + 1, false).port() == candidate + 1) port = candidate;
  }
  ASSERT_GT(port, 0);

  EXPECT_EQ(findNextIpv4ListeningPort(port, port + 2), port + 1);
  EXPECT_EQ(findNextIpv4ListeningPort(port, port + 1), -1) << "the only port of the range is taken";
  // A bound socket that does not listen takes its port as well.
  LoopbackSocket bound(port + 1, false);
  ASSERT_EQ(bound.port(), port + 1);
  EXPECT_EQ(findNextIpv4ListeningPort(port, port + 2), -1);

  const struct {
    int first;
    int end;
  } empty[] = {{port, port}, {port + 5, port}, {0, 1}, {-10, 0}, {65536, 70000}};
  for (const auto& range : empty)
    EXPECT_EQ(findNextIpv4ListeningPort(range.first, range.end), -1) << range.first << ".." << range.end;
}

TEST(UnixTools, ListenerExistsOnlyWhileSomethingListens)
{
  int port = 0;
  {
    LoopbackSocket listener;
    port = listener.port();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(ipv4ListenerExists(port));
  }
  EXPECT_FALSE(ipv4ListenerExists(port));
  LoopbackSocket bound(port, false);
  EXPECT_FALSE(ipv4ListenerExists(port)) << "bound, not listening";
  EXPECT_FALSE(ipv4ListenerExists(0));
  EXPECT_FALSE(ipv4ListenerExists(70000));
}

TEST(UnixTools, SocketExistsOnlyForALocalSocketItself)
{
  const std::string folder = norvale::testing::testFolder();
  const std::string socketPath = folder + "/control";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::ofstream(folder + "/file") << "x";
  ASSERT_EQ(::symlink(socketPath.c_str(), (folder + "/link").c_str()), 0);

  const struct {
    std::string path;
    bool socket;
  } cases[] = {{socketPath, true},      {folder + "/file", false}, {folder, false},
               {folder + "/link", false}, {folder + "/missing", false}};
  for (const auto& c : cases) EXPECT_EQ(socketExists(c.path), c.socket) << c.path;
  ::close(fd);
}

// Runs waitUntilNotAsync on a worker thread with a real layer timer and
// records where and in which order probes and the result ran.
class WaitUntilNotAsyncTest : public ::testing::Test {
protected:
  WaitUntilNotAsyncTest() : mTimer(16) {}

  // A probe that writes `answers` in turn, then keeps writing the last one;
  // an empty list writes nothing.
  boost::function<void(ErrorID*)> probe(std::vector<ErrorID> answers)
  {
    return [this, answers](ErrorID* status) {
      std::lock_guard<std::mutex> lock(mLock);
      mProbeThreads.push_back(pthread_self());
      if (!answers.empty()) *status = answers[std::min(mProbeThreads.size(), answers.size()) - 1];
    };
  }
  boost::function<void(ErrorID)> result()
  {
    return [this](ErrorID status) {
      {
        std::lock_guard<std::mutex> lock(mLock);
        mResult = status;
        mResultThread = pthread_self();
        ++mResults;
      }
      mDone.open();
    };
  }
  SmartPtr<hx::threading::ThreadInfo> worker() { return mWorker.thread.getHandle(); }
  size_t probes()
  {
    std::lock_guard<std::mutex> lock(mLock);
    return mProbeThreads.size();
  }
  bool allOnWorker()
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (pthread_t thread : mProbeThreads)
      if (!pthread_equal(thread, mWorker.thread.getHandle()->getNativeId())) return false;
    return pthread_equal(mResultThread, mWorker.thread.getHandle()->getNativeId());
  }

  hx::time::LayerTimer mTimer;
  RunningThread mWorker;
  std::mutex mLock;
  std::vector<pthread_t> mProbeThreads;
  ErrorID mResult = hx::NoError;
  pthread_t mResultThread{};
  int mResults = 0;
  Gate mDone;
};

TEST_F(WaitUntilNotAsyncTest, ProbesOnTheGivenThreadUntilTheStatusChanges)
{
  const ErrorID pending = hx::hx_ServiceAlreadyRunning;
  // Called from this thread: it moves to the worker.
  waitUntilNotAsync(worker(), probe({pending, pending, pending, hx::hx_FileDoesNotExists}), pending,
                    hx::time::time_ms() + 5000, result());
  ASSERT_TRUE(mDone.wait());
  EXPECT_EQ(mResult, hx::hx_FileDoesNotExists);
  EXPECT_EQ(probes(), 4u);
  EXPECT_EQ(mResults, 1);
  EXPECT_TRUE(allOnWorker());
}

TEST_F(WaitUntilNotAsyncTest, TheResultIsPostedNeverCalledFromInside)
{
  bool calledInside = true;
  ASSERT_TRUE(runOn(mWorker.thread, [&] {
    waitUntilNotAsync(worker(), probe({hx::NoError}), hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + 5000,
                      result());
    calledInside = mDone.isOpen();
  }));
  ASSERT_TRUE(mDone.wait());
  EXPECT_FALSE(calledInside);
  EXPECT_EQ(mResult, hx::NoError);
  EXPECT_EQ(probes(), 1u);
}

TEST_F(WaitUntilNotAsyncTest, AProbeThatWritesNothingEndsTheWaitWithQuit)
{
  waitUntilNotAsync(worker(), probe({}), hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + 5000, result());
  ASSERT_TRUE(mDone.wait());
  EXPECT_EQ(mResult, hx::hx_Quit);
  EXPECT_EQ(probes(), 1u);
}

TEST_F(WaitUntilNotAsyncTest, APassedDeadlineGivesTimeOutAfterOneProbe)
{
  const ErrorID pending = hx::hx_ServiceAlreadyRunning;
  waitUntilNotAsync(worker(), probe({pending}), pending, hx::time::time_ms(), result());
  ASSERT_TRUE(mDone.wait());
  EXPECT_EQ(mResult, hx::sl_TimeOut);
  EXPECT_EQ(probes(), 1u);
}

TEST_F(WaitUntilNotAsyncTest, APendingStatusUntilTheDeadlineGivesTimeOut)
{
  const ErrorID pending = hx::hx_ServiceAlreadyRunning;
  const std::uint64_t start = hx::time::time_ms();
  waitUntilNotAsync(worker(), probe({pending}), pending, start + 60, result());
  ASSERT_TRUE(mDone.wait());
  EXPECT_EQ(mResult, hx::sl_TimeOut);
  EXPECT_GE(hx::time::time_ms(), start + 60);
  EXPECT_GE(probes(), 2u);
  EXPECT_EQ(mResults, 1);
  EXPECT_TRUE(allOnWorker());
}

}  // namespace
