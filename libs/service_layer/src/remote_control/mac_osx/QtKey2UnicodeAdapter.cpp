#include "remote_control/mac_osx/QtKey2UnicodeAdapter.h"

#include "remote_control/ControlKeyboardInterface.h"
#include "remote_control/KeyX11ToQtMapper.h"

#include <QKeyEvent>
#include <QString>

#include <xkbcommon/xkbcommon.h>

namespace service::remote_control::mac_osx {
namespace {

// Qt's codes of keys that are no characters start here.
constexpr int cFirstSpecialQtKey = 0x01000000;

// The keysym of a key code pressed with Control or Meta: Latin-1 letters
// (which Qt reports in upper case) send their lower-case keysym, other
// characters their own; 0 for Qt's special keys and for codes that are no
// characters.
std::uint32_t shortcutKeysym(int key)
{
  if ((key >= 65 && key <= 90) || (key >= 192 && key <= 222)) return std::uint32_t(key + 32);
  if (key < 0 || key >= cFirstSpecialQtKey) return 0;
  return xkb_utf32_to_keysym(std::uint32_t(key));
}

struct TextCharacter {
  std::uint32_t keysym = 0;   // 0: nothing to send
  std::uint32_t codeUnit = 0;
};

// The keysym of the text's first character and its first UTF-16 code unit.
// Characters outside the Basic Multilingual Plane take the keysym of the
// whole surrogate pair; a lone surrogate half has none.
TextCharacter firstCharacter(const QString& text)
{
  TextCharacter c;
  if (text.isEmpty()) return c;
  const char16_t first = text.at(0).unicode();
  c.codeUnit = first;
  char32_t character = first;
  if (QChar::isHighSurrogate(first)) {
    if (text.size() < 2 || !QChar::isLowSurrogate(text.at(1).unicode())) return c;
    character = QChar::surrogateToUcs4(first, text.at(1).unicode());
  } else if (QChar::isLowSurrogate(first)) {
    return c;
  }
  c.keysym = xkb_utf32_to_keysym(character);
  return c;
}

}  // namespace

QtKey2UnicodeAdapter::QtKey2UnicodeAdapter() : mMapper(std::make_unique<KeyX11ToQtMapper>()) {}

QtKey2UnicodeAdapter::~QtKey2UnicodeAdapter() = default;

void QtKey2UnicodeAdapter::KeyEvent(ControlKeyboardInterface& keyboard, QKeyEvent* event, bool press)
{
  if (event == nullptr) return;
  const int key = event->key();
  if (!press) {
    ReleaseKey(keyboard, key);
    return;
  }
  if (const std::uint32_t special = getX11CodeFromQKeyCode(key); special != 0) {
    PressKey(keyboard, key, special, MODIFIER_KEY);
    return;
  }
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
    if (const std::uint32_t keysym = shortcutKeysym(key); keysym != 0)
      PressKey(keyboard, key, keysym, NOT_A_CHARACTER);
    return;
  }
  const TextCharacter c = firstCharacter(event->text());
  if (c.keysym != 0) PressKey(keyboard, key, c.keysym, c.codeUnit);
}

void QtKey2UnicodeAdapter::PressKey(ControlKeyboardInterface& keyboard, std::int32_t keyCode, std::uint32_t x11,
                                    std::uint32_t unicode)
{
  mState.PressKey(keyboard, keyCode, x11, unicode, true);
}

void QtKey2UnicodeAdapter::ReleaseKey(ControlKeyboardInterface& keyboard, std::int32_t keyCode)
{
  mState.ReleaseKey(keyboard, keyCode);
}

void QtKey2UnicodeAdapter::ReleaseAllKeys(ControlKeyboardInterface& keyboard) { mState.ReleaseAllKeys(keyboard); }

std::uint32_t QtKey2UnicodeAdapter::getX11CodeFromQKeyCode(std::int32_t keyCode) const
{
  const auto& map = mMapper->map();
  const auto found = map.find(keyCode);
  return found == map.end() ? 0 : found->second;
}

std::uint32_t QtKey2UnicodeAdapter::getUnicodeModifierFromQModifier(Qt::KeyboardModifiers modifiers)
{
  if (modifiers == Qt::ShiftModifier) return cXK_Shift_L;
  if (modifiers == Qt::ControlModifier) return cXK_Control_L;
  if (modifiers == Qt::MetaModifier) return cXK_Super_L;
  return 0;
}

}  // namespace service::remote_control::mac_osx
