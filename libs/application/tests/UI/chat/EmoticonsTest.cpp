// The emoticon table, the conversions between codes and inline pictures in
// both string forms, and the chooser panel: its buttons, its place on the
// screen and a pick into the chat input.
#include "support/DialogTesting.h"

#include "presentation/UI/EmoticonPushButton.h"
#include "presentation/UI/EmoticonsButtonGroup.h"
#include "presentation/UI/EmoticonsProvider.h"

#include <QCursor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>

#include <string>

namespace {

using namespace application::testing;

QString img(const char* file) { return QStringLiteral("<img src=\":/emoticon/%1\"/>").arg(QLatin1String(file)); }

TEST(Emoticons, TheTableAnswersInsideItsRangeOnly)
{
  inDialogApplication([] {
    int row = 7, column = 7;
    QString path = "x", code = "x", tip = "x";
    EXPECT_FALSE(EmoticonsProvider::getEmoInfo(-1, row, column, path, code, tip));
    EXPECT_FALSE(EmoticonsProvider::getEmoInfo(15, row, column, path, code, tip));
    EXPECT_EQ(row, 7);
    EXPECT_EQ(path, "x");
    ASSERT_TRUE(EmoticonsProvider::getEmoInfo(14, row, column, path, code, tip));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(path, ":/emoticon/emoticon_unsure.png");
    EXPECT_EQ(code, ":-|");
    EXPECT_EQ(tip, "ich weiss nicht");
    // The two pictures that are swapped against their names.
    EXPECT_EQ(EmoticonsProvider::imageName(1), img("emoticon_need_help.png"));
    EXPECT_EQ(EmoticonsProvider::imageName(9), img("emoticon_support.png"));
    EXPECT_TRUE(EmoticonsProvider::imageName(15).isNull());
    EXPECT_TRUE(EmoticonsProvider::shortcutName(-1).isNull());
    QString known = "(coffee)", other = "(Coffee)", file = "emoticon_clap.png";
    EXPECT_EQ(EmoticonsProvider::shortcutName(known), "(coffee)");
    EXPECT_TRUE(EmoticonsProvider::shortcutName(other).isNull());
    EXPECT_EQ(EmoticonsProvider::imageName(file), "emoticon_clap.png");
    // Every picture of the table is in the resource set.
    for (int i = 0; EmoticonsProvider::getEmoInfo(i, row, column, path, code, tip); ++i)
      EXPECT_FALSE(QPixmap(path).isNull()) << path.toStdString();
  });
}

TEST(Emoticons, CodesBecomePicturesAndBack)
{
  inDialogApplication([] {
    struct Case {
      QString text;
      QString pictures;
    };
    const Case cases[] = {
        {":-D :-D", img("emoticon_joy.png") + " " + img("emoticon_joy.png")},
        {"(y) :-d (n)", "(y) :-d (n)"},
        {"(p) (pause) (phone)",
         img("emoticon_presentation.png") + " " + img("emoticon_break.png") + " " + img("emoticon_phone.png")},
        // ":-(" is no code here: "(p)" is replaced first.
        {":-(p)", ":-" + img("emoticon_presentation.png")},
        {"(support)(help)", img("emoticon_need_help.png") + img("emoticon_support.png")},
    };
    for (const Case& c : cases) {
      QString text = c.text;
      EmoticonsProvider::toImage(text);
      EXPECT_EQ(text, c.pictures) << c.text.toStdString();
      EmoticonsProvider::toText(text);
      EXPECT_EQ(text, c.text) << c.text.toStdString();
    }
    QString other = "<img src=\":/emoticon/unknown.png\"/><b>x</b>";
    EmoticonsProvider::toText(other);
    EXPECT_EQ(other, "<img src=\":/emoticon/unknown.png\"/><b>x</b>");
  });
}

TEST(Emoticons, TheEightBitFormsKeepEveryOtherCharacter)
{
  inDialogApplication([] {
    std::string text = "Grüße für 5 € :-) (clap)";
    EmoticonsProvider::toImage(text);
    EXPECT_EQ(text, "Grüße für 5 € " + img("emoticon_grin.png").toStdString() + " " +
                        img("emoticon_clap.png").toStdString());
    EmoticonsProvider::toText(text);
    EXPECT_EQ(text, "Grüße für 5 € :-) (clap)");
  });
}

TEST(Emoticons, ThePanelHoldsFifteenNamedButtonsWithTheirTips)
{
  inDialogApplication([] {
    QWidget parent;
    EmoticonsButtonGroup panel(&parent, 14);
    EXPECT_EQ(panel.objectName(), "EmoticonsButtonGroup");
    EXPECT_TRUE(panel.windowFlags() & Qt::Popup);
    const QList<EmoticonPushButton*> buttons = panel.findChildren<EmoticonPushButton*>();
    EXPECT_EQ(buttons.size(), 15);
    auto* coffee = panel.findChild<EmoticonPushButton*>("pushButton_2_2");
    ASSERT_NE(coffee, nullptr);
    EXPECT_EQ(coffee->toolTip(), "(coffee)  :  need a coffee");
    auto* support = panel.findChild<EmoticonPushButton*>("pushButton_2_1");
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->toolTip(), "(support)  :  Hier kommt die Feuerwehr");
    EXPECT_EQ(coffee->minimumSize(), QSize(14, 14));
    EXPECT_EQ(coffee->maximumSize(), QSize(14, 14));
    EXPECT_FALSE(coffee->icon().isNull());
  });
}

TEST(Emoticons, NearTheBottomRightCornerThePanelOpensUpAndLeftOnTheScreen)
{
  inDialogApplication([] {
    const QRect screen(0, 0, 1024, 768);
    const QSize size(120, 60);
    struct Case {
      QPoint cursor;
      QPoint expected;
    };
    const Case cases[] = {
        {{1000, 750}, {1024 - 120, 768 - 60}},
        {{100, 100}, {100, 100}},
        {{1000, 100}, {1024 - 120, 100}},
        {{100, 750}, {100, 768 - 60}},
    };
    for (const Case& c : cases) {
      const QPoint at = EmoticonsButtonGroup::placeOnScreen(c.cursor, size, screen);
      EXPECT_EQ(at, c.expected);
      EXPECT_TRUE(screen.contains(QRect(at, size)));
    }
    // The chooser itself, opened with the cursor in the corner of the
    // parent's screen.
    QWidget parent;
    parent.show();
    const QRect available = parent.screen()->availableGeometry();
    QCursor::setPos(available.bottomRight() - QPoint(2, 2));
    EmoticonsButtonGroup::emoChooser(&parent, 14, nullptr, nullptr);
    auto* panel = parent.findChild<EmoticonsButtonGroup*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(available.contains(panel->geometry())) << panel->geometry().x() << "," << panel->geometry().y();
  });
}

TEST(Emoticons, APickPutsTheCodeAtTheCursorFocusesTheInputAndEndsThePanel)
{
  inDialogApplication([] {
    QWidget window;
    auto* input = new QPlainTextEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    input->setPlainText("ab");
    QTextCursor cursor = input->textCursor();
    cursor.setPosition(1);
    input->setTextCursor(cursor);
    EmoticonsButtonGroup::emoChooser(&window, 14, nullptr, input);
    QPointer<EmoticonsButtonGroup> panel = window.findChild<EmoticonsButtonGroup*>();
    ASSERT_TRUE(panel);
    auto* coffee = panel->findChild<EmoticonPushButton*>("pushButton_2_2");
    ASSERT_NE(coffee, nullptr);
    QTest::mouseClick(coffee, Qt::LeftButton);
    EXPECT_EQ(input->toPlainText(), "a(coffee)b");
    letRun();
    EXPECT_TRUE(panel.isNull()) << "deleted after the pick";
    EXPECT_EQ(window.focusWidget(), input);
  });
}

}  // namespace
