// The signature check of a package archive while its key file changes
// between checks: every change, even one to a file of the same size written
// within the same tick of the file system's clock, counts at the next check.
#include "update/SignedPackages.h"
#include "update/private/PackageSignature.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using service::PackageSignature;
using service::testing::readFile;
using service::testing::SigningKey;
using service::testing::writeFile;

class PackageSignatureTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    folder = norvale::testing::testFolder() + "/signature/";
    archive = folder + "pkg.zip";
    writeFile(archive, "the archive's bytes");
    own.signFile(archive);
    own.writePublic(folder + "own.pem");
    foreign.writePublic(folder + "foreign.pem");
  }
  void TearDown() override { PackageSignature::setTrustedKeyFile(""); }

  std::string folder, archive;
  SigningKey own, foreign;
};

TEST_F(PackageSignatureTest, EveryChangeOfTheKeyFileCountsAtTheNextCheck)
{
  const std::string ownKey = readFile(folder + "own.pem");
  const std::string foreignKey = readFile(folder + "foreign.pem");
  ASSERT_EQ(ownKey.size(), foreignKey.size());
  const char* const untrusted = "the signature is not that of a trusted key";
  const char* const noKey = "no trusted Ed25519 key in '";
  struct Row {
    const char* what;
    const char* file;  // the key file's name in the folder
    std::string text;  // written before the check, unless `removed`
    bool removed;
    bool verifies;
    const char* why;  // how the reason starts
  };
  const Row rows[] = {
      {"own key", "keys.pem", ownKey, false, true, ""},
      {"replaced by a foreign key of the same size", "keys.pem", foreignKey, false, false, untrusted},
      {"own key again", "keys.pem", ownKey, false, true, ""},
      {"a foreign key, then the own", "keys.pem", foreignKey + ownKey, false, true, ""},
      {"no key", "keys.pem", "no key in here\n", false, false, noKey},
      {"removed", "keys.pem", "", true, false, noKey},
      {"own key at the old name", "keys.pem", ownKey, false, true, ""},
      {"another file, with the foreign key", "other.pem", foreignKey, false, false, untrusted},
      {"back to the old file", "keys.pem", ownKey, false, true, ""},
  };
  for (const Row& row : rows) {
    const std::string file = folder + row.file;
    if (row.removed)
      fs::remove(file);
    else
      writeFile(file, row.text);
    PackageSignature::setTrustedKeyFile(file);
    std::string why = "unchanged";
    EXPECT_EQ(PackageSignature::verify(archive, &why), row.verifies) << row.what;
    if (row.verifies)
      EXPECT_EQ(why, "unchanged") << row.what;
    else
      EXPECT_EQ(why.rfind(row.why, 0), 0u) << row.what << ": " << why;
  }
}

}  // namespace
