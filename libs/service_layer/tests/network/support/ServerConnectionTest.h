#pragma once
// The base of the tests that run the server connection with its real SSH
// network against the test binary's sshd: only inside the network
// namespace of their ctest entry (they take fixed ports), without proxy
// variables, with the application object, the serialization layer and the
// program's client key file (readable by its owner only). Main thread.
// The application object is a core one, or on demand the GUI one of the
// offscreen platform, whose clipboard the VNC viewer endpoint uses.
#include "CooperativeSleep.h"
#include "SshTesting.h"
#include "SshdFixture.h"
#include "network/support/SshLogin.h"
#include "remoteAccess/support/GuiApplication.h"
#include "lifetime/Serialization.h"
#include "private/TiremCoreApplication.h"
#include "transport/SSHClientKey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace service::testing {

// Waits on the main thread, its events running, until `done` or the limit.
template <class F>
bool waitOnMain(F done, std::chrono::seconds limit = std::chrono::seconds(40))
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    performSleepEx(5);
  }
  return true;
}

class ServerConnectionTest : public sl::testing::SshTest {
protected:
  // `entry` names the ctest entries the cases run in.
  void setUpServer(const std::string& entry, bool withClipboard = false)
  {
    if (!norvale::testing::inOwnNetworkNamespace()) GTEST_SKIP() << "takes fixed ports: runs in the ctest entries " << entry;
    SshTest::SetUp();
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
    prepareSshLogin(*mServer);
    if (withClipboard)
      mGuiApp = makeGuiApplication("service_layer_tests");
    else
      mApp = std::make_unique<hx::TiremCoreApplication>("service_layer_tests");
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
  }
  // After the test's own services are gone.
  void tearDownServer()
  {
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
    mApp.reset();
    mGuiApp.reset();
    sl::SSHClientKey::setPath("");
  }

  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<hx::TiremCoreApplication> mApp;
  std::shared_ptr<void> mGuiApp;
};

}  // namespace service::testing
