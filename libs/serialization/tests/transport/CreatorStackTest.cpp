#include "transport/CurlInterface.h"
#include "transport/SocketInterface.h"
#include "transport/SocketWaitSet.h"
#include "transport/detection/DetectionInterface.h"
#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/Route.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using sl::CurlInterface;

// A curl stand-in that only tells which creator made it.
class TaggedCurl : public CurlInterface {
public:
  explicit TaggedCurl(char tag) : mTag(tag) {}
  CURL* CURL_EASY_INIT() override { return nullptr; }
  using CurlInterface::CURL_EASY_SETOPT;
  CURLcode CURL_EASY_SETOPT(CURLoption, const void*) override { return CURLE_OK; }
  CURLcode CURL_EASY_SETOPT(CURLoption, long) override { return CURLE_OK; }
  CURLcode CURL_EASY_SETOPT(CURLoption, Callback) override { return CURLE_OK; }
  CURLcode CURL_EASY_PERFORM() override { return CURLE_OK; }
  CURLcode CURL_EASY_GETINFO(CURLINFO, void*) override { return CURLE_OK; }
  curl_slist* CURL_SLIST_APPEND(curl_slist* list, const char*) override { return list; }
  void CURL_SLIST_FREE_ALL(curl_slist*) override {}
  void CURL_EASY_CLEANUP() override {}
  bool needSshNetwork() override { return false; }
  char mTag;
};

CurlInterface::Pointer makeF() { return CurlInterface::Pointer(new TaggedCurl('f')); }
CurlInterface::Pointer makeG() { return CurlInterface::Pointer(new TaggedCurl('g')); }

// The tag of what the type's stack creates; '-' for nothing.
char top(CurlInterface::CurlInterfaceType type)
{
  const CurlInterface::Pointer made = CurlInterface::createCurlWrapper(type);
  return made.get() != nullptr ? static_cast<TaggedCurl*>(made.get())->mTag : '-';
}

std::string tops()
{
  std::string out;
  for (auto type : {CurlInterface::CURL_GENERAL, CurlInterface::CURL_HTTP_REQUEST, CurlInterface::CURL_FILE_REQUEST,
                    CurlInterface::CURL_DETECTION})
    out += top(type);
  return out;
}

TEST(CreatorStack, CurlTypeZeroActsOnAllFourStacks)
{
  norvale::testing::LogCapture log;
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES, makeF);
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_GENERAL, makeF);
  EXPECT_EQ(tops(), "ffff");

  // Popping type 1 once still leaves f on stack 1.
  CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_GENERAL);
  EXPECT_EQ(tops(), "ffff");

  // Back to f twice on stack 1: popping type 0 once leaves stack 1 with one
  // entry and the others empty.
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_GENERAL, makeF);
  CurlInterface::popCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES);
  EXPECT_EQ(tops(), "f---");
  CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_GENERAL);
  EXPECT_EQ(tops(), "----");
  // Each create on an empty stack logged one error line.
  EXPECT_EQ(log.linesWith("no creator registered for curl").size(), 3u + 4u);

  // Popping empty stacks changes nothing; a type only changes its own stack.
  CurlInterface::popCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES);
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES, makeG);
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_FILE_REQUEST, makeF);
  EXPECT_EQ(tops(), "ggfg");
  CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_FILE_REQUEST);
  EXPECT_EQ(tops(), "gggg");
  CurlInterface::popCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES);
  // A type that has no stack at all.
  EXPECT_EQ(CurlInterface::createCurlWrapper(CurlInterface::CurlInterfaceType(9)).get(), nullptr);
}

class FakeSocket : public sl::SocketInterface {
public:
  bool resolveDNSName(const std::string&, std::string&) override { return false; }
  int connect(int, const sockaddr*, socklen_t) override { return -1; }
  int select(int, sl::SocketHandleSet*, sl::SocketHandleSet*, sl::SocketHandleSet*, const sl::SocketTimeValue*) override
  {
    return 0;
  }
  ssize_t send(int, const void*, std::size_t, int) override { return -1; }
  ssize_t recv(int, void*, std::size_t, int) override { return -1; }
};

class FakeOsSource : public sl::OsSpecificDetectInternetSettingsInterface {
public:
  bool detectProxyFromOsSettings(std::string&, std::string&, std::string&, std::string&) override { return false; }
  bool findProxyByPac(const std::string&, std::string&, std::string&) override { return false; }
  bool getPACFileLocationFromRegistry(char*) override { return false; }
  bool GetCurrentUserAndDomain(std::string&, std::string&) override { return false; }
  bool GetInternetConnectionState(unsigned long&) override { return false; }
  bool DialUpInternet() override { return false; }
};

// Builds its parts in the production detection's order: curl (type 4),
// socket, OS source, each from its own registry while the detection
// registry's lock is held.
class LayeredDetection : public sl::DetectionInterface {
public:
  LayeredDetection()
      : mCurl(CurlInterface::createCurlWrapper(CurlInterface::CURL_DETECTION)),
        mSocket(sl::SocketInterface::createSocketWrapper()),
        mOs(sl::OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper())
  {
  }
  sl::Route detect(const sl::Route& route) override { return route; }
  void cancel() override {}
  void checkRoute(sl::Route&) override {}
  bool complete() const { return mCurl.get() && mSocket.get() && mOs.get(); }

private:
  CurlInterface::Pointer mCurl;
  sl::SocketInterface::Pointer mSocket;
  sl::OsSpecificDetectInternetSettingsInterface::Pointer mOs;
};

sl::SocketInterface::Pointer makeSocket() { return sl::SocketInterface::Pointer(new FakeSocket()); }
sl::OsSpecificDetectInternetSettingsInterface::Pointer makeOs()
{
  return sl::OsSpecificDetectInternetSettingsInterface::Pointer(new FakeOsSource());
}
sl::DetectionInterface::Pointer makeDetection() { return sl::DetectionInterface::Pointer(new LayeredDetection()); }

TEST(CreatorStack, NestedCreatesAndPushesOnOtherThreadsDoNotDeadlock)
{
  // The bottom entries stay while the threads push and pop above them.
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_DETECTION, makeF);
  sl::SocketInterface::pushCreateSocketWrapperMethod(makeSocket);
  sl::OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(makeOs);
  sl::DetectionInterface::pushCreateDetectionMethod(makeDetection);

  constexpr int cRounds = 300;
  std::atomic<int> incomplete{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < cRounds; ++n) {
        const sl::DetectionInterface::Pointer made = sl::DetectionInterface::createDetection();
        if (!made.get() || !static_cast<LayeredDetection*>(made.get())->complete()) ++incomplete;
      }
    });
  }
  threads.emplace_back([] {
    for (int n = 0; n < cRounds; ++n) {
      CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES, makeG);
      CurlInterface::popCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES);
    }
  });
  threads.emplace_back([] {
    for (int n = 0; n < cRounds; ++n) {
      sl::SocketInterface::pushCreateSocketWrapperMethod(makeSocket);
      sl::OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(makeOs);
      sl::OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
      sl::SocketInterface::popCreateSocketWrapperMethod();
    }
  });
  threads.emplace_back([] {
    for (int n = 0; n < cRounds; ++n) {
      sl::DetectionInterface::pushCreateDetectionMethod(makeDetection);
      sl::DetectionInterface::popCreateDetectionMethod();
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(incomplete.load(), 0);

  sl::DetectionInterface::popCreateDetectionMethod();
  sl::OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
  sl::SocketInterface::popCreateSocketWrapperMethod();
  CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_DETECTION);
}

TEST(CreatorStack, EmptyStacksGiveNothingAndPopIsHarmless)
{
  norvale::testing::LogCapture log;
  sl::DetectionInterface::popCreateDetectionMethod();
  sl::SocketInterface::popCreateSocketWrapperMethod();
  EXPECT_EQ(sl::DetectionInterface::createDetection().get(), nullptr);
  EXPECT_EQ(sl::SocketInterface::createSocketWrapper().get(), nullptr);
  EXPECT_EQ(sl::OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper().get(), nullptr);
  const auto lines = log.linesWith("no creator registered for");
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_EQ(line.level, 1);
}

}  // namespace
