#pragma once
// service::WindowEmfContentProxy<S>: layer 2 of the metafile window
// content. It stores the tiles the peer adds (a tile under an existing id
// replaces it) and removes those it erases, and sends every add and erase
// on to the object's subscribers. An erase of an id without a tile writes
// an error line and sends nothing. The content relays nothing else: the
// relay role's operations do nothing, and BroadcastDelta sends nothing.
//
// Threads: the events arrive on the RPC server's thread and change the
// tiles under the object's write lock.
#include "applicationsharing/WindowEmfContentRMI.h"
#include "applicationsharing/WindowEmfContentSupport.h"
#include "graphic/Rectlist.h"
#include "graphic/StatBitArray.h"
#include "threading/ReaderWriterHolds.h"

#include <string>

namespace service {

template <class S>
class WindowEmfContentProxy : public WindowEmfContentRMI<S> {
  SL_EXTERNIZABLE_CLASS(WindowEmfContentProxy)
  SL_CREATABLE_CLASS(WindowEmfContentProxy)

public:
  using SlBaseClass = WindowEmfContentRMI<S>;
  using Final = typename S::WindowEmfContentType;

  static void reflectClass(sl::ClassRecipe<WindowEmfContentProxy>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowEmfContentProxy", sl::IS_PROXY);
  }

  WindowEmfContentProxy() = default;
  explicit WindowEmfContentProxy(const std::string& path) : WindowEmfContentRMI<S>(path) {}

  void OnAddEmfEvent(int id, EmfTile& tile)
  {
    hx::threading::WriteHold hold(*this);
    EmfTile& stored = this->mTiles[id];
    stored = tile;
    this->remoteInvoke(sl::AddressLabel(), &Final::OnAddEmfEvent, id, stored);
  }

  void OnEraseEmfEvent(int id)
  {
    hx::threading::WriteHold hold(*this);
    if (this->mTiles.erase(id) == 0) {
      emf_content::logMissingTile(this, id);
      return;
    }
    this->remoteInvoke(sl::AddressLabel(), &Final::OnEraseEmfEvent, id);
  }

  // The record events carry nothing this program reads.
  void OnPushBackEmfRecordEvent(int, hx::mem::MemoryAtomList&) {}
  void OnRemoveEmfRecordEvent(int, unsigned int) {}

  void ConnectServerEvents(const ExportInterface&, const SmartPtr<SharedClientControl>&) override {}
  void UpdateServerRegion(const hx::Point&, const hx::Region&, hx::Rectlist&, const hx::Region&, unsigned int,
                          const applicationsharing::ColorFilterUrpAdapter&, bool) override
  {
  }
  // Every add and erase went out as it came; nothing is left to send.
  bool BroadcastDelta(hx::StatBitArray, hx::StatBitArray*, hx::StatBitArray) override { return true; }
};

}  // namespace service
