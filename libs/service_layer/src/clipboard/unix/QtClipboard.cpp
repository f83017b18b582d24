#include "clipboard/unix/QtClipboard.h"

#include "clipboard/unix/MimeConversion.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace service {

using namespace clipboard_unix;

ClipboardLCI* ClipboardLCI::Platform::makeBinding() { return new QtClipboard(); }

namespace clipboard_unix {

// The binding while it lives, for what Qt calls on the GUI thread. The
// binding's end waits for calls in progress on other threads' behalf.
struct BindingLife {
  std::mutex lock;
  std::condition_variable idle;
  QtClipboard* binding = nullptr;
  int users = 0;

  // Runs `call` with the binding unless it has ended; false then.
  template <class Call>
  bool with(Call call)
  {
    QtClipboard* held = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (binding == nullptr) return false;
      held = binding;
      ++users;
    }
    call(*held);
    std::lock_guard<std::mutex> hold(lock);
    if (--users == 0) idle.notify_all();
    return true;
  }
};

}  // namespace clipboard_unix

namespace {

// Content placed by reference: it lists the formats and fetches a format's
// bytes from the binding when an application asks for them.
class ReferenceMimeData : public QMimeData {
public:
  ReferenceMimeData(std::shared_ptr<BindingLife> life, FormatList formats)
      : mLife(std::move(life)), mFormats(std::move(formats)), mTypes(mimeTypesOf(mFormats))
  {
  }
  QStringList formats() const override { return mTypes; }
  const FormatList& peerFormats() const { return mFormats; }
  bool placedBy(const BindingLife* life) const { return mLife.get() == life; }
  bool hasFormat(const QString& type) const override { return mTypes.contains(type); }

protected:
  QVariant retrieveData(const QString& type, QMetaType wanted) const override
  {
    const std::string format = formatOfMimeType(type);
    if (format.empty() || format == ClipboardFormats::TIREM_PRESERVED || !mTypes.contains(type)) return QVariant();
    auto known = mRendered.find(format);
    if (known == mRendered.end()) {
      std::optional<std::string> bytes;
      mLife->with([&](QtClipboard& binding) { bytes = binding.renderOnDemand(peerFormat(format)); });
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

  std::shared_ptr<BindingLife> mLife;
  FormatList mFormats;
  QStringList mTypes;
  mutable std::map<std::string, std::string> mRendered;
};

QClipboard* systemClipboard() { return QGuiApplication::clipboard(); }

}  // namespace

QtClipboard::QtClipboard() : mLife(std::make_shared<BindingLife>())
{
  mLife->binding = this;
  onGuiThread([this] {
    mReceiver = std::make_unique<QObject>();
    QObject::connect(systemClipboard(), &QClipboard::dataChanged, mReceiver.get(),
                     [life = mLife] { life->with([](QtClipboard& binding) { binding.onDataChanged(); }); });
  });
}

QtClipboard::~QtClipboard()
{
  deregisterInstance();
  QCoreApplication* app = QCoreApplication::instance();
  const bool onGui = app != nullptr && QThread::currentThread() == app->thread();
  {
    std::unique_lock<std::mutex> hold(mLife->lock);
    mLife->binding = nullptr;
    // On the GUI thread a call in progress is the one this end comes from.
    if (!onGui) mLife->idle.wait(hold, [this] { return mLife->users == 0; });
  }
  // No change report reaches a binding that ends, and content that refers
  // to it is taken off the clipboard.
  auto cleanUp = [receiver = std::shared_ptr<QObject>(std::move(mReceiver)), owned = mOwned.load(),
                  life = mLife]() mutable {
    receiver.reset();
    const auto* ours = dynamic_cast<const ReferenceMimeData*>(systemClipboard()->mimeData());
    if (owned && systemClipboard()->ownsClipboard() && ours != nullptr && ours->placedBy(life.get()))
      systemClipboard()->clear();
  };
  if (app == nullptr || qobject_cast<QGuiApplication*>(app) == nullptr) return;
  if (onGui)
    cleanUp();
  else
    QMetaObject::invokeMethod(app, std::move(cleanUp), Qt::QueuedConnection);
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
    systemClipboard()->setMimeData(new ReferenceMimeData(mLife, formats), QClipboard::Clipboard);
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
