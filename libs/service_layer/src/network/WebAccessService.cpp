#include "network/WebAccessService.h"

#include "QtNetworkErrorMap.h"
#include "network/NetworkMemoryCache.h"
#include "network/NetworkProxyFactory.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "transport/CACertStore.h"

#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCacheMetaData>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <boost/make_shared.hpp>

namespace service {

WebAccessService::ByteArrayPtr WebAccessService::ByteArrayPtr::createFromStdString(const std::string& text)
{
  return boost::make_shared<ByteArray>(text.begin(), text.end());
}

WebAccessService::WebAccessService()
    : mReceiver(std::make_unique<QObject>()), mManager(std::make_unique<QNetworkAccessManager>())
{
  mCache = new NetworkMemoryCache;
  mManager->setCache(mCache);
  // Redirects are followed by download itself, hop by hop, and left to the
  // callers of get and the other requests.
  mManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QObject::connect(mManager.get(), &QNetworkAccessManager::authenticationRequired, mReceiver.get(),
                   [this](QNetworkReply* reply, QAuthenticator* authenticator) {
                     onAuthenticationRequired(reply, authenticator);
                   });
}

WebAccessService::~WebAccessService()
{
  mReceiver.reset();
  mOnAuthentication.clear();
  mCache = nullptr;
  mManager.reset();
}

void WebAccessService::onCreationDone()
{
  mManager->setProxyFactory(new NetworkProxyFactory(serviceRepository()));
  Service::onCreationDone();
}

void WebAccessService::set(const OnAuthentication& onAuthentication) { mOnAuthentication = onAuthentication; }

void WebAccessService::onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
  if (mOnAuthentication) mOnAuthentication(reply, authenticator);
}

void WebAccessService::trustProgramAuthorities(QNetworkRequest& request)
{
  if (request.url().scheme() != QLatin1String("https")) return;
  const std::string rootFile = sl::CACertStore::serviceRootCAFile();
  if (!mTrusted || rootFile != mTrustedRootFile) {
    QList<QSslCertificate> bundle = QSslCertificate::fromData(QByteArray(sl::CACertStore::cGlobalSignRootCA));
    const QList<QSslCertificate> own = QSslCertificate::fromPath(QString::fromStdString(rootFile));
    if (own.isEmpty()) HX_LOG(hx::LogError) << "no certificate in the service root CA file '" << rootFile << "'";
    bundle += own;
    auto configuration = std::make_unique<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
    configuration->addCaCertificates(bundle);
    mTrusted = std::move(configuration);
    mTrustedRootFile = rootFile;
  }
  request.setSslConfiguration(*mTrusted);
}

QNetworkRequest WebAccessService::trusted(const QNetworkRequest& request)
{
  QNetworkRequest copy(request);
  trustProgramAuthorities(copy);
  return copy;
}

QNetworkReply* WebAccessService::get(QNetworkRequest& request)
{
  trustProgramAuthorities(request);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
  return mManager->get(request);
}

QNetworkReply* WebAccessService::getStreamed(QNetworkRequest& request)
{
  trustProgramAuthorities(request);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  return mManager->get(request);
}

QNetworkReply* WebAccessService::get(QNetworkRequest& request, unsigned long ageQs)
{
  setAgeToRequestInCache(ageQs, request);
  return get(request);
}

void WebAccessService::setAgeToRequestInCache(unsigned long ageQs, QNetworkRequest& request)
{
  if (ageQs == 0) return;
  QNetworkCacheMetaData metaData;
  metaData.setUrl(request.url());
  metaData.setRawHeaders({{QByteArrayLiteral("Age"), QByteArray::number(static_cast<qulonglong>(ageQs))}});
  // Only the entry's metadata matters here: its empty body is closed at
  // once, so that the manager's own prepare, when the answer comes, finds
  // no reply still writing and keeps the entry's times.
  if (QIODevice* device = mCache->prepare(metaData)) mCache->insert(device);
}

void WebAccessService::download(const QUrl& url, unsigned long maxAgeSeconds, const OnData& onData,
                                const OnError& onError)
{
  startDownload(url, maxAgeSeconds, onData, onError, 0);
}

void WebAccessService::startDownload(const QUrl& url, unsigned long maxAgeSeconds, const OnData& onData,
                                     const OnError& onError, unsigned redirects)
{
  if (!url.isValid()) {
    if (onError) onError(hx::hx_WrongFormat);
    return;
  }
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(mStallTimeout.count()));
  QNetworkReply* reply = get(request, maxAgeSeconds * 1'000'000UL);
  QObject::connect(reply, &QNetworkReply::finished, mReceiver.get(),
                   [this, reply, maxAgeSeconds, onData, onError, redirects] {
                     onDownloadFinished(reply, maxAgeSeconds, onData, onError, redirects);
                   });
}

void WebAccessService::onDownloadFinished(QNetworkReply* reply, unsigned long maxAgeSeconds, const OnData& onData,
                                          const OnError& onError, unsigned redirects)
{
  // Nothing aborts a download's reply but its stall time-out.
  const hx::ErrorID error = reply->error() == QNetworkReply::OperationCanceledError ? hx::sl_TimeOut
                                                                                    : getTiremErrorId(reply->error());
  reply->deleteLater();
  if (error != hx::NoError) {
    if (onError) onError(error);
    return;
  }
  QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  if (!target.isEmpty()) {
    // The redirecting reply's own body is dropped.
    if (redirects >= cMaxRedirects) {
      if (onError) onError(hx::sl_UnsupportedProtocol);
      return;
    }
    if (target.isRelative()) target = reply->url().resolved(target);
    startDownload(target, maxAgeSeconds, onData, onError, redirects + 1);
    return;
  }
  const qint64 available = reply->bytesAvailable();
  ByteArrayPtr bytes(boost::make_shared<ByteArray>(static_cast<std::size_t>(available > 0 ? available : 0)));
  if (available > 0) {
    const qint64 read = reply->read(bytes->data(), available);
    bytes->resize(static_cast<std::size_t>(read > 0 ? read : 0));
  }
  if (onData) onData(bytes);
}

void WebAccessService::abortReply(QNetworkReply* reply)
{
  const QUrl url = reply->url();
  reply->abort();
  mCache->remove(url);
}

QNetworkReply* WebAccessService::post(const QNetworkRequest& request, QIODevice* data)
{
  return mManager->post(trusted(request), data);
}
QNetworkReply* WebAccessService::post(const QNetworkRequest& request, const QByteArray& data)
{
  return mManager->post(trusted(request), data);
}
QNetworkReply* WebAccessService::post(const QNetworkRequest& request, QHttpMultiPart* multiPart)
{
  return mManager->post(trusted(request), multiPart);
}
QNetworkReply* WebAccessService::put(const QNetworkRequest& request, QIODevice* data)
{
  return mManager->put(trusted(request), data);
}
QNetworkReply* WebAccessService::put(const QNetworkRequest& request, const QByteArray& data)
{
  return mManager->put(trusted(request), data);
}
QNetworkReply* WebAccessService::put(const QNetworkRequest& request, QHttpMultiPart* multiPart)
{
  return mManager->put(trusted(request), multiPart);
}
QNetworkReply* WebAccessService::deleteResource(const QNetworkRequest& request)
{
  return mManager->deleteResource(trusted(request));
}
QNetworkReply* WebAccessService::sendCustomRequest(const QNetworkRequest& request, const QByteArray& verb,
                                                   QIODevice* data)
{
  return mManager->sendCustomRequest(trusted(request), verb, data);
}

}  // namespace service
