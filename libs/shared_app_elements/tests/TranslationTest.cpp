// Loading the translation dictionaries, one child per system language, with
// the application folder pointed at a folder of the test holding the
// dictionaries each case wants.
#include "UiTools/Translation.h"

#include "FileTesting.h"
#include "LogCapture.h"
#include "WidgetTesting.h"
#include "io/Path.h"
#include "log/LogLevels.h"

#include <QCoreApplication>
#include <QEvent>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using norvale::testing::inApplication;
using norvale::testing::LogCapture;
using norvale::testing::TestApplication;

const QString cGerman = QString::fromUtf8("Grüß Gott aus dem deutschen Wörterbuch");
const QString cEnglish = QStringLiteral("Hello from the English dictionary");

// A folder with the compiled dictionaries of the given languages.
std::string dictionaryFolder(std::initializer_list<const char*> languages)
{
  static int made = 0;
  const std::string folder = norvale::testing::inTestFolder("app" + std::to_string(++made) + "/");
  std::filesystem::create_directories(folder);
  for (const char* language : languages) {
    const std::string name = std::string("sample_") + language + ".qm";
    std::filesystem::copy_file(std::string(NORVALE_TEST_DICTIONARIES) + "/" + name, folder + name);
  }
  return folder;
}

QString probe() { return QCoreApplication::translate("DictionaryProbe", "Guten Tag"); }

// Counts the language changes that installing a loaded translator sends.
class LanguageChanges : public QObject {
public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override
  {
    count += event->type() == QEvent::LanguageChange;
    return false;
  }
};

struct Case {
  const char* lang;
  std::initializer_list<const char*> present;
  bool loaded;
  QString text;
  int errorLines;
};

void run(const Case& c)
{
  const std::string folder = dictionaryFolder(c.present);
  inApplication(
      [&](TestApplication& app) {
        hx::io::Path::mApplicationDirectory = folder;
        LanguageChanges changes;
        app.installEventFilter(&changes);
        LogCapture log;
        EXPECT_EQ(tools::installTranslator("sample"), c.loaded);
        EXPECT_EQ(probe(), c.text);
        const auto lines = log.lines();
        ASSERT_EQ(static_cast<int>(lines.size()), c.errorLines);
        for (const auto& line : lines) EXPECT_EQ(line.level, hx::LogError);
        if (c.errorLines >= 1) {
          const std::string path = folder + "\\sample_" + QLocale::system().name().toStdString();
          EXPECT_NE(lines[0].text.find("could not load dictionary '" + path + "' try loading english default pack"),
                    std::string::npos)
              << lines[0].text;
          if (c.errorLines == 2) {
            EXPECT_NE(lines[1].text.find("could not load dictionary '" + path + "'"), std::string::npos)
                << lines[1].text;
          }
        }
        EXPECT_EQ(changes.count, c.loaded ? 1 : 0);
      },
      c.lang);
}

TEST(Translation, TheSystemLanguagesDictionaryIsFound)
{
  run({"de_DE.UTF-8", {"de", "en"}, true, cGerman, 0});
}

TEST(Translation, EnglishSystemsTakeTheEnglishDictionaryDirectly)
{
  run({"en_US.UTF-8", {"de", "en"}, true, cEnglish, 0});
}

TEST(Translation, AMissingDictionaryFallsBackToEnglish)
{
  run({"de_DE.UTF-8", {"en"}, true, cEnglish, 1});
}

TEST(Translation, BothMissingKeepTheTextsOfTheCode)
{
  run({"de_DE.UTF-8", {}, false, QStringLiteral("Guten Tag"), 2});
  run({"en_US.UTF-8", {"de"}, false, QStringLiteral("Guten Tag"), 2});
}

TEST(Translation, ANullNameLoadsNothing)
{
  inApplication([](TestApplication&) { EXPECT_FALSE(tools::installTranslator(nullptr)); });
}

}  // namespace
