// The desktop's clipboard under an Xvfb of the test process, with Debian's
// xclip as the other application: local content reaches the peer, the
// peer's offer is pasted on demand, and taking the clipboard away is seen.
// Each case runs in a fresh child on Qt's xcb platform.
#include "clipboard/unix/QtClipboard.h"

#include "block_device/support/StreamTesting.h"
#include "clipboard/CopyClipboard.h"
#include "support/ClipboardTesting.h"
#include "support/FreshProcess.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace service;
using namespace service::testing;
using service::testing::inFreshProcess;
using S = sl::IExternizable::SubscribtionState;

constexpr int cWaitMs = 10000;

// True once `done` holds, running the GUI thread's events meanwhile.
bool whileServing(const std::function<bool()>& done, int ms = cWaitMs)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// xclip on the CLIPBOARD selection; the GUI thread keeps serving while it
// runs (it may be asking this process). Its standard output, or nothing
// when it failed.
std::optional<std::string> xclip(const QStringList& args)
{
  QProcess process;
  process.start("xclip", QStringList{"-selection", "clipboard"} + args);
  if (!process.waitForStarted(cWaitMs)) return std::nullopt;
  if (!whileServing([&] { return process.state() == QProcess::NotRunning; })) {
    process.kill();
    process.waitForFinished();
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  const QByteArray out = process.readAllStandardOutput();
  return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::string tempFile(const std::string& name, const std::string& content)
{
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string pngBytes()
{
  QImage image(7, 5, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30, 255));
  image.setPixelColor(3, 2, QColor(250, 0, 0, 255));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

// Hears the binding's release.
struct Released : ClipboardLCI::IClipboardEvent {
  void onClipboardReleased(const SmartPtr<ClipboardLCI>&) override { ++count; }
  std::atomic<int> count{0};
};

// In the child: the application, the computer's clipboard as the server on
// home, a client of it and a content holder on peer.
template <class Body>
void onDesktop(Body body)
{
  norvale::testing::XvfbDisplay& xvfb = norvale::testing::XvfbDisplay::get();
  ASSERT_TRUE(xvfb.ready());
  inFreshProcess([&] {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "service_layer_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ClipboardRig rig;
    ASSERT_TRUE(rig.joined);
    SmartPtr<ClipboardServer> system(new ClipboardServer(rig.home.get(), "SystemClipboard"));
    ASSERT_NE(dynamic_cast<QtClipboard*>(system->systemClipboard().get()), nullptr);
    SmartPtr<ClipboardClient> client = rig.clientOf(*system);
    ASSERT_TRUE(client);
    ASSERT_TRUE(whileServing([&] { return (client->getSubscribtionState() & S::SUBSCRIBED) != 0; }));
    SmartPtr<RecordingListener> heard(new RecordingListener());
    client->subscribeClipboardEvents(heard.get());
    body(rig, *system, *client, *heard);
    client->unsubscribeClipboardEvents(heard.get());
  });
}

// The peer's copy of a format of the computer's current content.
std::optional<std::string> fetch(ClipboardRig& rig, ClipboardServer& system, ClipboardClient& client,
                                 const std::string& format)
{
  SmartPtr<CopyClipboard> job(new CopyClipboard());
  if (job->start(rig.peer.get(), system.createWeakReference(), format, client.contentId()) != hx::NoError)
    return std::nullopt;
  if (!whileServing([&] { return job->isDone(); }) || job->getLastError() != hx::NoError) {
    ADD_FAILURE() << "job state " << job->state() << " error " << job->getLastError();
    return std::nullopt;
  }
  return text(job->data());
}

// The latest change the peer's client heard that lists the format.
bool heardFormat(const RecordingListener& heard, const std::string& format)
{
  const auto changes = heard.of("changed");
  return !changes.empty() && containsFormat(changes.back().formats, format);
}

TEST(QtClipboard, TextCopiedLocallyReachesThePeerAndIsFetched)
{
  onDesktop([](ClipboardRig& rig, ClipboardServer& system, ClipboardClient& client, RecordingListener& heard) {
    const std::string words = "local words";
    ASSERT_TRUE(xclip({"-i", QString::fromStdString(tempFile("text.txt", words))}));
    ASSERT_TRUE(whileServing([&] { return heardFormat(heard, "air:text"); }));
    EXPECT_TRUE(system.isMyself(heard.of("changed").back().source));
    EXPECT_EQ(fetch(rig, system, client, "air:text"), std::optional<std::string>(words + '\0'));
  });
}

TEST(QtClipboard, ThePeersOfferIsListedWithTheMarkerAndPastedOnDemand)
{
  onDesktop([](ClipboardRig& rig, ClipboardServer& system, ClipboardClient&, RecordingListener& heard) {
    const std::string words = "Grüße für 5 €";
    SmartPtr<ClipboardServer> holder(new ClipboardServer(rig.peer.get(), "Content"));
    holder->setClipboardData({{"air:text", bytes(words + '\0')}});
    heard.clear();
    system.setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
    const std::optional<std::string> targets = xclip({"-o", "-t", "TARGETS"});
    ASSERT_TRUE(targets);
    for (const char* type : {"UTF8_STRING", "text/plain;charset=utf-8", "application/x-tirem-preserved"})
      EXPECT_NE(targets->find(type), std::string::npos) << type << " in " << *targets;
    EXPECT_EQ(xclip({"-o"}), std::optional<std::string>(words));
    // Fetched from the peer, and only then.
    EXPECT_TRUE(containsFormat(system.content(), "air:text"));
    // The placement is the offer's: nothing new is announced for it.
    for (const auto& change : heard.of("changed")) EXPECT_TRUE(holder->isMyself(change.source));
  });
}

TEST(QtClipboard, HtmlAndPicturesCrossBothWays)
{
  onDesktop([](ClipboardRig& rig, ClipboardServer& system, ClipboardClient& client, RecordingListener& heard) {
    const std::string html = "<p>fett <b>und</b> gut</p>";
    ASSERT_TRUE(xclip({"-t", "text/html", "-i", QString::fromStdString(tempFile("page.html", html))}));
    ASSERT_TRUE(whileServing([&] { return heardFormat(heard, "air:html"); }));
    EXPECT_EQ(fetch(rig, system, client, "air:html"), std::optional<std::string>(html));
    const std::string png = pngBytes();
    ASSERT_TRUE(xclip({"-t", "image/png", "-i", QString::fromStdString(tempFile("picture.png", png))}));
    ASSERT_TRUE(whileServing([&] { return heardFormat(heard, "air:bitmap"); }));
    EXPECT_EQ(fetch(rig, system, client, "air:bitmap"), std::optional<std::string>(png));

    SmartPtr<ClipboardServer> holder(new ClipboardServer(rig.peer.get(), "Content"));
    holder->setClipboardData({{"air:html", bytes("<i>peer</i>")}, {"air:bitmap", bytes(png)}});
    system.setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
    EXPECT_EQ(xclip({"-o", "-t", "text/html"}), std::optional<std::string>("<i>peer</i>"));
    EXPECT_EQ(xclip({"-o", "-t", "image/png"}), std::optional<std::string>(png));
  });
}

TEST(QtClipboard, AnotherApplicationTakingTheClipboardReleasesOurs)
{
  onDesktop([](ClipboardRig& rig, ClipboardServer& system, ClipboardClient&, RecordingListener&) {
    Released released;
    system.systemClipboard()->registerEvents(&released);
    SmartPtr<ClipboardServer> holder(new ClipboardServer(rig.peer.get(), "Content"));
    holder->setClipboardData({{"air:text", bytes("ours")}});
    system.setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
    QCoreApplication::processEvents();
    EXPECT_EQ(released.count.load(), 0);
    ASSERT_TRUE(xclip({"-i", QString::fromStdString(tempFile("theirs.txt", "theirs"))}));
    EXPECT_TRUE(whileServing([&] { return released.count.load() == 1; }));
    system.systemClipboard()->unregisterEvents(&released);
  });
}

// The last reference may go on an RPC server's thread while the GUI thread
// waits for that thread (as at shutdown): the binding's end must not wait
// for the GUI thread, and its clean-up still runs there afterwards.
TEST(QtClipboard, ABindingThatEndsOnAThreadTheGuiThreadWaitsForEndsAtOnce)
{
  norvale::testing::XvfbDisplay& xvfb = norvale::testing::XvfbDisplay::get();
  ASSERT_TRUE(xvfb.ready());
  inFreshProcess([&] {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "service_layer_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    SmartPtr<ClipboardLCI> binding = ClipboardLCI::create();
    ASSERT_NE(dynamic_cast<QtClipboard*>(binding.get()), nullptr);
    binding->setClipboardRef(FormatList{"air:text"});
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    std::thread last([held = std::move(binding)]() mutable { held = nullptr; });
    last.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard()) << "our reference content is taken off";
    EXPECT_NE(dynamic_cast<QtClipboard*>(ClipboardLCI::create().get()), nullptr);
  });
}

}  // namespace
