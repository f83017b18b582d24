// The deployment's list of the main service's hosts: names in order,
// comments and blanks skipped; a file others could change, a link, an
// oversized file or a line that is no host name refuses the whole list.
#include "FileTesting.h"
#include "domainmodel/impl/MainServiceHosts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using application::dm::MainServiceHosts;
using norvale::testing::inTestFolder;
using norvale::testing::writeFile;
using Names = std::vector<std::string>;

struct HostsCase {
  const char* what;
  std::string text;
  mode_t mode;
  Names expected;
};

TEST(MainServiceHosts, ReadsNamesInOrderAndRefusesWhatCouldSteerTheLogin)
{
  const HostsCase cases[] = {
      {"names in order", "127.0.0.1\ngw2.example.test\ngw3-b.example.test\n", 0644,
       {"127.0.0.1", "gw2.example.test", "gw3-b.example.test"}},
      {"comments, blanks and CR LF skipped", "# the run's hosts\r\n\r\n  127.0.0.1 \r\n\t\nlocalhost", 0600,
       {"127.0.0.1", "localhost"}},
      {"only comments", "# none\n\n", 0644, {}},
      {"group may write", "127.0.0.1\n", 0664, {}},
      {"others may write", "127.0.0.1\n", 0646, {}},
      {"an option for ssh", "127.0.0.1\n-oProxyCommand=x\n", 0644, {}},
      {"a blank inside a name", "127.0.0.1 evil.test\n", 0644, {}},
      {"a user part", "root@127.0.0.1\n", 0644, {}},
      {"too large", std::string(MainServiceHosts::cMaxBytes, '#') + "\n127.0.0.1\n", 0644, {}},
  };
  for (const HostsCase& c : cases) {
    const std::string path = inTestFolder("hosts.txt");
    ::unlink(path.c_str());
    writeFile(path, c.text, c.mode);
    ::chmod(path.c_str(), c.mode);
    EXPECT_EQ(MainServiceHosts::read(path), c.expected) << c.what;
  }
}

TEST(MainServiceHosts, MissingFileAndLinkGiveNone)
{
  EXPECT_TRUE(MainServiceHosts::read(inTestFolder("missing.txt")).empty());
  const std::string target = inTestFolder("real.txt");
  writeFile(target, "127.0.0.1\n", 0644);
  ASSERT_EQ(MainServiceHosts::read(target), Names{"127.0.0.1"});
  const std::string link = inTestFolder("link.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_TRUE(MainServiceHosts::read(link).empty());
}

TEST(MainServiceHosts, DefaultFileLiesUnderTheProgramRoot)
{
  const char* root = std::getenv("NORVALE_ROOT");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(MainServiceHosts::defaultPath(),
            std::string(root) + "/Library/Application Support/norvale/tirem/main_service_hosts.txt");
}

}  // namespace
