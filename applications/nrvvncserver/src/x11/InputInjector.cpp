#include "x11/InputInjector.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace nvnc {
namespace {

// The core keymap's columns that hold group 1: levels 1 and 2, then levels
// 3 and 4 (after the two columns of group 2).
struct Column {
  int index;
  bool shift;
  bool level3;
};
constexpr Column kColumns[] = {{0, false, false}, {1, true, false}, {4, false, true}, {5, true, true}};

}  // namespace

InputInjector::InputInjector(Display* display) : mDisplay(display) {}

bool InputInjector::open()
{
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(mDisplay, &event, &error, &major, &minor);
}

void InputInjector::readKeymap()
{
  XDisplayKeycodes(mDisplay, &mMinKeycode, &mMaxKeycode);
  const int count = mMaxKeycode - mMinKeycode + 1;
  KeySym* syms = XGetKeyboardMapping(mDisplay, static_cast<KeyCode>(mMinKeycode), count, &mPerKeycode);
  mKeymap.assign(syms, syms + static_cast<std::size_t>(count) * mPerKeycode);
  XFree(syms);
  const bool firstRead = !mKeymapValid && mSpare.empty() && mSpareBound.empty();
  mKeymapValid = true;

  auto at = [&](int keycode, int column) -> KeySym {
    if (column >= mPerKeycode) return NoSymbol;
    return mKeymap[static_cast<std::size_t>(keycode - mMinKeycode) * mPerKeycode + column];
  };
  if (firstRead) {
    for (int kc = mMinKeycode; kc <= mMaxKeycode; ++kc) {
      bool empty = true;
      for (int c = 0; c < mPerKeycode && empty; ++c) empty = at(kc, c) == NoSymbol;
      if (empty) mSpare.push_back(static_cast<std::uint8_t>(kc));
    }
  }
  mShiftKey = 0;
  mLevel3Key = 0;
  for (int kc = mMinKeycode; kc <= mMaxKeycode; ++kc) {
    if (mShiftKey == 0 && at(kc, 0) == XK_Shift_L) mShiftKey = static_cast<std::uint8_t>(kc);
    if (mLevel3Key == 0 && at(kc, 0) == XK_ISO_Level3_Shift) mLevel3Key = static_cast<std::uint8_t>(kc);
  }
  mModifierKeys.assign(8, {});
  mLevel3Index = 0;
  XModifierKeymap* modifiers = XGetModifierMapping(mDisplay);
  if (modifiers != nullptr) {
    for (int m = 0; m < 8; ++m) {
      for (int k = 0; k < modifiers->max_keypermod; ++k) {
        const KeyCode kc = modifiers->modifiermap[m * modifiers->max_keypermod + k];
        if (kc == 0) continue;
        mModifierKeys[m].push_back(kc);
        if (kc == mLevel3Key && m > ShiftMapIndex) mLevel3Index = static_cast<unsigned int>(m);
      }
    }
    XFreeModifiermap(modifiers);
  }
  // Level 3 can only be reached with a key that sets a modifier.
  if (mLevel3Index == 0) mLevel3Key = 0;
}

bool InputInjector::find(std::uint32_t keysym, Place& place)
{
  for (const auto& [keycode, bound] : mSpareBound) {
    if (bound == keysym) {
      place = {keycode, false, false, true};
      return true;
    }
  }
  for (const Column& column : kColumns) {
    if (column.index >= mPerKeycode || (column.level3 && mLevel3Key == 0)) continue;
    for (int kc = mMinKeycode; kc <= mMaxKeycode; ++kc) {
      if (mKeymap[static_cast<std::size_t>(kc - mMinKeycode) * mPerKeycode + column.index] != keysym) continue;
      place = {static_cast<std::uint8_t>(kc), column.shift, column.level3, false};
      for (const auto& keys : mModifierKeys) {
        if (std::find(keys.begin(), keys.end(), kc) != keys.end()) place.anyState = true;
      }
      return true;
    }
  }
  return false;
}

std::uint8_t InputInjector::bindSpare(std::uint32_t keysym)
{
  if (mSpare.empty() || mPerKeycode < 2) return 0;
  const std::uint8_t keycode = mSpare[mNextSpare];
  mNextSpare = (mNextSpare + 1) % mSpare.size();
  // Both levels carry the keysym, so a held Shift does not change it.
  std::vector<KeySym> syms(static_cast<std::size_t>(mPerKeycode), NoSymbol);
  syms[0] = keysym;
  syms[1] = keysym;
  XChangeKeyboardMapping(mDisplay, keycode, mPerKeycode, syms.data(), 1);
  XSync(mDisplay, False);
  mSpareBound[keycode] = keysym;
  std::copy(syms.begin(), syms.end(), mKeymap.begin() + static_cast<std::ptrdiff_t>(keycode - mMinKeycode) * mPerKeycode);
  return keycode;
}

unsigned int InputInjector::modifierState() const
{
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(mDisplay, DefaultRootWindow(mDisplay), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return mask;
}

std::vector<std::uint8_t> InputInjector::keysDown(unsigned int modifierIndex) const
{
  char keys[32] = {};
  XQueryKeymap(mDisplay, keys);
  std::vector<std::uint8_t> down;
  for (std::uint8_t kc : mModifierKeys[modifierIndex]) {
    if (keys[kc / 8] & (1 << (kc % 8))) down.push_back(kc);
  }
  return down;
}

void InputInjector::key(HeldInput& held, bool down, std::uint32_t keysym)
{
  if (!down) {
    const auto it = held.keys.find(keysym);
    if (it == held.keys.end()) return;
    XTestFakeKeyEvent(mDisplay, it->second, False, CurrentTime);
    held.keys.erase(it);
    XFlush(mDisplay);
    return;
  }
  if (!mKeymapValid) readKeymap();
  Place place;
  if (!find(keysym, place)) {
    place.keycode = bindSpare(keysym);
    place.anyState = true;
    if (place.keycode == 0) return;
  }
  // What this press adds (released after it) and lifts (pressed again).
  std::vector<std::uint8_t> added;
  std::vector<std::uint8_t> lifted;
  if (!place.anyState) {
    const unsigned int state = modifierState();
    const bool shiftOn = (state & ShiftMask) != 0;
    const bool level3On = mLevel3Index != 0 && (state & (1u << mLevel3Index)) != 0;
    auto adjust = [&](bool want, bool on, std::uint8_t addKey, unsigned int index) {
      if (want && !on && addKey != 0) added.push_back(addKey);
      if (!want && on) {
        for (std::uint8_t kc : keysDown(index)) lifted.push_back(kc);
      }
    };
    adjust(place.shift, shiftOn, mShiftKey, ShiftMapIndex);
    adjust(place.level3, level3On, mLevel3Key, mLevel3Index);
  }
  for (std::uint8_t kc : lifted) XTestFakeKeyEvent(mDisplay, kc, False, CurrentTime);
  for (std::uint8_t kc : added) XTestFakeKeyEvent(mDisplay, kc, True, CurrentTime);
  XTestFakeKeyEvent(mDisplay, place.keycode, True, CurrentTime);
  for (std::uint8_t kc : added) XTestFakeKeyEvent(mDisplay, kc, False, CurrentTime);
  for (std::uint8_t kc : lifted) XTestFakeKeyEvent(mDisplay, kc, True, CurrentTime);
  held.keys[keysym] = place.keycode;
  XFlush(mDisplay);
}

void InputInjector::pointer(HeldInput& held, int buttonMask, int x, int y)
{
  XTestFakeMotionEvent(mDisplay, -1, x, y, CurrentTime);
  for (int b = 0; b < kButtons; ++b) {
    const int bit = 1 << b;
    if ((buttonMask & bit) != (held.buttons & bit)) {
      XTestFakeButtonEvent(mDisplay, static_cast<unsigned int>(b + 1), (buttonMask & bit) ? True : False, CurrentTime);
    }
  }
  held.buttons = buttonMask & ((1 << kButtons) - 1);
  XFlush(mDisplay);
}

void InputInjector::releaseAll(HeldInput& held)
{
  for (const auto& [keysym, keycode] : held.keys) XTestFakeKeyEvent(mDisplay, keycode, False, CurrentTime);
  held.keys.clear();
  for (int b = 0; b < kButtons; ++b) {
    if (held.buttons & (1 << b)) XTestFakeButtonEvent(mDisplay, static_cast<unsigned int>(b + 1), False, CurrentTime);
  }
  held.buttons = 0;
  XFlush(mDisplay);
}

}  // namespace nvnc
