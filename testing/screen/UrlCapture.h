#pragma once
// Catches what the program would open in a browser or file manager: while
// the object lives it is the handler of QDesktopServices::openUrl for
// "http", "https", "file" and the schemes a test names, records every
// address and opens nothing. Main thread only; one at a time.
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace norvale::testing {

class UrlCapture : public QObject {
  Q_OBJECT
public:
  explicit UrlCapture(const QStringList& moreSchemes = {});
  ~UrlCapture() override;

  const QList<QUrl>& urls() const { return mUrls; }

public Q_SLOTS:
  void open(const QUrl& url);

private:
  QStringList mSchemes;
  QList<QUrl> mUrls;
};

}  // namespace norvale::testing
