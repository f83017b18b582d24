// The host key file: what our reader takes and refuses, checked against
// Dropbear's own tools both ways.
#include "HostKeyFile.h"
#include "support/HelperTesting.h"

#include "TestFolders.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>

namespace nsftp::test {
namespace {

// The SSH strings of a key file, so that single fields can be spoilt.
std::vector<std::string> fieldsOf(const std::string& bytes)
{
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    fields.push_back(bytes.substr(at + 4, length));
    at += 4 + length;
  }
  return fields;
}

std::string joined(const std::vector<std::string>& fields)
{
  std::string out;
  for (const auto& f : fields) {
    const auto n = static_cast<std::uint32_t>(f.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
    out += f;
  }
  return out;
}

// The public half as OpenSSH writes it ("ssh-rsa AAAA..."), through libssh.
std::string publicLine(const EVP_PKEY* key)
{
  std::string error;
  SshKey ssh = HostKeyFile::toSshKey(key, error);
  EXPECT_TRUE(ssh) << error;
  if (!ssh) return {};
  char* base64 = nullptr;
  EXPECT_EQ(ssh_pki_export_pubkey_base64(ssh.get(), &base64), SSH_OK);
  std::string line = std::string("ssh-rsa ") + base64;
  ssh_string_free_char(base64);
  return line;
}

// "ssh-rsa AAAA..." of an OpenSSH private key file, as ssh-keygen reads it.
std::string publicLineOfOpenSshFile(const std::string& path)
{
  std::string output;
  EXPECT_EQ(run({"ssh-keygen", "-y", "-f", path}, output), 0) << output;
  const auto blank = output.find(' ', 8);
  return output.substr(0, blank == std::string::npos ? output.find('\n') : blank);
}

TEST(HostKeyFile, KeyRoundTripsAndRefusalsNameTheirReason)
{
  const std::string good = makeHostKey(1040);
  std::string error;
  EvpKey key = HostKeyFile::decode(good, error);
  ASSERT_TRUE(key) << error;
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 1040);
  EXPECT_EQ(HostKeyFile::encode(key.get()), good);

  const auto f = fieldsOf(good);
  ASSERT_EQ(f.size(), 6u);
  auto with = [&](std::size_t index, std::string value) {
    auto copy = f;
    copy[index] = std::move(value);
    return joined(copy);
  };
  std::string oddD = f[3];
  oddD.back() = static_cast<char>(oddD.back() ^ 0x02);
  std::string negativeN = f[2];
  negativeN[0] = static_cast<char>(0x80);
  EvpKey small(EVP_RSA_gen(768));
  const std::string smallKey = HostKeyFile::encode(small.get());
  std::string lengthTooLong = good;
  lengthTooLong[3] = static_cast<char>(0x7f);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"", "not an ssh-rsa key"},
      {good.substr(0, 3), "not an ssh-rsa key"},
      {with(0, "ssh-dss"), "not an ssh-rsa key"},
      {lengthTooLong, "not an ssh-rsa key"},
      {good.substr(0, good.size() - 1), "the number q is cut off or too long"},
      {good + std::string(1, '\0'), "bytes after the key"},
      {with(2, negativeN), "the number n is negative"},
      {with(1, std::string(5000, '\x01')), "the number e is cut off or too long"},
      {smallKey, "a modulus of 768 bits"},
      {with(3, oddD), "the numbers do not form an RSA key"},
      {with(4, f[5]), "n is not the product of p and q"},
      {with(1, std::string("\x01\x00\x00", 3)), "the numbers do not form an RSA key"},
  };
  for (const auto& [bytes, reason] : refused) {
    SCOPED_TRACE(reason);
    std::string why;
    EXPECT_FALSE(HostKeyFile::decode(bytes, why));
    EXPECT_NE(why.find(reason), std::string::npos) << why;
  }
}

TEST(HostKeyFile, ReadsWhatDropbearkeyMakes)
{
  const std::string folder = norvale::testing::testFolder();
  std::string output;
  ASSERT_EQ(run({"dropbearkey", "-t", "rsa", "-s", "2048", "-f", folder + "/dropbear_key"}, output), 0) << output;
  ASSERT_EQ(run({"dropbearconvert", "dropbear", "openssh", folder + "/dropbear_key", folder + "/openssh_key"}, output), 0)
      << output;
  std::string error;
  EvpKey key = HostKeyFile::readFile(folder + "/dropbear_key", error);
  ASSERT_TRUE(key) << error;
  EXPECT_EQ(publicLine(key.get()), publicLineOfOpenSshFile(folder + "/openssh_key"));
}

TEST(HostKeyFile, DropbearconvertReadsWhatWeWrite)
{
  const std::string folder = norvale::testing::testFolder();
  const std::string bytes = makeHostKey(2048);
  writeFile(folder + "/our_key", bytes);
  std::string output;
  ASSERT_EQ(run({"dropbearconvert", "dropbear", "openssh", folder + "/our_key", folder + "/openssh_key"}, output), 0)
      << output;
  std::string error;
  EvpKey key = HostKeyFile::decode(bytes, error);
  ASSERT_TRUE(key) << error;
  EXPECT_EQ(publicLine(key.get()), publicLineOfOpenSshFile(folder + "/openssh_key"));
}

}  // namespace
}  // namespace nsftp::test
