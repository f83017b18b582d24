#pragma once
// service::RemoteInputState: the keys held down at the remote side, one
// record per local key code with the keysym, unicode value and synthetic
// flag sent when it went down, so that its release sends that same keysym
// whatever happened in between. Every press it sends is matched by a release
// of the same keysym.
//
// Thread rule: one thread (the Qt main thread); no lock. The receiver is
// called synchronously; the held set is brought up to date before each call,
// so a receiver that reaches back into this object sees a consistent set.
// Nothing fails: a release of a key that is not held sends nothing.
#include <cstdint>
#include <map>

namespace service {
namespace remote_control {
class ControlKeyboardInterface;
}

class RemoteInputState {
public:
  struct KeySymbol {
    std::int32_t mKeyCode = 0;
    std::uint32_t mX11 = 0;
    std::uint32_t mUnicode = 0;
    bool mSynthetic = false;
  };

  // With a record of another keysym for the key: its release, then the new
  // press, and the record takes the new values. With a record of the same
  // keysym: one more press, and the record stays (its release will carry
  // the first press's unicode and flag). Without a record: the press, and
  // the key is recorded.
  void PressKey(remote_control::ControlKeyboardInterface& keyboard, std::int32_t keyCode, std::uint32_t x11,
                std::uint32_t unicode, bool synthetic);
  // The recorded release of the key, which is then forgotten; nothing for a
  // key that is not held.
  void ReleaseKey(remote_control::ControlKeyboardInterface& keyboard, std::int32_t keyCode);
  // The release of every held key in ascending key-code order; the set ends
  // empty.
  void ReleaseAllKeys(remote_control::ControlKeyboardInterface& keyboard);

  bool empty() const { return mKeys.empty(); }

private:
  std::map<std::int32_t, KeySymbol> mKeys;
};

}  // namespace service
