#pragma once
// application::dm::DO_Shortcuts: an empty mix-in that the repository facade
// shares with many domain classes, so that code common to them can be
// reached from either. No state, no operations; any thread.
namespace application::dm {

class DO_Shortcuts {
protected:
  DO_Shortcuts() = default;
  ~DO_Shortcuts() = default;
};

}  // namespace application::dm
