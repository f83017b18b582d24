#pragma once
// A display source that answers what the test sets and delivers change
// notifications when the test calls notify(), on the test's thread.
// Installed for its lifetime in place of the X11 source.
#include "applicationsharing/unix/DisplaySource.h"

#include <functional>
#include <utility>
#include <vector>

namespace service::testing {

inline CGRect cgRect(double x, double y, double w, double h)
{
  CGRect r;
  r.origin.x = x;
  r.origin.y = y;
  r.size.width = w;
  r.size.height = h;
  return r;
}

class FakeDisplaySource : public DisplaySource {
public:
  FakeDisplaySource() : mPrevious(displaySource().replace(this)) {}
  ~FakeDisplaySource() override { displaySource().replace(mPrevious); }

  int activeDisplays(std::vector<CGRect>& out) override
  {
    out = error == 0 ? displays : std::vector<CGRect>();
    return error;
  }
  CGRect mainDisplayBounds() override { return main; }
  int watch(std::function<void()> onChange) override
  {
    if (watchError == 0) mOnChange = std::move(onChange);
    return watchError;
  }
  void unwatch() override { mOnChange = nullptr; }

  bool watching() const { return static_cast<bool>(mOnChange); }
  void notify()
  {
    if (mOnChange) mOnChange();
  }

  std::vector<CGRect> displays = {cgRect(0, 0, 1920, 1080)};
  CGRect main = cgRect(0, 0, 1920, 1080);
  int error = 0;
  int watchError = 0;

private:
  DisplaySource* mPrevious;
  std::function<void()> mOnChange;
};

}  // namespace service::testing
