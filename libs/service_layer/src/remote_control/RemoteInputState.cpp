#include "remote_control/RemoteInputState.h"

#include "remote_control/ControlKeyboardInterface.h"

#include <utility>

namespace service {

using remote_control::KeyboardAction;

namespace {
KeyboardAction releaseOf(const RemoteInputState::KeySymbol& key)
{
  return KeyboardAction(key.mX11, key.mUnicode, false, key.mSynthetic);
}
}  // namespace

void RemoteInputState::PressKey(remote_control::ControlKeyboardInterface& keyboard, std::int32_t keyCode,
                                std::uint32_t x11, std::uint32_t unicode, bool synthetic)
{
  const KeySymbol pressed{keyCode, x11, unicode, synthetic};
  const auto held = mKeys.find(keyCode);
  if (held == mKeys.end()) {
    mKeys.emplace(keyCode, pressed);
  } else if (held->second.mX11 != x11) {
    const KeySymbol before = std::exchange(held->second, pressed);
    keyboard.onKeyEvent(KeyboardAction(before.mX11, before.mUnicode, false, synthetic));
  }
  keyboard.onKeyEvent(KeyboardAction(x11, unicode, true, synthetic));
}

void RemoteInputState::ReleaseKey(remote_control::ControlKeyboardInterface& keyboard, std::int32_t keyCode)
{
  const auto held = mKeys.find(keyCode);
  if (held == mKeys.end()) return;
  const KeySymbol key = held->second;
  mKeys.erase(held);
  keyboard.onKeyEvent(releaseOf(key));
}

void RemoteInputState::ReleaseAllKeys(remote_control::ControlKeyboardInterface& keyboard)
{
  std::map<std::int32_t, KeySymbol> held;
  held.swap(mKeys);
  for (const auto& entry : held) keyboard.onKeyEvent(releaseOf(entry.second));
}

}  // namespace service
