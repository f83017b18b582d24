// The framework headers come before Qt's, whose "emit" macro would rewrite
// their signals.
#include "TextConversion.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/user/Supporter.h"
#include "network/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"

#include "presentation/UI/WebLinks.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QLocale>

namespace {

SmartPtr<service::NetworkConnectionService> connection(service::ServiceRepository& services)
{
  return services.instance<service::NetworkConnectionService>();
}

std::string baseText(service::ServiceRepository& services, sl::Url (service::NetworkConnectionService::*property)() const)
{
  const SmartPtr<service::NetworkConnectionService> network = connection(services);
  return network ? ((*network).*property)().toString() : sl::Url().toString();
}

QUrl linkOf(const std::string& base, const std::string& query) { return QUrl(QString::fromStdString(base + query)); }

std::string jumpQuery(tools::JumplinkMethod method, const hx::ParamBase& params)
{
  std::string query = addOS(addLangid(std::string()));
  query = addParameter(query, "productid", norvale::cCurrentProductid);
  query = addParameter(query, "func", hx::toString(method));
  for (const auto& [key, value] : params) query = addParameter(query, key, value);
  return query;
}

void open(const QUrl& link) { QDesktopServices::openUrl(link); }

}  // namespace

std::string addParameter(const std::string& query, const std::string& key, const std::string& value)
{
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(value));
  return query + (query.empty() ? "?" : "&") + key + "=" + std::string(encoded.constData(), encoded.size());
}

QString systemLangid() { return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')); }

std::string addLangid(const std::string& query) { return addParameter(query, "langid", systemLangid().toStdString()); }

std::string addOS(const std::string& query) { return addParameter(query, "bs", cPagesOsName); }

QString getJumpLinkBaseUrl(service::ServiceRepository& services)
{
  return QString::fromStdString(baseText(services, &service::NetworkConnectionService::getJumpLinkBaseUrl));
}

QString getPortalBaseUrl(service::ServiceRepository& services)
{
  return QString::fromStdString(baseText(services, &service::NetworkConnectionService::getPortalBaseUrl));
}

QString getS3BucketUrl(service::ServiceRepository& services)
{
  const SmartPtr<service::NetworkConnectionService> network = connection(services);
  const std::string server = network ? network->getS3BucketUrl().getServer() : std::string();
  return QString::fromStdString("http://" + server + "/");
}

QUrl createJumplink(tools::JumplinkMethod method, service::ServiceRepository& services, const hx::ParamBase& params)
{
  return linkOf(getJumpLinkBaseUrl(services).toStdString(), jumpQuery(method, params));
}

void openJumplink(tools::JumplinkMethod method, service::ServiceRepository& services)
{
  open(createJumplink(method, services));
}

void openJumplink(tools::JumplinkMethod method, service::ServiceRepository& services, const hx::ParamBase& params)
{
  open(createJumplink(method, services, params));
}

QUrl createLinkForClientDownload(char kind, const std::string& number, const std::string& second,
                                 service::ServiceRepository& services)
{
  std::string query = addParameter(std::string(), "productid", norvale::cCurrentProductid);
  query = addParameter(query, "func", hx::toString(tools::client_download));
  query = addParameter(query, "id", ".c." + std::string(1, kind) + number + "...g." + second + "..");
  return linkOf(getJumpLinkBaseUrl(services).toStdString(), query);
}

QUrl createLinkForClientDownloadWithSessionID(const std::string& number, const std::string& second,
                                              service::ServiceRepository& services)
{
  return createLinkForClientDownload('S', number, second, services);
}

QUrl createLinkForClientDownloadWithCompanyID(const std::string& number, const std::string& second,
                                              service::ServiceRepository& services)
{
  return createLinkForClientDownload('F', number, second, services);
}

QUrl createLinkForFAQ(tools::FAQ_Topic topic, service::ServiceRepository& services)
{
  return createJumplink(tools::faq, services, hx::ParamBase({"topic", hx::toString(topic)}));
}

void openLinkForFAQ(tools::FAQ_Topic topic, service::ServiceRepository& services)
{
  open(createLinkForFAQ(topic, services));
}

QUrl createLinkForFeedback(tools::Feedback_Topic topic, service::ServiceRepository& services,
                           const hx::ParamBase& params)
{
  hx::ParamBase all = params;
  all.emplace_back("topic", hx::toString(topic));
  return createJumplink(tools::customerFeedback, services, all);
}

void openLinkForFeedback(tools::Feedback_Topic topic, service::ServiceRepository& services,
                         const hx::ParamBase& params)
{
  open(createLinkForFeedback(topic, services, params));
}

QUrl createLinkForSales(tools::Sales_Product product, service::ServiceRepository& services,
                        const hx::ParamBase& params, const SmartPtr<application::dm::Supporter>& supporter,
                        const SmartPtr<application::dm::CompanyAccount>& company)
{
  hx::ParamBase all = params;
  all.emplace_back("product", hx::toString(product));
  all.emplace_back("name", supporter ? supporter->displayName() : std::string());
  all.emplace_back("email", supporter ? supporter->email() : std::string());
  all.emplace_back("phone", supporter ? supporter->phone() : std::string());
  all.emplace_back("company", company ? company->name() : std::string());
  return createJumplink(tools::sales, services, all);
}

void openLinkForSales(tools::Sales_Product product, service::ServiceRepository& services, const hx::ParamBase& params,
                      const SmartPtr<application::dm::Supporter>& supporter,
                      const SmartPtr<application::dm::CompanyAccount>& company)
{
  open(createLinkForSales(product, services, params, supporter, company));
}

QUrl createLinkForSales_RemoteDiagnosis(const SmartPtr<application::dm::Supporter>& supporter,
                                        const SmartPtr<application::dm::CompanyAccount>& company,
                                        service::ServiceRepository& services)
{
  return createLinkForSales(tools::Sales_Product(0), services, hx::ParamBase(), supporter, company);
}

void openLinkForSales_RemoteDiagnosis(const SmartPtr<application::dm::Supporter>& supporter,
                                      const SmartPtr<application::dm::CompanyAccount>& company,
                                      service::ServiceRepository& services)
{
  open(createLinkForSales_RemoteDiagnosis(supporter, company, services));
}

QUrl createLinkForSales_RemoteDiagnosisDemo(const SmartPtr<application::dm::Supporter>& supporter,
                                            const SmartPtr<application::dm::CompanyAccount>& company,
                                            service::ServiceRepository& services)
{
  return createLinkForSales(tools::Sales_Product(1), services, hx::ParamBase(), supporter, company);
}
