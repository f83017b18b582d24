#include "UrlCapture.h"

#include <QDesktopServices>

namespace norvale::testing {

UrlCapture::UrlCapture(const QStringList& moreSchemes)
    : mSchemes(QStringList{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")} + moreSchemes)
{
  for (const QString& scheme : mSchemes) QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCapture::~UrlCapture()
{
  for (const QString& scheme : mSchemes) QDesktopServices::unsetUrlHandler(scheme);
}

void UrlCapture::open(const QUrl& url) { mUrls.append(url); }

}  // namespace norvale::testing
