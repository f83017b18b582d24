#include "process/SecurityService.h"

#include "RandomPattern.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace service {

namespace {

constexpr const char cSaltPattern[] = "~~~~~~~~";

// Equal length and equal bytes, looking at every byte whatever the first
// difference, so that the time taken does not tell how much of a guess
// was right.
bool equalInConstantTime(const std::string& a, const std::string& b)
{
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  const std::string& longer = a.size() >= b.size() ? a : b;
  const std::string& other = a.size() >= b.size() ? b : a;
  for (std::size_t i = 0; i < longer.size(); ++i) {
    const unsigned char mine = static_cast<unsigned char>(longer[i]);
    const unsigned char theirs = i < other.size() ? static_cast<unsigned char>(other[i]) : 0;
    difference |= static_cast<unsigned char>(mine ^ theirs);
  }
  return difference == 0;
}

}  // namespace

SecurityService::HashAndSalt SecurityService::encryptPswd(const std::string& password)
{
  return encryptPswd(password, std::createUniqueWithSpecialChars(cSaltPattern));
}

SecurityService::HashAndSalt SecurityService::encryptPswd(const std::string& password, const std::string& salt)
{
  const std::string joined = password + salt;
  const QByteArray digest = QCryptographicHash::hash(QByteArray(joined.data(), static_cast<qsizetype>(joined.size())),
                                                     QCryptographicHash::Md5);
  return HashAndSalt(digest.toHex().toStdString(), salt);
}

bool SecurityService::verifyPswd(const HashAndSalt& stored, const std::string& password)
{
  const HashAndSalt computed = encryptPswd(password, stored.second);
  return equalInConstantTime(computed.first, stored.first);
}

}  // namespace service
