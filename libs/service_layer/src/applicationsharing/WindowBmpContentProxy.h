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
// The relay to this program's own subscribers (channels of the RPC server,
// one bit each in the subscriber sets). Per subscriber and block row (three
// tile rows) a subscriber is synchronous (mSyncRows: its speed group's
// shared stream g + 1 serves the row) or asynchronous (mAsyncRows: it is
// served individually, stream 5, or 6 for group 4, from the current
// picture as far as its credit goes). A received message goes on unchanged
// to the groups whose synchronous subscribers cover all its rows and follow
// the sender's stream; its tiles become pending for the other groups
// (mTilePending, mBlockPending) and for the asynchronous subscribers
// (mColumns). Blocks fully covered by a window in front are held back.
//
// Which subscribers' decompressor i follows the sender's stream i (a
// message passed through unchanged) is kept apart from who shares our own
// compressor i (mPeerStreams against mCompressors): our own sends on id i
// and the sender's messages of id i are two histories, and a receiver
// keeps only the last one it was given.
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
#include "time/Clock.h"
#include "graphic/Rectlist.h"
#include "graphic/StatBitArray.h"

#include <algorithm>
#include <array>
#include <list>
#include <optional>
#include <vector>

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

  hx::ErrorID HasServerAbilities() const override { return hx::NoError; }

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
    const std::uint32_t size = paletteMap.size() + dctMap.size() + payload.size();
    const int top = box.isEmpty() ? 0 : box.top / 3;
    const int rows = box.isEmpty() ? 0 : (box.bottom + 2) / 3 - top;
    if (mClientControl) {
      if (!box.isEmpty() && (3 * mBlockSize.x < box.right || 3 * mBlockSize.y < box.bottom ||
                             subscriberRecords() > mClientColumns))
        AdjustManagmentStructs(hx::Point((box.right + 2) / 3, (box.bottom + 2) / 3),
                               std::max(mClientColumns, subscriberRecords()));
      countReceived(box, size);
    }

    hx::CompressState& stream = mCompressors.mDecompressors[compressorId];
    if (streamPosition == 0) stream.initializeDecompressionStates(14);
    const std::int64_t local = bmp_content::streamPosition(stream);
    if (local != std::int64_t(streamPosition)) {
      HX_LOG(hx::LogError) << "had an illegal compressor state, local state is: " << local
                           << ", remote it is: " << streamPosition;
      return;
    }

    std::array<bool, 4> pendingGroups{};
    bool anySynchronous = false;
    if (mClientControl)
      anySynchronous = passThrough(compressorId, streamPosition, paletteRegion, dctRegion, paletteMap, delta, dctMap,
                                   rawSize, payload, top, rows, size, pendingGroups);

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
      const hx::Point extent(box.isEmpty() ? 0 : box.right, box.isEmpty() ? 0 : box.bottom);
      changed[0].Resize(extent);
      changed[1].Resize(extent);
      this->mDeltaBitmap.deserialize_nrv8_format(bmp_processing::PALETTE_LAYER, paletteRegion, false, paletteMap,
                                                 inflated, changed[0]);
      this->mDeltaBitmap.deserialize_nrv8_format(bmp_processing::DCT_LAYER, dctRegion, delta, dctMap, inflated,
                                                 changed[1]);
    }

    hx::Rect grown(0, 0, this->mDeltaBitmap.size().x, this->mDeltaBitmap.size().y);
    grown.AssignSnap(hx::Point(3, 3));
    this->mDeltaBitmap.PreserveWorkSize(grown, bmp_processing::LAYER_COUNT);
    this->mBitmap.PreserveWorkSize(grown, bmp_processing::LAYER_COUNT);

    hx::BitArray all(changed[0]);
    all.AssignUnion(0, changed[1], 0, changed[1].height());
    static_cast<Final*>(this)->Final::UpdateBitmapWithDelta(bmp_processing::PALETTE_LAYER,
                                                            bmp_processing::REFERENCE_LAYER, tiles, all, nullptr,
                                                            true);
    if (mClientControl && !box.isEmpty())
      markPending(changed, paletteRegion.GetRgnBox(), dctRegion.GetRgnBox(), top, rows, anySynchronous,
                  pendingGroups);
  }

  // Merges the tiles of the region (layers from .. to, exclusive) from
  // mDeltaBitmap into the picture. The painting layer adds its report of
  // the pixels to repaint.
  void UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to, const hx::Region& tiles,
                             const hx::BitArray& changed, const bmp_processing::PaletteUpdate* update,
                             bool transcode)
  {
    hx::threading::WriteHold hold(*this);
    if (from <= bmp_processing::DCT_LAYER && to > bmp_processing::DCT_LAYER && transcode)
      this->mDeltaBitmap.TranscodeJpeg2TrueColor(tiles.GetRgnBox());
    if (update != nullptr) this->mBitmap.UpdatePalette(*update);
    this->mBitmap.Update(hx::Point(), this->mDeltaBitmap, tiles, from, to, changed);
  }

  // The peer's output lock, passed on to every subscriber.
  void OnLockOutputEvent(bool locked)
  {
    hx::threading::WriteHold hold(*this);
    this->mOutputLocked = locked;
    if (mClientControl && mClientControl->mAllClients.sumSetPositions() != 0)
      this->remoteInvoke(sl::AddressLabel(mClientControl->mAllClients, sl::ConnectorBehaviour(-25)),
                         &Final::OnLockOutputEvent, locked);
  }

  void OnUpdatePaletteEvent(bmp_processing::PaletteUpdate& update)
  {
    // Painting reads the palette and the tiles it renumbers under the read
    // lock on another thread; forwarding reads the bookkeeping the relay
    // changes under the same lock.
    hx::threading::WriteHold hold(*this);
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

  // ---- relay to subscribers

  // Enlarges the management arrays to cover block (P.x, P.y) and n
  // subscriber columns (a multiple of 32); nothing shrinks. New block rows
  // are synchronous for every subscriber outside group 4 and asynchronous
  // for group 4.
  void AdjustManagmentStructs(const hx::Point& block, unsigned int subscribers)
  {
    hx::threading::WriteHold hold(*this);
    const hx::Point grid(std::max(mBlockSize.x, block.x + 1), std::max(mBlockSize.y, block.y + 1));
    const unsigned columns = std::max(mClientColumns, (subscribers + 31u) / 32u * 32u);
    if (block + hx::Point(1, 1) == mBlockSize && columns == mClientColumns) return;
    const int oldHeight = mBlockSize.y;
    // New blocks' sets stay unsized (empty) until a subscriber is owed the
    // block; the sized ones widen to the new columns.
    const hx::Point setSize(static_cast<int>(columns), 1);
    while (static_cast<int>(mColumns.size()) < grid.y) mColumns.emplace_back();
    for (ColumnState& state : mColumns) {
      for (std::vector<hx::StatBitArray>* sets : {&state.paletteClients, &state.dctClients}) {
        sets->resize(static_cast<std::size_t>(grid.x) + 1);
        if (columns != mClientColumns)
          for (hx::StatBitArray& set : *sets)
            if (set.width() != 0) set.Resize(setSize);
      }
    }
    for (int layer = 0; layer < 2; ++layer) {
      for (int g = 0; g < 4; ++g) {
        mTilePending[layer][g].Resize(hx::Point(3 * grid.x, 3 * grid.y));
        mBlockPending[layer][g].Resize(grid);
      }
      mBlockContent[layer].Resize(grid);
    }
    const hx::Point rowsSize(static_cast<int>(columns), grid.y);
    mSyncRows.Resize(rowsSize);
    mAsyncRows.Resize(rowsSize);
    mBlockSize = grid;
    mClientColumns = columns;
    for (hx::StatBitArray& peers : mPeerStreams) peers.Resize(hx::Point(static_cast<int>(columns), 1));
    if (mClientControl && grid.y > oldHeight) {
      const hx::StatBitArray groupFour = widened(mClientControl->mSpeedGroups[4].members);
      hx::StatBitArray others = widened(mClientControl->mAllClients);
      others.AssignSubtract(0, groupFour.bits(), 0, 1);
      for (int r = oldHeight; r < grid.y; ++r) {
        mSyncRows.AssignUnion(r, others.bits(), 0, 1);
        mAsyncRows.AssignUnion(r, groupFour.bits(), 0, 1);
      }
    }
  }

  // Stores the visible and the fully covered blocks of the window; blocks
  // that come into view are owed to the subscribers that skipped them. An
  // opaque visible window adds its largest inner rectangle to `covered`.
  void UpdateServerRegion(const hx::Point& position, const hx::Region& window, hx::Rectlist& covered,
                          const hx::Region& screen, unsigned int fillColor,
                          const applicationsharing::ColorFilterUrpAdapter& filter, bool visible) override
  {
    hx::threading::WriteHold hold(*this);
    std::optional<hx::time::StopWatch> watch;
    if (mClientControl) watch.emplace(mClientControl->mTimings[SharedClientControl::TimeUpdateServerRegion], true);
    const hx::Rect bounds = window.GetRgnBox();
    const hx::Point origin(bounds.left, bounds.top);
    const hx::Point back(-(position.x + origin.x), -(position.y + origin.y));
    hx::Region visibleBlocks = window;
    visibleBlocks.OffsetRgn(position);
    visibleBlocks.AssignIntersect(screen);
    visibleBlocks.OffsetRgn(back);
    visibleBlocks.AssignScale(hx::Point(1, 1), hx::Point(48, 48), false, hx::Point(48, 48));
    hx::Region coveredBlocks;
    for (const hx::Rect& rect : covered) {
      const hx::Rect moved(rect.left + back.x, rect.top + back.y, rect.right + back.x, rect.bottom + back.y);
      const hx::Rect inner = moved.SnapMin(hx::Point(48, 48));
      if (inner.right > inner.left && inner.bottom > inner.top)
        coveredBlocks.AddRect(hx::Rect(inner.left / 48, inner.top / 48, inner.right / 48, inner.bottom / 48));
    }
    coveredBlocks.AssignIntersect(visibleBlocks);

    const hx::Region oldCovered = mServerExport.coveredRegion();
    const hx::Region oldVisible = mServerExport.visibleRegion();
    mServerExport.UpdateVisibleWindowRegion(position, visibleBlocks, coveredBlocks, visibleBlocks, fillColor, filter,
                                            visible);
    const hx::Rect visibleBox = visibleBlocks.GetRgnBox();
    if ((!visibleBox.isEmpty() && (visibleBox.right > mBlockSize.x || visibleBox.bottom > mBlockSize.y)) ||
        subscriberRecords() > mClientColumns)
      AdjustManagmentStructs(hx::Point(std::max(visibleBox.right, 0), std::max(visibleBox.bottom, 0)),
                             std::max(mClientColumns, subscriberRecords()));

    if (!coveredBlocks.equals(oldCovered) || !visibleBlocks.equals(oldVisible)) {
      for (int g = 0; g < 4; ++g) {
        if (!hasMembers(g)) continue;
        for (int layer = 0; layer < 2; ++layer) {
          mBlockPending[layer][g].Reset();
          mBlockPending[layer][g].AssignDownsizedTiles(0, mTilePending[layer][g].bits(), 0,
                                                       mTilePending[layer][g].height(), 3, 3);
          mBlockPending[layer][g].Reset(coveredBlocks);
        }
      }
      int r = 0;
      for (auto state = mColumns.begin(); state != mColumns.end() && r < mBlockSize.y; ++state, ++r) {
        if (mSyncRows.rowCount(r) == 0) continue;
        hx::StatBitArray owed(subscriberSet());
        for (int c = 0; c < mBlockSize.x; ++c) {
          const hx::Rect block(c, r, c + 1, r + 1);
          if (!hidden(block, oldCovered, oldVisible) || hidden(block, coveredBlocks, visibleBlocks)) continue;
          owed.AssignUnion(0, state->paletteClients[c].bits(), 0, 1);
          owed.AssignUnion(0, state->dctClients[c].bits(), 0, 1);
        }
        owed.AssignIntersect(0, rowOf(mSyncRows, r).bits(), 0, 1);
        if (owed.sumSetPositions() == 0) continue;
        for (int g = 0; g < 4; ++g) {
          if (!mClientControl) break;
          hx::StatBitArray members = owed;
          members.AssignIntersect(0, widened(mClientControl->mSpeedGroups[g].members).bits(), 0, 1);
          if (members.sumSetPositions() != 0) SwitchSyncToAsync(r, r + 1, g, members);
        }
      }
      r = 0;
      for (auto state = mColumns.begin(); state != mColumns.end() && r < mBlockSize.y; ++state, ++r)
        if (mAsyncRows.rowCount(r) != 0) state->pending = true;
    }

    if (visible && (filter.offset(hx::ColorFilter::Alpha) & 0xff) == 0) {
      // An opaque window hides what lies behind its largest inner rectangle.
      const hx::Rect inner = window.GetLargestIncludedRect();
      if (!inner.isEmpty())
        covered.push_back(hx::Rect(inner.left + position.x, inner.top + position.y, inner.right + position.x,
                                   inner.bottom + position.y));
    }
  }

  // The subscribers leave the shared stream of group g in block rows first
  // to end (exclusive); what the stream still owed them there is owed to
  // them individually.
  void SwitchSyncToAsync(int first, int end, int group, const hx::StatBitArray& subscribers)
  {
    hx::threading::WriteHold hold(*this);
    std::optional<hx::time::StopWatch> watch;
    if (mClientControl) watch.emplace(mClientControl->mTimings[SharedClientControl::TimeSwitchSyncToAsync], true);
    if (group < 0 || group > 3) return;
    first = std::max(first, 0);
    end = std::min(end, mBlockSize.y);
    if (first >= end) return;
    const hx::StatBitArray given = widened(subscribers);
    hx::StatBitArray owedBlocks[2];
    for (int layer = 0; layer < 2; ++layer) {
      owedBlocks[layer].Resize(mBlockSize);
      owedBlocks[layer].AssignDownsizedTiles(first, mTilePending[layer][group].bits(), 3 * first, 3 * (end - first),
                                             3, 3);
    }
    auto state = std::next(mColumns.begin(), first);
    for (int r = first; r < end; ++r, ++state) {
      hx::StatBitArray leaving = given;
      leaving.AssignIntersect(0, rowOf(mSyncRows, r).bits(), 0, 1);
      if (leaving.sumSetPositions() == 0) continue;
      mSyncRows.AssignSubtract(r, leaving.bits(), 0, 1);
      if (mSyncRows.rowCount(r) == 0)
        for (int layer = 0; layer < 2; ++layer)
          mTilePending[layer][group].Reset(hx::Rect(0, 3 * r, mTilePending[layer][group].width(), 3 * r + 3));
      mAsyncRows.AssignUnion(r, given.bits(), 0, 1);
      for (int c = mBlockSize.x - 1; c >= 0; --c) {
        if (owedBlocks[0].test(c, r)) oweBlock(state->paletteClients[c], leaving.bits());
        if (owedBlocks[1].test(c, r)) oweBlock(state->dctClients[c], leaving.bits());
      }
      state->pending = true;
    }
  }

  // Applies the membership changes (new subscribers, those that left speed
  // groups 0 to 3, removed ones) and sends what the budgets and credits
  // allow: the synchronous rows on the groups' shared streams, then the
  // asynchronous ones individually. Passes cut short by a budget or the
  // credits resume at the saved row on the next call.
  bool BroadcastDelta(hx::StatBitArray added, hx::StatBitArray* left, hx::StatBitArray removed) override
  {
    hx::threading::WriteHold hold(*this);
    if (mClientControl && subscriberRecords() > mClientColumns)
      AdjustManagmentStructs(mBlockSize, subscriberRecords());
    const hx::StatBitArray gone = widened(removed);
    const hx::StatBitArray fresh = widened(added);
    mCompressors.removeClients(gone.bits());
    for (hx::StatBitArray& peers : mPeerStreams) peers.AssignSubtract(0, gone.bits(), 0, 1);
    if (mBlockSize.x > 0 && mBlockSize.y > 0 && left != nullptr)
      for (int g = 0; g < 4; ++g)
        if (left[g].sumSetPositions() != 0) SwitchSyncToAsync(0, mBlockSize.y, g, left[g]);
    if (fresh.sumSetPositions() != 0 || gone.sumSetPositions() != 0) changeMembers(fresh, gone);
    if (!mClientControl || mBlockSize.y < 1) return true;
    if (mSyncRows.sumSetPositions() != 0) {
      hx::time::StopWatch watch(mClientControl->mTimings[SharedClientControl::TimeBroadcastDeltaSync], true);
      for (int g = 0; g < 4; ++g) sendSynchronous(g);
    }
    if (mAsyncRows.sumSetPositions() != 0) {
      hx::time::StopWatch watch(mClientControl->mTimings[SharedClientControl::TimeBroadcastDeltaAsync], true);
      sendIndividually();
    }
    return true;
  }

  // What a block row owes its asynchronous subscribers: per block column
  // (plus one spare) the subscribers that still need the block's palette
  // layer, respectively its DCT layer.
  //
  // A block's set is sized to the management arrays' columns the first time
  // a subscriber is owed the block (oweBlock); until then it has no width
  // and reads as empty. Most blocks of a tall or wide grid are never owed,
  // and an allocated set for each would cost two allocations a block.
  struct ColumnState {
    bool pending = false;
    std::vector<hx::StatBitArray> paletteClients;
    std::vector<hx::StatBitArray> dctClients;
  };

  // Adds the subscribers to those owed the block whose set this is.
  void oweBlock(hx::StatBitArray& set, const hx::BitArray& subscribers) const
  {
    if (set.width() != static_cast<int>(mClientColumns)) set.Resize(hx::Point(static_cast<int>(mClientColumns), 1));
    set.AssignUnion(0, subscribers, 0, 1);
  }

  CompressorCache mCompressors;
  ExportInterface mServerExport;
  SmartPtr<SharedClientControl> mClientControl;
  hx::StatBitArray mTilePending[2][4];
  hx::StatBitArray mBlockContent[2];
  hx::StatBitArray mBlockPending[2][4];
  hx::StatBitArray mSyncRows;
  hx::StatBitArray mAsyncRows;
  int mGroupStartRow[5] = {0, 0, 0, 0, 0};
  int mAsyncStartRow = 0;
  std::list<ColumnState> mColumns;
  hx::Point mBlockSize;
  unsigned int mClientColumns = 0;
  // Per compressor id, the subscribers whose decompressor follows the
  // sender's stream of that id: those that got its last message unchanged.
  std::array<hx::StatBitArray, CompressorCache::cCompressorIds> mPeerStreams;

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

  unsigned subscriberRecords() const
  {
    return mClientControl ? static_cast<unsigned>(mClientControl->mDescriptors.size()) : 0u;
  }
  // An empty subscriber set as wide as the management arrays.
  hx::StatBitArray subscriberSet() const { return hx::StatBitArray(hx::Point(static_cast<int>(mClientColumns), 1)); }
  // The set cut or widened to the management arrays' columns.
  hx::StatBitArray widened(const hx::StatBitArray& set) const
  {
    hx::StatBitArray out = subscriberSet();
    if (set.height() > 0) out.AssignUnion(0, set.bits(), 0, 1);
    return out;
  }
  static hx::StatBitArray rowOf(const hx::StatBitArray& rows, int r)
  {
    hx::StatBitArray out(hx::Point(rows.width(), 1));
    out.Assign(0, rows, r, 1);
    return out;
  }
  bool hasMembers(int g) const { return mClientControl && mClientControl->mSpeedGroups[g].members.sumSetPositions() != 0; }
  hx::StatBitArray groupMembersIn(int g, const hx::StatBitArray& set) const
  {
    hx::StatBitArray out = set;
    out.AssignIntersect(0, widened(mClientControl->mSpeedGroups[g].members).bits(), 0, 1);
    return out;
  }
  // Hidden: fully inside the covered blocks, or outside the visible ones.
  static bool hidden(const hx::Rect& block, const hx::Region& coveredBlocks, const hx::Region& visibleBlocks)
  {
    return coveredBlocks.RectInRegion(block) == 1 || visibleBlocks.RectInRegion(block) == 0;
  }
  typename std::list<ColumnState>::iterator columnsOf(int r) { return std::next(mColumns.begin(), r); }

  // Every send of group g goes through the group's one statistics update.
  void chargeGroup(int g, std::uint32_t size)
  {
    SharedClientControl::SpeedGroup& group = mClientControl->mSpeedGroups[g];
    group.credit -= static_cast<std::int32_t>(size);
    group.bytesSent += static_cast<std::int32_t>(size);
    group.recordSend(static_cast<std::uint64_t>(hx::time::time_qs()), static_cast<std::int32_t>(size));
  }

  // The sender's stream of this id can go on to the subscribers: a fresh
  // stream to anyone, else to those that got all its messages.
  bool followsPeerStream(int id, unsigned position, const hx::StatBitArray& subscribers) const
  {
    if (position == 0) return true;
    return mPeerStreams[id].bitArrayInBitArray(subscribers) == 1;
  }
  // Our stream `id` is about to serve the recipients: reopened unless they
  // all share its history; the recipients no longer follow the sender's
  // stream of the same id. Returns the stream position of the message.
  unsigned prepareStream(int id, const hx::StatBitArray& recipients)
  {
    hx::CompressState& stream = mCompressors.mCompressors[id];
    if (!stream.hasSufficientState(recipients.bits())) {
      stream.releaseCompressionStates();
      stream.initializeCompressionStates(1);
    }
    mPeerStreams[id].AssignSubtract(0, recipients.bits(), 0, 1);
    return static_cast<unsigned>(bmp_content::streamPosition(mCompressors.mCompressors[id]));
  }
  void sendRegion(const hx::StatBitArray& recipients, int id, unsigned position, const hx::Region& palette,
                  const hx::Region& dct, const hx::mem::MemoryAtomList& paletteMap,
                  const hx::mem::MemoryAtomList& dctMap, unsigned rawSize, const hx::mem::MemoryAtomList& deflated)
  {
    this->remoteInvoke(sl::AddressLabel(recipients, sl::ConnectorBehaviour(-25)), &Final::OnSetRegionEvent, id,
                       position, palette, dct, paletteMap, false, dctMap, rawSize, deflated);
  }

  // Step one of relaying a received message: unchanged to every group whose
  // synchronous subscribers are the same in all the message's rows and
  // follow the sender's stream, within the group's budget. Marks the groups
  // that must get the tiles later; returns whether any row of the message
  // has synchronous subscribers.
  bool passThrough(int id, unsigned position, const hx::Region& palette, const hx::Region& dct,
                   const hx::mem::MemoryAtomList& paletteMap, bool delta, const hx::mem::MemoryAtomList& dctMap,
                   unsigned rawSize, const hx::mem::MemoryAtomList& payload, int top, int rows, std::uint32_t size,
                   std::array<bool, 4>& pendingGroups)
  {
    bool anySynchronous = false;
    for (int r = top; r < top + rows; ++r) anySynchronous = anySynchronous || mSyncRows.rowCount(r) != 0;
    hx::StatBitArray forwarded = subscriberSet();
    if (anySynchronous) {
      for (int g = 0; g < 4; ++g) {
        if (!hasMembers(g)) continue;
        pendingGroups[g] = true;
        if (mClientControl->mSpeedGroups[g].credit < 1) continue;
        // The group's synchronous subscribers of every row, compared in one
        // reused row set (a tall message spans hundreds of rows).
        const hx::StatBitArray members = widened(mClientControl->mSpeedGroups[g].members);
        hx::StatBitArray same(hx::Point(mSyncRows.width(), 1));
        same.Assign(0, mSyncRows, top, 1);
        same.AssignIntersect(0, members.bits(), 0, 1);
        hx::StatBitArray row(same.size());
        for (int r = top + 1; r < top + rows && same.sumSetPositions() != 0; ++r) {
          row.Assign(0, mSyncRows, r, 1);
          row.AssignIntersect(0, members.bits(), 0, 1);
          if (!row.equals(same)) same = subscriberSet();
        }
        // Coefficients meant to be added to the tiles the receivers hold
        // cannot go on as plain tiles: the group gets them from our picture.
        if (same.sumSetPositions() == 0 || delta || !followsPeerStream(id, position, same)) continue;
        pendingGroups[g] = false;
        forwarded.AssignUnion(0, same.bits(), 0, 1);
        chargeGroup(g, size);
      }
    }
    if (forwarded.sumSetPositions() != 0) {
      sendRegion(forwarded, id, position, palette, dct, paletteMap, dctMap, rawSize, payload);
      mClientControl->mBytesSentUnchanged += size * forwarded.sumSetPositions();
      // Their decompressor follows the sender's stream now, not ours.
      mCompressors.mCompressors[id].removeClients(forwarded.bits());
    }
    mPeerStreams[id] = forwarded;
    return anySynchronous;
  }

  // Step two: the changed blocks are owed to the asynchronous subscribers of
  // their rows and, as tiles, to the groups that did not get the message.
  void markPending(const hx::BitArray (&changed)[2], const hx::Rect& paletteBox, const hx::Rect& dctBox, int top,
                   int rows, bool anySynchronous, const std::array<bool, 4>& pendingGroups)
  {
    hx::StatBitArray blocks[2];
    for (int layer = 0; layer < 2; ++layer) {
      blocks[layer].Resize(mBlockSize);
      blocks[layer].AssignDownsizedTiles(top, changed[layer], 3 * top, 3 * rows, 3, 3);
      mBlockContent[layer].AssignUnion(top, blocks[layer].bits(), top, rows);
    }
    bool joined = false;
    auto state = columnsOf(top);
    for (int r = top; r < top + rows; ++r, ++state) {
      if (mAsyncRows.rowCount(r) == 0 || (blocks[0].rowCount(r) == 0 && blocks[1].rowCount(r) == 0)) continue;
      const hx::StatBitArray waiting = rowOf(mAsyncRows, r);
      for (int c = 0; c < mBlockSize.x; ++c) {
        if (blocks[0].test(c, r)) oweBlock(state->paletteClients[c], waiting.bits());
        if (blocks[1].test(c, r)) oweBlock(state->dctClients[c], waiting.bits());
      }
      state->pending = true;
      joined = true;
    }
    if (joined) mServerExport.RequestExport();
    if (!anySynchronous) return;
    bool marked = false;
    for (int g = 0; g < 4; ++g) {
      if (!pendingGroups[g]) continue;
      marked = true;
      if (!paletteBox.isEmpty())
        mTilePending[0][g].AssignUnion(paletteBox.top, changed[0], paletteBox.top, paletteBox.height());
      if (!dctBox.isEmpty())
        mTilePending[1][g].AssignUnion(dctBox.top, changed[1], dctBox.top, dctBox.height());
      for (int layer = 0; layer < 2; ++layer) {
        hx::StatBitArray visibleBlocks = blocks[layer];
        visibleBlocks.Reset(mServerExport.coveredRegion());
        mBlockPending[layer][g].AssignUnion(top, visibleBlocks.bits(), top, rows);
      }
    }
    if (marked) mServerExport.RequestExport();
  }

  void changeMembers(const hx::StatBitArray& fresh, const hx::StatBitArray& gone)
  {
    hx::StatBitArray freshGroupFour = fresh;
    if (mClientControl)
      freshGroupFour.AssignIntersect(0, widened(mClientControl->mSpeedGroups[4].members).bits(), 0, 1);
    else
      freshGroupFour = subscriberSet();
    hx::StatBitArray freshOthers = fresh;
    freshOthers.AssignSubtract(0, freshGroupFour.bits(), 0, 1);
    int r = 0;
    for (auto state = mColumns.begin(); state != mColumns.end() && r < mBlockSize.y; ++state, ++r) {
      mAsyncRows.AssignSubtract(r, gone.bits(), 0, 1);
      mSyncRows.AssignSubtract(r, gone.bits(), 0, 1);
      // Removed subscribers are owed nothing, whichever way they were served.
      for (int c = 0; c <= mBlockSize.x; ++c) {
        state->paletteClients[c].AssignSubtract(0, gone.bits(), 0, 1);
        state->dctClients[c].AssignSubtract(0, gone.bits(), 0, 1);
      }
      if (fresh.sumSetPositions() == 0) continue;
      for (int c = 0; c < mBlockSize.x; ++c) {
        if (mBlockContent[0].test(c, r)) oweBlock(state->paletteClients[c], fresh.bits());
        if (mBlockContent[1].test(c, r)) oweBlock(state->dctClients[c], fresh.bits());
      }
      // A subscriber is in exactly one of the two sets of a row.
      mAsyncRows.AssignSubtract(r, fresh.bits(), 0, 1);
      mSyncRows.AssignSubtract(r, fresh.bits(), 0, 1);
      if (mBlockContent[0].rowCount(r) != 0 || mBlockContent[1].rowCount(r) != 0) {
        mAsyncRows.AssignUnion(r, fresh.bits(), 0, 1);
        state->pending = true;
      } else {
        // Group 4 has no shared stream: a group-4 subscriber synchronous
        // in a row would never be sent what the row gets later.
        mSyncRows.AssignUnion(r, freshOthers.bits(), 0, 1);
        mAsyncRows.AssignUnion(r, freshGroupFour.bits(), 0, 1);
      }
    }
    if (fresh.sumSetPositions() != 0) {
      bmp_processing::PaletteUpdate palette;
      this->mBitmap.GetCurrentPalette(palette);
      this->remoteInvoke(sl::AddressLabel(fresh, sl::ConnectorBehaviour(-25)), &Final::OnUpdatePaletteEvent, palette);
      if (mClientControl) {
        hx::mem::MemoryAtomList bytes;
        palette.serialize(bytes);
        mClientControl->mBytesSentTranscoded += bytes.size() * fresh.sumSetPositions();
      }
    }
  }

  // One pass of group g's shared stream over the block rows, from the saved
  // row, while the group's budget lasts.
  void sendSynchronous(int g)
  {
    if (!hasMembers(g)) return;
    if (mBlockPending[0][g].sumSetPositions() == 0 && mBlockPending[1][g].sumSetPositions() == 0) return;
    const int rows = mBlockSize.y;
    const int start = mGroupStartRow[g] >= rows ? 0 : mGroupStartRow[g];
    for (int k = 0; k < rows; ++k) {
      const int r = (start + k) % rows;
      if (mClientControl->mSpeedGroups[g].credit < 1) {
        mGroupStartRow[g] = r;
        mServerExport.RequestExport();
        return;
      }
      if (mSyncRows.rowCount(r) == 0 || (mBlockPending[0][g].rowCount(r) == 0 && mBlockPending[1][g].rowCount(r) == 0))
        continue;
      const hx::StatBitArray recipients = groupMembersIn(g, rowOf(mSyncRows, r));
      if (recipients.sumSetPositions() == 0) continue;
      const hx::Region band(hx::Rect(0, 3 * r, this->mBitmap.size().x, 3 * r + 3));
      hx::mem::MemoryAtomList paletteMap, dctMap, payload;
      {
        hx::time::StopWatch watch(mClientControl->mTimings[SharedClientControl::TimeSerialization], true);
        // A receiver replaces every layer of a position it is sent, so the
        // tiles pending in either layer go out in both.
        hx::StatBitArray tiles = mTilePending[0][g];
        tiles.AssignUnion(3 * r, mTilePending[1][g].bits(), 3 * r, 3);
        hx::StatBitArray blocks = mBlockPending[0][g];
        blocks.AssignUnion(r, mBlockPending[1][g].bits(), r, 1);
        this->mBitmap.serialize_nrv8_format(paletteMap, payload, bmp_processing::PALETTE_LAYER, band, &tiles, false,
                                            &blocks, nullptr);
        this->mBitmap.serialize_nrv8_format(dctMap, payload, bmp_processing::DCT_LAYER, band, &tiles, false, &blocks,
                                            nullptr);
        // Tiles of blocks held back (covered) stay pending.
        for (int c = 0; c < mBlockSize.x; ++c) {
          if (!blocks.test(unsigned(c), unsigned(r))) continue;
          for (int layer = 0; layer < 2; ++layer) mTilePending[layer][g].Reset(hx::Rect(3 * c, 3 * r, 3 * c + 3, 3 * r + 3));
        }
        for (int layer = 0; layer < 2; ++layer) mBlockPending[layer][g].Reset(hx::Rect(0, r, mBlockSize.x, r + 1));
      }
      const int id = g + 1;
      const unsigned position = prepareStream(id, recipients);
      mCompressors.mCompressors[id].updateConnectedClients(recipients.bits());
      hx::mem::MemoryAtomList deflated(payload);
      mCompressors.mCompressors[id].deflate(deflated);
      const std::uint32_t size = paletteMap.size() + dctMap.size() + deflated.size();
      chargeGroup(g, size);
      mClientControl->mBytesSentTranscoded += size * recipients.sumSetPositions();
      sendRegion(recipients, id, position, band, band, paletteMap, dctMap, payload.size(), deflated);
    }
  }

  // One pass of the individual sends over the block rows, from the saved
  // row, while any subscriber has credit.
  void sendIndividually()
  {
    const int rows = mBlockSize.y;
    const int start = mAsyncStartRow >= rows ? 0 : mAsyncStartRow;
    int resume = -1;
    const hx::StatBitArray groupFour = widened(mClientControl->mSpeedGroups[4].members);
    // The rows' states walked along with r: finding each from the list's
    // start made a pass over a tall grid quadratic in its rows.
    auto row = columnsOf(start);
    for (int k = 0; k < rows; ++k, ++row) {
      const int r = (start + k) % rows;
      if (r == 0) row = mColumns.begin();
      if (mClientControl->mReadyClients.sumSetPositions() == 0) break;
      ColumnState& state = *row;
      if (mAsyncRows.rowCount(r) == 0 || !state.pending) continue;
      hx::StatBitArray q = rowOf(mAsyncRows, r);
      q.AssignIntersect(0, widened(mClientControl->mReadyClients).bits(), 0, 1);
      if (q.sumSetPositions() == 0) continue;
      hx::StatBitArray g4 = q;
      g4.AssignIntersect(0, groupFour.bits(), 0, 1);
      hx::StatBitArray others = q;
      others.AssignSubtract(0, g4.bits(), 0, 1);
      mAsyncRows.AssignSubtract(r, others.bits(), 0, 1);
      mSyncRows.AssignUnion(r, others.bits(), 0, 1);

      Collected collected{subscriberSet(), subscriberSet(), subscriberSet(), {}};
      int rowTotal = 0;
      for (int c = 0; c <= mBlockSize.x; ++c) {
        for (int layer = 0; layer < 2; ++layer) {
          const bool real = c < mBlockSize.x;
          hx::StatBitArray* clients = real ? &(layer == 0 ? state.paletteClients : state.dctClients)[c] : nullptr;
          const bool anyCollected = collected.regions[0].NumRects() != 0 || collected.regions[1].NumRects() != 0;
          // Collected blocks go out together only to one subscriber set:
          // a column owed to others ends the collection first, whichever
          // layer was collected.
          if ((real && anyCollected && clients->sumSetPositions() != 0 && !clients->equals(collected.all)) ||
              (!real && layer == 1 && anyCollected)) {
            sendCollected(collected);
            collected.regions[0].Clear();
            collected.regions[1].Clear();
          }
          if (!real || clients->sumSetPositions() == 0) continue;
          const hx::Rect block(c, r, c + 1, r + 1);
          if (hidden(block, mServerExport.coveredRegion(), mServerExport.visibleRegion())) {
            // Owed while it is hidden: the row stays pending.
            rowTotal += static_cast<int>(clients->sumSetPositions());
            continue;
          }
          collected.regions[layer].AddRect(hx::Rect(3 * c, 3 * r, 3 * c + 3, 3 * r + 3));
          collected.all = *clients;
          collected.all.AssignIntersect(0, q.bits(), 0, 1);
          collected.groupFour = *clients;
          collected.groupFour.AssignIntersect(0, g4.bits(), 0, 1);
          collected.others = *clients;
          collected.others.AssignIntersect(0, others.bits(), 0, 1);
          clients->AssignSubtract(0, q.bits(), 0, 1);
          rowTotal += static_cast<int>(clients->sumSetPositions());
        }
      }
      for (hx::BitArray::iterator it(hx::Point(0, 0), q.bits()); !it.atEnd(); ++it) {
        const ClientDescriptorEx* record = mClientControl->descriptor(it.x());
        if (record != nullptr && record->credit >= 1) continue;
        if (it.x() < mClientControl->mReadyClients.width()) mClientControl->mReadyClients.Reset(it.x(), 0);
        if (resume < 0) resume = r + 1;
      }
      if (rowTotal == 0) state.pending = false;
    }
    if (resume >= 0) {
      mAsyncStartRow = resume;
      mServerExport.RequestExport();
    }
  }

  // Blocks collected for one set of subscribers: all of them, the group-4
  // part and the rest.
  struct Collected {
    hx::StatBitArray all;
    hx::StatBitArray groupFour;
    hx::StatBitArray others;
    hx::Region regions[2];
  };

  void sendCollected(const Collected& collected)
  {
    if (collected.all.sumSetPositions() == 0) return;
    const hx::Region picture(hx::Rect(0, 0, this->mBitmap.size().x, this->mBitmap.size().y));
    // A receiver replaces every layer of a position it is sent: the blocks
    // owed in either layer go out in both.
    const hx::Region blocks = collected.regions[0].Union(collected.regions[1]).Intersect(picture);
    const hx::Region& palette = blocks;
    const hx::Region& dct = blocks;
    hx::mem::MemoryAtomList paletteMap, dctMap, payload;
    {
      hx::time::StopWatch watch(mClientControl->mTimings[SharedClientControl::TimeSerialization], true);
      this->mBitmap.serialize_nrv8_format(paletteMap, payload, bmp_processing::PALETTE_LAYER, palette, nullptr,
                                          false, nullptr, nullptr);
      this->mBitmap.serialize_nrv8_format(dctMap, payload, bmp_processing::DCT_LAYER, dct, nullptr, false, nullptr,
                                          nullptr);
    }
    hx::CompressState& five = mCompressors.mCompressors[5];
    if (!five.hasSufficientState(collected.others.bits())) {
      five.releaseCompressionStates();
      five.initializeCompressionStates(1);
    }
    const bool fiveServesAll = five.hasSufficientState(collected.all.bits());
    if (!fiveServesAll) prepareStream(6, collected.groupFour);
    if (payload.size() == 0) return;
    struct Sent {
      int id = 0;
      unsigned position = 0;
      hx::mem::MemoryAtomList bytes;
    };
    // Deflates the payload once on our stream `id` for the recipients.
    const auto deflateFor = [&](int id, const hx::StatBitArray& recipients) {
      Sent sent;
      sent.id = id;
      sent.position = prepareStream(id, recipients);
      mCompressors.mCompressors[id].updateConnectedClients(recipients.bits());
      sent.bytes = payload;
      mCompressors.mCompressors[id].deflate(sent.bytes);
      return sent;
    };
    const auto deliver = [&](const Sent& sent, const hx::StatBitArray& recipients) {
      const std::uint32_t size = paletteMap.size() + dctMap.size() + sent.bytes.size();
      mClientControl->mBytesSentTranscoded += size * recipients.sumSetPositions();
      for (hx::BitArray::iterator it(hx::Point(0, 0), recipients.bits()); !it.atEnd(); ++it) {
        if (ClientDescriptorEx* record = mClientControl->descriptor(it.x())) {
          record->credit -= static_cast<std::int32_t>(size);
          record->bytesSent += static_cast<std::int32_t>(size);
        }
      }
      sendRegion(recipients, sent.id, sent.position, palette, dct, paletteMap, dctMap, payload.size(), sent.bytes);
    };
    if (fiveServesAll) {
      // One deflated payload on stream 5 serves both parts.
      const Sent sent = deflateFor(5, collected.all);
      deliver(sent, collected.all);
      return;
    }
    if (collected.others.sumSetPositions() != 0) deliver(deflateFor(5, collected.others), collected.others);
    if (collected.groupFour.sumSetPositions() != 0) deliver(deflateFor(6, collected.groupFour), collected.groupFour);
  }
};

}  // namespace service
