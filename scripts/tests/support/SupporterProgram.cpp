// The supporter of the road's case, as a program of our own libraries: the
// fixture's supporter Anna Schmidt of the company "acme" logs on over the
// road's JSON-RPC port and then does what the test asks, one command a line
// on standard input:
//
//   claim       takes the case behind the session number and opens its
//               session, which asks the customer for his consent
//   chat <text> writes the line into the case's chat and the session's
//   view <file> saves the supporter's view of the presenter's screen, as
//               the viewer has it now, to the file (PNG)
//   control     waits until the session has the supporter as controller
//               (the customer's consent makes her that)
//   pointer <x> <y>  moves the presenter's pointer there
//   click <x> <y>    presses and releases the left button there
//   close       closes the case through the company's list
//   quit        shuts down and ends
//
// and reports on standard output, one line each, "norvale-supporter: <what>
// [<value>]": ready, claimed, session <identity>, presenting <customer's
// identity> (the consent was given), posted, heard <text> (a line of the
// customer's in the case's chat), viewed <width>x<height> (no-picture
// <what the view knows> before the failure), controlling, moved, clicked,
// closed, failed <step>. The viewer reaches the address the customer's
// program published for his screen, the sshd's forwarded port, through a
// local forwarding of its own in place of the supporter's server
// connection. It must run inside the road's network namespace (the test
// starts it there).
//
//   support_case_supporter --rpc-port N --number NNNNNNNN --logs DIR
#pragma push_macro("emit")
#undef emit
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "network/NetworkConnectionService.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "support/ProgramsOverService.h"
#include "remoteAccess/support/ForwardingNetwork.h"
#pragma pop_macro("emit")

#include "private/TiremApplication.h"
#include "time/LayerTimer.h"

#include <QImage>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

namespace {

using namespace application;
using namespace application::testing;

void report(const std::string& what, const std::string& value = std::string())
{
  std::cout << "norvale-supporter: " << what << (value.empty() ? "" : " " + value) << std::endl;
}

class RoadSupporter : public ProgramsOverService {
public:
  RoadSupporter(const sl::Url& rpcUrl, std::string number, std::string logs)
      : ProgramsOverService(rpcUrl), mNumber(std::move(number)), mLogs(std::move(logs))
  {
  }
  ~RoadSupporter()
  {
    if (mView) mView->onShutdownBegin();
    mView.reset();
    for (const SmartPtr<dm::Chat>& chat : {mChat, mSessionChat})
      if (chat) chat->onShutdownBegin();
    mChat.reset();
    mSessionChat.reset();
    mSession.reset();
    mList.reset();
    me.reset();
    releaseHeld();
    anna.reset();
  }

  // Connected, the company's list found and Anna logged on.
  bool logOn()
  {
    // The viewer's forwardings listen on this machine and lead straight to
    // the published address, which the road's sshd serves.
    mRoad = new ::service::testing::ForwardingNetwork;
    network = SmartPtr<::service::testing::FakeNetwork>(mRoad.get());
    if (!connect({&anna})) return false;
    // The viewer looks its forwarding up as the server connection.
    anna.stack.registry->registerType(::service::NetworkConnectionService::cServiceName,
                                      SmartPtr<::service::Service>(mRoad.get()));
    anna.stack.registry->registerType<::service::VncClientServiceImpl>();
    anna.stack.registry->registerType<::service::RemoteAccessClientService>();
    anna.facade->serverDO_Repo()->creator().registerType<dm::Computer>();
    auto& local = anna.facade->localRepo()->creator();
    local.registerType<dm::ComputerResources>();
    local.registerType<dm::SupporterResources>();
    local.registerType<dm::RemoteAccessToShowingUser>();
    // The customer's user is asked for his consent: the supporter's program
    // must know its kinds.
    anna.facade->distributedDO_Repo()->creator().registerType<dm::LoggedOnUser>();
    anna.facade->distributedDO_Repo()->creator().registerType<dm::ConsoleUser>();
    // The session's owner writes its log, as the supporter's program does.
    anna.facade->localRepo()->creator().registerType<dm::ChatToFileService>();
    mList = obtain<dm::Inquiries>(anna, "Inquiries~acme", false);
    if (!mList) return false;
    me = ProgramsOverService::logOn(anna, "pc-s", "Anna Schmidt");
    return bool(me);
  }

  // The case behind the number taken and its session opened, asking the
  // customer's consent.
  bool claim()
  {
    const auto name = obtain<dm::SessionName>(anna, "SessionName~" + mNumber, false);
    if (!name) return false;
    anna.inquiry = obtain<dm::Inquiry>(anna, name->inquiryIdentity(), false);
    if (!anna.inquiry) return false;
    anna.inquiry->overtakeInquiryBySupporter(me);
    int started = 0;
    hx::ErrorID failed = hx::NoError;
    anna.inquiry->startSession(configuration(mLogs, 0, true), me, [&started] { ++started; },
                               [&failed](hx::ErrorID error) { failed = error; });
    if (!expect(waitFor([&] { return started > 0 || failed != hx::NoError; }) && failed == hx::NoError,
                "session started: " + hx::toString(failed)))
      return false;
    report("claimed");
    if (!expect(waitFor([&] { return !anna.inquiry->assignedSession().empty(); }), "session named")) return false;
    bool looked = false;
    anna.facade->findSessionByInquiry(
        anna.inquiry,
        [&](const SmartPtr<dm::Session>& found) {
          mSession = found;
          looked = true;
        },
        [&](hx::ErrorID) { looked = true; });
    if (!expect(waitFor([&] { return looked; }) && mSession, "session found")) return false;
    report("session", mSession->getIdentity());
    Answer chat;
    anna.facade->findChat(dm::Identity(anna.inquiry->chatIdentity()), chat.onObject(), chat.onError());
    if (!answered(chat, "the case's chat")) return false;
    mChat = chat.as<dm::Chat>();
    Answer sessionChat;
    anna.facade->findChat(dm::Identity(mSession->sessionChatIdentity()), sessionChat.onObject(), sessionChat.onError());
    if (!answered(sessionChat, "the session's chat")) return false;
    mSessionChat = sessionChat.as<dm::Chat>();
    return mChat && mSessionChat;
  }

  // Reports the consent once the customer presents, and the customer's
  // chat lines as they come.
  void watch()
  {
    if (mSession && !mPresenting && !mSession->currentPresentingParticipantIdentity().empty()) {
      mPresenting = true;
      report("presenting", std::string(mSession->currentPresentingParticipantIdentity()));
    }
    for (const SmartPtr<dm::Chat>& chat : {mChat, mSessionChat}) {
      if (!chat) continue;
      for (const auto& [key, posting] : chat->getChatRecord()) {
        if (!posting) continue;
        const std::string text = posting->postingText();
        if (posting->type == dm::LOG && mLogged.insert(key).second) report("log", text);
        if (posting->type != dm::CHAT || posting->senderIdentity == me->userIdentity()) continue;
        if (text.empty() || !mHeard.insert(text).second) continue;
        report("heard", text);
      }
    }
  }

  bool post(const std::string& text)
  {
    if (!expect(mChat && mSessionChat, "the chats")) return false;
    // As the chat pane sends: into the case's chat and the session's.
    for (const SmartPtr<dm::Chat>& chat : {mChat, mSessionChat})
      chat->postChat(me->displayName(), me->userIdentity(), text);
    return true;
  }

  // The view of the presenter's screen saved to `file` once the viewer has
  // a picture; its size.
  std::string view(const std::string& file)
  {
    if (!expect(bool(mSession), "a session")) return "";
    if (!mView) {
      mView = dm::checkedCast<dm::RemoteAccessToShowingUser>(
          anna.facade->instanceOfCurrentResource(SmartPtr<dm::Session>(mSession.get()), anna.user));
      if (!expect(bool(mView), "a view of the presenter")) return "";
    }
    boost::shared_ptr<QImage> image;
    const bool seen = waitFor([&] {
      image = mView->remoteAccessEndpoint() ? mView->remoteAccessEndpoint()->image() : nullptr;
      return image && !image->isNull();
    });
    if (!seen) {
      // What the view knows, for the report of the failure.
      const sl::Url url = mView->appSharingUrl();
      std::string asked;
      for (const sl::Url& request : mRoad->requests())
        asked += " " + request.getServer() + ":" + std::to_string(request.getPortAsInt());
      report("no-picture", std::string("presenter ") + (mView->presenterIsAvailable() ? "known" : "unknown") +
                               ", resource " + (mView->anyResourceIsAvailable() ? "known" : "unknown") +
                               ", screen at " + url.getSchemeText() + " (" + std::to_string(int(url.getScheme())) +
                               ") " + url.getServer() + ":" + std::to_string(url.getPortAsInt()) +
                               ", forwardings asked:" + asked);
    }
    if (!expect(seen, "the presenter's picture") || !image->save(QString::fromStdString(file), "PNG")) return "";
    return std::to_string(image->width()) + "x" + std::to_string(image->height());
  }

  bool control()
  {
    if (!expect(mSession && mView, "a view")) return false;
    return expect(waitFor([&] {
                    return mSession->currentControlingParticipantIdentity() == me->userIdentity() &&
                           mView->iAmControler();
                  }),
                  "the supporter controls");
  }

  // The pointer at (x, y) of the presenter's screen, with these buttons.
  bool pointer(int x, int y, unsigned buttons)
  {
    if (!expect(mView && mView->remoteAccessEndpoint(), "a view")) return false;
    using namespace ::service::remote_control;
    mView->remoteAccessEndpoint()->controlMouse(MouseAction(static_cast<MODIFIERS>(buttons), hx::Point(x, y), 0));
    return true;
  }

  bool close()
  {
    if (!expect(bool(anna.inquiry), "a case")) return false;
    mList->closeInquiry(dm::InquiryIdentity(anna.inquiry->getIdentity()), SmartPtr<dm::User>(me.get()));
    return expect(waitFor([&] { return !anna.inquiry->isOpen(); }), "the case closed");
  }

private:
  ServiceProgram anna;
  SmartPtr<dm::Supporter> me;
  SmartPtr<dm::Inquiries> mList;
  SmartPtr<dm::Session> mSession;
  SmartPtr<::service::testing::ForwardingNetwork> mRoad;
  SmartPtr<dm::RemoteAccessToShowingUser> mView;
  SmartPtr<dm::Chat> mChat, mSessionChat;
  std::set<std::string> mHeard;
  std::set<dm::ChatRecordKey, dm::ChatRecordKeyOrder> mLogged;
  bool mPresenting = false;
  std::string mNumber, mLogs;
};

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback)
{
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return argv[i + 1];
  return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
  const int port = std::atoi(option(argc, argv, "--rpc-port", "8123").c_str());
  const std::string number = option(argc, argv, "--number", "12340001");
  const std::string logs = option(argc, argv, "--logs", "");
  if (logs.empty()) {
    std::cerr << "support_case_supporter: --logs DIR is needed" << std::endl;
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int status = 0;
  {
    hx::TiremApplication application("support_case_supporter");
    hx::time::LayerTimer timer{16};
    RoadSupporter supporter(sl::Url("127.0.0.1", port), number, logs);
    if (!supporter.logOn()) {
      report("failed", "log-on");
      return 1;
    }
    report("ready");

    bool quit = false;
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
      char piece[1024];
      const ssize_t got = read(STDIN_FILENO, piece, sizeof piece);
      if (got <= 0) {
        quit = true;
        input.setEnabled(false);
        return;
      }
      pending.append(piece, static_cast<size_t>(got));
    });
    QTimer watching;
    QObject::connect(&watching, &QTimer::timeout, [&] { supporter.watch(); });
    watching.start(100);
    while (!quit) {
      ProgramsOverService::waitFor([&] { return quit || pending.find('\n') != std::string::npos; }, 1000);
      for (size_t newline; !quit && (newline = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        if (line == "claim") {
          if (!supporter.claim()) report("failed", "claim");
        } else if (line.rfind("chat ", 0) == 0) {
          if (supporter.post(line.substr(5))) report("posted"); else report("failed", "chat");
        } else if (line.rfind("view ", 0) == 0) {
          const std::string size = supporter.view(line.substr(5));
          if (!size.empty()) report("viewed", size); else report("failed", "view");
        } else if (line == "control") {
          if (supporter.control()) report("controlling"); else report("failed", "control");
        } else if (line.rfind("pointer ", 0) == 0 || line.rfind("click ", 0) == 0) {
          const bool click = line[0] == 'c';
          int x = -1, y = -1;
          bool done = std::sscanf(line.c_str(), click ? "click %d %d" : "pointer %d %d", &x, &y) == 2;
          using namespace ::service::remote_control;
          done = done && supporter.pointer(x, y, click ? rfbButton1MaskDown : rfbNone);
          done = done && (!click || supporter.pointer(x, y, rfbButton1MaskUp));
          if (done) report(click ? "clicked" : "moved"); else report("failed", click ? "click" : "pointer");
        } else if (line == "close") {
          if (supporter.close()) report("closed"); else report("failed", "close");
        } else if (line == "quit") {
          quit = true;
        } else {
          report("failed", "unknown command " + line);
        }
      }
    }
    watching.stop();
    status = ::testing::Test::HasFailure() ? 1 : 0;
  }
  report("ended");
  return status;
}
