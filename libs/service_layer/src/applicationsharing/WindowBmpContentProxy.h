#pragma once
// service::WindowBmpContentProxy<S>: layer 2 of the bitmap window content.
// It receives what the sharing peer sends: "OnSetRegionEvent" (tiles of the
// palette and DCT layers in the binary tile format, deflated by one of the
// sender's eight compressor streams), "OnUpdatePaletteEvent" and the
// relaying half of "onProfileEvent". Received tiles are inflated with the
// stream of the sender's id, decoded into mDeltaBitmap and handed to the
// final class's UpdateBitmapWithDelta, which merges, paints and records.
//
// The subscriber bookkeeping (mClientControl) is linked by the window node
// through ConnectServerEvents; while it is not linked the content receives
// all the same, but counts and forwards nothing.
//
// Bad input from the peer: an id outside 0..7, a region beyond the codec's
// 2048 × 2048 tiles, a stream position that is not our stream's and a
// payload that inflates past what the regions can carry are dropped with a
// log line; the picture stays as it was. A stream that went out of step
// stays dropped until the sender opens it anew (position 0).
//
// Threads: the events arrive on the RPC server's thread; receiving holds
// the object's write lock while it changes the bitmaps.
#include "applicationsharing/CompressorCache.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowBmpContentRMI.h"
#include "graphic/BitArray.h"
#include "log/FullLog.h"
#include "presentation/NameResolution.h"
#include "presentation/SerializationContext.h"
#include "threading/ReaderWriterHolds.h"
#include "time/StopWatch.h"
#include "time/StopWatchCounter.h"

#include <optional>

namespace service {

template <class S>
class WindowBmpContentProxy : public WindowBmpContentRMI<S> {
  SL_EXTERNIZABLE_CLASS(WindowBmpContentProxy)
  SL_CREATABLE_CLASS(WindowBmpContentProxy)

public:
  using SlBaseClass = WindowBmpContentRMI<S>;
  using Final = typename S::WindowBmpContentType;
  using LayeredBitmapEx = bmp_processing::LayeredBitmapEx;

  static void reflectClass(sl::ClassRecipe<WindowBmpContentProxy>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowBmpContentProxy", sl::IS_PROXY);
  }

  WindowBmpContentProxy() = default;
  explicit WindowBmpContentProxy(const std::string& path) : WindowBmpContentRMI<S>(path) {}
  ~WindowBmpContentProxy() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(0x80000));
    hx::delegate::CallBack::disconnect_all();
  }

  // Links the relay export interface and the shared screen's bookkeeping.
  void ConnectServerEvents(const ExportInterface& node, const SmartPtr<SharedClientControl>& control) override
  {
    hx::threading::WriteHold hold(*this);
    mServerExport.ConnectEvents(node);
    mClientControl = control;
  }

  void OnSetRegionEvent(int compressorId, unsigned int streamPosition, hx::Region& paletteRegion,
                        hx::Region& dctRegion, hx::mem::MemoryAtomList& paletteMap, bool delta,
                        hx::mem::MemoryAtomList& dctMap, unsigned int rawSize, hx::mem::MemoryAtomList& payload)
  {
    hx::threading::WriteHold hold(*this);
    std::optional<hx::time::StopWatch> watch;
    if (mClientControl) watch.emplace(mClientControl->mTimings[SharedClientControl::TimeExtern], true);
    if (!bmp_content::acceptableRegionMessage(compressorId, paletteRegion, dctRegion)) return;
    const hx::Region tiles = paletteRegion.Union(dctRegion);
    const hx::Rect box = tiles.GetRgnBox();
    if (mClientControl) countReceived(box, paletteMap.size() + dctMap.size() + payload.size());

    hx::CompressState& stream = mCompressors.mDecompressors[compressorId];
    if (streamPosition == 0) stream.initializeDecompressionStates(14);
    const std::int64_t local = bmp_content::streamPosition(stream);
    if (local != std::int64_t(streamPosition)) {
      HX_LOG(hx::LogError) << "had an illegal compressor state, local state is: " << local
                           << ", remote it is: " << streamPosition;
      return;
    }

    hx::BitArray changed[2];
    {
      std::optional<hx::time::StopWatch> decoding;
      if (mClientControl)
        decoding.emplace(mClientControl->mTimings[SharedClientControl::TimeDeserialization], true);
      hx::mem::MemoryAtomList inflated(payload);
      if (bmp_content::boundedInflate(stream, inflated, rawSize,
                                      bmp_content::maxPayloadBytes(paletteRegion, dctRegion)) ==
          hx::dl_CompressionError) {
        HX_LOG(hx::LogError) << "region message dropped: its payload does not inflate within "
                             << bmp_content::maxPayloadBytes(paletteRegion, dctRegion) << " bytes";
        return;
      }
      const hx::Point size(box.isEmpty() ? 0 : box.right, box.isEmpty() ? 0 : box.bottom);
      changed[0].Resize(size);
      changed[1].Resize(size);
      this->mDeltaBitmap.deserialize_nrv8_format(bmp_processing::PALETTE_LAYER, paletteRegion, false, paletteMap,
                                                 inflated, changed[0]);
      this->mDeltaBitmap.deserialize_nrv8_format(bmp_processing::DCT_LAYER, dctRegion, delta, dctMap, inflated,
                                                 changed[1]);
    }

    hx::Rect grown(0, 0, this->mDeltaBitmap.size().x, this->mDeltaBitmap.size().y);
    grown.AssignSnap(hx::Point(3, 3));
    this->mDeltaBitmap.PreserveWorkSize(grown, bmp_processing::LAYER_COUNT);
    this->mBitmap.PreserveWorkSize(grown, bmp_processing::LAYER_COUNT);

    changed[0].AssignUnion(0, changed[1], 0, changed[1].height());
    static_cast<Final*>(this)->Final::UpdateBitmapWithDelta(bmp_processing::PALETTE_LAYER,
                                                            bmp_processing::REFERENCE_LAYER, tiles, changed[0],
                                                            nullptr, true);
  }

  void OnUpdatePaletteEvent(bmp_processing::PaletteUpdate& update)
  {
    if (mClientControl) {
      hx::mem::MemoryAtomList bytes;
      update.serialize(bytes);
      mClientControl->mBytesReceived += bytes.size();
      const unsigned recipients = mClientControl->mAllClients.sumSetPositions();
      if (recipients != 0) {
        this->remoteInvoke(sl::AddressLabel(mClientControl->mAllClients, sl::ConnectorBehaviour(-25)),
                           &Final::OnUpdatePaletteEvent, update);
        mClientControl->mBytesSentUnchanged += bytes.size() * recipients;
      }
    }
    // Painting reads the palette and the tiles it renumbers under the read
    // lock on another thread.
    hx::threading::WriteHold hold(*this);
    this->mBitmap.UpdatePalette(update);
    this->mDeltaBitmap.UpdatePalette(update);
  }

  void onProfileEvent(const std::string& window, std::pair<float, float> load, const TimingLog& log)
  {
    TimingLog translated = translateFromSenderClockToSystemClock(log);
    translated.add("WindowBmpContentProxy", "");
    this->remoteInvoke(sl::AddressLabel(), &Final::onProfileEvent, window, load, translated);
  }

  // The log with its times moved from the clock of the neighbour that sent
  // the current message to ours (not moved without a server in the
  // thread's context).
  TimingLog translateFromSenderClockToSystemClock(const TimingLog& log) const
  {
    int offset = 0;
    sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
    const SmartPtr<sl::RPC_Server> server = context.GetCurrentRPC_Server();
    if (server && server->getNameResolution() != nullptr)
      offset = server->getNameResolution()->getNeighborTimeOffsetMs(context.GetCurrentChannel());
    TimingLog translated;
    translated.mEntries = log.translate(offset);
    return translated;
  }

  CompressorCache mCompressors;
  ExportInterface mServerExport;
  SmartPtr<SharedClientControl> mClientControl;

private:
  void countReceived(const hx::Rect& box, std::uint32_t bytes)
  {
    mClientControl->mBytesReceived += bytes;
    const int top = box.top / 3;
    const int rows = (box.bottom + 2) / 3 - top;
    if (rows == 1) {
      ++mClientControl->mReceivedSingleRows;
    } else {
      ++mClientControl->mReceivedMultipleRows;
    }
  }
};

}  // namespace service
