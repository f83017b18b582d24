// The SFTP server's host key: a new key per user in the helper's record
// form, its fingerprint, the stored file (mode, reuse, links never
// followed, damaged files replaced) and the refusal of malformed records.
#include "ftp/private/HostKey.h"

#include "LogCapture.h"
#include "TestFolders.h"
#include "mem/Base64.h"
#include "support/FileTesting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using service::ftp::HostKey;
using norvale::testing::readFile;

std::string decode(const std::string& text)
{
  std::string bytes(text.size(), '\0');
  bytes.resize(static_cast<std::size_t>(hx::mem::Base64().decode(text.data(), static_cast<int>(text.size()), bytes.data())));
  return bytes;
}

std::string encode(const std::string& bytes)
{
  std::string text(bytes.size() * 2 + 8, '\0');
  text.resize(static_cast<std::size_t>(hx::mem::Base64().encode(bytes.data(), static_cast<int>(bytes.size()), text.data(), -1)));
  return text;
}

// The record's fields: the type, then e, n, d, p, q.
std::vector<std::string> fieldsOf(const std::string& record)
{
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at + 4 <= record.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(record.data() + at);
    const std::size_t n = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    fields.push_back(record.substr(at + 4, n));
    at += 4 + n;
  }
  return fields;
}

std::string recordOf(const std::vector<std::string>& fields)
{
  std::string record;
  for (const auto& f : fields) {
    const auto n = static_cast<std::uint32_t>(f.size());
    record += std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                          static_cast<char>(n)};
    record += f;
  }
  return record;
}

// One key for the whole file: making a 3072-bit key takes a while.
const HostKey& sharedKey()
{
  static const HostKey key = HostKey::generate();
  return key;
}

TEST(SftpHostKey, ANewKeyIsA3072BitRsaRecordWithItsFingerprint)
{
  const HostKey& key = sharedKey();
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(key.modulusBits(), 3072);
  EXPECT_TRUE(std::regex_match(key.fingerPrint(), std::regex("ssh-rsa 3072 ([0-9a-f]{2}:){15}[0-9a-f]{2}")))
      << key.fingerPrint();
  const std::vector<std::string> fields = fieldsOf(decode(key.text()));
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[0], "ssh-rsa");
  EXPECT_EQ(key.text().find('\n'), std::string::npos);

  std::string error;
  const HostKey again = HostKey::fromText(key.text(), error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(again.fingerPrint(), key.fingerPrint());
  EXPECT_EQ(again.text(), key.text());
  // Two keys made are two keys.
  EXPECT_NE(HostKey::generate().fingerPrint(), key.fingerPrint());
}

TEST(SftpHostKey, TheTextMayBeBrokenIntoLines)
{
  std::string wrapped = sharedKey().text();
  for (std::size_t at = 64; at < wrapped.size(); at += 65) wrapped.insert(at, "\n");
  std::string error;
  EXPECT_EQ(HostKey::fromText(wrapped + "\n", error).fingerPrint(), sharedKey().fingerPrint()) << error;
}

struct Damage {
  const char* name;
  std::function<std::string(std::vector<std::string>)> record;
  const char* reason;
};
void PrintTo(const Damage& row, std::ostream* os) { *os << row.name; }

class SftpHostKeyRefusal : public ::testing::TestWithParam<Damage> {};

// Big-endian increment of an mpint's bytes (changes the number by one).
std::string plusTwo(std::string n)
{
  for (int carry = 2, i = static_cast<int>(n.size()) - 1; carry && i >= 0; --i) {
    const int v = static_cast<unsigned char>(n[i]) + carry;
    n[i] = static_cast<char>(v & 0xff);
    carry = v >> 8;
  }
  return n;
}

const Damage kDamages[] = {
    {"ATrailingByte", [](auto f) { return recordOf(f) + "x"; }, "bytes follow the key"},
    {"CutOff", [](auto f) { return recordOf(f).substr(0, 300); }, "cut off"},
    {"AnotherKeyType", [](auto f) { f[0] = "ssh-dss"; return recordOf(f); }, "no RSA key"},
    {"ANegativeNumber", [](auto f) { f[3] = std::string("\x80", 1) + f[3].substr(1); return recordOf(f); }, "negative"},
    {"FactorsThatDoNotMakeTheModulus", [](auto f) { f[4] = plusTwo(f[4]); return recordOf(f); }, "do not make n"},
    {"AWrongPrivateExponent", [](auto f) { f[3] = plusTwo(f[3]); return recordOf(f); }, "inverse"},
    {"ASmallModulus", [](auto f) { f[2] = f[2].substr(0, 100); return recordOf(f); }, "bits"},
    {"Empty", [](auto) { return std::string(); }, "no RSA key"},
};

INSTANTIATE_TEST_SUITE_P(Table, SftpHostKeyRefusal, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_P(SftpHostKeyRefusal, GivesAnEmptyKeyAndTheReason)
{
  const std::string record = GetParam().record(fieldsOf(decode(sharedKey().text())));
  std::string error;
  const HostKey key = HostKey::fromText(encode(record), error);
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(key.fingerPrint(), "");
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

TEST(SftpHostKey, TextThatIsNotBase64IsRefused)
{
  for (const std::string& text : std::vector<std::string>{"not*base64", "QUJD=RA==", "QUJ", sharedKey().text() + "!"}) {
    std::string error;
    EXPECT_TRUE(HostKey::fromText(text, error).empty()) << text;
    EXPECT_NE(error, "") << text;
  }
}

class SftpHostKeyFile : public ::testing::Test {
protected:
  std::string mode(const std::string& path)
  {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    if (S_ISLNK(info.st_mode)) return "link";
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
  }
  const std::string mPath = HostKey::defaultPath();
  norvale::testing::LogCapture mLog;
};

TEST_F(SftpHostKeyFile, TheFirstUseStoresTheKeyForTheUserAndLaterUsesReadIt)
{
  // The test's own configuration folder.
  EXPECT_EQ(mPath, std::string(std::getenv("XDG_CONFIG_HOME")) + "/norvale/sftp_host_key");
  const HostKey first = HostKey::loadOrCreate(mPath);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(mode(mPath), "600");
  EXPECT_EQ(readFile(mPath), first.text() + "\n");
  EXPECT_EQ(HostKey::loadOrCreate(mPath).fingerPrint(), first.fingerPrint());
  // A missing key is no failure worth a line.
  EXPECT_TRUE(mLog.linesWith("SFTP host key").empty());
}

TEST_F(SftpHostKeyFile, APlantedLinkIsNeverFollowedAndADamagedFileIsReplaced)
{
  const std::string target = norvale::testing::testFolder() + "/elsewhere";
  ::mkdir((std::string(std::getenv("XDG_CONFIG_HOME")) + "/norvale").c_str(), 0700);
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link to a file", [&] {
         std::ofstream(target) << "someone else's file\n";
         ASSERT_EQ(::symlink(target.c_str(), mPath.c_str()), 0);
       }},
      {"dangling link", [&] { ASSERT_EQ(::symlink((target + "-none").c_str(), mPath.c_str()), 0); }},
      {"garbage", [&] { std::ofstream(mPath) << "garbage\n"; }},
      {"cut-off key", [&] { std::ofstream(mPath) << sharedKey().text().substr(0, 400) << "\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(mPath.c_str());
    ::unlink(target.c_str());
    c.plant();
    mLog.take();
    const HostKey key = HostKey::loadOrCreate(mPath);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(mode(mPath), "600");
    EXPECT_EQ(readFile(mPath), key.text() + "\n");
    if (std::string(c.name) == "link to a file") {
      EXPECT_EQ(readFile(target), "someone else's file\n");
    }
    EXPECT_EQ(::access((target + "-none").c_str(), F_OK), -1);
    const auto lines = mLog.linesWith("cannot be used");
    ASSERT_EQ(lines.size(), 1u);
    for (const auto& line : mLog.lines()) {
      EXPECT_EQ(line.text.find(key.text().substr(0, 40)), std::string::npos);
      EXPECT_EQ(line.text.find(sharedKey().text().substr(0, 40)), std::string::npos);
    }
  }
}

}  // namespace
