// The service-restarter start mode as a child program (start_mode_probe:
// the entry point over the client's real templates) with the test's
// folders: it runs the remote host's start script found under the
// program's root, which the test writes, and ends by the script's status.
#include "startup/Templates/AsServiceRestarter.h"

#include "io/unix/Folders.h"
#include "TestFolders.h"
// Brings the service program's child-process class (nsvc::test::ChildProcess).
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using nsvc::test::ChildProcess;

std::string readWhole(const std::string& path)
{
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ServiceRestarterMode : public ::testing::Test {
protected:
  void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

  // The start script, which writes down how it was called and ends with
  // `status`.
  std::string writeScript(int status)
  {
    const std::string script = application::controller::AsServiceRestarter::startScriptPath();
    std::filesystem::create_directories(std::filesystem::path(script).parent_path());
    std::ofstream(script) << "#!/bin/sh\n"
                          << "{ echo \"count $#\"; for a in \"$@\"; do echo \"[$a]\"; done; echo \"parent $PPID\"; } > '"
                          << mSeen << "'\nexit " << status << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
  }
  // Runs the mode to its end: its exit code, its output and its pid.
  int run(std::string* output, pid_t* pid)
  {
    ChildProcess probe({START_MODE_PROBE_EXE, "--StartMode", "AsServiceRestarter", "--enableLog", "4", "32"});
    *pid = probe.pid();
    const int status = probe.wait();
    *output = probe.text(ChildProcess::Output) + probe.text(ChildProcess::Errors);
    return ChildProcess::exitCode(status);
  }

  const std::string mSeen = norvale::testing::testFolder() + "/seen.txt";
};

TEST_F(ServiceRestarterMode, TheScriptUnderTheRootGetsTheRestartArgumentAndItsStatusEndsTheProgram)
{
  const std::string script = writeScript(0);
  EXPECT_NE(script.find("/Applications/Daroza-Vevo 15.app/Contents/MacOS/startRemoteHost"), std::string::npos);
  EXPECT_EQ(script.rfind(hx::platform::resolveFolder("/"), 0), 0u) << script;
  std::string output;
  pid_t pid = -1;
  EXPECT_EQ(run(&output, &pid), 0) << output;
  EXPECT_EQ(readWhole(mSeen), "count 1\n[-restart]\nparent " + std::to_string(pid) + "\n")
      << "the script is the program's own child, started without a shell";
  EXPECT_EQ(output.find("Error: "), std::string::npos) << output;
  EXPECT_NE(output.find("got an error (hx_Quit) , leave application ... "), std::string::npos) << output;
}

TEST_F(ServiceRestarterMode, AFailingOrMissingScriptEndsTheProgramAsAnError)
{
  for (const bool missing : {false, true}) {
    std::filesystem::remove(mSeen);
    if (missing)
      std::filesystem::remove(application::controller::AsServiceRestarter::startScriptPath());
    else
      writeScript(3);
    std::string output;
    pid_t pid = -1;
    EXPECT_EQ(run(&output, &pid), 1) << output;
    EXPECT_NE(output.find("Error: Unexpected error in client.exe (hx_CouldNotStartService)"), std::string::npos)
        << output;
    EXPECT_EQ(std::filesystem::exists(mSeen), !missing);
  }
}

}  // namespace
