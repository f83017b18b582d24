#pragma once
// The links into the service's web pages: jump links (one address on the
// service's web server that forwards to the page of a method name), the
// client download, FAQ, feedback and sales pages, and the storage bucket
// where avatar pictures are kept. The base addresses are the server's
// properties "jumpLinkBaseUrl", "portalBaseUrl" and "s3BucketUrl", read from
// the server connection service at every call; before the server announced
// them they are empty and a link starts with "/".
//
// Every parameter is joined the same way: "?" before the first, "&" before
// the others, key "=" value, the query built apart and put behind the base
// address at the end. Values are percent-encoded, so that "&", "=" or "#"
// in a name or an address stay inside their value; the fixed values
// ("de-DE", "mac_osx", "18", method and topic names) read as before.
//
// The open functions hand the link to the system's browser and do not look
// at the result. Main thread only; no state between calls.
// Qt's "emit" macro, defined where a Qt header came first, would rewrite
// the signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "ParamBase.h"
#include "delegate/SmartPtr.h"
#include "UiTools/WebLinkNames.h"
#pragma pop_macro("emit")

#include <QString>
#include <QUrl>

#include <string>

namespace service {
class ServiceRepository;
}
namespace application::dm {
class CompanyAccount;
class Supporter;
}  // namespace application::dm

namespace norvale {
// The product identifier every link carries.
inline constexpr const char* cCurrentProductid = "18";
}  // namespace norvale

// Appends "?" (to an empty text) or "&", the key, "=" and the value
// percent-encoded; returns the text.
std::string addParameter(const std::string& query, const std::string& key, const std::string& value);
// The system locale's name, "_" turned into "-" ("de-DE").
QString systemLangid();
// The operating system the service's pages are told of.
inline constexpr const char* cPagesOsName = "mac_osx";
// "langid" with systemLangid().
std::string addLangid(const std::string& query);
// "bs" with "mac_osx".
std::string addOS(const std::string& query);

// The server's property as scheme "://" server [":" port] "/" path; "/"
// when it is absent.
QString getJumpLinkBaseUrl(service::ServiceRepository& services);
QString getPortalBaseUrl(service::ServiceRepository& services);
// "http://", the property "s3BucketUrl", "/".
QString getS3BucketUrl(service::ServiceRepository& services);

// langid, bs, productid, func, then the caller's parameters.
QUrl createJumplink(tools::JumplinkMethod method, service::ServiceRepository& services,
                    const hx::ParamBase& params = hx::ParamBase());
void openJumplink(tools::JumplinkMethod method, service::ServiceRepository& services);
void openJumplink(tools::JumplinkMethod method, service::ServiceRepository& services, const hx::ParamBase& params);

// productid, func=client_download and id=".c.<kind><number>...g.<second>..";
// no langid and no bs.
QUrl createLinkForClientDownload(char kind, const std::string& number, const std::string& second,
                                 service::ServiceRepository& services);
QUrl createLinkForClientDownloadWithSessionID(const std::string& number, const std::string& second,
                                              service::ServiceRepository& services);
QUrl createLinkForClientDownloadWithCompanyID(const std::string& number, const std::string& second,
                                              service::ServiceRepository& services);

// The jump link "faq" with "topic".
QUrl createLinkForFAQ(tools::FAQ_Topic topic, service::ServiceRepository& services);
void openLinkForFAQ(tools::FAQ_Topic topic, service::ServiceRepository& services);

// The jump link "customerFeedback" with the caller's parameters, then "topic".
QUrl createLinkForFeedback(tools::Feedback_Topic topic, service::ServiceRepository& services,
                           const hx::ParamBase& params);
void openLinkForFeedback(tools::Feedback_Topic topic, service::ServiceRepository& services,
                         const hx::ParamBase& params);

// The jump link "sales" with the caller's parameters, then product, name,
// email, phone and company of the supporter and the account (empty texts
// for a missing one).
QUrl createLinkForSales(tools::Sales_Product product, service::ServiceRepository& services,
                        const hx::ParamBase& params, const SmartPtr<application::dm::Supporter>& supporter,
                        const SmartPtr<application::dm::CompanyAccount>& company);
void openLinkForSales(tools::Sales_Product product, service::ServiceRepository& services, const hx::ParamBase& params,
                      const SmartPtr<application::dm::Supporter>& supporter,
                      const SmartPtr<application::dm::CompanyAccount>& company);
QUrl createLinkForSales_RemoteDiagnosis(const SmartPtr<application::dm::Supporter>& supporter,
                                        const SmartPtr<application::dm::CompanyAccount>& company,
                                        service::ServiceRepository& services);
void openLinkForSales_RemoteDiagnosis(const SmartPtr<application::dm::Supporter>& supporter,
                                      const SmartPtr<application::dm::CompanyAccount>& company,
                                      service::ServiceRepository& services);
QUrl createLinkForSales_RemoteDiagnosisDemo(const SmartPtr<application::dm::Supporter>& supporter,
                                            const SmartPtr<application::dm::CompanyAccount>& company,
                                            service::ServiceRepository& services);
