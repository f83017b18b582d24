#pragma once
// service::WindowEmfContentRMI<S>: layer 1 of the metafile window content,
// the content of a shared window whose inside the peer describes as
// metafile pictures (EmfTile) placed relative to the window's bounding box.
// It holds the reflected interface peers see (the four events and
// "m_eraseBackground") and the tiles by ascending id.
//
// S is the type store; S::WindowEmfContentType names the final class of the
// layer chain (RMI, Proxy, Painting, Recording). The events are registered
// here but bound to the final class, whose handlers run through every layer.
//
// A new subscriber receives the object's state followed by one add event
// per tile in ascending id order, so that it ends up with every tile.
//
// Threads: the object lock (shared with every layer) guards the tiles.
#include "applicationsharing/EmfTile.h"
#include "applicationsharing/SubscriberLabel.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowContentRMI.h"
#include "presentation/Message.h"
#include "threading/ReaderWriterHolds.h"

#include <map>
#include <string>

namespace service {

template <class S>
class WindowEmfContentRMI : public WindowContentRMI {
  SL_EXTERNIZABLE_CLASS(WindowEmfContentRMI)
  SL_CREATABLE_CLASS(WindowEmfContentRMI)

public:
  using SlBaseClass = WindowContentRMI;
  using WindowEmfContentType = typename S::WindowEmfContentType;

  static void reflectClass(sl::ClassRecipe<WindowEmfContentRMI>& recipe)
  {
    using Final = WindowEmfContentType;
    bmp_content::describeLayer(recipe.record(), "WindowEmfContentRMI", "WindowEmfContentRMI", sl::IS_INTERFACE);
    recipe.method("WindowEmfContentType::OnAddEmfEvent", sl::METHOD_EVENT, &Final::OnAddEmfEvent);
    recipe.method("WindowEmfContentType::OnEraseEmfEvent", sl::METHOD_EVENT, &Final::OnEraseEmfEvent);
    recipe.method("WindowEmfContentType::OnPushBackEmfRecordEvent", sl::METHOD_EVENT,
                  &Final::OnPushBackEmfRecordEvent);
    recipe.method("WindowEmfContentType::OnRemoveEmfRecordEvent", sl::METHOD_EVENT, &Final::OnRemoveEmfRecordEvent);
    recipe.property("m_eraseBackground", &WindowEmfContentRMI::m_eraseBackground);
  }

  WindowEmfContentRMI() = default;
  explicit WindowEmfContentRMI(const std::string& path) : WindowContentRMI(path) {}

  // The object's state, then every tile as an add event to the message's
  // destination; a message without one (no subscriber) gets no events.
  void serialize(sl::Message& message) const override
  {
    WindowContentRMI::serialize(message);
    const sl::AddressLabel* destination = message.getDestinationLabel();
    if (destination == nullptr) return;
    std::map<int, EmfTile> tiles;
    {
      hx::threading::ReadHold hold(*this);
      tiles = mTiles;
    }
    auto* self = const_cast<WindowEmfContentRMI*>(this);
    const sl::AddressLabel label = subscriberOf(destination);
    for (const auto& [id, tile] : tiles) self->remoteInvoke(label, &WindowEmfContentType::OnAddEmfEvent, id, tile);
  }

  std::map<int, EmfTile> mTiles;
  // Reflected; comes with the peer's state.
  bool m_eraseBackground = false;
};

}  // namespace service
