#include "update/private/ProgramAuthorities.h"

#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "transport/CACertStore.h"

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <set>
#include <string>

namespace service::update_trust {

void trustProgramAuthorities()
{
  // The files already added; a changed setting adds the new file.
  static std::set<std::string> added;
  const std::string rootFile = sl::CACertStore::serviceRootCAFile();
  if (!added.insert(rootFile).second) return;

  QList<QSslCertificate> bundle = QSslCertificate::fromData(QByteArray(sl::CACertStore::cGlobalSignRootCA));
  const QList<QSslCertificate> service = QSslCertificate::fromPath(QString::fromStdString(rootFile));
  if (service.isEmpty()) {
    HX_LOG(hx::LogError) << "no certificate in the service root CA file '" << rootFile << "'";
  }
  bundle += service;

  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  const QList<QSslCertificate> known = configuration.caCertificates();
  QList<QSslCertificate> missing;
  for (const QSslCertificate& certificate : bundle)
    if (!known.contains(certificate)) missing.push_back(certificate);
  if (missing.isEmpty()) return;
  configuration.addCaCertificates(missing);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

}  // namespace service::update_trust
