#include "LoginCheck.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nsftp {
namespace {

// Both texts are hashed first, so the compare always runs over digests of
// one length, whatever the lengths of the texts.
bool sameDigest(std::string_view a, std::string_view b)
{
  unsigned char da[EVP_MAX_MD_SIZE], db[EVP_MAX_MD_SIZE];
  unsigned int la = 0, lb = 0;
  if (EVP_Digest(a.data(), a.size(), da, &la, EVP_sha256(), nullptr) != 1) return false;
  if (EVP_Digest(b.data(), b.size(), db, &lb, EVP_sha256(), nullptr) != 1) return false;
  const bool same = la == lb && CRYPTO_memcmp(da, db, la) == 0;
  OPENSSL_cleanse(da, sizeof da);
  OPENSSL_cleanse(db, sizeof db);
  return same;
}

std::string effectiveUserName()
{
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_name;
}

}  // namespace

LoginCheck::LoginCheck(std::string user, std::string password) : mUser(std::move(user)), mPassword(password)
{
  OPENSSL_cleanse(password.data(), password.size());
}

LoginCheck::~LoginCheck() { wipe(); }

void LoginCheck::wipe()
{
  OPENSSL_cleanse(mPassword.data(), mPassword.size());
  mPassword.clear();
}

LoginCheck LoginCheck::takeFromEnvironment()
{
  const std::size_t nameLength = std::strlen(kPasswordVariable);
  std::string password;
  bool found = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    char* text = *entry;
    if (std::strncmp(text, kPasswordVariable, nameLength) != 0 || text[nameLength] != '=') continue;
    char* value = text + nameLength + 1;
    // The first entry counts, as getenv would take it; every one is wiped.
    if (!found) password = value;
    found = true;
    const std::size_t length = std::strlen(value);
    OPENSSL_cleanse(value, length);
  }
  if (found) unsetenv(kPasswordVariable);
  const std::string user = effectiveUserName();
  if (user.empty()) {
    OPENSSL_cleanse(password.data(), password.size());
    password.clear();
  }
  struct Wipe {
    std::string& text;
    ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
  } wipeCopy{password};
  return LoginCheck(user, password);
}

bool LoginCheck::accepts(std::string_view user, std::string_view password) const
{
  const bool rightPassword = sameDigest(password, mPassword);
  return hasPassword() && !mUser.empty() && user == mUser && rightPassword;
}

}  // namespace nsftp
