// The SFTP server service on the real road: the server connection with its
// SSH network against the test binary's sshd, the RPC service against the
// local service, the port redirection, and the real helper. Debian's sftp
// and curl log in at the port the server side listens on. The SOCKS5 port
// and the helper's port are searched from fixed ports: the cases run in a
// network namespace of their own (service_layer.netns.SftpServerEndToEnd).
#include "ftp/SFTP_ServerServiceImpl.h"

#include "ftp/SFTP_Server.h"

#include "LogCapture.h"
#include "TestFolders.h"
#include "ftp/SftpHelperTree.h"
#include "network/support/ServerRoadTest.h"
#include "support/FileTesting.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using service::testing::waitOnMain;

// What a shell command prints (both outputs) and its exit status.
int runShell(const std::string& command, std::string& output)
{
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 512> piece{};
  while (std::fgets(piece.data(), piece.size(), pipe)) output += piece.data();
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class SftpEndToEnd : public service::testing::ServerRoadTest {
protected:
  void SetUp() override
  {
    setUpRoad("service_layer.netns.SftpServerEndToEnd");
    if (IsSkipped() || HasFatalFailure()) return;
    mTree = std::make_unique<service::testing::SftpHelperTree>(true, "", NRVSFTP_HELPER_EXE);
    ASSERT_NO_FATAL_FAILURE(makeRoad());
    mRegistry->registerType<service::SFTP_ServerServiceImpl>();
    mSftp = mRegistry->instance<service::SFTP_ServerService>();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(waitOnMain([this] { return !mSftp->sftpServerUrl().getServer().empty() || mSftp->lastError() != hx::NoError; }));
    ASSERT_EQ(mSftp->lastError(), hx::NoError);
    mUrl = mSftp->sftpServerUrl();
    mFolder = norvale::testing::testFolder();
  }
  void TearDown() override
  {
    shutdownRoad();
    mSftp.reset();
    tearDownRoad();
    mTree.reset();
  }

  // Debian's sftp with the URL's login; the password comes from an askpass
  // script that reads a file.
  int sftp(const std::string& batch, const std::string& password, std::string& output)
  {
    norvale::testing::writeFile(mFolder + "/password", password);
    norvale::testing::writeFile(mFolder + "/askpass", "#!/bin/sh\ncat " + quoted(mFolder + "/password") + "\n");
    ::chmod((mFolder + "/askpass").c_str(), 0700);
    norvale::testing::writeFile(mFolder + "/batch", batch);
    return runShell("SSH_ASKPASS=" + quoted(mFolder + "/askpass") +
                        " SSH_ASKPASS_REQUIRE=force DISPLAY=none setsid -w sftp -F /dev/null -o BatchMode=no"
                        " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no"
                        " -o PreferredAuthentications=password -o NumberOfPasswordPrompts=1 -b " +
                        quoted(mFolder + "/batch") + " -P " + std::to_string(mUrl.getPortAsInt()) + " " +
                        quoted(mUrl.getLogin() + "@" + mUrl.getServer()) + " < /dev/null",
                    output);
  }
  // curl with the credentials on its standard input.
  int curl(const std::string& hostMd5, const std::string& path, std::string& output)
  {
    norvale::testing::writeFile(mFolder + "/curl.conf",
                                "user = \"" + mUrl.getLogin() + ":" + mUrl.getPassphrase() + "\"\n");
    return runShell("curl -sS --hostpubmd5 " + hostMd5 + " -K - " +
                        quoted("sftp://" + mUrl.getServer() + ":" + std::to_string(mUrl.getPortAsInt()) + path) +
                        " < " + quoted(mFolder + "/curl.conf"),
                    output);
  }

  norvale::testing::LogCapture mLog;
  std::unique_ptr<service::testing::SftpHelperTree> mTree;
  SmartPtr<service::SFTP_ServerService> mSftp;
  sl::Url mUrl;
  std::string mFolder;
};

TEST_F(SftpEndToEnd, SftpListsAndFetchesThroughTheServerSidePort)
{
  const auto* impl = static_cast<service::SFTP_ServerServiceImpl*>(mSftp.get());
  const int localPort = impl->server()->getCurrentPort();
  EXPECT_EQ(mUrl.getServer(), "127.0.0.1");
  EXPECT_NE(mUrl.getPortAsInt(), localPort);
  EXPECT_EQ(mUrl.getPassphrase().size(), 8u);

  const std::string home = std::getenv("HOME");
  norvale::testing::writeFile(home + "/greeting.txt", "hello through the server\n");
  std::string output;
  ASSERT_EQ(sftp("ls -1\nget greeting.txt " + quoted(mFolder + "/fetched.txt") + "\n", mUrl.getPassphrase(), output),
            0)
      << output;
  EXPECT_NE(output.find("greeting.txt"), std::string::npos) << output;
  EXPECT_EQ(norvale::testing::readFile(mFolder + "/fetched.txt"), "hello through the server\n");
  EXPECT_NE(sftp("ls\n", "wrong123", output), 0) << output;

  // The password on no command line of the helper's processes, in no log line.
  DIR* proc = ::opendir("/proc");
  ASSERT_NE(proc, nullptr);
  int helpers = 0;
  while (const dirent* entry = ::readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    const auto words = service::testing::commandLineOf(pid);
    bool ours = false;
    for (const auto& word : words) ours = ours || word == mTree->helperPath;
    if (!ours) continue;
    ++helpers;
    for (const auto& word : words) EXPECT_EQ(word.find(mUrl.getPassphrase()), std::string::npos) << word;
  }
  ::closedir(proc);
  EXPECT_GE(helpers, 1);
  for (const auto& line : mLog.lines()) EXPECT_EQ(line.text.find(mUrl.getPassphrase()), std::string::npos) << line.text;
}

TEST_F(SftpEndToEnd, CurlLogsInWithTheFingerprintsHashAndRefusesAnother)
{
  const std::string home = std::getenv("HOME");
  norvale::testing::writeFile(home + "/curl.txt", "through curl\n");
  std::string md5 = mSftp->fingerPrint();
  ASSERT_EQ(md5.rfind("ssh-rsa 3072 ", 0), 0u) << md5;
  md5 = md5.substr(13);
  md5.erase(std::remove(md5.begin(), md5.end(), ':'), md5.end());
  ASSERT_EQ(md5.size(), 32u);
  std::string output;
  EXPECT_EQ(curl(md5, "/~/curl.txt", output), 0) << output;
  EXPECT_EQ(output, "through curl\n");

  std::string changed = md5;
  changed[0] = changed[0] == '0' ? '1' : '0';
  EXPECT_NE(curl(changed, "/~/curl.txt", output), 0);
  EXPECT_EQ(output.find("through curl"), std::string::npos) << output;
}

}  // namespace
