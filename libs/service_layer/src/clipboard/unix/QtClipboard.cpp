#include "clipboard/unix/QtClipboard.h"

#include "clipboard/unix/MimeConversion.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QThread>

#include <future>
#include <map>
#include <memory>

namespace service {

using namespace clipboard_unix;

ClipboardLCI* ClipboardLCI::Platform::makeBinding() { return new QtClipboard(); }

namespace {

// Content placed by reference: it lists the formats and fetches a format's
// bytes from the binding when an application asks for them.
class ReferenceMimeData : public QMimeData {
public:
  ReferenceMimeData(QtClipboard* binding, FormatList formats)
      : mBinding(binding), mFormats(std::move(formats)), mTypes(mimeTypesOf(mFormats))
  {
  }
  QStringList formats() const override { return mTypes; }
  const FormatList& peerFormats() const { return mFormats; }
  bool hasFormat(const QString& type) const override { return mTypes.contains(type); }

protected:
  QVariant retrieveData(const QString& type, QMetaType wanted) const override
  {
    const std::string format = formatOfMimeType(type);
    if (format.empty() || format == ClipboardFormats::TIREM_PRESERVED || !mTypes.contains(type)) return QVariant();
    auto known = mRendered.find(format);
    if (known == mRendered.end()) {
      std::optional<std::string> bytes = mBinding != nullptr ? mBinding->renderOnDemand(peerFormat(format))
                                                             : std::nullopt;
      if (!bytes) return QVariant();
      known = mRendered.emplace(format, *bytes).first;
    }
    QMimeData converted;
    putFormat(converted, peerFormat(format), known->second);
    if (wanted.id() == QMetaType::QString) return converted.text();
    return converted.data(type == QLatin1String(cPlainTextMime) ? QLatin1String(cTextMime) : type);
  }

private:
  // "text/uri-list" carries whichever of the two list formats was offered.
  std::string peerFormat(const std::string& format) const
  {
    if (format == ClipboardFormats::URL_FORMAT && !containsFormat(mFormats, ClipboardFormats::URL_FORMAT) &&
        containsFormat(mFormats, ClipboardFormats::FILE_LIST_FORMAT))
      return ClipboardFormats::FILE_LIST_FORMAT;
    return format;
  }

  QtClipboard* mBinding;
  FormatList mFormats;
  QStringList mTypes;
  mutable std::map<std::string, std::string> mRendered;
};

QClipboard* systemClipboard() { return QGuiApplication::clipboard(); }

}  // namespace

QtClipboard::QtClipboard()
{
  onGuiThread([this] {
    mReceiver = std::make_unique<QObject>();
    QObject::connect(systemClipboard(), &QClipboard::dataChanged, mReceiver.get(), [this] { onDataChanged(); });
  });
}

QtClipboard::~QtClipboard()
{
  deregisterInstance();
  onGuiThread([this] {
    // No change report reaches a binding that ends, and content that refers
    // to it must not call it any more.
    mReceiver.reset();
    if (mOwned.load() && systemClipboard()->ownsClipboard() &&
        dynamic_cast<const ReferenceMimeData*>(systemClipboard()->mimeData()) != nullptr)
      systemClipboard()->clear();
  });
}

bool QtClipboard::onGuiThread(const std::function<void()>& call) const
{
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || qobject_cast<QGuiApplication*>(app) == nullptr) return false;
  if (QThread::currentThread() == app->thread()) {
    call();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  QMetaObject::invokeMethod(
      app,
      [call, done] {
        call();
        done->set_value();
      },
      Qt::QueuedConnection);
  // Without running this thread's queue meanwhile: a request being handled
  // here (a stream of a local format, say) is followed in that queue by
  // requests to the objects it is about to make, which must not run first.
  // The GUI thread never waits for this one without serving its events.
  finished.wait();
  return true;
}

void QtClipboard::onDataChanged()
{
  const QMimeData* mime = systemClipboard()->mimeData(QClipboard::Clipboard);
  FormatList formats;
  // Our own reference content is described by what it offers: reading it
  // would render it.
  if (const auto* own = dynamic_cast<const ReferenceMimeData*>(mime)) {
    formats = own->peerFormats();
  } else if (mime != nullptr) {
    formats = formatsOf(*mime);
  }
  if (mOwned.load() && !systemClipboard()->ownsClipboard()) {
    mOwned = false;
    raiseReleased();
  }
  raiseChanged(formats, ++mContentId);
}

void QtClipboard::setClipboardData(const DataList& data)
{
  onGuiThread([&] {
    if (mRendering) {
      // The listener's answer to the paste under way, not a new content.
      mAnswer = data;
      return;
    }
    auto* mime = new QMimeData();
    for (const FormatData& entry : data) {
      std::string bytes;
      entry.second.peek(bytes);
      putFormat(*mime, entry.first, bytes);
    }
    mOwned = true;
    systemClipboard()->setMimeData(mime, QClipboard::Clipboard);
  });
}

void QtClipboard::setClipboardRef(const FormatList& formats)
{
  onGuiThread([&] {
    mOwned = true;
    systemClipboard()->setMimeData(new ReferenceMimeData(this, formats), QClipboard::Clipboard);
  });
}

std::optional<std::string> QtClipboard::renderOnDemand(const std::string& format)
{
  PendingOperation pending(*this);
  mRendering = true;
  mAnswer.reset();
  raiseRendering(FormatList{format}, false);
  mRendering = false;
  if (!mAnswer) return std::nullopt;
  const auto found = findFormat(*mAnswer, format);
  if (found == mAnswer->end()) return std::nullopt;
  std::string bytes;
  found->second.peek(bytes);
  return bytes;
}

bool QtClipboard::isClipboardOwner(unsigned int contentId) const
{
  return mOwned.load() && contentId == mContentId.load();
}

void QtClipboard::getClipboardFormats(FormatList& formats, unsigned int& contentId)
{
  formats.clear();
  onGuiThread([&] {
    const QMimeData* mime = systemClipboard()->mimeData(QClipboard::Clipboard);
    if (mime != nullptr) formats = formatsOf(*mime);
  });
  contentId = mContentId.load();
}

hx::ErrorID QtClipboard::getClipboardData(ClipboardRawData& data, const std::string& format)
{
  hx::ErrorID result = hx::hx_NotSupportedFeature;
  onGuiThread([&] {
    const QMimeData* mime = systemClipboard()->mimeData(QClipboard::Clipboard);
    // Our own reference content is the peer's: it is not read back here.
    if (mime == nullptr || dynamic_cast<const ReferenceMimeData*>(mime) != nullptr) {
      result = hx::hx_WrongFormat;
      return;
    }
    std::string bytes;
    if (!bytesOf(*mime, format, bytes)) {
      result = hx::hx_WrongFormat;
      return;
    }
    data.set(bytes.data(), static_cast<unsigned>(bytes.size()));
    result = hx::NoError;
  });
  return result;
}

}  // namespace service
