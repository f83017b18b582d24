#include "TrayHost.h"

#include "VirtualDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <sys/wait.h>

namespace norvale::testing {

TrayHost::~TrayHost() { stop(); }

bool TrayHost::trayOwned()
{
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  const Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
  const bool owned = XGetSelectionOwner(dpy, selection) != None;
  XCloseDisplay(dpy);
  return owned;
}

bool TrayHost::start(std::string& error)
{
  // The icons dock by XEmbed, never through a status-notifier watcher on a
  // session bus.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  mHost = spawnQuietly({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "160",
                        "--heighttype", "pixel", "--height", "28", "--transparent", "false", "--tint", "0xdddddd",
                        "--SetDockType", "true", "--SetPartialStrut", "false", "--expand", "false"});
  QElapsedTimer timer;
  timer.start();
  while (!trayOwned()) {
    int status = 0;
    // A host that ended is reaped here and not ended again.
    const bool gone = mHost <= 0 || ::waitpid(mHost, &status, WNOHANG) == mHost;
    if (gone || timer.elapsed() > cStartSeconds * 1000) {
      if (gone) mHost = -1;
      error = "trayer did not take the system tray (is the package trayer installed?)";
      stop();
      return false;
    }
    QTest::qWait(20);
  }
  return true;
}

void TrayHost::stop() { endChild(mHost); }

bool xdotool(const QStringList& arguments)
{
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool moveTo(QPoint where)
{
  return xdotool({QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y())});
}

bool clickAt(QPoint where, int button, int count)
{
  return moveTo(where) && xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                                   QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
}

bool demandsAttention(unsigned long window)
{
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
  const Atom attention = XInternAtom(dpy, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(dpy, static_cast<Window>(window), state, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == attention;
    XFree(data);
  }
  XCloseDisplay(dpy);
  return found;
}

}  // namespace norvale::testing
