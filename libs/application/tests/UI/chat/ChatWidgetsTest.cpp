// The posting widget (day or time of its group, the new mark, its width,
// the colours of its text area), the separator's offsets and the chat
// input's placeholder.
#include "support/ChatWorld.h"
#include "support/DialogTesting.h"
#include "support/TimeZone.h"

#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/LineDelim.h"
#include "presentation/UI/MultiLineInput.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace {

using namespace application::testing;
using application::dm::DateTime;

// 2026-12-17 00:00:00 UTC.
constexpr std::int64_t cDay = 1797465600;

std::unique_ptr<ChatRecordWidget> widgetAt(ChatWorld& w, DateTime time, bool isNew = false, const QString& text = "x")
{
  return std::make_unique<ChatRecordWidget>(w.repository.get(), "Bauer", text, time, 0x4f4e52u, 0xff9900u,
                                            0xf7f7f7u, isNew, nullptr, nullptr);
}

TEST(ChatRecordWidget, TheServersDayShowsTheTimeEarlierDaysTheDate)
{
  inDialogApplication([] {
    TimeZone zone("CET-1");
    ChatWorld w;
    struct Case {
      std::int64_t now;
      std::int64_t posted;
      const char* shown;
    };
    const Case cases[] = {
        {cDay + 12 * 3600, cDay + 8 * 3600 + 5 * 60, "<b>9:05</b>"},
        {cDay + 12 * 3600, cDay - 4 * 86400 + 3600, "<b>13.12.2026</b>"},
        // 00:30 local is the previous UTC day: from 01:00 local on it shows
        // its date, before then its time.
        {cDay + 3600, cDay - 1800, "<b>17.12.2026</b>"},
        {cDay - 600, cDay - 1800, "<b>0:30</b>"},
    };
    for (const Case& c : cases) {
      w.rpc->serverTime = DateTime(c.now, 0);
      EXPECT_EQ(widgetAt(w, DateTime(c.posted, 0))->dateText(), c.shown) << c.posted;
    }
    // Fixed when made: appending on the next day changes nothing.
    w.rpc->serverTime = DateTime(cDay - 600, 0);
    auto late = widgetAt(w, DateTime(cDay - 1800, 0));
    w.rpc->serverTime = DateTime(cDay + 7200, 0);
    late->appendMessage("mehr", 0);
    EXPECT_EQ(late->dateText(), "<b>0:30</b>");
  });
}

TEST(ChatRecordWidget, TheNewMarkSurvivesAppendsAndGoesWhenExpired)
{
  inDialogApplication([] {
    ChatWorld w;
    auto widget = widgetAt(w, DateTime::Current(), true);
    EXPECT_TRUE(widget->showsNewMark());
    widget->appendMessage("zwei", 0);
    widget->appendMessage("drei", 0, false);
    EXPECT_TRUE(widget->showsNewMark());
    EXPECT_EQ(widget->textArea()->toPlainText(), "x\nzwei\ndrei");
    widget->newExpired();
    EXPECT_FALSE(widget->showsNewMark());
    widget->appendMessage("vier", 0, true);
    EXPECT_TRUE(widget->showsNewMark());
  });
}

TEST(ChatRecordWidget, ALongWordWrapsAndTheWidgetKeepsItsMinimumWidth)
{
  inDialogApplication([] {
    ChatWorld w;
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto widget = widgetAt(w, DateTime::Current(), false, QString(300, 'W'));
    ChatRecordWidget* shown = widget.release();
    layout->addWidget(shown);
    holder.resize(100, 400);
    holder.show();
    letRun();
    EXPECT_GE(shown->width(), 240);
    EXPECT_LE(shown->textArea()->document()->idealWidth(), shown->textArea()->width() + 1.0);
    EXPECT_GT(shown->textArea()->document()->size().height(), 2.0 * shown->textArea()->fontMetrics().height())
        << "the word goes on over several lines";
  });
}

TEST(ChatRecordWidget, TheTextAreaIsTransparentAndWritesInTheTextColour)
{
  inDialogApplication([] {
    ChatWorld w;
    struct Case {
      unsigned int text;
      unsigned int background;
    };
    // A text without a colour of its own shows in the text-area colour, on
    // the posting's background: the text area paints no background.
    const Case cases[] = {{0xff9900u, 0xf7f7f7u}, {0x4f4e52u, 0xffffffu}};
    for (const Case& c : cases) {
      QWidget holder;
      auto* layout = new QVBoxLayout(&holder);
      DateTime time = DateTime::Current();
      auto* shown = new ChatRecordWidget(w.repository.get(), "Bauer", "MMMM MMMM", time, 0x4f4e52u, c.text,
                                         c.background, false, nullptr, nullptr);
      layout->addWidget(shown);
      holder.resize(320, 200);
      holder.show();
      letRun();
      const QImage picture = shown->grab().toImage();
      const QRect area = shown->textArea()->geometry();
      ASSERT_TRUE(picture.rect().contains(area)) << c.text;
      EXPECT_EQ(picture.pixelColor(area.right() - 2, area.bottom() - 1).rgb() & 0xffffffu, c.background) << c.text;
      // The glyphs' strongest pixel: the text colour, blended at most a
      // little with the background.
      QColor strongest = QColor(QRgb(c.background));
      int farthest = 0;
      const QColor back = QColor(QRgb(c.background));
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          const QColor pixel = picture.pixelColor(x, y);
          const int distance = std::abs(pixel.red() - back.red()) + std::abs(pixel.green() - back.green()) +
                               std::abs(pixel.blue() - back.blue());
          if (distance > farthest) {
            farthest = distance;
            strongest = pixel;
          }
        }
      const QColor want = QColor(QRgb(c.text));
      EXPECT_LE(std::abs(strongest.red() - want.red()) + std::abs(strongest.green() - want.green()) +
                    std::abs(strongest.blue() - want.blue()),
                60)
          << c.text << " shows as " << strongest.name().toStdString();
    }
  });
}

// What each posting shows once polished under a sheet like the record
// area's (a rule without selector, which reaches every widget below it):
// the font of its labels, of its text area and of the text's characters;
// the colours its sheets give; the text area's frame and its height fitted
// to the document; the day or time; the mark's picture.
TEST(ChatRecordWidget, EveryPostingHasItsFontsColoursHeightsAndMarkUnderTheAreasSheet)
{
  inDialogApplication([] {
    TimeZone zone("CET-1");
    ChatWorld w;
    w.rpc->serverTime = DateTime(cDay + 12 * 3600, 0);
    struct Case {
      unsigned int text;
      unsigned int background;
      bool isNew;
      std::int64_t posted;
      const char* shown;
      const char* html;
    };
    const Case cases[] = {
        {0x4f4e52u, 0xffffffu, false, cDay + 8 * 3600 + 5 * 60, "<b>9:05</b>", "eins"},
        {0xff9900u, 0xf7f7f7u, true, cDay + 8 * 3600 + 5 * 60, "<b>9:05</b>", "<b>zwei</b>"},
        {0xff9900u, 0xf7f7f7u, false, cDay - 4 * 86400 + 3600, "<b>13.12.2026</b>", "drei"},
        {0x4f4e52u, 0xffffffu, true, cDay - 4 * 86400 + 3600, "<b>13.12.2026</b>",
         "<font color=#4f4e52>vier <img src=\":/emoticon/emoticon_grin.png\"/></font>"},
    };
    const QImage mark = QPixmap(QStringLiteral(":/shared/circle_down.png")).toImage();
    ASSERT_FALSE(mark.isNull());
    QWidget area;
    area.setStyleSheet(QStringLiteral("border: none; margin: 0 0 0 0;"));
    int lineHeight = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.html);
      DateTime time(c.posted, 0);
      auto* widget = new ChatRecordWidget(w.repository.get(), "Bauer", c.html, time, 0x123456u, c.text,
                                          c.background, c.isNew, nullptr, &area);
      EXPECT_GE(widget->sizeHint().width(), 240);
      EXPECT_EQ(widget->dateText(), c.shown);
      QLabel* name = nullptr;
      QLabel* date = nullptr;
      QLabel* markLabel = nullptr;
      for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->text() == widget->nameText()) name = label;
        else if (label->text() == widget->dateText()) date = label;
        else markLabel = label;
      }
      ASSERT_TRUE(name != nullptr && date != nullptr && markLabel != nullptr);
      QTextBrowser* text = widget->textArea();
      const QFont shownFonts[] = {name->font(), date->font(), text->font(), text->document()->defaultFont(),
                                  QTextCursor(text->document()).charFormat().font()};
      for (const QFont& font : shownFonts) {
        EXPECT_EQ(font.family(), "Interstate-Light");
        EXPECT_EQ(font.pixelSize(), 14);
      }
      EXPECT_EQ(name->palette().color(QPalette::WindowText).rgb() & 0xffffffu, 0x123456u);
      EXPECT_EQ(text->palette().color(QPalette::Text).rgb() & 0xffffffu, c.text);
      EXPECT_EQ(text->frameWidth(), 0) << "the area's sheet takes the frame";
      const int height = static_cast<int>(std::lround(text->document()->size().height()));
      EXPECT_EQ(text->height(), height);
      EXPECT_EQ(text->minimumHeight(), height);
      EXPECT_EQ(text->maximumHeight(), height);
      // At least a line of the 14-pixel font, and a line as high in every
      // posting whatever its author, day or mark.
      EXPECT_GE(height, QFontMetrics(shownFonts[2]).height());
      if (lineHeight == 0) lineHeight = height;
      EXPECT_EQ(height, lineHeight);
      EXPECT_EQ(markLabel->size(), QSize(20, 20));
      EXPECT_EQ(widget->showsNewMark(), c.isNew);
      if (c.isNew) {
        EXPECT_EQ(markLabel->pixmap().toImage(), mark);
      }
    }
  });
}

TEST(LineDelim, DraggingEmitsTheOffsetsAndOneEnd)
{
  inDialogApplication([] {
    LineDelim strip;
    strip.resize(200, 10);
    EXPECT_EQ(strip.height(), 10);
    QSignalSpy offsets(&strip, &LineDelim::emitOffset);
    QSignalSpy ends(&strip, &LineDelim::initSig);
    const QPointF local(5, 5);
    const QPointF global(300, 400);
    auto send = [&](QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, local, QPointF(global.x(), y), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(&strip, &event);
    };
    send(QEvent::MouseButtonPress, 400, Qt::LeftButton, Qt::LeftButton);
    for (int y = 399; y >= 370; --y) send(QEvent::MouseMove, y, Qt::NoButton, Qt::LeftButton);
    for (int y = 371; y <= 380; ++y) send(QEvent::MouseMove, y, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 380, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(offsets.size(), 40);
    EXPECT_EQ(offsets.at(29).at(0).toInt(), 30);
    EXPECT_EQ(offsets.last().at(0).toInt(), 20);
    EXPECT_EQ(ends.size(), 1);
  });
}

TEST(MultiLineInput, ThePlaceholderShowsInItalicsUntilAClick)
{
  inDialogApplication([] {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* input = new MultiLineInput(&window);
    auto* other = new MultiLineInput(&window);
    layout->addWidget(input);
    layout->addWidget(other);
    input->setPlaceHolderText("Geben Sie eine Nachricht ein");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    input->repaint();
    EXPECT_TRUE(input->isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(input->toPlainText(), "Geben Sie eine Nachricht ein");
    EXPECT_TRUE(input->document()->defaultFont().italic());
    QTest::mouseClick(input->viewport(), Qt::LeftButton);
    EXPECT_FALSE(input->isPlaceHolderTextCurrentlyShown());
    EXPECT_TRUE(input->toPlainText().isEmpty());
    EXPECT_FALSE(input->document()->defaultFont().italic());
    QTest::keyClicks(input, "Hallo");
    other->setFocus();
    input->repaint();
    EXPECT_FALSE(input->isPlaceHolderTextCurrentlyShown());
    EXPECT_EQ(input->toPlainText(), "Hallo");
  });
}

}  // namespace
