#pragma once
// service::WindowBmpContentRecording<B>: layer 4 of the bitmap window
// content (B is layer 3), the final class of the chain. It hands the
// session recorder every merged change, and the whole picture when a
// recorder starts, as "onSetRectsEvent" images in the web format: the
// palette layer as a PNG (head and body), the DCT layer as a JPEG. Only
// channels of the recorder's kind (connector behaviour 24) get them; a
// server without such a channel sends nothing.
//
// Threads: merging holds the object's write lock (re-entered from
// receiving); serialize takes no lock of the content.
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SubscriberLabel.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "presentation/IExternizable.h"
#include "graphic/Rectlist.h"
#include "presentation/Message.h"
#include "recording/flash/SWF_Movie.h"
#include "threading/ReaderWriterHolds.h"

namespace service {

template <class B>
class WindowBmpContentRecording : public B {
  SL_EXTERNIZABLE_CLASS(WindowBmpContentRecording)
  SL_CREATABLE_CLASS(WindowBmpContentRecording)

public:
  using SlBaseClass = B;
  using Final = typename B::Final;
  // The connector behaviour of the session recorder's channels.
  static constexpr sl::ConnectorBehaviour cRecorderChannels = sl::ConnectorBehaviour(24);

  static void reflectClass(sl::ClassRecipe<WindowBmpContentRecording>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowBmpContentServer", sl::IS_SERVER);
  }

  WindowBmpContentRecording() { this->addLifeCycleMark(hx::LifeCycleState(8)); }
  explicit WindowBmpContentRecording(const std::string& path) : B(path)
  {
    this->addLifeCycleMark(hx::LifeCycleState(8));
  }
  ~WindowBmpContentRecording() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(0x20000));
    hx::delegate::CallBack::disconnect_all();
  }

  bool HasRecordingAbilities() const override { return true; }
  void ConnectRecordingEvents(const ExportInterface& node) override { mRecordingExport.ConnectEvents(node); }
  void UpdateRecordingRegion(const hx::Point&, const hx::Region&, hx::Region&, const hx::Region&, unsigned int,
                             const applicationsharing::ColorFilterUrpAdapter&, bool) override
  {
  }

  void UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to, const hx::Region& tiles,
                             const hx::BitArray& changed, const bmp_processing::PaletteUpdate* update,
                             bool transcode)
  {
    hx::threading::WriteHold hold(*this);
    if (recorderConnected()) {
      if (transcode) {
        this->mDeltaBitmap.TranscodeJpeg2TrueColor(tiles.GetRgnBox());
        transcode = false;
      }
      hx::Rectlist rects;
      tiles.GetRegionData(rects, true, true, 0);
      for (const hx::Rect& rect : rects) {
        hx::mem::MemoryAtomList jpgHead, jpgBody, pngHead, pngBody;
        this->mDeltaBitmap.serialize_web_format(jpgHead, jpgBody, bmp_processing::DCT_LAYER, rect, nullptr);
        this->mDeltaBitmap.serialize_web_format(pngHead, pngBody, bmp_processing::PALETTE_LAYER, rect, &changed);
        const std::string png = SWF_Movie::savePng(pngHead, pngBody);
        const std::string jpg = SWF_Movie::saveJpg(jpgHead, jpgBody);
        this->remoteInvoke(sl::AddressLabel(cRecorderChannels), &Final::onSetRectsEvent, hx::Region(rect), pngHead,
                           pngBody, false, jpgHead, jpgBody, 0u, nextBmpDbgString(jpg, png));
      }
    }
    B::UpdateBitmapWithDelta(from, to, tiles, changed, update, transcode);
  }

  // The reflected state for a new subscriber; a recorder channel gets the
  // whole picture after it.
  void serialize(sl::Message& message) const override
  {
    B::serialize(message);
    if (!recorderConnected()) return;
    const hx::Rect all(0, 0, this->mBitmap.size().x, this->mBitmap.size().y);
    hx::mem::MemoryAtomList jpgHead, jpgBody, pngHead, pngBody;
    std::string jpg, png;
    if (this->mBitmap.hasLayer(bmp_processing::DCT_LAYER)) {
      this->mBitmap.serialize_web_format(jpgHead, jpgBody, bmp_processing::DCT_LAYER, all, nullptr);
      jpg = SWF_Movie::saveJpg(jpgHead, jpgBody);
    }
    if (this->mBitmap.hasLayer(bmp_processing::PALETTE_LAYER)) {
      this->mBitmap.serialize_web_format(pngHead, pngBody, bmp_processing::PALETTE_LAYER, all, nullptr);
      png = SWF_Movie::savePng(pngHead, pngBody);
    }
    sl::AddressLabel label = subscriberOf(message.getDestinationLabel());
    label.filterChannels(cRecorderChannels);
    const_cast<WindowBmpContentRecording*>(this)->remoteInvoke(label, &Final::onSetRectsEvent, hx::Region(all),
                                                                 pngHead, pngBody, false, jpgHead, jpgBody, 0u,
                                                                 nextBmpDbgString(jpg, png));
  }

  // The description of the next image; counts it.
  std::string nextBmpDbgString(const std::string& jpgName, const std::string& pngName) const
  {
    const std::uint32_t id = bmp_content::imageId(this->serial(), mImageCounter);
    mImageCounter = static_cast<int>(static_cast<unsigned>(mImageCounter) + 1u);
    return bmp_content::imageDescription(id, jpgName, pngName);
  }

  ExportInterface mRecordingExport;
  mutable int mImageCounter = 0;

private:
  bool recorderConnected() const
  {
    SmartPtr<sl::RPC_Server> server;
    {
      hx::threading::ReadHold hold(*this);
      server = this->mRpcServer;
    }
    return server && server->getConnectedClients(cRecorderChannels) > 0;
  }
};

}  // namespace service
