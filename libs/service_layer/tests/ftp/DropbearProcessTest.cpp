// The SFTP server helper as a supervised child: its path, its argument
// vector, the key file (where, which mode, what it holds, when it goes) and
// the password, which only the helper's environment carries.
#include "ftp/private/unix/DropbearProcess.h"

#include "LogCapture.h"
#include "TestFolders.h"
#include "ftp/SftpHelperTree.h"
#include "mem/Base64.h"
#include "support/FileTesting.h"
#include "threading/CommandLineConstructor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using service::DropbearProcess;
using service::testing::SftpHelperTree;

// Base64 of bytes that include NUL and high bytes, as a key record has.
const std::string kKeyBytes("\x00\x00\x00\x07ssh-rsa\x00\xff\x80 key", 18);
std::string keyText()
{
  std::string text(64, '\0');
  text.resize(static_cast<std::size_t>(
      hx::mem::Base64().encode(kKeyBytes.data(), static_cast<int>(kKeyBytes.size()), text.data(), -1)));
  return text;
}

std::string octalModeOf(const std::string& path)
{
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(info.st_mode & 07777));
  return text;
}

using service::testing::fileExists;

std::vector<std::string> callOf(DropbearProcess& process, hx::ErrorID& result)
{
  hx::threading::CommandLineConstructor line("watchrun");
  line.mItems.push_back("dropbear");
  result = process.constructCall(&line);
  return line.mItems;
}

TEST(DropbearProcess, TheHelperIsDropbearInTheApplicationFolder)
{
  const std::string previous = hx::io::Path::mApplicationDirectory;
  hx::io::Path::mApplicationDirectory = "/opt/norvale client/bin/";
  EXPECT_EQ(DropbearProcess().executablePath(), "/opt/norvale client/bin/dropbear");
  hx::io::Path::mApplicationDirectory = previous;
}

TEST(DropbearProcess, TheCallNamesAFreshOwnerOnlyKeyFileInTheTemporaryFolder)
{
  DropbearProcess process;
  process.setListeningAddress("127.0.0.1", 10002);
  process.setHostKey(keyText());
  hx::ErrorID result = hx::sl_WrongState;
  const std::vector<std::string> call = callOf(process, result);
  ASSERT_EQ(result, hx::NoError);
  const std::string key = process.keyFile();
  EXPECT_EQ(call, (std::vector<std::string>{"watchrun", "dropbear", "-r", key, "-F", "-p", "127.0.0.1:10002", "-E"}));
  const std::string tmp = std::getenv("TMPDIR");
  EXPECT_EQ(key.rfind(tmp + (tmp.back() == '/' ? "" : "/") + "tirem_dropbear_private_key_", 0), 0u) << key;
  EXPECT_EQ(octalModeOf(key), "600");
  EXPECT_EQ(norvale::testing::readFile(key), kKeyBytes);

  // A second call makes a new file and drops the first.
  callOf(process, result);
  EXPECT_NE(process.keyFile(), key);
  EXPECT_FALSE(fileExists(key));
}

TEST(DropbearProcess, DestructionDeletesTheKeyFile)
{
  std::string key;
  {
    DropbearProcess process;
    process.setHostKey(keyText());
    hx::ErrorID result = hx::sl_WrongState;
    callOf(process, result);
    key = process.keyFile();
    ASSERT_TRUE(fileExists(key));
  }
  EXPECT_FALSE(fileExists(key));
}

TEST(DropbearProcess, TheDetachedFormNamesAPidFileInsteadOfTheForeground)
{
  DropbearProcess process;
  process.setHostKey(keyText());
  process.setDetach(true);
  hx::ErrorID result = hx::sl_WrongState;
  const std::vector<std::string> call = callOf(process, result);
  ASSERT_EQ(result, hx::NoError);
  ASSERT_NE(process.pidFile(), "");
  EXPECT_NE(process.pidFile().find("tirem_dropbear_pid_"), std::string::npos);
  EXPECT_EQ(call, (std::vector<std::string>{"watchrun", "dropbear", "-r", process.keyFile(), "-P", process.pidFile(),
                                            "-p", "127.0.0.1:1235", "-E"}));
}

TEST(DropbearProcess, StartFailuresAreLogged)
{
  norvale::testing::LogCapture log;
  {
    DropbearProcess process;
    hx::ErrorID result = hx::NoError;
    callOf(process, result);
    EXPECT_EQ(result, hx::hx_WrongParameter);
    EXPECT_EQ(log.linesWith("Private key not set").size(), 1u);
  }
  const std::string previous = std::getenv("TMPDIR");
  ::setenv("TMPDIR", (norvale::testing::testFolder() + "/no such folder").c_str(), 1);
  DropbearProcess process;
  process.setHostKey(keyText());
  hx::ErrorID result = hx::NoError;
  callOf(process, result);
  ::setenv("TMPDIR", previous.c_str(), 1);
  EXPECT_EQ(result, hx::hx_CouldNotCreateFile);
  EXPECT_EQ(process.keyFile(), "");
  EXPECT_EQ(log.linesWith("Could not write private key file").size(), 1u);
}

TEST(DropbearProcess, ThePasswordIsOnlyInTheHelpersEnvironmentAndTheKeyFileGoesWithTheHelper)
{
  SftpHelperTree tree(true, "exit");
  norvale::testing::LogCapture log;
  DropbearProcess process;
  process.setHostKey(keyText());
  process.setListeningAddress("127.0.0.1", 10002);
  ASSERT_TRUE(process.setEnvironmentVariableForPassword("pw4711zz"));
  ASSERT_EQ(process.run(), hx::NoError);
  ASSERT_TRUE(tree.waitForRecord("keybytes"));
  EXPECT_EQ(tree.recorded("password"), (std::vector<std::string>{"pw4711zz"}));
  EXPECT_EQ(tree.recorded("keymode"), (std::vector<std::string>{"600"}));
  EXPECT_EQ(tree.recorded("keybytes"), (std::vector<std::string>{std::to_string(kKeyBytes.size())}));
  EXPECT_EQ(std::getenv("DROPBEAR_PASSWORD"), nullptr);
  const std::string key = process.keyFile();
  ASSERT_EQ(process.wait(false), hx::NoError);
  EXPECT_FALSE(fileExists(key));
  EXPECT_EQ(process.keyFile(), "");
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("pw4711zz"), std::string::npos) << line.text;
}

}  // namespace
