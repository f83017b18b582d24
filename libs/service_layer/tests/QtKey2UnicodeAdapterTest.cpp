#include "remote_control/mac_osx/QtKey2UnicodeAdapter.h"

#include "remote_control/ControlKeyboardInterface.h"
#include "remote_control/RemoteInputState.h"

#include "ApplicationChild.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using service::remote_control::ControlKeyboardInterface;
using service::remote_control::KeyboardAction;
using service::remote_control::mac_osx::QtKey2UnicodeAdapter;

struct Recorder : ControlKeyboardInterface {
  std::vector<KeyboardAction> sent;
  void onKeyEvent(const KeyboardAction& action) override { sent.push_back(action); }
};

struct Step {
  enum Kind { Press, Release, ReleaseAll } kind;
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

Step press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
{
  return {Step::Press, key, modifiers, text};
}
Step press(int key, const QString& text) { return press(key, Qt::NoModifier, text); }
Step release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  return {Step::Release, key, modifiers, QString()};
}
Step releaseAll() { return {Step::ReleaseAll, 0, Qt::NoModifier, QString()}; }

struct Sent {
  unsigned x11;
  unsigned unicode;
  bool pressed;
};
Sent down(unsigned x11, unsigned unicode) { return {x11, unicode, true}; }
Sent up(unsigned x11, unsigned unicode) { return {x11, unicode, false}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<Sent> sent;
};

std::string describe(const std::vector<KeyboardAction>& actions)
{
  std::ostringstream os;
  for (const KeyboardAction& a : actions) os << "\n  " << a;
  return os.str();
}

std::vector<KeyboardAction> expectedActions(const std::vector<Sent>& sent)
{
  std::vector<KeyboardAction> actions;
  for (const Sent& s : sent) actions.emplace_back(s.x11, s.unicode, s.pressed, true);
  return actions;
}

bool same(const std::vector<KeyboardAction>& a, const std::vector<KeyboardAction>& b)
{
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].mX11 != b[i].mX11 || a[i].mUnicode != b[i].mUnicode || a[i].mPressed != b[i].mPressed ||
        a[i].mSynthetic != b[i].mSynthetic)
      return false;
  return true;
}

const QString kAOgonek = QString::fromUtf8("\u0105");
const QString kEuro = QString::fromUtf8("\u20AC");
const QString kGrinningFace = QString::fromUtf8("\U0001F600");

const std::vector<Case>& cases()
{
  static const std::vector<Case> all = {
      {"a", {press(0x41, "a"), release(0x41)}, {down(0x61, 0x61), up(0x61, 0x61)}},
      {"Shift and a",
       {press(Qt::Key_Shift, Qt::ShiftModifier), press(0x41, Qt::ShiftModifier, "A"), release(0x41, Qt::ShiftModifier),
        release(Qt::Key_Shift)},
       {down(0xFFE1, 0xE001), down(0x41, 0x41), up(0x41, 0x41), up(0xFFE1, 0xE001)}},
      {"Ctrl+C",
       {press(Qt::Key_Control, Qt::ControlModifier), press(0x43, Qt::ControlModifier, "\x03"),
        release(0x43, Qt::ControlModifier), release(Qt::Key_Control)},
       {down(0xFFE3, 0xE001), down(0x63, 0xFFFF), up(0x63, 0xFFFF), up(0xFFE3, 0xE001)}},
      {"Ctrl with Latin-1 key codes",
       {press(0xC4, Qt::ControlModifier), press(0xDE, Qt::ControlModifier), press(0x5B, Qt::ControlModifier, "\x1b"),
        press(0xD7, Qt::ControlModifier)},
       {down(0xE4, 0xFFFF), down(0xFE, 0xFFFF), down(0x5B, 0xFFFF), down(0xFFAA, 0xE001)}},
      {"Ctrl with a character beyond Latin-1 and with a key of no character",
       {press(0x104, Qt::ControlModifier, kAOgonek), press(Qt::Key_CapsLock, Qt::ControlModifier),
        release(Qt::Key_CapsLock, Qt::ControlModifier)},
       {down(0x1A1, 0xFFFF)}},
      {"Super key, Super and e",
       {press(Qt::Key_Meta, Qt::MetaModifier), press(0x45, Qt::MetaModifier, "e")},
       {down(0xFFEB, 0xE001), down(0x65, 0xFFFF)}},
      {"Enter, Return and both sevens",
       {press(Qt::Key_Enter, Qt::KeypadModifier, "\r"), press(Qt::Key_Return, "\r"),
        press(0x37, Qt::KeypadModifier, "7"), press(0x37, "7")},
       {down(0xFF8D, 0xE001), down(0xFF0D, 0xE001), down(0xFFB7, 0xE001), down(0xFFB7, 0xE001)}},
      {"Alt+F4",
       {press(Qt::Key_Alt, Qt::AltModifier), press(Qt::Key_F4, Qt::AltModifier), release(Qt::Key_F4, Qt::AltModifier),
        release(Qt::Key_Alt)},
       {down(0xFFE9, 0xE001), down(0xFFC1, 0xE001), up(0xFFC1, 0xE001), up(0xFFE9, 0xE001)}},
      {"Alt with a letter and an arrow",
       {press(Qt::Key_Alt, Qt::AltModifier), press(0x45, Qt::AltModifier, "e"), press(Qt::Key_Left, Qt::AltModifier)},
       {down(0xFFE9, 0xE001), down(0x65, 0x65), down(0xFF51, 0xE001)}},
      {"AltGr alone", {press(Qt::Key_AltGr), release(Qt::Key_AltGr)}, {}},
      {"AltGr+Q on a German keymap",
       {press(Qt::Key_AltGr), press(Qt::Key_At, "@"), release(Qt::Key_At), release(Qt::Key_AltGr)},
       {down(0x40, 0x40), up(0x40, 0x40)}},
      {"characters beyond Latin-1",
       {press(0x104, kAOgonek), release(0x104), press(0x20AC, kEuro), press(0x1F600, kGrinningFace)},
       {down(0x1B1, 0x105), up(0x1B1, 0x105), down(0x20AC, 0x20AC), down(0x101F600, 0xD83D)}},
      {"a lone surrogate half", {press(0, QString(QChar(0xD800))), release(0), press(0, QString(QChar(0xDC00)))}, {}},
      {"Caps Lock", {press(Qt::Key_CapsLock), release(Qt::Key_CapsLock)}, {}},
      {"release of a key never pressed", {release(0x42), release(Qt::Key_F5)}, {}},
      {"Shift pressed while a repeats",
       {press(0x41, "a"), press(Qt::Key_Shift, Qt::ShiftModifier), press(0x41, Qt::ShiftModifier, "A"),
        release(0x41, Qt::ShiftModifier), release(Qt::Key_Shift)},
       {down(0x61, 0x61), down(0xFFE1, 0xE001), up(0x61, 0x61), down(0x41, 0x41), up(0x41, 0x41),
        up(0xFFE1, 0xE001)}},
      {"Control pressed while a repeats",
       {press(0x41, "a"), press(Qt::Key_Control, Qt::ControlModifier), press(0x41, Qt::ControlModifier, "\x01"),
        release(0x41, Qt::ControlModifier), release(Qt::Key_Control)},
       {down(0x61, 0x61), down(0xFFE3, 0xE001), down(0x61, 0xFFFF), up(0x61, 0x61), up(0xFFE3, 0xE001)}},
      {"ReleaseAllKeys in ascending key-code order",
       {press(Qt::Key_F5), press(Qt::Key_Shift, Qt::ShiftModifier), press(0x41, Qt::ShiftModifier, "a"), releaseAll(),
        release(0x41), release(Qt::Key_Shift), releaseAll()},
       {down(0xFFC2, 0xE001), down(0xFFE1, 0xE001), down(0x61, 0x61), up(0x61, 0x61), up(0xFFE1, 0xE001),
        up(0xFFC2, 0xE001)}},
  };
  return all;
}

int& appArgc()
{
  static int argc = 1;
  return argc;
}

char** appArgv()
{
  static char name[] = "service_layer_tests";
  static char* argv[] = {name, nullptr};
  return argv;
}

TEST(QtKey2UnicodeAdapter, TranslatesKeyEvents)
{
  norvale::testing::expectChildPassed(norvale::testing::runWithApplication<QGuiApplication>(
      [](QGuiApplication&) {
        for (const Case& c : cases()) {
          QtKey2UnicodeAdapter adapter;
          Recorder keyboard;
          for (const Step& s : c.steps) {
            if (s.kind == Step::ReleaseAll) {
              adapter.ReleaseAllKeys(keyboard);
              continue;
            }
            QKeyEvent event(s.kind == Step::Press ? QEvent::KeyPress : QEvent::KeyRelease, s.key, s.modifiers, s.text);
            adapter.KeyEvent(keyboard, &event, s.kind == Step::Press);
          }
          const std::vector<KeyboardAction> expected = expectedActions(c.sent);
          EXPECT_TRUE(same(keyboard.sent, expected))
              << c.name << "\nsent:" << describe(keyboard.sent) << "\nexpected:" << describe(expected);
        }
      },
      appArgc(), appArgv()));
}

TEST(QtKey2UnicodeAdapter, SpecialKeyTableAndModifierKeysyms)
{
  const QtKey2UnicodeAdapter adapter;
  const struct {
    int key;
    unsigned x11;
  } keys[] = {
      {Qt::Key_Enter, 0xFF8D}, {Qt::Key_Tab, 0xFF09},   {0x41, 0},           {Qt::Key_AltGr, 0},
      {Qt::Key_F1, 0xFFBE},    {Qt::Key_Home, 0xFF50},  {Qt::Key_Clear, 0xFF0B}, {Qt::Key_Shift, 0xFFE1},
      {Qt::Key_Control, 0xFFE3}, {Qt::Key_Meta, 0xFFEB}, {Qt::Key_Alt, 0xFFE9}, {Qt::Key_Cancel, 0xFF6B},
      {Qt::Key_F24, 0xFFD5},   {Qt::Key_F25, 0},        {Qt::Key_Kana_Shift, 0xFF2E}, {Qt::Key_9, 0xFFB9},
  };
  for (const auto& k : keys) EXPECT_EQ(adapter.getX11CodeFromQKeyCode(k.key), k.x11) << std::hex << k.key;
  const struct {
    Qt::KeyboardModifiers modifiers;
    unsigned x11;
  } modifiers[] = {
      {Qt::ShiftModifier, 0xFFE1},
      {Qt::ControlModifier, 0xFFE3},
      {Qt::MetaModifier, 0xFFEB},
      {Qt::AltModifier, 0},
      {Qt::NoModifier, 0},
      {Qt::ShiftModifier | Qt::ControlModifier, 0},
      {Qt::ShiftModifier | Qt::KeypadModifier, 0},
  };
  for (const auto& m : modifiers)
    EXPECT_EQ(QtKey2UnicodeAdapter::getUnicodeModifierFromQModifier(m.modifiers), m.x11) << m.modifiers.toInt();
}

// A press of a held key under another keysym releases the old keysym with
// the flag of the new press; the record then carries the new press's flag.
TEST(RemoteInputState, ReplacedPressCarriesTheNewFlag)
{
  service::RemoteInputState state;
  Recorder keyboard;
  state.PressKey(keyboard, 7, 0x61, 0x61, false);
  state.PressKey(keyboard, 7, 0x61, 0xFFFF, true);
  state.PressKey(keyboard, 7, 0x41, 0x41, true);
  state.ReleaseKey(keyboard, 7);
  state.ReleaseKey(keyboard, 7);
  const std::vector<KeyboardAction> expected = {
      KeyboardAction(0x61, 0x61, true, false), KeyboardAction(0x61, 0xFFFF, true, true),
      KeyboardAction(0x61, 0x61, false, true), KeyboardAction(0x41, 0x41, true, true),
      KeyboardAction(0x41, 0x41, false, true)};
  EXPECT_TRUE(same(keyboard.sent, expected)) << describe(keyboard.sent);
  EXPECT_TRUE(state.empty());
}

}  // namespace
