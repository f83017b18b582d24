#pragma once
// nvnc::InputInjector: a viewer's keys and pointer as XTest events.
//
// A keysym is typed on the keycode and level where the display's keymap
// has it, with Shift and level 3 pressed or lifted for that one press as
// the level needs; a keysym the keymap lacks is bound to a spare keycode
// (one the keymap leaves empty) for the press. Spare keycodes are reused in
// turn, so a binding outlives its press and a reader that looks the keycode
// up late still finds the keysym. A keysym that can be typed neither way is
// dropped.
//
// Thread rule: the thread that owns the X connection drives it.
#include <cstdint>
#include <map>
#include <vector>

typedef struct _XDisplay Display;

namespace nvnc {

// What one viewer holds down: keys by keysym (with the keycode they went
// down on) and the RFB button mask.
struct HeldInput {
  std::map<std::uint32_t, std::uint8_t> keys;
  int buttons = 0;
};

class InputInjector {
public:
  // RFB buttons 1 to 5 (mask bits 0 to 4): left, middle, right, wheel up
  // and down; X buttons of the same numbers.
  static constexpr int kButtons = 5;

  explicit InputInjector(Display* display);

  // False when the server has no XTEST extension.
  bool open();

  void key(HeldInput& held, bool down, std::uint32_t keysym);
  // Moves the pointer to (`x`, `y`) on the screen and presses or releases
  // the buttons whose bits changed against `held`.
  void pointer(HeldInput& held, int buttonMask, int x, int y);
  // Releases whatever `held` still holds.
  void releaseAll(HeldInput& held);

  // The keymap changed (MappingNotify); it is read again on the next key.
  void keymapChanged() { mKeymapValid = false; }

private:
  struct Place {
    std::uint8_t keycode = 0;
    bool shift = false;
    bool level3 = false;
    // A modifier key or a spare binding: pressed as the state is.
    bool anyState = false;
  };
  void readKeymap();
  bool find(std::uint32_t keysym, Place& place);
  std::uint8_t bindSpare(std::uint32_t keysym);
  std::vector<std::uint8_t> keysDown(unsigned int modifierIndex) const;
  unsigned int modifierState() const;

  Display* mDisplay;
  int mMinKeycode = 8;
  int mMaxKeycode = 255;
  int mPerKeycode = 0;
  std::vector<unsigned long> mKeymap;
  bool mKeymapValid = false;
  std::vector<std::uint8_t> mSpare;
  std::map<std::uint8_t, std::uint32_t> mSpareBound;
  std::size_t mNextSpare = 0;
  std::uint8_t mShiftKey = 0;
  std::uint8_t mLevel3Key = 0;
  unsigned int mLevel3Index = 0;
  std::vector<std::vector<std::uint8_t>> mModifierKeys;
};

}  // namespace nvnc
