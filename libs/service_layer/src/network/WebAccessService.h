#pragma once
// service::WebAccessService, under the name "WebAccessService": the
// program's one gate to HTTP. It owns one Qt network access manager, which
// owns the memory cache (NetworkMemoryCache) and, from onCreationDone on,
// the proxy factory (NetworkProxyFactory) that sends every request into the
// tunnel's local SOCKS5 port.
//
// - download: all bytes of a URL or one error, redirects followed here (the
//   manager follows none by itself), with a maximum age for the cache.
// - get: a GET whose reply the caller handles and owns; a cached answer is
//   preferred and the answer may be saved.
// - getStreamed: as get, but the answer is never saved in the cache, whose
//   entries hold a body whole: for a body the caller takes piece by piece
//   as it arrives, of any size.
// - post, put, deleteResource, sendCustomRequest: the manager's requests
//   exactly as given; the caller owns the reply.
//
// download reports exactly one of its two callbacks once (an empty one is
// skipped): an invalid URL gives hx_WrongFormat inside the call; a network
// error the ErrorID of getTiremErrorId (an HTTP error status arrives that
// way too); a redirect with a relative "Location" goes on at that place
// resolved against the reply's URL, and more than cMaxRedirects redirects in
// a row give sl_UnsupportedProtocol; a reply that brings no byte for the
// stall time-out gives sl_TimeOut.
//
// Thread rule: the thread that made the service (the Qt main thread), with
// its event loop; replies, callbacks and the authentication callback run
// there. No lock.
#include "ErrorID.h"
#include "service/Service.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QAuthenticator;
class QByteArray;
class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QSslConfiguration;
class QObject;
class QUrl;

namespace service {

class NetworkMemoryCache;

class WebAccessService : public Service {
public:
  static constexpr const char cServiceName[] = "WebAccessService";
  // Redirects one download follows; the next one ends it.
  static constexpr unsigned cMaxRedirects = 10;
  // How long a download's reply may bring nothing before it ends, the RPC
  // calls' reply time-out. The tunnel's SOCKS5 port closes a connection to
  // a destination the server cannot reach without an answer, and the
  // network access manager's reply then never finishes: a picture label
  // waiting on it would never go on to its next source.
  static constexpr std::chrono::milliseconds cDownloadStallTimeout{15000};

  // The bytes of one finished download, exactly as many as the answer had.
  class ByteArray : public std::vector<char> {
  public:
    using std::vector<char>::vector;
    // The same bytes, NUL bytes and all.
    std::string toStdString() const { return std::string(data(), size()); }
  };
  // Shared by the receivers of one download.
  class ByteArrayPtr : public boost::shared_ptr<ByteArray> {
  public:
    using boost::shared_ptr<ByteArray>::shared_ptr;
    ByteArrayPtr() = default;
    ByteArrayPtr(const boost::shared_ptr<ByteArray>& array) : boost::shared_ptr<ByteArray>(array) {}
    // A new array with a copy of the text's bytes.
    static ByteArrayPtr createFromStdString(const std::string& text);
  };

  using OnData = boost::function<void(ByteArrayPtr)>;
  using OnError = boost::function<void(hx::ErrorID)>;
  using OnAuthentication = boost::function<void(QNetworkReply*, QAuthenticator*)>;

  WebAccessService();
  ~WebAccessService() override;

  // Installs the proxy factory, made with this service's registry.
  void onCreationDone() override;

  void set(const OnAuthentication& onAuthentication);
  // The authentication callback when one is set; else the request goes on
  // without credentials.
  void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);

  QNetworkReply* get(QNetworkRequest& request);
  // As above, after setAgeToRequestInCache(ageQs, request).
  QNetworkReply* get(QNetworkRequest& request, unsigned long ageQs);
  QNetworkReply* getStreamed(QNetworkRequest& request);
  // Age 0: nothing. Otherwise the cache is prepared for the request's URL
  // with a metadata holding only that URL and the raw header "Age" (the age
  // in decimal microseconds), which becomes the time to live of the entry
  // when the answer is stored.
  void setAgeToRequestInCache(unsigned long ageQs, QNetworkRequest& request);

  void download(const QUrl& url, unsigned long maxAgeSeconds, const OnData& onData, const OnError& onError);
  // The stall time-out of the downloads started from now on.
  void setDownloadStallTimeout(std::chrono::milliseconds timeout) { mStallTimeout = timeout; }
  // A finished download reply: the error, the redirect or the bytes;
  // `redirects` counts the hops that led to it.
  void onDownloadFinished(QNetworkReply* reply, unsigned long maxAgeSeconds, const OnData& onData,
                          const OnError& onError, unsigned redirects = 0);
  // Aborts the reply and removes its URL's entry from the cache.
  void abortReply(QNetworkReply* reply);

  QNetworkReply* post(const QNetworkRequest& request, QIODevice* data);
  QNetworkReply* post(const QNetworkRequest& request, const QByteArray& data);
  QNetworkReply* post(const QNetworkRequest& request, QHttpMultiPart* multiPart);
  QNetworkReply* put(const QNetworkRequest& request, QIODevice* data);
  QNetworkReply* put(const QNetworkRequest& request, const QByteArray& data);
  QNetworkReply* put(const QNetworkRequest& request, QHttpMultiPart* multiPart);
  QNetworkReply* deleteResource(const QNetworkRequest& request);
  QNetworkReply* sendCustomRequest(const QNetworkRequest& request, const QByteArray& verb, QIODevice* data = nullptr);

  // The manager's cache, owned by the manager.
  NetworkMemoryCache* cache() const { return mCache; }

private:
  // An https request trusts the system's authorities and the program's CA
  // bundle: the public root that signs the service and the deployment's
  // own root CA (the file of sl::CACertStore's setting, read again when the
  // setting changes; one that cannot be read is logged and left out).
  void trustProgramAuthorities(QNetworkRequest& request);
  QNetworkRequest trusted(const QNetworkRequest& request);

  void startDownload(const QUrl& url, unsigned long maxAgeSeconds, const OnData& onData, const OnError& onError,
                     unsigned redirects);

  // The context of every signal connection of the service; destroyed
  // first, so that no reply reaches a service being destroyed.
  std::unique_ptr<QObject> mReceiver;
  std::unique_ptr<QNetworkAccessManager> mManager;
  NetworkMemoryCache* mCache = nullptr;
  OnAuthentication mOnAuthentication;
  // The TLS configuration of https requests, made for mTrustedRootFile.
  std::unique_ptr<QSslConfiguration> mTrusted;
  std::string mTrustedRootFile;
  std::chrono::milliseconds mStallTimeout = cDownloadStallTimeout;
};

}  // namespace service
