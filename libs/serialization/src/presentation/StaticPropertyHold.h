#pragma once
// The hold around writing out or reading in one reflected property.
//
// A static property's value exists once per process: every object of its
// class, on every server's thread, writes it out, and a peer's state read
// into any of them writes it. Reads and writes of such values meet under one
// process-wide hold, re-entrant since a value may hold values of its own;
// any other property takes none.

namespace sl {

class TypeInfo;

class StaticPropertyHold {
public:
  // Holds while `type` (a property's record) carries IS_STATIC.
  explicit StaticPropertyHold(const TypeInfo* type);
  ~StaticPropertyHold();
  StaticPropertyHold(const StaticPropertyHold&) = delete;
  StaticPropertyHold& operator=(const StaticPropertyHold&) = delete;

private:
  const bool mHeld;
};

}  // namespace sl
