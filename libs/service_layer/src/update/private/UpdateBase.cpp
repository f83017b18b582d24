#include "update/private/UpdateBase.h"

#include "deflate/MemUnZip.h"
#include "deflate/ZipUtils.h"
#include "delegate/ReceiverWatch.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "log/LogTiming.h"
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "QtNetworkErrorMap.h"

#include <QtCore/QObject>
#include <QtCore/QSaveFile>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <minizip/unzip.h>

#include <array>
#include <vector>

namespace service {

namespace {

bool isWebScheme(const QUrl& url)
{
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

}  // namespace

UpdateBase::UpdateBase() : mReceiver(std::make_unique<QObject>()) {}

UpdateBase::~UpdateBase()
{
  disconnect_all();
  mReceiver.reset();
  // Left running, each reply cleans up after itself once it ends.
  for (const auto& running : mRunningReplies)
    QObject::connect(running.first, &QNetworkReply::finished, running.first, &QObject::deleteLater);
  mRunningReplies.clear();
}

void UpdateBase::set(ServiceRepository* repository)
{
  mServiceRepository = repository;
}

SmartPtr<WebAccessService> UpdateBase::networkAccessService() const
{
  if (!mServiceRepository) return SmartPtr<WebAccessService>();
  return mServiceRepository->instance<WebAccessService>();
}

SmartPtr<WebAccessService> UpdateBase::serviceForTransfer(const UpdateCallback& onError) const
{
  const SmartPtr<WebAccessService> web = networkAccessService();
  if (!web) {
    if (onError) onError(hx::hx_NotInitialized);
    return web;
  }
  return web;
}

void UpdateBase::initState()
{
  ++mStarted;
}

bool UpdateBase::done() const
{
  return mStarted != 0 && mStarted == mFinished;
}

QUrl UpdateBase::makeFileUrlAbsolute(const std::string& location) const
{
  const sl::Url url(location);
  if (url.getScheme() == sl::URL_SCHEME_FILE) {
    // The path as written, its percent escapes decoded.
    const bool written = location.find("://") != std::string::npos;
    const std::string path =
        written ? QUrl::fromEncoded(QByteArray::fromStdString(location)).path().toStdString() : location;
    const std::string canonical = hx::io::Path(path, true).GetCanonicalPath();
    QUrl file = QUrl::fromLocalFile(QString::fromStdString(canonical));
    file.setHost(QStringLiteral("localhost"));
    return file;
  }
  const bool bareAddress = location.find("://") == std::string::npos;
  return QUrl::fromEncoded(QByteArray::fromStdString(bareAddress ? "http://" + location : location));
}

void UpdateBase::getUpdateInfoDoc(const std::string& location, const DocumentCallback& onDocument,
                                  const UpdateCallback& onError)
{
  if (location.empty()) {
    if (onError) onError(hx::hx_WrongParameter);
    return;
  }
  const SmartPtr<WebAccessService> web = serviceForTransfer(onError);
  if (!web) return;
  // Dropped once this object has disconnected (first thing its destructor
  // does), so a description arriving later reaches nobody.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  web->download(
      makeFileUrlAbsolute(location), 0,
      [this, watch, onDocument, onError](WebAccessService::ByteArrayPtr bytes) {
        if (!watch->isLive()) return;
        onUpdateInfoDownloadFinished(bytes ? bytes->toStdString() : std::string(), onDocument, onError);
      },
      onError);
}

void UpdateBase::onUpdateInfoDownloadFinished(const std::string& bytes, const DocumentCallback& onDocument,
                                              const UpdateCallback& onError)
{
  std::string text = bytes;
  const hx::ErrorID unpacked = tryUnzip(text);
  if (unpacked != hx::NoError) {
    if (onError) onError(unpacked);
    return;
  }
  if (onDocument) onDocument(text);
}

hx::ErrorID UpdateBase::tryUnzip(std::string& bytes)
{
  if (!hx::deflate::isZipContainer(bytes)) return hx::NoError;
  hx::deflate::MemUnZip memory(bytes);
  memory.init();
  unzFile archive = unzOpen2("fromMemory", memory.table());
  if (!archive) return static_cast<hx::ErrorID>(UNZ_BADZIPFILE);
  std::string content;
  int result = unzGoToFirstFile(archive);
  unz_file_info info{};
  if (result == UNZ_OK) result = unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  // The announced size may lie; the bound is kept while reading as well.
  if (result == UNZ_OK && info.uncompressed_size > cMaxUnzippedBytes) result = hx::hx_WrongFormat;
  if (result == UNZ_OK) result = unzOpenCurrentFile(archive);
  if (result == UNZ_OK) {
    std::array<char, 64 * 1024> chunk;
    int read = 0;
    while ((read = unzReadCurrentFile(archive, chunk.data(), chunk.size())) > 0) {
      if (content.size() + static_cast<std::size_t>(read) > cMaxUnzippedBytes) {
        read = hx::hx_WrongFormat;
        break;
      }
      content.append(chunk.data(), static_cast<std::size_t>(read));
    }
    const int closed = unzCloseCurrentFile(archive);
    result = read < 0 ? read : closed;
  }
  unzClose(archive);
  if (result != UNZ_OK) return static_cast<hx::ErrorID>(result);
  bytes = std::move(content);
  return hx::NoError;
}

void UpdateBase::downloadArchive(const std::string& targetDirectory, const std::string& location,
                                 const DownloadResultCallback& onResult, const UpdateCallback& onError,
                                 const ProgressCallback& onProgress)
{
  hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0,
                   std::string("service::UpdateBase::downloadArchive - start downloadItem '") + location + "'");
  if (location.empty()) {
    if (onError) onError(hx::hx_WrongParameter);
    return;
  }
  startDownload(targetDirectory, makeFileUrlAbsolute(location), onResult, onError, onProgress, 0);
}

// One reply's way to its file. Waiting until its first bytes (or its end)
// show whether the body is the file's; the file is a temporary until commit,
// and goes with the sink when it was not committed.
struct UpdateBase::BodySink {
  enum class State { Waiting, Writing, Dropping, Failed };
  // The largest piece taken from the reply at once.
  static constexpr qint64 cPieceBytes = 256 * 1024;
  State state = State::Waiting;
  std::string target;
  std::unique_ptr<QSaveFile> file;
  std::vector<char> piece;
};

void UpdateBase::startDownload(const std::string& targetDirectory, const QUrl& url,
                               const DownloadResultCallback& onResult, const UpdateCallback& onError,
                               const ProgressCallback& onProgress, unsigned redirects)
{
  const hx::ErrorID created = hx::io::CreatePath(targetDirectory, false);
  if (created != hx::NoError) {
    if (onError) onError(created);
    return;
  }
  const SmartPtr<WebAccessService> web = serviceForTransfer(onError);
  if (!web) return;
  QNetworkRequest request(url);
  QNetworkReply* reply = web->getStreamed(request);
  if (!reply) {
    if (onError) onError(hx::hx_UnknownOsNetworkError);
    return;
  }
  const auto sink = std::make_shared<BodySink>();
  mRunningReplies[reply] = [=, this] {
    onDownloadFinished(reply, targetDirectory, onResult, onError, onProgress, redirects, sink);
  };
  QObject::connect(reply, &QNetworkReply::downloadProgress, mReceiver.get(),
                   [this, onProgress](qint64 received, qint64 total) {
                     onDownloadProgress(received, total, onProgress);
                   });
  QObject::connect(reply, &QIODevice::readyRead, mReceiver.get(),
                   [this, reply, targetDirectory, sink] { onDownloadData(reply, targetDirectory, *sink); });
  QObject::connect(reply, &QNetworkReply::finished, mReceiver.get(), [this, reply] {
    const auto running = mRunningReplies.find(reply);
    if (running == mRunningReplies.end()) return;
    const std::function<void()> end = running->second;
    end();
  });
}

void UpdateBase::onDownloadProgress(long long received, long long total, const ProgressCallback& onProgress)
{
  if (onProgress) onProgress(received, total);
}

void UpdateBase::onDownloadData(QNetworkReply* reply, const std::string& targetDirectory, BodySink& sink)
{
  using State = BodySink::State;
  if (sink.state == State::Waiting) {
    // A redirect's body and an error page are no part of any file.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() || status >= 400)
      sink.state = State::Dropping;
    else
      sink.state = openFile(reply, targetDirectory, sink) ? State::Writing : State::Failed;
  }
  if (sink.state == State::Dropping) {
    while (reply->bytesAvailable() > 0 && reply->skip(reply->bytesAvailable()) > 0) {}
    return;
  }
  while (sink.state == State::Writing && reply->bytesAvailable() > 0) {
    if (sink.piece.empty()) sink.piece.resize(BodySink::cPieceBytes);
    const qint64 read = reply->read(sink.piece.data(), BodySink::cPieceBytes);
    if (read <= 0) break;
    if (sink.file->write(sink.piece.data(), read) != read) {
      HX_LOG(hx::LogError) << "could not write the downloaded content to " << sink.target;
      sink.state = State::Failed;
    }
  }
  // Nothing more of this body is wanted: the download ends now.
  if (sink.state == State::Failed && mRunningReplies.count(reply) != 0) abort(reply);
}

void UpdateBase::onDownloadFinished(QNetworkReply* reply, const std::string& targetDirectory,
                                    const DownloadResultCallback& onResult, const UpdateCallback& onError,
                                    const ProgressCallback& onProgress, unsigned redirects,
                                    const std::shared_ptr<BodySink>& sink)
{
  if (mRunningReplies.erase(reply) == 0) return;
  QObject::disconnect(reply, nullptr, mReceiver.get(), nullptr);
  reply->deleteLater();
  // What came with the end goes the way of the rest.
  if (reply->error() == QNetworkReply::NoError) onDownloadData(reply, targetDirectory, *sink);
  if (sink->state == BodySink::State::Failed) {
    sink->file.reset();
    if (onError) onError(hx::hx_CouldNotWriteFile);
    return;
  }

  if (reply->error() != QNetworkReply::NoError) {
    sink->file.reset();
    const hx::ErrorID error = getTiremErrorId(reply->error());
    HX_LOG(hx::LogError) << "network error downloading '" << reply->url().toString().toStdString() << "' due to "
                         << error;
    if (onError) onError(error);
    return;
  }

  const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
  if (redirect.isValid()) {
    const QUrl next = reply->url().resolved(redirect.toUrl());
    if (!isWebScheme(next) || redirects >= cMaxRedirects) {
      HX_LOG(hx::LogError) << "redirect of '" << reply->url().toString().toStdString() << "' to '"
                           << next.toString().toStdString() << "' refused";
      if (onError) onError(hx::sl_UnsupportedProtocol);
      return;
    }
    hx::addLogTiming(hx::UPDATE_COMPONENTS, "", 0,
                     "service::UpdateBase::downloadArchive - start downloadItem '" + next.toString().toStdString() +
                         "'");
    startDownload(targetDirectory, next, onResult, onError, onProgress, redirects + 1);
    return;
  }
  commitFile(*sink, onResult, onError);
}

bool UpdateBase::openFile(QNetworkReply* reply, const std::string& targetDirectory, BodySink& sink) const
{
  sink.target = createTargetFileName(reply, targetDirectory);
  if (!sink.target.empty()) {
    sink.file = std::make_unique<QSaveFile>(QString::fromStdString(sink.target));
    if (sink.file->open(QIODevice::WriteOnly)) return true;
    sink.file.reset();
  }
  HX_LOG(hx::LogError) << "could not created file for downloaded content: "
                       << (sink.target.empty() ? reply->url().toString().toStdString() : sink.target);
  return false;
}

void UpdateBase::commitFile(BodySink& sink, const DownloadResultCallback& onResult, const UpdateCallback& onError)
{
  // Writing, as the end's own data step decided; an error page that Qt let
  // through as no error is no file either.
  if (sink.state != BodySink::State::Writing || !sink.file->commit()) {
    sink.file.reset();
    HX_LOG(hx::LogError) << "could not write the downloaded content to " << sink.target;
    if (onError) onError(hx::hx_CouldNotWriteFile);
    return;
  }
  if (onResult) onResult(sink.target);
}

std::string UpdateBase::createTargetFileName(QNetworkReply* reply, const std::string& targetDirectory) const
{
  if (!reply) return std::string();
  const QString path = reply->url().path(QUrl::FullyEncoded);
  const QByteArray segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
  const std::string name = QByteArray::fromPercentEncoding(segment).toStdString();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return std::string();
  return hx::io::Path(targetDirectory, false).GetCanonicalPath() + name;
}

void UpdateBase::abort(QNetworkReply* reply)
{
  const SmartPtr<WebAccessService> web = networkAccessService();
  if (web)
    web->abortReply(reply);
  else
    reply->abort();
  // Aborting finishes a reply at once; should its end not have run, it runs
  // here, so that the reply has left the set when this returns.
  const auto running = mRunningReplies.find(reply);
  if (running == mRunningReplies.end()) return;
  const std::function<void()> end = running->second;
  end();
}

void UpdateBase::cancelUpdate()
{
  while (!mRunningReplies.empty()) abort(mRunningReplies.begin()->first);
}

void UpdateBase::cancelUpdate(const sl::Url& url)
{
  const QUrl target = makeFileUrlAbsolute(url.toString());
  for (const auto& running : mRunningReplies) {
    if (running.first->url() != target) continue;
    abort(running.first);
    return;
  }
}

std::pair<std::string, std::string> UpdateBase::splitPath(const std::string& path)
{
  return hx::io::splitPath(path);
}

std::string UpdateBase::unifyPath(const std::string& path)
{
  return hx::io::unifyPath(path);
}

bool UpdateBase::contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

std::pair<std::string, std::string> UpdateBase::split_first_of(const std::string& text, const std::string& delimiter)
{
  const std::size_t at = text.find(delimiter);
  if (at == std::string::npos) return {text, std::string()};
  return {text.substr(0, at), text.substr(at + delimiter.size())};
}

}  // namespace service
