// Qt signals forwarded to plain callables.
#include "delegate/SignalForwarder.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class Sender : public QObject {
  Q_OBJECT
Q_SIGNALS:
  void triggered(bool on);
  void changed(int value, const QString& name);
  void pinged();
  void carried(std::string text);
};

// A class without slots whose method receives a signal.
struct Counter {
  void add(int value, const QString& name)
  {
    total += value;
    names.push_back(name.toStdString());
  }
  int total = 0;
  std::vector<std::string> names;
};

class SignalForwarder : public ::testing::Test {
protected:
  int argc = 1;
  char name[16] = "manager_tests";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
};

TEST_F(SignalForwarder, EmissionsCallTheCallableWithTheirArguments)
{
  Sender sender;
  std::vector<bool> got;
  auto made = sigfwd::connectx<void(bool)>(&sender, SIGNAL(triggered(bool)), [&](bool on) { got.push_back(on); });
  ASSERT_TRUE(made);
  EXPECT_EQ(made.mResult, sigfwd::result_connected);
  EXPECT_EQ(made.mForwarder->parent(), &sender);
  Q_EMIT sender.triggered(true);
  Q_EMIT sender.triggered(false);
  EXPECT_EQ(got, (std::vector<bool>{true, false}));

  Counter counter;
  ASSERT_TRUE(sigfwd::connectx<void(int, const QString&)>(
      &sender, SIGNAL(changed(int, QString)), [&counter](int v, const QString& n) { counter.add(v, n); }));
  int pings = 0;
  ASSERT_TRUE(sigfwd::connectx<void()>(&sender, SIGNAL(pinged()), [&] { ++pings; }));
  // A callable may take fewer parameters than the signal carries.
  int firsts = 0;
  ASSERT_TRUE(sigfwd::connectx<void(int)>(&sender, SIGNAL(changed(int, QString)), [&](int v) { firsts += v; }));
  Q_EMIT sender.changed(3, "three");
  Q_EMIT sender.changed(4, "four");
  Q_EMIT sender.pinged();
  EXPECT_EQ(counter.total, 7);
  EXPECT_EQ(counter.names, (std::vector<std::string>{"three", "four"}));
  EXPECT_EQ(pings, 1);
  EXPECT_EQ(firsts, 7);

  made.disconnect();
  EXPECT_EQ(made.mResult, sigfwd::result_disconnected);
  Q_EMIT sender.triggered(true);
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(SignalForwarder, SlotSignaturesUseTheTypesNames)
{
  using sigfwd::functor_traits_from_call_sig;
  EXPECT_EQ(functor_traits_from_call_sig<void(bool)>::signature(), "f(bool)");
  EXPECT_EQ((functor_traits_from_call_sig<void(int, const QString&)>::signature()), "f(int, QString)");
  EXPECT_EQ(functor_traits_from_call_sig<void()>::signature(), "f()");
  EXPECT_EQ(sigfwd::impl::std_rtti_type_name(typeid(QObject*)), "QObject*");
}

TEST_F(SignalForwarder, FailedRequestsLeaveNoForwarder)
{
  Sender sender;
  bool called = false;
  const auto missing = sigfwd::connectx<void(bool)>(&sender, SIGNAL(toggled(bool)), [&](bool) { called = true; });
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.mResult, sigfwd::result_disconnected);
  EXPECT_TRUE(missing.mForwarder.isNull());

  const auto mismatch = sigfwd::connectx<void(QString)>(&sender, SIGNAL(triggered(bool)), [&](QString) { called = true; });
  EXPECT_FALSE(mismatch);

  // Connecting directly shows the reason before the clean-up.
  auto* forwarder = new sigfwd::impl::signal_forwarder_impl<std::function<void(QString)>,
                                                            sigfwd::functor_traits_from_call_sig<void(QString)>>(
      &sender, [&](QString) { called = true; });
  EXPECT_EQ(forwarder->connect(&sender, SIGNAL(triggered(bool)), "f(QString)", Qt::AutoConnection, true).mResult,
            sigfwd::result_mismatch);
  forwarder = new sigfwd::impl::signal_forwarder_impl<std::function<void(QString)>,
                                                       sigfwd::functor_traits_from_call_sig<void(QString)>>(
      &sender, [&](QString) { called = true; });
  EXPECT_EQ(forwarder->connect(&sender, SIGNAL(nothing()), "f()", Qt::AutoConnection, true).mResult,
            sigfwd::result_no_signal);

  EXPECT_TRUE(sender.children().isEmpty());
  Q_EMIT sender.triggered(true);
  EXPECT_FALSE(called);
}

TEST_F(SignalForwarder, RegisteredTypeNamesPassTheCheck)
{
  Sender sender;
  std::string got;
  auto connect = [&] {
    return sigfwd::connectx<void(const std::string&)>(&sender, SIGNAL(carried(std::string)),
                                                       [&](const std::string& text) { got = text; });
  };
  EXPECT_FALSE(connect()) << "the demangled name of std::string is not the signal's spelling";
  sigfwd::impl::register_type_name(typeid(std::string), "std::string");
  EXPECT_EQ(sigfwd::impl::type_name(typeid(std::string)), "std::string");
  ASSERT_TRUE(connect());
  Q_EMIT sender.carried("forwarded");
  EXPECT_EQ(got, "forwarded");
}

TEST_F(SignalForwarder, ThrowingCallableIsContainedAndSenderEndsTheForwarding)
{
  auto sender = std::make_unique<Sender>();
  int calls = 0;
  auto made = sigfwd::connectx<void()>(sender.get(), SIGNAL(pinged()), [&] {
    ++calls;
    throw std::runtime_error("callable failed");
  });
  ASSERT_TRUE(made);
  Q_EMIT sender->pinged();
  Q_EMIT sender->pinged();
  EXPECT_EQ(calls, 2);

  sender.reset();
  EXPECT_TRUE(made.mForwarder.isNull());
  made.disconnect();  // harmless after the sender took the forwarder with it
  EXPECT_EQ(made.mResult, sigfwd::result_disconnected);
}

TEST_F(SignalForwarder, EmissionFromAnotherThreadIsQueuedToTheSendersThread)
{
  Sender sender;
  Qt::HANDLE calledOn = nullptr;
  bool called = false;
  ASSERT_TRUE(sigfwd::connectx<void(int)>(&sender, SIGNAL(changed(int, QString)), [&](int) {
    calledOn = QThread::currentThreadId();
    called = true;
    QCoreApplication::quit();
  }));
  std::unique_ptr<QThread> emitter(QThread::create([&] { Q_EMIT sender.changed(1, "from afar"); }));
  emitter->start();
  emitter->wait();
  EXPECT_FALSE(called);  // queued, not run on the emitting thread
  QCoreApplication::processEvents();
  EXPECT_TRUE(called);
  EXPECT_EQ(calledOn, QThread::currentThreadId());
}

}  // namespace

#include "SignalForwarderTest.moc"
