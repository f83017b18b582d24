#pragma once
// service::S3Service, "S3Service": stores objects in the service's S3 bucket
// and deletes them again: avatar pictures (scaled, as PNG, under the MD5 of
// the avatar ID) and files (under their file name). It holds no storage
// credential: for every request it asks the server ("s3::sign_request")
// for a signed URL of that one operation and sends the HTTP request there
// itself, keeping the scheme the server signed (an https URL is requested
// over https with the usual certificate checks). Every upload is followed
// by a second signed step that makes the object "public-read".
//
// Results: onOk (after the upload and the ACL step) or done(NoError); else
// exactly one onError/done with the first error, posted to the service's
// thread: hx_CouldNotReadFile (no picture), hx_CouldNotOpenFile (file not
// readable), the RPC service's error for a failed signing call,
// hx_WrongFormat for a signing result that is no one text, hx_NotInitialized
// without an RPC service, or the mapped network error of the HTTP request
// (an HTTP error status included); no later stage runs after an error.
// Progress is reported while the upload's body is sent, never for the ACL
// step or a deletion. Nothing is repeated.
//
// Shutdown and destruction drop what is still to come: a signed URL that
// arrives later, an ACL step still to run. Replies already sent still
// report while the service exists.
//
// Thread rule: the Qt main thread, with its event loop, where the replies
// live; progress is called from the reply's signal there. No lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "service/Service.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>

#include <boost/function.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QNetworkReply;
class QNetworkRequest;
class QObject;

namespace hx::io {
class Path;
}

namespace service {

class RpcService;
class WebAccessService;

class S3Service : public Service {
public:
  static constexpr const char cServiceName[] = "S3Service";
  static constexpr const char* cUserAgent = "norvale tirem application";
  static constexpr const char* cPublicRead = "public-read";

  using UpdateCallback = boost::function<void(hx::ErrorID)>;
  // Bytes sent, bytes in all.
  using ProgressCallback = boost::function<void(long long, long long)>;
  using OkCallback = boost::function<void()>;

  S3Service();
  ~S3Service() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  virtual void removeImage(const std::string& avatarId, const UpdateCallback& done);
  // The picture at imagePath (any format the loader knows), scaled to fit
  // into size with its aspect ratio kept, stored as PNG.
  virtual void uploadImage(const std::string& avatarId, const std::string& imagePath, const QSize& size,
                           const OkCallback& onOk, const UpdateCallback& onError, const ProgressCallback& progress);
  // The file's bytes under its file name; the text is not used.
  virtual void uploadBinary(const std::string& text, const hx::io::Path& file, const OkCallback& onOk,
                            const UpdateCallback& onError, const ProgressCallback& progress);
  virtual void removeBinary(const std::string& key, const UpdateCallback& done);
  virtual void upload(const std::string& bucket, const std::string& key, const std::string& acl,
                      const QByteArray& data, const OkCallback& onOk, const UpdateCallback& onError,
                      const ProgressCallback& progress);
  virtual void setACL4Object(const std::string& bucket, const std::string& key, const std::string& acl,
                             const OkCallback& onOk, const UpdateCallback& onError);
  virtual void deleteObject(const std::string& bucket, const std::string& key, const UpdateCallback& done);
  // The lowercase hexadecimal MD5 of the avatar ID.
  virtual std::string s3ObjectKeyFromAvatarId(const std::string& avatarId) const;

  // The PNG bytes of the scaled picture, or hx_CouldNotReadFile.
  static hx::ErrorID getDataBytesFromImage(const std::string& imagePath, const QSize& size, QByteArray* bytes);
  // The file's bytes, or hx_CouldNotOpenFile.
  static hx::ErrorID getDataBytesFromBinary(const hx::io::Path& file, QByteArray* bytes);

protected:
  using Signed = std::function<void(const std::string&)>;

  SmartPtr<RpcService> getRpcService();
  SmartPtr<WebAccessService> accessService();
  std::string bucketName();
  // Asks for the signed URL of one operation; onError gets the call's error.
  void sign(const std::string& operation, const std::map<std::string, std::string>& dictionary,
            const Signed& onSigned, const UpdateCallback& onError);
  // The request to a signed URL: its scheme kept, the User-Agent set.
  QNetworkRequest createRequest(const std::string& url);
  void onSignedPutObjectUrlReceived(const std::string& url, const QByteArray& data, const std::string& bucket,
                                    const std::string& key, const std::string& acl, const OkCallback& onOk,
                                    const UpdateCallback& onError, const ProgressCallback& progress);
  void onSignedPutUrlReceived(const std::string& url, const OkCallback& onOk, const UpdateCallback& onError);
  void onSignedDeleteUrlReceived(const std::string& url, const UpdateCallback& done);
  // A reply's ends: its error (mapped, logged, posted) or, once it finished
  // without one, the success step (posted); the reply is deleted later.
  void connectDefaultSignals(QNetworkReply* reply, const UpdateCallback& onError, const std::function<void()>& onSuccess);
  void onHTMLMethodError(QNetworkReply* reply, const UpdateCallback& onError);
  void onFinished(QNetworkReply* reply, const std::function<void()>& onSuccess);
  // Queues the call on the service's thread; dropped with the service.
  void post(const std::function<void()>& call);
  void postError(const UpdateCallback& onError, hx::ErrorID error);

  SmartPtr<RpcService> mRpcService;
  // The context of the posts and the reply connections; gone with the
  // service, and with it everything not yet delivered.
  std::unique_ptr<QObject> mPoster;
};

}  // namespace service
