#include "remote_control/MouseAction.h"

#include <ostream>

namespace service::remote_control {

MouseAction::MouseAction() : mCreationTime(hx::time::DateTime::Current()) {}

MouseAction::MouseAction(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel)
    : mModifiers(modifiers), mPos(pos), mWheel(wheel), mCreationTime(hx::time::DateTime::Current())
{
}

MouseAction::MouseAction(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel, MOUSE_SHAPE_NAME shape,
                         bool synthetic)
    : mModifiers(modifiers), mPos(pos), mWheel(wheel), mShape(shape), mSynthetic(synthetic),
      mCreationTime(hx::time::DateTime::Current())
{
}

void MouseAction::update(const hx::Point& pos) { mPos = pos; }

void MouseAction::update(MODIFIERS modifiers) { mModifiers = modifiers; }

void MouseAction::update(MOUSE_SHAPE_NAME shape) { mShape = shape; }

void MouseAction::update(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel, MOUSE_SHAPE_NAME shape,
                         bool synthetic)
{
  mModifiers = modifiers;
  mPos = pos;
  mWheel = wheel;
  mShape = shape;
  mSynthetic = synthetic;
}

bool MouseAction::equals(const MouseAction& other) const
{
  return mModifiers == other.mModifiers && mWheel == other.mWheel && mPos.x == other.mPos.x &&
         mPos.y == other.mPos.y;
}

std::ostream& operator<<(std::ostream& os, const MouseAction& action)
{
  const hx::time::DateTime now = hx::time::DateTime::Current();
  const hx::time::DateTime& created = action.getCreationTime();
  const std::int64_t ageMs = (now.seconds() - created.seconds()) * 1000 +
                             (std::int64_t(now.milliseconds()) - std::int64_t(created.milliseconds()));
  return os << "Pos: " << action.mPos << " Modifier: " << action.mModifiers << " Shape: " << action.mShape
            << " Synthetic: " << (action.mSynthetic ? 1 : 0) << " comment: " << action.getComment()
            << " created before: " << ageMs << " ms";
}

}  // namespace service::remote_control
