#pragma once
// hx::UserDesktop: the desktop a thread works on. This platform has one
// desktop, "Default" (hx::threading::cDefaultDesktop), which is always the
// input desktop; switching does nothing.
#include <string>

namespace hx {

class UserDesktop {
public:
  UserDesktop();
  virtual ~UserDesktop();
  UserDesktop(const UserDesktop&) = delete;
  UserDesktop& operator=(const UserDesktop&) = delete;

  static void GetCurrentDesktopName(std::string& name);
  static void GetInputDesktopName(std::string& name);
  static bool IsInputDesktopSelected();
  // Do nothing: false.
  static bool SelectInputDesktop();
  static bool SelectCurrentDesktop();

  // "Default" and session 0 for any desktop; no two desktop objects are equal.
  std::string getDesktop(int id) const;
  int getSession(int id) const;
  bool equals(const UserDesktop& other) const;
};

}  // namespace hx
