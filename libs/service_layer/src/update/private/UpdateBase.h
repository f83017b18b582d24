#pragma once
// service::UpdateBase: the network side that every updater shares. It
// fetches a description document (the update description or the tool
// configuration) as text, downloads a file into a folder with progress,
// cancels running downloads, counts the operations of its derived class and
// offers the path helpers the updaters use. All transfers go through the
// web access service of the repository given with set().
//
// What a download delivers is unverified content: nothing here installs or
// starts it. Locations keep their scheme and port (an https location is
// fetched over https with the usual certificate checks). A redirect is
// followed only to http or https, a relative "Location" resolved against
// the reply's URL, at most cMaxRedirects in a row (then
// sl_UnsupportedProtocol). The file written is named after the last segment
// of the final URL's path; a name that is empty, ".", ".." or holds "/" or
// NUL is refused. The body goes to a temporary beside the file piece by
// piece as it arrives, and the temporary is renamed into place once the
// reply has ended without error; so a failed write (hx_CouldNotWriteFile,
// the download aborted at once), a network error or a cut connection leaves
// nothing at the target. Memory holds only what has arrived and not yet
// been written, whatever the size; the download is not kept in the network
// cache. (No read limit is set on the reply: through a SOCKS5 proxy Qt then
// ends a fast download with "remote host closed" before its last bytes, and
// the proxy's own socket buffers without limit anyway.) A zipped
// description is unpacked to its first file, at most cMaxUnzippedBytes
// (hx_WrongFormat beyond).
//
// Thread rule: the thread that made the object, with its Qt event loop (the
// web access service's thread). Results arrive there later, except the
// errors the table below marks "inside the call". Once the object is
// destroyed no result of a running transfer reaches it; running downloads
// are then left to end by themselves.
//
//   empty location (fetch or download)        hx_WrongParameter, inside the call
//   no web access service                     hx_NotInitialized, inside the call
//   target folder cannot be created           the creation's error, inside the call
//   network error                             its mapped hx::ErrorID (logged)
//   download cancelled                        sl_ApplicationCancelsPackage (logged)
//   file cannot be written                    hx_CouldNotWriteFile (logged)
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "update/IUpdateComponent.h"

#include <boost/function.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QNetworkReply;
class QObject;
class QUrl;

namespace sl {
class Url;
}

namespace service {

class ServiceRepository;
class WebAccessService;

class UpdateBase : public IUpdateComponent, public hx::delegate::CallBack {
public:
  using DocumentCallback = boost::function<void(const std::string&)>;
  // The path of the file written.
  using DownloadResultCallback = boost::function<void(const std::string&)>;
  using UpdateCallback = boost::function<void(hx::ErrorID)>;
  // Bytes received, bytes in all (-1 when unknown).
  using ProgressCallback = boost::function<void(long long, long long)>;

  static constexpr unsigned cMaxRedirects = 10;
  // Far above any description.
  static constexpr std::size_t cMaxUnzippedBytes = 16 * 1024 * 1024;

  UpdateBase();
  UpdateBase(const UpdateBase&) = delete;
  UpdateBase& operator=(const UpdateBase&) = delete;

  // Aborts every running file download; each reports
  // sl_ApplicationCancelsPackage before this returns. A description fetch
  // goes on.
  void cancelUpdate() override;
  // True when at least one operation was started and all have finished.
  bool done() const override;
  ~UpdateBase() override;
  // Aborts the first running download whose URL is that of the location;
  // nothing when none is (a redirected download runs under its new URL).
  virtual void cancelUpdate(const sl::Url& url);
  // Counts one started operation.
  virtual void initState();

  // Where the web access service is found; not owned. Before any transfer.
  void set(ServiceRepository* repository);
  SmartPtr<WebAccessService> networkAccessService() const;

  // Fetches a description, never from the cache: onDocument gets its text,
  // or the text of its first file when it is a zip archive; onError gets the
  // failure (a zip archive that cannot be read: the zip reader's code).
  void getUpdateInfoDoc(const std::string& location, const DocumentCallback& onDocument,
                        const UpdateCallback& onError);
  // Downloads one file into `targetDirectory`, creating missing folders:
  // onResult gets the path written, or onError the failure; onProgress (may
  // be empty) the progress meanwhile. Exactly one of onResult and onError.
  void downloadArchive(const std::string& targetDirectory, const std::string& location,
                       const DownloadResultCallback& onResult, const UpdateCallback& onError,
                       const ProgressCallback& onProgress);

  // The URL requested for a location: a text without "://" is a file path
  // when it has no ":" (made absolute and canonical, "file://localhost/…"),
  // else an HTTP address; any other text is taken as written.
  QUrl makeFileUrlAbsolute(const std::string& location) const;
  // Zip archive bytes become the content of the archive's first file
  // (NoError); bytes that are no zip archive stay (NoError). A broken
  // archive leaves the bytes and gives the zip reader's non-zero code, one
  // whose first file exceeds cMaxUnzippedBytes hx_WrongFormat.
  static hx::ErrorID tryUnzip(std::string& bytes);
  // The canonical target folder and the last segment of the reply's URL
  // path, decoded; empty when that name is refused (see above).
  std::string createTargetFileName(QNetworkReply* reply, const std::string& targetDirectory) const;

  // hx::io::splitPath: folder (empty, or ending in "/") and file name.
  static std::pair<std::string, std::string> splitPath(const std::string& path);
  // hx::io::unifyPath.
  static std::string unifyPath(const std::string& path);
  static bool contains(const std::string& text, const std::string& part);
  // The text before the first `delimiter` and the text after it; (text, "")
  // when it does not occur.
  static std::pair<std::string, std::string> split_first_of(const std::string& text, const std::string& delimiter);

protected:
  void onUpdateInfoDownloadFinished(const std::string& bytes, const DocumentCallback& onDocument,
                                    const UpdateCallback& onError);
  void onDownloadProgress(long long received, long long total, const ProgressCallback& onProgress);
  // Where one reply's body goes while it arrives (defined with the code).
  struct BodySink;
  // Takes what the reply has brought so far: into the file, or nowhere for
  // a redirect or an error answer. A failed write ends the download.
  void onDownloadData(QNetworkReply* reply, const std::string& targetDirectory, BodySink& sink);
  // Ends one download: its error, its redirect or the file. A reply that has
  // already been ended is passed over.
  void onDownloadFinished(QNetworkReply* reply, const std::string& targetDirectory,
                          const DownloadResultCallback& onResult, const UpdateCallback& onError,
                          const ProgressCallback& onProgress, unsigned redirects,
                          const std::shared_ptr<BodySink>& sink);

  std::uint32_t mStarted = 0;
  std::uint32_t mFinished = 0;
  // The file downloads in progress (not the description fetches), in
  // pointer order, each with what ends it.
  std::map<QNetworkReply*, std::function<void()>> mRunningReplies;
  ServiceRepository* mServiceRepository = nullptr;

private:
  // The web access service (which trusts the program's authorities); null after
  // reporting hx_NotInitialized when there is none.
  SmartPtr<WebAccessService> serviceForTransfer(const UpdateCallback& onError) const;
  void startDownload(const std::string& targetDirectory, const QUrl& url, const DownloadResultCallback& onResult,
                     const UpdateCallback& onError, const ProgressCallback& onProgress, unsigned redirects);
  void abort(QNetworkReply* reply);
  // Opens the sink's file for the reply's name; false (logged) when it
  // cannot be.
  bool openFile(QNetworkReply* reply, const std::string& targetDirectory, BodySink& sink) const;
  // Puts the finished body's file into place and reports it.
  void commitFile(BodySink& sink, const DownloadResultCallback& onResult, const UpdateCallback& onError);

  // The context of the reply connections; destroyed first, so that no reply
  // reaches an object being destroyed.
  std::unique_ptr<QObject> mReceiver;
};

}  // namespace service
