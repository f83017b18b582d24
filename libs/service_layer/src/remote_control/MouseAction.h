#pragma once
// service::remote_control::MouseAction: one state of the remote pointer:
// button and key-state bits, position, wheel delta and cursor shape, with
// the time it was made and a comment for logs. A plain copyable value
// without a lock; the input control objects keep the last one.
//
// Button bits as the remote-screen widget fills them: the Down bit of each
// held button and the Up bit of each button released since the previous
// press or release; move and wheel actions carry no button bits, so a
// receiver keeps the held buttons from the last Down and Up bits. The
// key-state bits (0x100 and above) are carried unchanged.
#include "graphic/Point.h"
#include "remote_control/RemoteControlEnums.h"
#include "time/DateTime.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service::remote_control {

struct MouseAction {
  // No bits at (0, 0), no wheel, shape NR_NONE, not synthetic, no comment,
  // made now.
  MouseAction();
  MouseAction(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel);
  MouseAction(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel, MOUSE_SHAPE_NAME shape, bool synthetic);

  // Each sets only the fields it names; none touches the creation time or
  // the comment.
  void update(const hx::Point& pos);
  void update(MODIFIERS modifiers);
  void update(MOUSE_SHAPE_NAME shape);
  void update(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel, MOUSE_SHAPE_NAME shape, bool synthetic);

  void setComment(const std::string& comment) { mComment = comment; }
  const std::string& getComment() const { return mComment; }
  void setCreation(const hx::time::DateTime& created) { mCreationTime = created; }
  const hx::time::DateTime& getCreationTime() const { return mCreationTime; }

  // The same buttons and key states, wheel delta and position; shape,
  // synthetic flag, creation time and comment take no part.
  bool equals(const MouseAction& other) const;

  MODIFIERS mModifiers = rfbNone;
  hx::Point mPos;
  // The wheel delta of this action (the Qt delta), 0 for other actions.
  std::int32_t mWheel = 0;
  MOUSE_SHAPE_NAME mShape = NR_NONE;
  // A mark of the producer's (the input control client proxy sets it for
  // actions of its own user).
  bool mSynthetic = false;
  hx::time::DateTime mCreationTime;
  std::string mComment;
};

// "Pos: ", the position as hx::Point prints it, " Modifier: ", " Shape: "
// (both by name), " Synthetic: " with 1 or 0, " comment: " and the comment,
// " created before: ", the age in milliseconds and " ms". The wheel delta is
// not printed.
std::ostream& operator<<(std::ostream& os, const MouseAction& action);

}  // namespace service::remote_control
