// The eliding label, painted offscreen and compared pixel by pixel with a
// plain QLabel showing the text it should show.
#include "presentation/UI/ElidedLabel.h"

#include "UiTools/WidgetText.h"
#include "WidgetTesting.h"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using norvale::testing::inApplication;
using norvale::testing::shownPicture;
using norvale::testing::TestApplication;

const QString cLong = QStringLiteral("Müller & Söhne Fernwartung und Systemhaus GmbH");
const QChar cEllipsis(0x2026);

// A plain label of the same font and size, showing `text`.
QImage plainPicture(const QLabel& like, const QString& text)
{
  QLabel plain;
  plain.setFont(like.font());
  plain.setAlignment(like.alignment());
  plain.resize(like.size());
  plain.setText(text);
  return shownPicture(plain);
}

QString elided(const QLabel& label, const QString& text, int width)
{
  return label.fontMetrics().elidedText(text, Qt::ElideRight, width, Qt::TextShowMnemonic);
}

struct SignalCount {
  explicit SignalCount(ElidedLabel& label)
  {
    QObject::connect(&label, &ElidedLabel::repaintAndElided, [this] { ++count; });
  }
  int count = 0;
};

TEST(ElidedLabel, ATextThatFitsIsShownWhole)
{
  inApplication([](TestApplication&) {
    ElidedLabel label;
    label.resize(400, 30);
    SignalCount signal(label);
    label.setText(QStringLiteral("Kurz"));
    EXPECT_EQ(shownPicture(label), plainPicture(label, QStringLiteral("Kurz")));
    EXPECT_EQ(label.toolTip(), QStringLiteral("Kurz"));
    EXPECT_EQ(signal.count, 0);
  });
}

TEST(ElidedLabel, ALongerTextEndsInAnEllipsisAndSignalsEachPaint)
{
  inApplication([](TestApplication&) {
    ElidedLabel label;
    label.resize(120, 30);
    SignalCount signal(label);
    label.setText(cLong);
    const QString shown = elided(label, cLong, 120);
    ASSERT_TRUE(shown.endsWith(cEllipsis)) << shown.toStdString();
    ASSERT_LT(shown.size(), cLong.size());
    EXPECT_EQ(shownPicture(label), plainPicture(label, shown));
    EXPECT_NE(shownPicture(label), plainPicture(label, cLong));
    EXPECT_EQ(label.toolTip(), cLong);
    EXPECT_EQ(label.text(), cLong);
    const int afterShowing = signal.count;
    EXPECT_GE(afterShowing, 1);
    label.grab();
    label.grab();
    EXPECT_EQ(signal.count, afterShowing + 2);
  });
}

TEST(ElidedLabel, WideningShowsMoreAtTheNextPaint)
{
  inApplication([](TestApplication&) {
    ElidedLabel label;
    label.resize(100, 30);
    label.setText(cLong);
    const QImage narrow = shownPicture(label);
    EXPECT_EQ(narrow, plainPicture(label, elided(label, cLong, 100)));
    label.resize(220, 30);
    QApplication::processEvents();
    const QString wider = elided(label, cLong, 220);
    ASSERT_GT(wider.size(), elided(label, cLong, 100).size());
    EXPECT_EQ(shownPicture(label), plainPicture(label, wider));
  });
}

TEST(ElidedLabel, WithoutElisionItPaintsAsAPlainLabel)
{
  inApplication([](TestApplication&) {
    ElidedLabel label(QString(), Qt::ElideNone);
    QFont font = label.font();
    font.setPixelSize(17);
    label.setFont(font);
    label.resize(120, 30);
    SignalCount signal(label);
    label.setText(cLong);
    EXPECT_EQ(shownPicture(label), plainPicture(label, cLong));
    EXPECT_EQ(signal.count, 0);
  });
}

TEST(ElidedLabel, ATextSetThroughTheBaseIsNotElidedUntilSetTextOrResize)
{
  inApplication([](TestApplication&) {
    ElidedLabel label;
    label.resize(120, 30);
    shownPicture(label);
    static_cast<QLabel&>(label).setText(cLong);
    EXPECT_EQ(shownPicture(label), plainPicture(label, cLong));
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.setText(cLong);
    EXPECT_EQ(shownPicture(label), plainPicture(label, elided(label, cLong, 120)));

    // A constructor's text waits for the first resize.
    ElidedLabel made(cLong);
    made.resize(120, 30);
    EXPECT_EQ(shownPicture(made), plainPicture(made, elided(made, cLong, 120)));
  });
}

TEST(ElidedLabel, WidgetTextsGoThroughItsOwnSetText)
{
  inApplication([](TestApplication&) {
    ElidedLabel label;
    label.resize(30, 20);
    tools::setText(&label, std::string("Grüße €"));
    EXPECT_EQ(label.text(), QString::fromUtf8("Grüße €"));
    EXPECT_EQ(label.toolTip(), QString::fromUtf8("Grüße €"));  // only its own setText sets it
    EXPECT_EQ(tools::getText(&label), "Grüße €");
    tools::clearText(&label);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(label.toolTip().isEmpty());
  });
}

}  // namespace
