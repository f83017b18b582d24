// The terms dialog: modal only with a parent, a tool window on top, one
// closed signal per end ("OK", the window's close), links caught by the URL
// capture instead of opening in the dialog, and the stored terms read as
// UTF-8 or else Latin-1.
#include "support/ClientWorld.h"

#include "domainmodel/company/CompanyAccount.h"
#include "presentation/UI/AGBs.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using application::dm::CompanyAccount;

SmartPtr<CompanyAccount> withTerms(const std::string& terms)
{
  SmartPtr<CompanyAccount> account(new CompanyAccount());
  account->companyAGBs(terms);
  return account;
}

TEST(AGBs, ModalWithAParentNotWithoutAndAToolWindowOnTop)
{
  norvale::testing::inApplication([](QApplication&) {
    QWidget parent;
    parent.show();
    for (QWidget* owner : {&parent, static_cast<QWidget*>(nullptr)}) {
      boost::shared_ptr<AGBs> dialog = AGBs::createViewWidgetForCompanyAGBs(owner, withTerms("<p>AGB</p>"));
      EXPECT_EQ(dialog->isModal(), owner != nullptr);
      EXPECT_EQ(dialog->parentWidget(), owner);
      EXPECT_EQ(dialog->windowType(), Qt::Tool);
      EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_FALSE(dialog->isVisible()) << "created hidden";
      dialog->show();
      QApplication::processEvents();
      EXPECT_EQ(QApplication::activeModalWidget(), owner ? dialog.get() : nullptr);
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Allgemeine Geschäftsbedingungen"));
    }
  });
}

TEST(AGBs, OkAndTheWindowsCloseEachEmitTheClosedSignalOnce)
{
  norvale::testing::inApplication([](QApplication&) {
    {
      AGBs dialog(nullptr, withTerms("<p>AGB</p>"));
      dialog.show();
      QSignalSpy closed(&dialog, &AGBs::onDialogClosedEvent);
      auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("close"));
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->text(), QStringLiteral("OK"));
      QTest::mouseClick(ok, Qt::LeftButton);
      EXPECT_EQ(closed.count(), 1);
      EXPECT_FALSE(dialog.isVisible());
    }
    {
      AGBs dialog(nullptr, withTerms("<p>AGB</p>"));
      dialog.show();
      QSignalSpy closed(&dialog, &AGBs::onDialogClosedEvent);
      dialog.QDialog::close();  // as the window's close button does
      EXPECT_EQ(closed.count(), 1);
      EXPECT_FALSE(dialog.isVisible());
      dialog.show();
      dialog.close();
      EXPECT_EQ(closed.count(), 2);
      EXPECT_FALSE(dialog.isVisible());
      dialog.triggerCloseEvent();
      EXPECT_EQ(closed.count(), 3);
    }
  });
}

TEST(AGBs, ALinkGoesToTheBrowserNotIntoTheDialog)
{
  norvale::testing::inApplication([](QApplication&) {
    AGBs dialog(nullptr, withTerms(R"(<p><a href="https://agb.norvale.test/volltext">Volltext der AGB</a></p>)"));
    dialog.show();
    QApplication::processEvents();
    auto* browser = dialog.findChild<QTextBrowser*>(QStringLiteral("agbBrowser"));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->openExternalLinks());
    norvale::testing::UrlCapture capture;
    QTextCursor cursor(browser->document());
    cursor.setPosition(3);
    const QPoint onLink = browser->cursorRect(cursor).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
    QApplication::processEvents();
    EXPECT_EQ(capture.urls(), QList<QUrl>{QUrl(QStringLiteral("https://agb.norvale.test/volltext"))});
    EXPECT_TRUE(browser->source().isEmpty()) << "the dialog did not follow the link";
    EXPECT_EQ(browser->toPlainText(), QStringLiteral("Volltext der AGB"));
  });
}

TEST(AGBs, AnEmptyTextShowsAnEmptyWhitePage)
{
  norvale::testing::inApplication([](QApplication&) {
    AGBs dialog(nullptr, withTerms(""));
    dialog.show();
    QApplication::processEvents();
    auto* browser = dialog.findChild<QTextBrowser*>(QStringLiteral("agbBrowser"));
    EXPECT_TRUE(browser->toPlainText().isEmpty());
    EXPECT_EQ(pixelOf(*browser->viewport(), QPoint(20, 20)), QColor(Qt::white));
  });
}

TEST(AGBs, StoredTermsReadAsUtf8OrElseLatin1)
{
  const struct {
    std::string stored;
    const char* shown;  // UTF-8
  } rows[] = {
      {"Gr\xc3\xbc\xc3\x9f" "e f\xc3\xbcr 5 \xe2\x82\xac", "Grüße für 5 €"},
      {"Gr\xfc\xdf" "e f\xfcr 5 Euro", "Grüße für 5 Euro"},
      {"caf\xc3\xa9 und M\xfc" "nchen", "cafÃ© und München"},
      {"plain", "plain"},
  };
  norvale::testing::inApplication([&](QApplication&) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.shown);
      EXPECT_EQ(AGBs::termsText(row.stored), QString::fromUtf8(row.shown));
      AGBs dialog(nullptr, withTerms("<p>" + row.stored + "</p>"));
      EXPECT_EQ(dialog.findChild<QTextBrowser*>(QStringLiteral("agbBrowser"))->toPlainText(),
                QString::fromUtf8(row.shown));
    }
    // A new account's default terms are kept as ISO 8859-1.
    SmartPtr<CompanyAccount> fresh(new CompanyAccount());
    fresh->onCreationDone();
    const std::string stored = fresh->companyAGBs();
    if (!stored.empty()) {
      AGBs dialog(nullptr, fresh);
      const QString shown = dialog.findChild<QTextBrowser*>(QStringLiteral("agbBrowser"))->toPlainText();
      EXPECT_FALSE(shown.contains(QChar(0xfffd))) << "no replacement characters";
      EXPECT_EQ(shown.isEmpty(), false);
    }
  });
}

}  // namespace
