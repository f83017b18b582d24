#pragma once
// service::LocalWindowNodeInterface: the base of every window node of a
// shared screen, the face through which this process may ask a node about
// its window. Nothing captures windows on this side, so the capture
// operations do nothing and the queries answer "none"; the text dump of a
// subtree is the one operation every node class must give.
//
// The class has no type record of its own: the record of a node's lowest
// layer names sl::IExternizable as its parent.
//
// Threads: as the node that derives from it.
#include "presentation/IExternizable.h"

#include <iosfwd>
#include <string>

namespace hx {
class ColorFilter;
}

namespace service {

class TopLevelWindowInfo;
class WindowContentRMI;

class LocalWindowNodeInterface : public sl::IExternizable {
public:
  // Marks the pointer slots of the window tree for the reflection (see
  // WindowTreeSlots.h).
  using WindowTreeSlotTag = void;

  LocalWindowNodeInterface() = default;
  explicit LocalWindowNodeInterface(const std::string& path) : sl::IExternizable(path) {}
  ~LocalWindowNodeInterface() override;

  virtual bool equals(const WindowContentRMI& content) const;
  virtual const TopLevelWindowInfo* CapGetWindowInfoPtr() const { return nullptr; }
  virtual SmartPtr<TopLevelWindowInfo> GetTopLevelWindowInfo() const;
  virtual void _CapShowShape() {}
  virtual void _CapShowContent(bool /*show*/) {}
  virtual void _CapHide() {}
  virtual void _CapSetColorFilter(const hx::ColorFilter& /*filter*/, unsigned int /*flags*/) {}
  // The text dump of the node's subtree.
  virtual void operator<<(std::ostream& os) const = 0;
};

// The node's dump.
std::ostream& operator<<(std::ostream& os, const LocalWindowNodeInterface& node);

}  // namespace service
