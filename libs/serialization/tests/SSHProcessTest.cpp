// One ssh run: its argument lists, the values it refuses, its temporary
// files, the control socket checks, the mapping of ssh's error output, and
// real runs of the system's ssh against the test binary's sshd.
#include "unix/SSHProcess.h"

#include "FileTesting.h"
#include "LogCapture.h"
#include "SshTesting.h"
#include "ThreadSupport.h"
#include "threading/CommandLineConstructor.h"
#include "threading/UnixTools.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using hx::ErrorID;
using hx::threading::CommandLineConstructor;
using norvale::testing::LogCapture;
using sl::SSHProcess;
using Args = std::vector<std::string>;

// Exposes the captured error output, which only ssh's end fills otherwise.
class ProcessWithOutput : public SSHProcess {
public:
  void setErrorOutput(const std::string& text) { mStdErrText = text; }
  int state() const { return mState; }
};

Args argumentsOf(const SSHProcess& process)
{
  CommandLineConstructor line;
  process.constructCommandLineInto(&line);
  return line.mItems;
}

std::string tmpFolder() { return norvale::testing::testFolder() + "/tmp"; }

// The names in the test's temporary folder.
std::vector<std::string> temporaryEntries()
{
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(tmpFolder().c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

// A listening local socket at `path`; the descriptor, closed by the caller.
int bindSocket(const std::string& path)
{
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void fillMaster(SSHProcess& p, int port)
{
  p.mHost = "srv";
  p.mUser = "u";
  p.mPort = port;
  p.mControlMaster = true;
  p.mNoHostIpCheck = true;
  p.mKeyFilePath = "/tmp/tirem_Key_abcdef";
  p.mKnownHostsFilePath = "/tmp/tirem_KnownHost_abcdef";
  p.mControlSocketPath = "/tmp/tirem_SSH_Socket_abcdef";
}

// The forwarding clients as the tunnel makes them: background, no keys, no
// user, the master's socket.
void fillClient(SSHProcess& p)
{
  p.mHost = "srv";
  p.mBackground = true;
  p.mControlSocketPath = "/tmp/tirem_SSH_Socket_abcdef";
}

TEST(SSHProcessArguments, EachKindOfRunGivesItsArgumentList)
{
  const Args clientHead{"-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-N", "-f",
                        "-o", "ExitOnForwardFailure=yes", "-S", "/tmp/tirem_SSH_Socket_abcdef"};
  auto with = [](Args head, const Args& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const struct Case {
    const char* name;
    std::function<void(SSHProcess&)> fill;
    Args expected;
  } cases[] = {
      {"master on port 22 with both keys", [](SSHProcess& p) { fillMaster(p, 22); },
       {"-i", "/tmp/tirem_Key_abcdef", "-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-oUser=u", "-N",
        "-M", "-o", "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7", "-S", "/tmp/tirem_SSH_Socket_abcdef",
        "-o", "UserKnownHostsFile=/tmp/tirem_KnownHost_abcdef", "-o", "CheckHostIP=no", "srv"}},
      {"master on port 2222", [](SSHProcess& p) { fillMaster(p, 2222); },
       {"-i", "/tmp/tirem_Key_abcdef", "-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-oUser=u", "-N",
        "-p", "2222", "-M", "-o", "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7", "-S",
        "/tmp/tirem_SSH_Socket_abcdef", "-o", "UserKnownHostsFile=/tmp/tirem_KnownHost_abcdef", "-o",
        "CheckHostIP=no", "srv"}},
      {"local forwarding client",
       [](SSHProcess& p) {
         fillClient(p);
         p.mLocalForwarding = {{"127.0.0.1", 15000}, "target", 8080};
       },
       with(clientHead, {"-L", "127.0.0.1:15000:target:8080", "srv"})},
      {"dynamic forwarding client",
       [](SSHProcess& p) {
         fillClient(p);
         p.mDynamicForwarding = {"127.0.0.1", 15500};
       },
       with(clientHead, {"-D", "127.0.0.1:15500", "srv"})},
      {"remote forwarding client",
       [](SSHProcess& p) {
         fillClient(p);
         p.mRemoteForwarding = {{"127.0.0.1", 40123}, "localhost", 5900};
       },
       with(clientHead, {"-R", "127.0.0.1:40123:localhost:5900", "srv"})},
      {"remote command without the no-command flag",
       [](SSHProcess& p) {
         p.mHost = "srv";
         p.mNoCommand = false;
         p.mCommand = "uptime";
       },
       {"-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-o", "ExitOnForwardFailure=yes", "srv", "uptime"}},
  };
  for (const auto& c : cases) {
    SSHProcess process;
    c.fill(process);
    EXPECT_EQ(argumentsOf(process), c.expected) << c.name;
    // Nothing of the object's own: the paths were given, not made.
    process.mKeyFilePath.clear();
    process.mKnownHostsFilePath.clear();
    process.mControlSocketPath.clear();
  }
}

TEST(SSHProcessArguments, ForwardingTexts)
{
  EXPECT_EQ((SSHProcess::ListeningSetting{"", 15500}.toString()), "15500");
  EXPECT_EQ((SSHProcess::ListeningSetting{"127.0.0.1", 15500}.toString()), "127.0.0.1:15500");
  EXPECT_EQ((SSHProcess::ForwardingSetting{{"127.0.0.1", 15000}, "srv", 22}.toString()), "127.0.0.1:15000:srv:22");
  EXPECT_EQ((SSHProcess::ForwardingSetting{{"", 4711}, "10.0.0.1", 80}.toString()), "4711:10.0.0.1:80");
}

TEST(SSHProcessArguments, AMasterWithoutSocketIsLoggedAndTheListGoesOn)
{
  LogCapture log;
  SSHProcess process;
  process.mHost = "srv";
  process.mControlMaster = true;
  EXPECT_EQ(argumentsOf(process), (Args{"-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-N", "-M", "-o",
                                        "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7", "srv"}));
  EXPECT_EQ(log.linesWith("Bad: Being control master, but no control socket set").size(), 1u);
}

class SSHProcessRun : public sl::testing::SshTest {};

TEST_F(SSHProcessRun, RefusedValuesStartNothingAndWriteNoFile)
{
  const struct Case {
    const char* name;
    std::function<void(SSHProcess&)> spoil;
    const char* logged;
  } cases[] = {
      {"no host", [](SSHProcess& p) { p.mHost.clear(); }, "No host given"},
      {"host read as an option", [](SSHProcess& p) { p.mHost = "-oProxyCommand=touch /tmp/x"; }, "Refusing"},
      {"host with a blank", [](SSHProcess& p) { p.mHost = "srv other"; }, "Refusing"},
      {"host with a quote", [](SSHProcess& p) { p.mHost = "srv\""; }, "Refusing"},
      {"host with a line end", [](SSHProcess& p) { p.mHost = "srv\nx"; }, "Refusing"},
      {"user read as an option", [](SSHProcess& p) { p.mUser = "-F/etc/passwd"; }, "Refusing"},
      {"user with a tab", [](SSHProcess& p) { p.mUser = "u\tv"; }, "Refusing"},
      {"user with a single quote", [](SSHProcess& p) { p.mUser = "o'neil"; }, "Refusing"},
      {"local target read as an option",
       [](SSHProcess& p) { p.mLocalForwarding = {{"127.0.0.1", 15000}, "-x", 80}; }, "Refusing"},
      {"remote target with a control character",
       [](SSHProcess& p) { p.mRemoteForwarding = {{"127.0.0.1", 40000}, std::string("lo\x01", 3), 80}; },
       "Refusing"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    {
      ProcessWithOutput process;
      process.mHost = "127.0.0.1";
      process.mUser = "u";
      process.mControlMaster = true;
      process.mClientPrivateKey = "key";
      process.mServerPublicKey = "* ssh-ed25519 AAAA";
      c.spoil(process);
      EXPECT_EQ(process.run(), hx::hx_WrongParameter) << c.name;
      EXPECT_EQ(process.state(), SSHProcess::NOT_STARTED) << c.name;
      EXPECT_TRUE(process.mKeyFilePath.empty() && process.mKnownHostsFilePath.empty() &&
                  process.mControlSocketPath.empty())
          << c.name;
      EXPECT_TRUE(temporaryEntries().empty()) << c.name;
    }
    EXPECT_EQ(log.linesWith(c.logged).size(), 1u) << c.name;
  }
}

TEST_F(SSHProcessRun, FilesHoldExactlyTheTextAndGoWithTheObject)
{
  const std::string key = "-----BEGIN RSA PRIVATE KEY-----\r\nMIIE\r\n-----END RSA PRIVATE KEY-----\r\n";
  const std::string hosts = "* ssh-ed25519 AAAAC3Nza test\n";
  std::string keyPath, hostsPath, socketPath;
  {
    ProcessWithOutput process;
    process.mHost = "srv";
    process.mControlMaster = true;
    process.mClientPrivateKey = key;
    process.mServerPublicKey = hosts;
    CommandLineConstructor line;
    ASSERT_EQ(process.constructCall(&line), hx::NoError);
    keyPath = process.mKeyFilePath;
    hostsPath = process.mKnownHostsFilePath;
    socketPath = process.mControlSocketPath;
    EXPECT_EQ(keyPath.rfind(tmpFolder() + "/tirem_Key_", 0), 0u) << keyPath;
    EXPECT_EQ(hostsPath.rfind(tmpFolder() + "/tirem_KnownHost_", 0), 0u) << hostsPath;
    EXPECT_EQ(socketPath.rfind(tmpFolder() + "/tirem_SSH_Socket_", 0), 0u) << socketPath;
    EXPECT_EQ(norvale::testing::readFile(keyPath), key);
    EXPECT_EQ(norvale::testing::readFile(hostsPath), hosts);
    EXPECT_EQ(norvale::testing::modeOf(keyPath), 0600);
    EXPECT_EQ(norvale::testing::modeOf(hostsPath), 0600);
    // Only the name is reserved: ssh makes the socket.
    EXPECT_FALSE(norvale::testing::entryExists(socketPath));
    EXPECT_EQ(line.mItems, argumentsOf(process));
    EXPECT_EQ(line.mItems[0], "-i");
    EXPECT_EQ(line.mItems[1], keyPath);
  }
  EXPECT_FALSE(norvale::testing::entryExists(keyPath));
  EXPECT_FALSE(norvale::testing::entryExists(hostsPath));
}

TEST_F(SSHProcessRun, FilesThatCannotBeMadeAreLoggedAndTheirOptionsLeftOff)
{
  setenv("TMPDIR", (tmpFolder() + "/missing").c_str(), 1);
  LogCapture log;
  ProcessWithOutput process;
  process.mHost = "srv";
  process.mClientPrivateKey = "key";
  process.mServerPublicKey = "hosts";
  CommandLineConstructor line;
  ASSERT_EQ(process.constructCall(&line), hx::NoError);
  EXPECT_EQ(log.linesWith("Very bad, cannot create key file").size(), 2u);
  EXPECT_EQ(line.mItems, (Args{"-o", "BatchMode=yes", "-o", "PasswordAuthentication=no", "-N", "-o",
                               "ExitOnForwardFailure=yes", "srv"}));
}

TEST_F(SSHProcessRun, OnlyAMasterDeletesTheControlSocket)
{
  const std::string socketPath = tmpFolder() + "/tirem_SSH_Socket_test01";
  for (bool master : {false, true}) {
    const int fd = bindSocket(socketPath);
    ASSERT_GE(fd, 0);
    {
      SSHProcess process;
      process.mControlMaster = master;
      process.mControlSocketPath = socketPath;
    }
    EXPECT_EQ(hx::threading::unix_tools::socketExists(socketPath), !master) << "master " << master;
    ::close(fd);
    ::unlink(socketPath.c_str());
  }
}

TEST_F(SSHProcessRun, ControlSocketChecksGuardAndTimeOut)
{
  // A helper that only waits, so that the process runs while the socket
  // comes and goes under the test's control.
  const std::string helper = norvale::testing::inTestFolder("waiting-ssh");
  norvale::testing::writeFile(helper, "#!/bin/sh\nexec sleep 30\n", 0755);
  SSHProcess::setExecutable(helper);
  LogCapture log;
  {
    SSHProcess process;
    process.mHost = "srv";
    EXPECT_EQ(process.controlSocketExists(), hx::sl_WrongState);
    EXPECT_EQ(process.waitForControlSocket(10), hx::sl_WrongState);
    EXPECT_EQ(log.linesWith("Bad state").size(), 2u);
    ASSERT_EQ(process.run(), hx::NoError);
    EXPECT_EQ(process.controlSocketExists(), hx::hx_NotInitialized);
    EXPECT_EQ(process.waitForControlSocket(10), hx::hx_NotInitialized);
    EXPECT_EQ(log.linesWith("No control socket set").size(), 2u);

    process.mControlSocketPath = tmpFolder() + "/tirem_SSH_Socket_test02";
    EXPECT_EQ(process.controlSocketExists(), hx::hx_FileDoesNotExists);
    EXPECT_EQ(process.waitForControlSocket(60), hx::sl_TimeOut);
    // A plain file of that name is no socket.
    norvale::testing::writeFile(process.mControlSocketPath, "", 0600);
    EXPECT_EQ(process.controlSocketExists(), hx::hx_FileDoesNotExists);
    ::unlink(process.mControlSocketPath.c_str());
    const int fd = bindSocket(process.mControlSocketPath);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(process.controlSocketExists(), hx::NoError);
    EXPECT_EQ(process.waitForControlSocket(0), hx::NoError);
    ::close(fd);
    EXPECT_EQ(process.kill(), hx::NoError);
  }
  SSHProcess::setExecutable("");
}

TEST(SSHProcessErrors, TheFirstMatchingRowOfTheErrorOutputWins)
{
  const struct Case {
    std::string output;
    ErrorID expected;
  } cases[] = {
      {"", hx::NoError},
      {"ssh: Could not resolve hostname nowhere: Name or service not known\r\n", hx::sl_ServerNotFound},
      {"ssh: connect to host 127.0.0.1 port 1: Connection refused\r\n", hx::sl_ConnectionRefused},
      {"root@127.0.0.1: Permission denied (publickey).\r\n", hx::sl_WrongSSHTunnelCredentials},
      {"Connection closed by remote host\r\n", hx::sl_DisconnectByServer},
      {"ssh: connect to host 10.0.0.1 port 22: Connection timed out\r\n", hx::sl_TimeOut},
      {"Host key verification failed.\r\n", hx::sl_ServerCertificateCorrupted},
      {"Permission denied\nConnection timed out\n", hx::sl_WrongSSHTunnelCredentials},
      {"Connection timed out\nPermission denied\n", hx::sl_WrongSSHTunnelCredentials},
      {"Host key verification failed.\nConnection refused\n", hx::sl_ConnectionRefused},
      {"   \r\n\t ", hx::hx_UnknownOsNetworkError},
      {"kex_exchange_identification: read: Connection reset by peer", hx::hx_UnknownOsNetworkError},
  };
  for (const auto& c : cases) {
    ProcessWithOutput process;
    process.setErrorOutput(c.output);
    EXPECT_EQ(process.sshError(), c.expected) << "[" << c.output << "]";
  }
}

// The system's ssh against the shared sshd. Each run ends by itself.
class SSHProcessAgainstSshd : public sl::testing::SshTest {
protected:
  void fillFor(SSHProcess& process, int port)
  {
    process.mHost = "127.0.0.1";
    process.mPort = port;
    process.mUser = mServer->user();
    process.mClientPrivateKey = mServer->clientPrivateKey();
    process.mServerPublicKey = mServer->knownHosts();
    process.mNoHostIpCheck = true;
    process.mControlMaster = true;
  }
  // Runs to the end and returns what its error output names.
  ErrorID failureOf(SSHProcess& process)
  {
    EXPECT_EQ(process.run(), hx::NoError);
    EXPECT_EQ(process.wait(false), hx::NoError);
    EXPECT_EQ(process.exitCode(), 255) << process.errorOutput();
    return process.sshError();
  }
  void SetUp() override
  {
    SshTest::SetUp();
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
  }
  norvale::testing::Sshd* mServer = nullptr;
};

TEST_F(SSHProcessAgainstSshd, AMasterStandsOnceItsControlSocketExists)
{
  SSHProcess process;
  fillFor(process, mServer->port());
  ASSERT_EQ(process.run(), hx::NoError);
  ASSERT_EQ(process.waitForControlSocket(static_cast<int>(hx::testsupport::cLimitMs)), hx::NoError)
      << process.errorOutput();
  EXPECT_EQ(process.wait(true), hx::hx_ServiceAlreadyRunning);
  EXPECT_EQ(process.kill(), hx::NoError);
}

TEST_F(SSHProcessAgainstSshd, AClosedPortIsRefused)
{
  SSHProcess process;
  fillFor(process, mServer->port());
  // A port that nobody listens on: the server's own port after it was
  // bound and closed by another socket would race; port 1 needs root to
  // listen and nothing here does.
  process.mPort = 1;
  EXPECT_EQ(failureOf(process), hx::sl_ConnectionRefused);
}

TEST_F(SSHProcessAgainstSshd, AWrongClientKeyIsAWrongCredential)
{
  SSHProcess process;
  fillFor(process, mServer->port());
  // A valid private key that the server does not accept: its host key.
  process.mClientPrivateKey = norvale::testing::readFile(mServer->folder() + "/host_key");
  EXPECT_EQ(failureOf(process), hx::sl_WrongSSHTunnelCredentials);
}

TEST_F(SSHProcessAgainstSshd, AnotherHostKeyIsACorruptServerCertificate)
{
  SSHProcess process;
  fillFor(process, mServer->port());
  process.mServerPublicKey = mServer->foreignKnownHosts();
  ASSERT_FALSE(process.mServerPublicKey.empty());
  EXPECT_EQ(failureOf(process), hx::sl_ServerCertificateCorrupted);
}

}  // namespace
