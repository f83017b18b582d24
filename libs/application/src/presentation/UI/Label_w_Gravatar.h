#pragma once
// Label_w_Gravatar: the picture of a person or a company. It looks the
// picture up first in the service's own avatar store (base link followed by
// the MD5 digest of the whole address) and, where the store has none, at
// the Gravatar service, whose "d=" parameter names the caller's default
// picture. Downloads go through the web access service of the given
// registry; only the answer to the latest look-up takes effect, and bytes
// that are no readable picture leave the picture as it was.
//
// The address is an e-mail address, an avatar object ID (company name, "#",
// e-mail address; Gravatar is asked for the e-mail part) or the key of a
// company's logo. A mouse press emits clicked(); a double click also opens
// the Gravatar home page. With the overlay option on, hovering shows a dark
// panel inviting the user to change the profile picture.
//
// The Gravatar base and home addresses are process-wide settings (the
// public service by default).
//
// Thread rule: the Qt main thread; the web access service reports there.
// Qt's "emit" macro, defined where a Qt header came first, would rewrite
// the signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/CallBack.h"
#pragma pop_macro("emit")

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

class QEnterEvent;
class QEvent;
class QMouseEvent;
class QPaintEvent;

namespace service {
class ServiceRepository;
class WebAccessService;
}  // namespace service

class Label_w_Gravatar : public QLabel, public hx::delegate::CallBack {
  Q_OBJECT
public:
  enum TypeOfImage : int {
    GravatarImage = 1,
    HomeAvatarImage = 2,
  };

  explicit Label_w_Gravatar(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
  explicit Label_w_Gravatar(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
  ~Label_w_Gravatar() override;

  // The company name, "#" and the address.
  static std::string createAvatarObjectID(const std::string& companyName, const std::string& email);

  // The Gravatar service's base address (before "/avatar/") and home page.
  static QUrl gravatarBaseUrl();
  static void setGravatarBaseUrl(const QUrl& url);
  static QUrl gravatarHomeUrl();
  static void setGravatarHomeUrl(const QUrl& url);

  // Keeps the registry and the default-picture link; a new address (or the
  // same one while no picture is shown) starts a look-up in the avatar store
  // under `avatarStoreUrl`.
  void setEmailAddress(const std::string& address, const QString& avatarStoreUrl,
                       service::ServiceRepository* services, const QUrl& defaultPicture);
  // A new look-up of the current address; the default-picture link of
  // setEmailAddress stays.
  void reload(const QString& avatarStoreUrl, const QUrl& defaultPicture);

  QString currentUsedEmailAddress() const { return mAddress; }
  // The registry's web access service; null without a registry.
  service::WebAccessService* accessService() const;
  void useWithMouseOverlay(bool on) { mOverlayOption = on; }

  const QPixmap& picture() const { return mPicture; }

Q_SIGNALS:
  void clicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  using Bytes = boost::shared_ptr<std::vector<char>>;

  void requestHomeavatar(const QString& avatarStoreUrl, std::uint64_t request);
  void requestGravatar(std::uint64_t request);
  void requestImage(const QUrl& link, TypeOfImage kind, std::uint64_t request);
  void onDownloadSuccess(const Bytes& bytes, TypeOfImage kind, std::uint64_t request);
  void onDownloadFailed(hx::ErrorID error, TypeOfImage kind, std::uint64_t request);
  bool setImageFromNetworkReply(const Bytes& bytes);

  QString mAddress;
  QPixmap mPicture;
  QUrl mDefaultPicture;
  bool mHover = false;
  bool mOverlayOption = false;
  QPixmap mUploadPicture;
  service::ServiceRepository* mServices = nullptr;
  std::uint64_t mRequest = 0;
};
