// The framework headers come before Qt's, whose "emit" macro would rewrite
// their signals.
#include "BasicServiceText.h"
#include "delegate/ReceiverWatch.h"
#include "log/FullLog.h"
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"

#include "presentation/UI/Label_w_Gravatar.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFont>
#include <QPainter>
#include <QStringList>

#include <memory>

namespace {

QUrl& gravatarBase()
{
  static QUrl url(QStringLiteral("http://www.gravatar.com"));
  return url;
}

QUrl& gravatarHome()
{
  static QUrl url(QStringLiteral("http://www.gravatar.com"));
  return url;
}

std::string digestOf(const QString& text) { return hx::basic_service::getMD5HashAsHex(text.toUtf8().toStdString()); }

}  // namespace

Label_w_Gravatar::Label_w_Gravatar(QWidget* parent, Qt::WindowFlags f)
    : QLabel(parent, f), mUploadPicture(QStringLiteral(":/shared/Upload.png"))
{
}

Label_w_Gravatar::Label_w_Gravatar(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f), mUploadPicture(QStringLiteral(":/shared/Upload.png"))
{
}

Label_w_Gravatar::~Label_w_Gravatar()
{
  // Answers that arrive later find the watch dead and are dropped.
  disconnect_all();
}

std::string Label_w_Gravatar::createAvatarObjectID(const std::string& companyName, const std::string& email)
{
  return companyName + "#" + email;
}

QUrl Label_w_Gravatar::gravatarBaseUrl() { return gravatarBase(); }
void Label_w_Gravatar::setGravatarBaseUrl(const QUrl& url) { gravatarBase() = url; }
QUrl Label_w_Gravatar::gravatarHomeUrl() { return gravatarHome(); }
void Label_w_Gravatar::setGravatarHomeUrl(const QUrl& url) { gravatarHome() = url; }

service::WebAccessService* Label_w_Gravatar::accessService() const
{
  if (mServices == nullptr) return nullptr;
  return mServices->instance<service::WebAccessService>().get();
}

void Label_w_Gravatar::setEmailAddress(const std::string& address, const QString& avatarStoreUrl,
                                       service::ServiceRepository* services, const QUrl& defaultPicture)
{
  mServices = services;
  mDefaultPicture = defaultPicture;
  const QString text = QString::fromUtf8(address.data(), static_cast<int>(address.size()));
  if (text == mAddress && !mPicture.isNull()) return;
  mAddress = text;
  requestHomeavatar(avatarStoreUrl, ++mRequest);
}

void Label_w_Gravatar::reload(const QString& avatarStoreUrl, const QUrl&)
{
  requestHomeavatar(avatarStoreUrl, ++mRequest);
}

void Label_w_Gravatar::requestHomeavatar(const QString& avatarStoreUrl, std::uint64_t request)
{
  if (mAddress.isEmpty()) {
    requestGravatar(request);
    return;
  }
  const QUrl link(avatarStoreUrl + QString::fromStdString(digestOf(mAddress)));
  requestImage(link, HomeAvatarImage, request);
}

void Label_w_Gravatar::requestGravatar(std::uint64_t request)
{
  const QStringList parts = mAddress.split(QLatin1Char('#'), Qt::KeepEmptyParts);
  const QString part = parts.size() == 2 ? parts[1] : parts.value(0);
  QString base = gravatarBase().toString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // The default link travels as one query value: encoded, so that its own
  // "?", "&" and "#" cannot end Gravatar's query early.
  const QString defaultLink =
      mDefaultPicture.isEmpty()
          ? QStringLiteral("mm")
          : QString::fromLatin1(QUrl::toPercentEncoding(mDefaultPicture.toString(QUrl::FullyEncoded)));
  const QString text = base + QStringLiteral("/avatar/") + QString::fromStdString(digestOf(part)) +
                       QStringLiteral("?d=") + defaultLink;
  const QUrl link(text);
  HX_LOG(hx::LogProfile) << "[Gravatar] Requesting gravatar: " << part.toStdString() << " from url "
                         << text.toStdString();
  requestImage(link, GravatarImage, request);
}

void Label_w_Gravatar::requestImage(const QUrl& link, TypeOfImage kind, std::uint64_t request)
{
  service::WebAccessService* web = accessService();
  if (web == nullptr) return;
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  Label_w_Gravatar* self = this;
  web->download(
      link, 0,
      [watch, self, kind, request](service::WebAccessService::ByteArrayPtr bytes) {
        if (watch->isLive()) self->onDownloadSuccess(bytes, kind, request);
      },
      [watch, self, kind, request](hx::ErrorID error) {
        if (watch->isLive()) self->onDownloadFailed(error, kind, request);
      });
}

void Label_w_Gravatar::onDownloadSuccess(const Bytes& bytes, TypeOfImage, std::uint64_t request)
{
  if (request != mRequest) return;
  if (setImageFromNetworkReply(bytes)) {
    HX_LOG(hx::LogProfile) << "[Gravatar] got image from gravatar service. Could be read ";
    update();
  }
}

void Label_w_Gravatar::onDownloadFailed(hx::ErrorID, TypeOfImage kind, std::uint64_t request)
{
  if (request != mRequest) return;
  if (kind == HomeAvatarImage) requestGravatar(request);
}

bool Label_w_Gravatar::setImageFromNetworkReply(const Bytes& bytes)
{
  if (!bytes || bytes->empty()) return false;
  QPixmap picture;
  if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<uint>(bytes->size())))
    return false;
  mPicture = picture;
  return true;
}

void Label_w_Gravatar::mousePressEvent(QMouseEvent* event)
{
  QLabel::mousePressEvent(event);
  Q_EMIT clicked();
}

void Label_w_Gravatar::mouseDoubleClickEvent(QMouseEvent* event)
{
  QLabel::mouseDoubleClickEvent(event);
  QDesktopServices::openUrl(gravatarHome());
}

void Label_w_Gravatar::enterEvent(QEnterEvent* event)
{
  QLabel::enterEvent(event);
  mHover = mOverlayOption;
  update();
}

void Label_w_Gravatar::leaveEvent(QEvent* event)
{
  QLabel::leaveEvent(event);
  mHover = false;
  update();
}

void Label_w_Gravatar::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  if (!mPicture.isNull()) {
    const QPixmap scaled = mPicture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int left = static_cast<int>((width() - scaled.width()) * 0.5);
    const int top = static_cast<int>((height() - scaled.height()) * 0.5);
    painter.drawPixmap(left, top, scaled);
  }
  if (!mHover) return;

  // The panel: black at alpha 160 over the whole label, no border.
  painter.fillRect(rect(), QColor(0, 0, 0, 160));

  if (!mUploadPicture.isNull())
    painter.drawPixmap(static_cast<int>((width() - mUploadPicture.width()) * 0.5), 13, mUploadPicture);

  QFont font(QStringLiteral("Interstate-Light"));
  font.setWeight(QFont::Normal);
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(QColor(QStringLiteral("#ffffff")));
  painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  painter.drawText(QRect(0, 18, width(), height() + 13 - 18), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                   tr("Profilbild\nwechseln"));
}
