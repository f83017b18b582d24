// SFTP through the helper with Debian's sftp and curl: the home folder,
// transfers with equal bytes, folder and file changes, two sessions at once,
// and the served key as Dropbear's tools and ssh-keygen see it.
#include "support/HelperTesting.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nsftp::test {
namespace {

// Bytes that differ everywhere, so that a shifted or dropped block shows.
std::string patternBytes(std::size_t size)
{
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::memcpy(bytes.data() + i, &state, 8);
  }
  return bytes;
}

TEST(SftpSession, StartsInHomeAndMovesFilesWithEqualBytes)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  const std::string client = norvale::testing::testFolder() + "/client";
  mkdir(client.c_str(), 0700);
  const std::string big = patternBytes(kBigFile);
  writeFile(client + "/big.bin", big);
  writeFile(homeFolder() + "/listed.txt", "listed\n");

  std::string output;
  ASSERT_EQ(helper.sftp("pwd\nls -1\nput " + client + "/big.bin up.bin\nget up.bin " + client + "/down.bin\n", output), 0)
      << output << helper.log();
  EXPECT_NE(output.find("Remote working directory: " + homeFolder()), std::string::npos) << output;
  EXPECT_NE(output.find("listed.txt"), std::string::npos) << output;
  EXPECT_TRUE(readFile(homeFolder() + "/up.bin") == big);
  EXPECT_TRUE(readFile(client + "/down.bin") == big);

  ASSERT_EQ(helper.sftp("mkdir d\nrename up.bin d/moved.bin\nls -1 d\n", output), 0) << output;
  EXPECT_NE(output.find("moved.bin"), std::string::npos) << output;
  EXPECT_FALSE(fileExists(homeFolder() + "/up.bin"));
  struct stat moved {};
  EXPECT_EQ(stat((homeFolder() + "/d/moved.bin").c_str(), &moved), 0);
  EXPECT_EQ(static_cast<std::size_t>(moved.st_size), kBigFile);
  ASSERT_EQ(helper.sftp("rm d/moved.bin\nrmdir d\n", output), 0) << output;
  EXPECT_FALSE(fileExists(homeFolder() + "/d"));
  // A failing command fails the batch: the helper passes errors on.
  EXPECT_NE(helper.sftp("rmdir d\n", output), 0) << output;

  EXPECT_EQ(helper.stop(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

TEST(SftpSession, TwoSessionsAtOnce)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  const std::string folder = norvale::testing::testFolder();
  writeFile(folder + "/a.txt", "first session\n");
  writeFile(folder + "/b.txt", "second session\n");

  // The first session stays open while the second one runs from start to
  // end.
  OpenSession first(helper);
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.send("put " + folder + "/a.txt a.txt\n"));
  ASSERT_TRUE(eventually([] { return readFile(homeFolder() + "/a.txt") == "first session\n"; })) << first.output();

  std::string output;
  EXPECT_EQ(helper.sftp("put " + folder + "/b.txt b.txt\nget a.txt " + folder + "/a-copy.txt\n", output), 0) << output;
  EXPECT_EQ(descendantsNamed(helper.pid(), "sftp-server").size(), 1u);

  ASSERT_TRUE(first.send("get b.txt " + folder + "/b-copy.txt\n"));
  EXPECT_EQ(first.finish(), 0) << first.output();
  EXPECT_EQ(readFile(folder + "/a-copy.txt"), "first session\n");
  EXPECT_EQ(readFile(folder + "/b-copy.txt"), "second session\n");
  EXPECT_EQ(helper.stop(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

// The MD5 fingerprint in the form curl takes (32 hex digits) of a known-hosts
// text, through ssh-keygen.
std::string md5Fingerprint(const std::string& knownHostsPath)
{
  std::string output;
  EXPECT_EQ(run({"ssh-keygen", "-l", "-E", "md5", "-f", knownHostsPath}, output), 0) << output;
  const auto at = output.find("MD5:");
  std::string hex;
  for (std::size_t i = at + 4; at != std::string::npos && i < output.size() && output[i] != ' '; ++i)
    if (output[i] != ':') hex.push_back(output[i]);
  return hex;
}

TEST(SftpSession, ServesADropbearkeyKeyWithTheFingerprintCurlChecks)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  const std::string folder = norvale::testing::testFolder();
  std::string output;
  ASSERT_EQ(run({"dropbearkey", "-t", "rsa", "-s", "2048", "-f", folder + "/dropbear_key"}, output), 0) << output;
  ASSERT_EQ(run({"dropbearconvert", "dropbear", "openssh", folder + "/dropbear_key", folder + "/openssh_key"}, output), 0);
  helper.setKey(readFile(folder + "/dropbear_key"));
  ASSERT_TRUE(helper.start()) << helper.log();

  ASSERT_EQ(run({"ssh-keyscan", "-t", "rsa", "-p", std::to_string(helper.port()), "127.0.0.1"}, output), 0) << output;
  const auto keyAt = output.find("ssh-rsa ");
  ASSERT_NE(keyAt, std::string::npos) << output;
  const std::string served = output.substr(keyAt, output.find('\n', keyAt) - keyAt);
  std::string expected;
  ASSERT_EQ(run({"ssh-keygen", "-y", "-f", folder + "/openssh_key"}, expected), 0);
  EXPECT_EQ(served, expected.substr(0, expected.find_first_of(" \n", 8)));

  writeFile(folder + "/known_hosts", "127.0.0.1 " + served + "\n");
  const std::string md5 = md5Fingerprint(folder + "/known_hosts");
  ASSERT_EQ(md5.size(), 32u) << md5;
  std::string wrong = md5;
  wrong[0] = wrong[0] == '0' ? '1' : '0';

  writeFile(homeFolder() + "/file.txt", "through curl\n");
  // curl takes the login from a config on its standard input.
  writeFile(folder + "/curl.conf", "user = \"" + Helper::userName() + ":" + Helper::kPassword + "\"\n");
  const std::string url = "sftp://127.0.0.1:" + std::to_string(helper.port()) + "/~/file.txt";
  for (const auto& [hash, accepted] : {std::pair{md5, true}, std::pair{wrong, false}}) {
    SCOPED_TRACE(accepted ? "right hash" : "wrong hash");
    const std::string target = folder + "/curl-" + hash + ".txt";
    const int code = run({"curl", "-sS", "--insecure", "--hostpubmd5", hash, "-K", "-", "-o", target, url}, output, {},
                         folder + "/curl.conf");
    if (accepted) {
      EXPECT_EQ(code, 0) << output;
      EXPECT_EQ(readFile(target), "through curl\n");
    } else {
      EXPECT_NE(code, 0) << output;
      EXPECT_FALSE(fileExists(target));
    }
  }
  EXPECT_EQ(helper.stop(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

}  // namespace
}  // namespace nsftp::test
