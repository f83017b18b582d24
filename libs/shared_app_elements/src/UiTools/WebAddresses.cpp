#include "UiTools/WebAddresses.h"

#include <QString>
#include <QUrl>

namespace tools {
namespace {

QString& chosenHost()
{
  static QString host;
  return host;
}

QUrl pictureAddress(const QString& path)
{
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(publicWebHost());
  url.setPath(path);
  return url;
}

}  // namespace

QString publicWebHost()
{
  const QString& host = chosenHost();
  return host.isEmpty() ? QStringLiteral(NORVALE_PUBLIC_WEB_HOST) : host;
}

void setPublicWebHost(const QString& host) { chosenHost() = host; }

QUrl createLinkForDefaultSupporterImage(const QString& size)
{
  const QString suffix = size.isEmpty() ? QString() : QStringLiteral("_%0x%1").arg(size, size);
  return pictureAddress(QStringLiteral("/function-url/product/resources/supporter_logo%0.png").arg(suffix));
}

QUrl createLinkForDefaultFixedSupporterImage()
{
  return pictureAddress(QStringLiteral("/function-url/product/resources/fixed_supporter.png"));
}

QUrl createLinkForDefaultCompanyImage()
{
  return pictureAddress(QStringLiteral("/function-url/product/resources/firmen_logo.png"));
}

std::string getGatewayAdress(const QString& serverAddress)
{
  QUrl url = QUrl::fromUserInput(serverAddress);
  if (!url.isValid() || url.host().isEmpty()) return std::string();
  url.setPort(443);
  url.setScheme(QStringLiteral("https"));
  return url.toString().toUtf8().toStdString();
}

std::string getGatewayAdress(const std::string& serverAddress)
{
  return getGatewayAdress(QString::fromUtf8(serverAddress.data(), static_cast<qsizetype>(serverAddress.size())));
}

}  // namespace tools
