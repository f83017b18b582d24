#pragma once
// service::app_sharing::VncProcess: the VNC server helper "nrvvncserver" as a
// supervised child process (see ManagedProcessBase): where it lies (the
// application folder + "../Helpers/nrvvncserver"), its arguments, its
// password and the text commands written to its standard input.
//
// The password never travels in an argument vector (every local user can
// read /proc/<pid>/cmdline): run() sends it as the first line of the
// helper's standard input. Afterwards the input carries "clip:" lines and
// "stop". The helper's error output is captured, because the helper tells
// there that it listens ("listening <address>:<port>"), and only this line
// counts as the helper listening: another program's listener on the same
// port proves nothing about the helper.
//
// Bad input: an empty address or port 0 leaves out its option; an empty clip
// rectangle leaves out "-clip". Commands to a helper that has ended fail
// silently (no SIGPIPE, nothing reported).
//
// Thread rule: one owner thread; no lock.
#include "graphic/Rect.h"
#include "threading/ManagedProcessBase.h"
#include "threading/ManagedServerProcess.h"

#include <string>

namespace service::app_sharing {

class VncProcess : public hx::threading::ManagedProcessBase, public hx::threading::ManagedServerProcess {
public:
  // The password's pattern: one random character per "~".
  static constexpr const char cPasswordPattern[] = "~~~~~~~~";
  // The helper's path below the application folder.
  static constexpr const char cRelativePath[] = "../Helpers/nrvvncserver";

  VncProcess();
  ~VncProcess() override;

  std::string executablePath() const override;
  // Starts the helper (ManagedProcessBase::run) and, once it runs, writes
  // the password as its first input line; the start's result. A helper
  // that ends at once may miss the password; its end is for wait to see.
  hx::ErrorID run() override;
  // Appends "-listen", "-rfbport", "-clip" (as configured) and
  // "-interactive"; always NoError.
  hx::ErrorID constructCall(hx::threading::CommandLineConstructor* line) override;

  // A new random password from the operating system's random source, eight
  // characters of "0"-"8" and "a"-"y".
  void generateServerPassword();
  const std::string& serverPassword() const { return mServerPassword; }

  void setClipRect(const hx::Rect& rect) { mClipRect = rect; }
  const hx::Rect& clipRect() const { return mClipRect; }
  // Writes "clip:<w>x<h>+<left>+<top>\n"; the stored rectangle stays.
  void adjustRect(const hx::Rect& rect);
  // Writes "stop\n", asking the helper to end.
  void stop();

  // Reads what the helper has written to its error output so far, without
  // waiting, and tells whether it has said that it listens at the
  // configured address and port (remembered once seen). Called on, it keeps
  // draining the error output.
  bool saysListening();

  // The "clip:" line for a rectangle, line feed included.
  static std::string clipCommand(const hx::Rect& rect);

private:
  hx::Rect mClipRect;
  std::string mServerPassword;
  std::string mErrorOutput;
  bool mSaidListening = false;
};

}  // namespace service::app_sharing
