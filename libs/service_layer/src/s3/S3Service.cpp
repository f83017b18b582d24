#include "s3/S3Service.h"

#include "BasicServiceText.h"
#include "QtNetworkErrorMap.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "network/NetworkConnectionService.h"
#include "network/WebAccessService.h"
#include "presentation/ArgCoder.h"
#include "rpc/ResultDecoding.h"
#include "rpc/RpcService.h"
#include "service/WhileConnected.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <tuple>

namespace service {

namespace {
constexpr const char* cSignMethod = "s3::sign_request";
}  // namespace

S3Service::S3Service() : mPoster(new QObject) {}

S3Service::~S3Service()
{
  disconnect_all();
  // Replies still running report nothing from here on.
  mPoster.reset();
  mRpcService.reset();
}

void S3Service::onCreationDone()
{
  Service::onCreationDone();
  const SmartPtr<RpcService> rpc = getRpcService();
  if (!rpc) return;
  rpc->changeSignal().connect(this, &S3Service::notifyChange, getThreadInfo());
  rpc->notifyChange();
}

void S3Service::onShutdownBegin()
{
  disconnect_all();
  Service::onShutdownBegin();
}

SmartPtr<RpcService> S3Service::getRpcService()
{
  if (!mRpcService) mRpcService = instance<RpcService>();
  return mRpcService;
}

SmartPtr<WebAccessService> S3Service::accessService()
{
  return instance<WebAccessService>();
}

std::string S3Service::bucketName()
{
  const SmartPtr<NetworkConnectionService> network = instance<NetworkConnectionService>();
  return network ? network->getS3BucketName() : std::string();
}

std::string S3Service::s3ObjectKeyFromAvatarId(const std::string& avatarId) const
{
  return hx::basic_service::getMD5HashAsHex(avatarId);
}

void S3Service::post(const std::function<void()>& call)
{
  QMetaObject::invokeMethod(mPoster.get(), call, Qt::QueuedConnection);
}

void S3Service::postError(const UpdateCallback& onError, hx::ErrorID error)
{
  post([onError, error] {
    if (onError) onError(error);
  });
}

// ---- the picture and the file

hx::ErrorID S3Service::getDataBytesFromImage(const std::string& imagePath, const QSize& size, QByteArray* bytes)
{
  QImage picture;
  if (!picture.load(QString::fromStdString(imagePath)) || picture.isNull()) return hx::hx_CouldNotReadFile;
  const QImage scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QBuffer buffer(bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "PNG")) return hx::hx_CouldNotReadFile;
  return hx::NoError;
}

hx::ErrorID S3Service::getDataBytesFromBinary(const hx::io::Path& file, QByteArray* bytes)
{
  QFile in(QString::fromStdString(file.GetCanonicalPath()));
  if (!in.open(QIODevice::ReadOnly)) return hx::hx_CouldNotOpenFile;
  *bytes = in.readAll();
  in.close();
  return hx::NoError;
}

void S3Service::uploadImage(const std::string& avatarId, const std::string& imagePath, const QSize& size,
                            const OkCallback& onOk, const UpdateCallback& onError, const ProgressCallback& progress)
{
  QByteArray bytes;
  if (const hx::ErrorID error = getDataBytesFromImage(imagePath, size, &bytes); error != hx::NoError) {
    postError(onError, error);
    return;
  }
  upload(bucketName(), s3ObjectKeyFromAvatarId(avatarId), cPublicRead, bytes, onOk, onError, progress);
}

void S3Service::uploadBinary(const std::string&, const hx::io::Path& file, const OkCallback& onOk,
                             const UpdateCallback& onError, const ProgressCallback& progress)
{
  QByteArray bytes;
  if (const hx::ErrorID error = getDataBytesFromBinary(file, &bytes); error != hx::NoError) {
    postError(onError, error);
    return;
  }
  upload(bucketName(), file.GetFile(), cPublicRead, bytes, onOk, onError, progress);
}

void S3Service::removeImage(const std::string& avatarId, const UpdateCallback& done)
{
  deleteObject(bucketName(), s3ObjectKeyFromAvatarId(avatarId), done);
}

void S3Service::removeBinary(const std::string& key, const UpdateCallback& done)
{
  deleteObject(bucketName(), key, done);
}

// ---- the signed steps

void S3Service::sign(const std::string& operation, const std::map<std::string, std::string>& dictionary,
                     const Signed& onSigned, const UpdateCallback& onError)
{
  const SmartPtr<RpcService> rpc = getRpcService();
  if (!rpc) {
    postError(onError, hx::hx_NotInitialized);
    return;
  }
  // Dropped once the service has begun its shutdown.
  const auto received = whileConnected(this, [this, onSigned, onError](const std::string& text) {
    const auto url = results::decode<std::string>(text);
    if (!url) {
      postError(onError, hx::hx_WrongFormat);
      return;
    }
    onSigned(std::get<0>(*url));
  });
  rpc->rpc2server(cSignMethod, sl::Args(operation, dictionary), received, onError);
}

void S3Service::upload(const std::string& bucket, const std::string& key, const std::string& acl,
                       const QByteArray& data, const OkCallback& onOk, const UpdateCallback& onError,
                       const ProgressCallback& progress)
{
  sign(
      "putObject", {{"Bucket", bucket}, {"Key", key}},
      [this, data, bucket, key, acl, onOk, onError, progress](const std::string& url) {
        onSignedPutObjectUrlReceived(url, data, bucket, key, acl, onOk, onError, progress);
      },
      onError);
}

void S3Service::setACL4Object(const std::string& bucket, const std::string& key, const std::string& acl,
                              const OkCallback& onOk, const UpdateCallback& onError)
{
  sign(
      "putObjectAcl", {{"ACL", acl}, {"Bucket", bucket}, {"Key", key}},
      [this, onOk, onError](const std::string& url) { onSignedPutUrlReceived(url, onOk, onError); }, onError);
}

void S3Service::deleteObject(const std::string& bucket, const std::string& key, const UpdateCallback& done)
{
  sign(
      "deleteObject", {{"Bucket", bucket}, {"Key", key}},
      [this, done](const std::string& url) { onSignedDeleteUrlReceived(url, done); }, done);
}

QNetworkRequest S3Service::createRequest(const std::string& url)
{
  // The URL exactly as signed: its scheme, host and query stay as the
  // server wrote them, since the signature covers them. The web access
  // service adds the program's authorities to an https request.
  QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(cUserAgent));
  return request;
}

void S3Service::onSignedPutObjectUrlReceived(const std::string& url, const QByteArray& data,
                                             const std::string& bucket, const std::string& key,
                                             const std::string& acl, const OkCallback& onOk,
                                             const UpdateCallback& onError, const ProgressCallback& progress)
{
  const SmartPtr<WebAccessService> web = accessService();
  if (!web) {
    postError(onError, hx::hx_NotInitialized);
    return;
  }
  QNetworkReply* reply = web->put(createRequest(url), data);
  // Qt closes a request with a report of (0, 0), which tells of no body.
  QObject::connect(reply, &QNetworkReply::uploadProgress, mPoster.get(), [progress](qint64 sent, qint64 total) {
    if (progress && total > 0) progress(sent, total);
  });
  connectDefaultSignals(reply, onError,
                        whileConnected(this, [this, bucket, key, acl, onOk, onError] {
                          setACL4Object(bucket, key, acl, onOk, onError);
                        }));
}

void S3Service::onSignedPutUrlReceived(const std::string& url, const OkCallback& onOk, const UpdateCallback& onError)
{
  const SmartPtr<WebAccessService> web = accessService();
  if (!web) {
    postError(onError, hx::hx_NotInitialized);
    return;
  }
  connectDefaultSignals(web->put(createRequest(url), QByteArray()), onError, [onOk] {
    if (onOk) onOk();
  });
}

void S3Service::onSignedDeleteUrlReceived(const std::string& url, const UpdateCallback& done)
{
  const SmartPtr<WebAccessService> web = accessService();
  if (!web) {
    postError(done, hx::hx_NotInitialized);
    return;
  }
  connectDefaultSignals(web->deleteResource(createRequest(url)), done, [done] {
    if (done) done(hx::NoError);
  });
}

// ---- the ends of a reply

void S3Service::connectDefaultSignals(QNetworkReply* reply, const UpdateCallback& onError,
                                      const std::function<void()>& onSuccess)
{
  if (!reply) {
    postError(onError, hx::hx_NotInitialized);
    return;
  }
  QObject::connect(reply, &QNetworkReply::errorOccurred, mPoster.get(),
                   [this, reply, onError](QNetworkReply::NetworkError) { onHTMLMethodError(reply, onError); });
  QObject::connect(reply, &QNetworkReply::finished, mPoster.get(),
                   [this, reply, onSuccess] { onFinished(reply, onSuccess); });
}

void S3Service::onHTMLMethodError(QNetworkReply* reply, const UpdateCallback& onError)
{
  const hx::ErrorID error = getTiremErrorId(reply->error());
  HX_LOG(hx::LogError) << "sent error: " << error;
  postError(onError, error);
}

void S3Service::onFinished(QNetworkReply* reply, const std::function<void()>& onSuccess)
{
  if (reply->error() == QNetworkReply::NoError) post(onSuccess);
  reply->deleteLater();
}

}  // namespace service
