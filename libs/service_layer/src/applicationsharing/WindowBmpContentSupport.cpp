#include "applicationsharing/WindowBmpContentSupport.h"

#include "ClassVersion.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "deflate/CompressState.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "time/StopWatch.h"
#include "log/FullLog.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/ISerializable.h"
#include "threading/Thread.h"

#include <zlib.h>

#include <cstdio>
#include <deque>
#include <iomanip>
#include <map>
#include <mutex>
#include <sstream>

namespace service::bmp_content {

void describeLayer(sl::TypeInfo* record, const char* versionName, const char* xmlName, unsigned long bits)
{
  // One version record per name and record: the layers of one chain share
  // a name ("ThisType") but not their record.
  static std::mutex lock;
  static std::map<const sl::TypeInfo*, sl::ClassVersion> versions;
  {
    std::lock_guard<std::mutex> hold(lock);
    sl::ClassVersion& version = versions[record];
    version = sl::ClassVersion(sl::ClassVersion::Type(64), versionName, "Revision: 1.29 $", "Revision: 1.29 $");
    record->mClassVersion = &version;
  }
  const long inherited = record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
  record->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT,
                         static_cast<unsigned long>(inherited < 0 ? 0 : inherited) | bits);
  if (xmlName != nullptr) record->mAnnotations[sl::TypeInfo::cOverwriteXmlTypeName] = xmlName;
}

std::int64_t streamPosition(const hx::CompressState& state)
{
  switch (state.mode) {
    case hx::CompressState::Inflating:
      return static_cast<std::uint32_t>(state.stream->total_in);
    case hx::CompressState::Deflating:
      return static_cast<std::uint32_t>(state.stream->total_out);
    default:
      return -1;
  }
}

bool acceptableRegionMessage(int compressorId, const hx::Region& palette, const hx::Region& dct)
{
  if (compressorId < 0 || compressorId >= cCompressorIds) {
    HX_LOG(hx::LogError) << "region message dropped: compressor id " << compressorId << " is no stream of ours";
    return false;
  }
  const hx::Rect box = palette.Union(dct).GetRgnBox();
  return box.isEmpty() || bmp_processing::acceptablePeerArea(box, "region message");
}

std::uint32_t maxPayloadBytes(const hx::Region& palette, const hx::Region& dct)
{
  // Both areas lie within the grid's 2048 × 2048 tiles, so the sum fits.
  const std::uint64_t tiles = std::uint64_t(palette.Area()) + dct.Area();
  const std::uint64_t bytes = tiles * cMaxPayloadBytesPerTile + cPayloadAllowanceBytes;
  return bytes > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<std::uint32_t>(bytes);
}

hx::ErrorID boundedInflate(hx::CompressState& state, hx::mem::MemoryAtomList& inOut, unsigned rawSize,
                           std::uint32_t maxLength)
{
  if (state.mode != hx::CompressState::Inflating) return hx::dl_CompressionError;
  ++state.decompressorBlocks;
  state.decompressorBytesIn += static_cast<std::int32_t>(inOut.size());
  hx::ErrorID rc;
  {
    hx::time::StopWatch watch(state.decompressionTiming, true);
    rc = inOut.decompress(state.stream, static_cast<int>(rawSize), maxLength);
  }
  state.decompressorBytesOut += static_cast<std::int32_t>(inOut.size());
  return rc;
}

SavedClipping::SavedClipping(hx::Bitmap& image)
    : mImage(image), mClipping(image.GetClipping()), mOrigin(image.GetOrigin())
{
}

SavedClipping::~SavedClipping()
{
  // The clipping is kept in logical coordinates: the origin first, so that
  // the bounds it is held to are the ones it was made under.
  mImage.SetOrigin(mOrigin);
  mImage.SetClipping(mClipping);
}

namespace {

std::string iso(const hx::time::DateTime& time) { return time.ToISO8601_w_MS(true); }

std::int64_t millisecondsOf(const hx::time::DateTime& time)
{
  return std::int64_t(time.seconds()) * 1000 + std::int64_t(time.milliseconds());
}

}  // namespace

std::string printTimings(const std::string& window, const TimingProbe& probe)
{
  std::ostringstream text;
  text << "libs/service_layer/src/applicationsharing/WindowBmpContentPainting(488): P-T: $" << std::hex
       << hx::threading::GetCurrentProcessID() << "-$"
       << reinterpret_cast<const void*>(hx::threading::GetCurrentThreadId()) << std::dec << " : \n";
  text << "screenshare stat for '" << window << "'" << ", duration: " << probe.log.durationMs() << "ms"
       << ", cpu usage:  " << (probe.cpu.first + probe.cpu.second) << " (user: " << probe.cpu.first
       << ", kernel: " << probe.cpu.second << ")(probe selected from " << probe.count
       << ", start date: " << iso(probe.log.startTime()) << " )\n";
  std::int64_t previous = millisecondsOf(probe.log.startTime());
  for (const TimingLogEntry& entry : probe.log.mEntries) {
    const std::int64_t at = millisecondsOf(entry.mTime);
    text << std::setw(30) << std::right << "'" << entry.mName << "' : " << (at - previous) << " ms, comment: '"
         << entry.mComment << "'\n";
    previous = at;
  }
  return text.str();
}

std::string startSequenceLine(const TimingLog& log, const std::string& window)
{
  return "== start sequence == (start: " + iso(log.startTime()) + ", window: " + window + ")";
}

std::string finishSequenceLine(const TimingLog& sequence, const TimingLog& last, const std::string& window)
{
  const std::int64_t duration = millisecondsOf(last.stopTime()) - millisecondsOf(sequence.startTime());
  return "== finish sequence == (start: " + iso(sequence.startTime()) + ", stop: " + iso(last.stopTime()) +
         ", duration: " + std::to_string(duration) + "ms, window: " + window + ")";
}

std::uint32_t imageId(std::int32_t creationNumber, int counter)
{
  return (static_cast<std::uint32_t>(creationNumber) << 16) | (static_cast<std::uint32_t>(counter) & 0xffffu);
}

std::string imageDescription(std::uint32_t id, const std::string& jpgName, const std::string& pngName)
{
  char text[256];
  if (!jpgName.empty() && !pngName.empty()) {
    std::snprintf(text, sizeof text, "img id: 0x%x, png: '%s', jpg: '%s'", id, pngName.c_str(), jpgName.c_str());
  } else {
    std::snprintf(text, sizeof text, "img id: 0x%x", id);
  }
  return text;
}

}  // namespace service::bmp_content
