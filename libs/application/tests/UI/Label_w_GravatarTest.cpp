// The avatar label against the local service's picture stand-ins, reached
// through the real web access service and the service's SOCKS5 front: the
// avatar store (the S3 storage, path-style) under the digest of the whole
// trimmed, lower-cased address, Gravatar for the e-mail part with the
// default link as "d=" (the stand-in's redirect to it followed), the
// service's logs for what was asked, stale and unreadable answers, and the
// overlay and clicks as a person makes them.
#include "support/AvatarWorld.h"
#include "support/DialogTesting.h"

#include "presentation/UI/Label_w_Gravatar.h"
#include "UrlCapture.h"

#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace application::testing;

constexpr const char* cStore = AvatarWorld::cPathStyleStore;
const QRgb cRed = AvatarWorld::cRed;
const QRgb cGreen = AvatarWorld::cGreen;

std::string md5(const std::string& text) { return AvatarWorld::md5(text); }

bool pictureArrives(const Label_w_Gravatar& label, QSize size)
{
  return QTest::qWaitFor([&] { return label.picture().size() == size; }, cDialogWaitMs);
}

QRgb colourOf(const Label_w_Gravatar& label) { return label.picture().toImage().pixel(5, 5); }

// The Gravatar address of a part with the default link as its d value.
std::string gravatarTarget(const std::string& part, const QUrl& defaultLink)
{
  const std::string d = defaultLink.isEmpty()
                            ? std::string("mm")
                            : QUrl::toPercentEncoding(defaultLink.toString(QUrl::FullyEncoded)).toStdString();
  return "/avatar/" + md5(part) + "?d=" + d;
}

TEST(Label_w_Gravatar, TheStoreAnswersUnderTheDigestOfTheWholeTrimmedLowerCasedId)
{
  inDialogApplication([] {
    AvatarWorld world;
    const std::string id = Label_w_Gravatar::createAvatarObjectID("Firma", "Anna.A@Firm.Example ");
    EXPECT_EQ(id, "Firma#Anna.A@Firm.Example ");
    ASSERT_TRUE(world.seedStore("firma#anna.a@firm.example", "/pictures/red.png"));
    Label_w_Gravatar label;
    label.setEmailAddress(" " + id, QString::fromLatin1(cStore), &world.services, AvatarWorld::defaultPicture());
    ASSERT_TRUE(pictureArrives(label, QSize(40, 40)));
    EXPECT_EQ(colourOf(label), cRed);
    EXPECT_EQ(world.storeRequests(md5("firma#anna.a@firm.example")), 1u);
    EXPECT_EQ(world.webRequests("/avatar/"), 0u);
  });
}

TEST(Label_w_Gravatar, AMissAsksGravatarForTheEmailPartWithTheDefaultLink)
{
  inDialogApplication([] {
    AvatarWorld world;
    Label_w_Gravatar label;
    const QUrl fallback = AvatarWorld::defaultPicture();
    label.setEmailAddress("Firma#Anna.A@Firm.Example ", QString::fromLatin1(cStore), &world.services, fallback);
    ASSERT_TRUE(pictureArrives(label, QSize(92, 92))) << world.webLog();
    EXPECT_EQ(world.storeRequests(md5("firma#anna.a@firm.example")), 1u);
    EXPECT_EQ(world.webRequests(gravatarTarget("anna.a@firm.example", fallback)), 1u) << world.webLog();
    EXPECT_EQ(world.webRequests("/function-url/product/resources/supporter_logo_92x92.png"), 1u) << world.webLog();
  });
}

TEST(Label_w_Gravatar, TheSameAddressWithAPictureStartsNothingWithoutOneANewLookUp)
{
  inDialogApplication([] {
    AvatarWorld world;
    const std::string address = "anna@firm.example";
    ASSERT_TRUE(world.scriptAvatar(address, R"("file":"/pictures/green.png")"));
    Label_w_Gravatar label;
    label.setEmailAddress(address, QString::fromLatin1(cStore), &world.services, AvatarWorld::defaultPicture());
    ASSERT_TRUE(pictureArrives(label, QSize(40, 40)));
    label.setEmailAddress(address, QString::fromLatin1(cStore), &world.services, AvatarWorld::defaultPicture());
    letRun(300);
    EXPECT_EQ(world.storeRequests(md5(address)), 1u);
    EXPECT_EQ(world.webRequests("/avatar/" + md5(address)), 1u);

    const std::string unreadable = "bert@firm.example";
    ASSERT_TRUE(world.scriptAvatar(unreadable, R"("kind":"garbage")"));
    Label_w_Gravatar empty;
    empty.setEmailAddress(unreadable, QString::fromLatin1(cStore), &world.services, AvatarWorld::defaultPicture());
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.webRequests("/avatar/" + md5(unreadable)) == 1; }, cDialogWaitMs));
    letRun(200);
    EXPECT_TRUE(empty.picture().isNull()) << "garbage bytes change nothing";
    // Without a picture the same address is looked up again, starting at the
    // store (whose miss no cache keeps).
    empty.setEmailAddress(unreadable, QString::fromLatin1(cStore), &world.services, AvatarWorld::defaultPicture());
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.storeRequests(md5(unreadable)) == 2; }, cDialogWaitMs));
  });
}

TEST(Label_w_Gravatar, OfTwoQuickAddressesTheFirstAnswerIsDroppedEvenWhenLast)
{
  inDialogApplication([] {
    AvatarWorld world;
    ASSERT_TRUE(world.scriptAvatar("slow@firm.example", R"("file":"/pictures/red.png","delayMs":600)"));
    ASSERT_TRUE(world.scriptAvatar("quick@firm.example", R"("file":"/pictures/green.png")"));
    Label_w_Gravatar label;
    label.setEmailAddress("slow@firm.example", QString::fromLatin1(cStore), &world.services, QUrl());
    // The slow address has reached Gravatar, whose answer is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.webRequests("/avatar/" + md5("slow@firm.example")) == 1; },
                                cDialogWaitMs));
    label.setEmailAddress("quick@firm.example", QString::fromLatin1(cStore), &world.services, QUrl());
    ASSERT_TRUE(pictureArrives(label, QSize(40, 40)));
    EXPECT_EQ(colourOf(label), cGreen);
    // The slow answer comes later and is dropped.
    letRun(900);
    EXPECT_EQ(colourOf(label), cGreen);
    EXPECT_EQ(label.currentUsedEmailAddress(), QStringLiteral("quick@firm.example"));
  });
}

TEST(Label_w_Gravatar, EmptyAddressEmptyDefaultAndTwoHashes)
{
  inDialogApplication([] {
    AvatarWorld world;
    {
      Label_w_Gravatar label;
      label.setEmailAddress("", QString::fromLatin1(cStore), &world.services, AvatarWorld::defaultPicture());
      ASSERT_TRUE(pictureArrives(label, QSize(92, 92))) << world.webLog();
      EXPECT_EQ(world.webRequests(gravatarTarget("", AvatarWorld::defaultPicture())), 1u) << world.webLog();
      EXPECT_EQ(world.storeRequests(md5("")), 0u) << "straight to Gravatar";
    }
    {
      Label_w_Gravatar label;
      label.setEmailAddress("mm@firm.example", QString::fromLatin1(cStore), &world.services, QUrl());
      ASSERT_TRUE(pictureArrives(label, QSize(80, 80))) << world.webLog();
      EXPECT_EQ(world.webRequests("/avatar/" + md5("mm@firm.example") + "?d=mm\""), 1u) << world.webLog();
    }
    {
      Label_w_Gravatar label;
      label.setEmailAddress("Erste#zweite#dritte@firm.example", QString::fromLatin1(cStore), &world.services,
                            QUrl());
      ASSERT_TRUE(QTest::qWaitFor([&] { return world.webRequests("/avatar/" + md5("erste") + "?d=mm") == 1; },
                                  cDialogWaitMs))
          << world.webLog();
    }
  });
}

// The pointer entering and leaving the label. The offscreen platform
// reports no crossings for child widgets, so they are delivered as the
// window system would.
void enterLabel(Label_w_Gravatar& label)
{
  const QPointF at(label.width() / 2.0, label.height() / 2.0);
  QEnterEvent event(at, label.mapTo(label.window(), at), label.mapToGlobal(at));
  QApplication::sendEvent(&label, &event);
}
void leave(Label_w_Gravatar& label)
{
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&label, &event);
}

// The label's picture as a person sees it.
QImage seen(QWidget& window)
{
  QApplication::processEvents();
  return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(Label_w_Gravatar, TheOverlayShowsOnlyWithItsOptionAndAClickAndDoubleClick)
{
  inDialogApplication([] {
    AvatarWorld world;
    ASSERT_TRUE(world.scriptAvatar("anna@firm.example", R"("file":"/pictures/green.png")"));
    QWidget window;
    window.resize(200, 200);
    auto* label = new Label_w_Gravatar(&window);
    label->setGeometry(10, 10, 92, 92);
    window.show();
    label->setEmailAddress("anna@firm.example", QString::fromLatin1(cStore), &world.services, QUrl());
    ASSERT_TRUE(pictureArrives(*label, QSize(40, 40)));
    const QPoint inside = label->geometry().center();
    const QImage plain = seen(window);
    EXPECT_EQ(plain.pixel(inside), cGreen);

    enterLabel(*label);
    EXPECT_EQ(seen(window), plain) << "the option is off";
    leave(*label);

    label->useWithMouseOverlay(true);
    enterLabel(*label);
    const QImage hovered = seen(window);
    const QRgb dimmed = hovered.pixel(label->geometry().left() + 5, label->geometry().bottom() - 5);
    EXPECT_LT(qGreen(dimmed), qGreen(cGreen) / 2) << "the dark panel over the picture";
    bool white = false;
    for (int y = label->geometry().top() + 30; y < label->geometry().bottom(); ++y)
      for (int x = label->geometry().left(); x < label->geometry().right(); ++x)
        white = white || hovered.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white) << "the white text";
    leave(*label);
    EXPECT_EQ(seen(window), plain);

    norvale::testing::UrlCapture capture;
    QSignalSpy clicks(label, &Label_w_Gravatar::clicked);
    QTest::mouseClick(label, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(capture.urls().isEmpty());
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_GE(clicks.count(), 2);
    EXPECT_EQ(capture.urls(), (QList<QUrl>{QUrl(QStringLiteral("http://avatar.nsvc.test/home"))}));
  });
}

}  // namespace
