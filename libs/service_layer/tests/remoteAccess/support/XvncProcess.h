#pragma once
// TigerVNC's Xvnc for a test: a display number it picks itself (-displayfd),
// the RFB port on 127.0.0.1 only, VNC authentication with a password file
// made by TigerVNC's vncpasswd (the password goes through a pipe, never on
// a command line), and the parent-death signal, so that it ends with the
// test process. The root window is painted with one colour through
// xsetroot, so that the picture is known.
//
// Thread rule: one thread; the destructor ends the server it started.
#include <string>
#include <sys/types.h>

namespace service::testing {

class XvncProcess {
public:
  // Starts a server of `width` × `height` at a free port; running() tells.
  XvncProcess(int width, int height, const std::string& password, const std::string& rootColour);
  ~XvncProcess();
  XvncProcess(const XvncProcess&) = delete;
  XvncProcess& operator=(const XvncProcess&) = delete;

  bool running() const { return mPid > 0 && mPort > 0; }
  int port() const { return mPort; }

private:
  pid_t mPid = -1;
  int mPort = 0;
  std::string mPasswordFile;
};

}  // namespace service::testing
