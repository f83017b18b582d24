#pragma once
// What the tray tests share: the client world (real configuration and
// connection wish, the local computer as a double) with a logged-on user, a
// support case whose read model and session the test sets (presenter,
// controller, recording), the menus clicked as a person clicks them, and
// the feedback tool as a fake in an application folder of the test's own
// that records its arguments. Main thread of the test's child only.
#include "support/ChatWorld.h"
#include "support/ClientWorld.h"

#pragma push_macro("emit")
#undef emit
#include "io/Path.h"
#pragma pop_macro("emit")

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStringList>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace client::testing {

// A session whose presenter, controller and recording the test sets.
class TraySession : public ChatSession {
public:
  application::dm::UserIdentity presenter, controller;
  bool recording = false, hidden = false, paused = false;
  application::dm::UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
  application::dm::UserIdentity currentControlingParticipantIdentity() const override { return controller; }
  bool isRecording() const override { return recording; }
  bool isRecordingHidden() const override { return hidden; }
  bool isPauseRecording() const override { return paused; }
};

// The read model of the user's own support request.
class TrayRdModel : public ChatRdModel {
public:
  SmartPtr<application::dm::LoggedOnUser> client;
  bool isAssignedClient(const SmartPtr<application::dm::LoggedOnUser>& user) const override
  {
    return user && user == client;
  }
  // The event as the live read model emits it.
  void sessionChanged() { mSessionChanged(session); }
};

struct TrayWorld : ClientWorld {
  explicit TrayWorld(tirem::COMPONENT_ROLE role = tirem::guest) : ClientWorld(optionsFor(role))
  {
    user->setIdentity("LoggedOnUser~kunde");
    user->setObjAddr("home-a/LoggedOnUser~kunde");
    model->client = user;
  }
  static Options optionsFor(tirem::COMPONENT_ROLE role)
  {
    Options options;
    options.role = role;
    return options;
  }

  // A session in which the local user presents, or the supporter does.
  SmartPtr<TraySession> session(bool userPresents, bool controlled)
  {
    SmartPtr<TraySession> made(new TraySession);
    made->presenter = userPresents ? user->userIdentity() : application::dm::UserIdentity("Supporter~s1");
    if (controlled) made->controller = application::dm::UserIdentity("Supporter~s1");
    return made;
  }

  // Posts the unread count, which also makes both trays refresh.
  void unread(int count) { probe.post(application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(count)); }

  SmartPtr<application::dm::LoggedOnUser> user{new application::dm::LoggedOnUser};
  SmartPtr<TrayRdModel> model{new TrayRdModel};
};

// Opens the menu and clicks the entry as a person does.
inline void clickEntry(QMenu& menu, QAction* action)
{
  ASSERT_NE(action, nullptr);
  menu.popup(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  ASSERT_TRUE(action->isVisible()) << action->text().toStdString();
  QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(action).center());
  settle();
}

// The entries' texts in order, separators as "-", hidden ones left out.
inline QStringList entries(const QMenu& menu)
{
  QStringList texts;
  for (const QAction* action : menu.actions())
    if (action->isVisible()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

// The feedback tool as a fake: a script in an application folder of the
// test's own that writes the number of its arguments and each argument on a
// line of its own.
struct FakeFeedbackTool {
  FakeFeedbackTool()
  {
    QDir().mkpath(QString::fromStdString(folder));
    const std::string script = folder + "snapvela.me.exe";
    QFile file(QString::fromStdString(script));
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n"
               "out=\"$(dirname \"$0\")/arguments\"\n"
               "printf '%s\\n' \"$#\" > \"$out.part\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
               "mv \"$out.part\" \"$out\"\n");
    file.close();
    ::chmod(script.c_str(), 0755);
    previous = hx::io::Path::mApplicationDirectory;
    hx::io::Path::mApplicationDirectory = folder;
  }
  ~FakeFeedbackTool() { hx::io::Path::mApplicationDirectory = previous; }

  // What the tool wrote (the count first), once it ran; empty when it did
  // not run within `ms`.
  QStringList recorded(int ms = 3000) const
  {
    QFile file(QString::fromStdString(folder + "arguments"));
    (void)QTest::qWaitFor([&] { return file.exists(); }, ms);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
  }
  void forget() const { QFile::remove(QString::fromStdString(folder + "arguments")); }

  std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/application folder/";
  std::string previous;
};

}  // namespace client::testing
