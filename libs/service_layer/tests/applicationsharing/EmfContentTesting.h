#pragma once
// The metafile window content's layer chain over a small type store, the
// subscriber's end that decodes what the content sends on, and the
// building of tiles and their byte form as a peer writes them (with zlib
// directly, not through the tile's own codec).
#include "BmpContentTesting.h"

#include "applicationsharing/EmfTile.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowEmfContentRMI.h"
#include "applicationsharing/WindowEmfContentRecording.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "graphic/Emf.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizable.h"
#include "support/RpcServerTesting.h"

#include <zlib.h>

#include <mutex>
#include <string>
#include <vector>

namespace service::testing {

struct EmfTestStore;
using EmfContent = WindowEmfContentRecording<WindowEmfContentPainting<WindowEmfContentProxy<EmfTestStore>>>;
struct EmfTestStore {
  using WindowEmfContentType = EmfContent;
};

// The classifier's colour keys come from the codec's colour table, which
// the service layer's start fills; a content test fills it first.
struct CodecTables {
  CodecTables() { bmp_processing::InitializeShiftedColorTable(); }
};

// A metafile holding the bytes.
inline hx::EmfPtr emfOf(const std::string& bytes)
{
  hx::mem::MemoryAtomList wire;
  const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
  const unsigned char head[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                 static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  wire.push_back(head, 4);
  wire.push_back(bytes.data(), n);
  hx::EmfPtr emf(new hx::Emf);
  emf->deserialize(wire);
  return emf;
}

// A tile placed from (l, t) to (r, b) in 1/10000 of the reference, both
// corners measured from the top-left edges; without metafile bytes it has
// no metafile, so it draws nothing whatever picture the process has.
inline EmfTile tileAt(int l, int t, int r, int b, const std::string& metafile = "EMF")
{
  EmfTile tile;
  tile.mPlacement.topLeft.Set(hx::RelativeCorner::LEFT_EDGE, l, 0, hx::RelativeCorner::TOP_EDGE, t, 0);
  tile.mPlacement.bottomRight.Set(hx::RelativeCorner::LEFT_EDGE, r, 0, hx::RelativeCorner::TOP_EDGE, b, 0);
  if (!metafile.empty()) tile.mEmf = emfOf(metafile);
  return tile;
}

using sl::testing::textOf;

// Deflated as the peer does it (level 1, window bits 14, memory level 7,
// sync flush) and framed with the two counts, which the caller may falsify.
inline std::string peerTileBytes(const std::string& inner, long rawSize = -1, long packedSize = -1)
{
  z_stream zs{};
  deflateInit2(&zs, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&zs, static_cast<uLong>(inner.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(inner.data()));
  zs.avail_in = static_cast<uInt>(inner.size());
  zs.next_out = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_out = static_cast<uInt>(packed.size());
  deflate(&zs, Z_SYNC_FLUSH);
  packed.resize(packed.size() - zs.avail_out);
  deflateEnd(&zs);
  const auto le = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  return le(rawSize < 0 ? static_cast<std::uint32_t>(inner.size()) : static_cast<std::uint32_t>(rawSize)) +
         le(packedSize < 0 ? static_cast<std::uint32_t>(packed.size()) : static_cast<std::uint32_t>(packedSize)) +
         packed;
}

// What a subscriber of the content receives: every add and erase decoded.
class EmfSink : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(EmfSink)

public:
  using SlBaseClass = sl::IExternizable;
  using IExternizable::IExternizable;
  static void reflectClass(sl::ClassRecipe<EmfSink>& recipe)
  {
    recipe.method("WindowEmfContentType::OnAddEmfEvent", sl::METHOD_EVENT, &EmfSink::OnAddEmfEvent);
    recipe.method("WindowEmfContentType::OnEraseEmfEvent", sl::METHOD_EVENT, &EmfSink::OnEraseEmfEvent);
  }
  struct Event {
    std::string what;
    int id;
    EmfTile tile;
  };
  void OnAddEmfEvent(int id, EmfTile& tile) { keep({"add", id, tile}); }
  void OnEraseEmfEvent(int id) { keep({"erase", id, EmfTile()}); }
  std::vector<Event> events()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mEvents;
  }
  void clear()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mEvents.clear();
  }

private:
  void keep(Event event)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mEvents.push_back(std::move(event));
  }
  std::mutex mLock;
  std::vector<Event> mEvents;
};

}  // namespace service::testing
