#pragma once
// A system tray on the screen tests' X server: the tray host `trayer`
// (package trayer) docked at the screen's top edge, holding the XEmbed
// icons of the program, and real input for them through `xdotool`
// (package xdotool), as a person's clicks and pointer moves.
//
// Made and used on the main thread under the screen-test main (DISPLAY is
// set). start() reports what went wrong in `error` and leaves nothing
// running; the destructor ends the host.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <string>
#include <sys/types.h>

namespace norvale::testing {

class TrayHost {
public:
  // How long the host may take to own the tray selection.
  static constexpr int cStartSeconds = 20;

  TrayHost() = default;
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  bool start(std::string& error);
  void stop();

  // Whether some client owns the tray selection of screen 0.
  static bool trayOwned();

private:
  pid_t mHost = -1;
};

// Runs xdotool with the arguments and waits for it; true on exit status 0.
bool xdotool(const QStringList& arguments);
// The pointer moved to the point, then the button clicked `count` times.
bool clickAt(QPoint where, int button, int count = 1);
bool moveTo(QPoint where);

// Whether the X window's _NET_WM_STATE holds _NET_WM_STATE_DEMANDS_ATTENTION.
bool demandsAttention(unsigned long window);

}  // namespace norvale::testing
