#pragma once
// Helpers of the ssh tests: the supervisor of the build tree, the shared
// sshd of the test binary, and the check that a test leaves no ssh or
// watchrun of its own behind (their command lines name the test's folder).
#include "ProcessTestSupport.h"
#include "SshdFixture.h"
#include "TestFolders.h"
#include "threading/ManagedProcessBase.h"
#include "threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <string>

namespace sl::testing {

// A grace period that lets a test end a helper without waiting seconds.
constexpr unsigned cTestKillGraceMs = 200;

class SshTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::string watchrun = NORVALE_WATCHRUN_PATH;
    hx::threading::ManagedProcessBase::setWatchrunFolder(watchrun.substr(0, watchrun.rfind('/') + 1));
    hx::threading::ManagedProcessBase::setKillGracePeriod(cTestKillGraceMs);
  }
  void TearDown() override
  {
    EXPECT_TRUE(noneLeft()) << "an ssh or watchrun of the test still runs";
    hx::threading::ManagedProcessBase::setWatchrunFolder("");
    hx::threading::ManagedProcessBase::setKillGracePeriod(0);
    // The background reaper of ended helpers runs on the pool made on first use.
    hx::threading::ThreadPool::ReleaseSingleton();
  }

  // True once no process mentions the test's folder and the shared server
  // serves no connection any more (bounded wait).
  static bool noneLeft()
  {
    const std::string folder = norvale::testing::testFolder();
    norvale::testing::Sshd* server = norvale::testing::SshdEnvironment::running();
    return hx::threading::testing::eventually([&] {
      return norvale::testing::processesMentioning(folder).empty() &&
             (!server || norvale::testing::descendantsOf(server->pid()).empty());
    });
  }

  // The shared server; the test fails when it cannot start.
  static norvale::testing::Sshd* sshd()
  {
    norvale::testing::Sshd* server = norvale::testing::SshdEnvironment::instance();
    EXPECT_NE(server, nullptr) << norvale::testing::SshdEnvironment::startError();
    return server;
  }
};

}  // namespace sl::testing
