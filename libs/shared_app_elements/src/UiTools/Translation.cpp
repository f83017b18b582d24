#include "UiTools/Translation.h"

#include "io/Path.h"
#include "log/FullLog.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace tools {

bool installTranslator(const char* name)
{
  if (!name) return false;
  // The application uses it as long as it runs and deletes it with itself.
  auto* translator = new QTranslator(QCoreApplication::instance());
  const std::string& folder = hx::io::Path::mApplicationDirectory;
  const QString folderText = QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size()));
  const QString fileName = QString::fromUtf8(name);
  const QLocale locale = QLocale::system();
  bool loaded = translator->load(locale, fileName, QStringLiteral("_"), folderText);
  if (!loaded) {
    const std::string path = folder + "\\" + name + "_" + locale.name().toStdString();
    HX_LOG(hx::LogError) << "could not load dictionary '" << path << "' try loading english default pack";
    loaded = translator->load(fileName + QStringLiteral("_en"), folderText);
    if (!loaded) {
      HX_LOG(hx::LogError) << "could not load dictionary '" << path << "'";
    }
  }
  QCoreApplication::installTranslator(translator);
  return loaded;
}

}  // namespace tools
