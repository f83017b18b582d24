#pragma once
// The parts of the bitmap window content's layers that do not depend on the
// type store: the checks of a peer's region message, the stream position
// of a compressor, the texts of the profile log and of the recorder's image
// descriptions. Pure functions; any thread.
#include "applicationsharing/TimingLog.h"
#include "ErrorID.h"
#include "graphic/Point.h"
#include "graphic/Region.h"

#include <cstdint>
#include <string>
#include <utility>

namespace hx {
class Bitmap;
class CompressState;
class Region;
namespace mem {
class MemoryAtomList;
}
}  // namespace hx

namespace sl {
class TypeInfo;
}

namespace service::bmp_content {

// The compressor ids a sender may name: the eight streams of the cache.
constexpr int cCompressorIds = 8;
// The most bytes one tile of the palette or DCT section can take once
// inflated: a 16-colour tile's indices and palette, or a JPEG tile's
// coefficients with room for Huffman codes that grow. The payload of a
// message may inflate to this much per tile of its two regions, plus the
// fixed part of the sections (JPEG tables and strip heads).
constexpr std::uint32_t cMaxPayloadBytesPerTile = 4096;
constexpr std::uint32_t cPayloadAllowanceBytes = 64 * 1024;
// A profile sequence ends when an event comes this long after the first
// entry of the previous one; the kept maximum probe is replaced once it is
// older than the second.
constexpr int cSequenceGapMs = 5000;
constexpr int cMaxProbeAgeMs = 2500;
// How long a changed tile stays marked in the show-updates overlay.
constexpr unsigned long cShowUpdatesMs = 5000;
// The overlay's colour and transparency.
constexpr unsigned cShowUpdatesColor = 0xff0000;
constexpr unsigned char cShowUpdatesTransparency = 35;

// Adds `bits` to the behaviour trait the record inherits and sets its
// version record (name and the revision "Revision: 1.29 $") and XML type
// name (none: the record's own).
void describeLayer(sl::TypeInfo* record, const char* versionName, const char* xmlName, unsigned long bits);

// A compressor's position as a sender counts it: the input bytes of an
// inflate stream, the output bytes of a deflate stream (both the low 32
// bits), -1 with no stream open.
std::int64_t streamPosition(const hx::CompressState& state);

// The checks of a received region message before anything is touched: the
// compressor id in 0..7 and the bounding box within the codec's grid. False
// (with one log line) when the message must be dropped.
bool acceptableRegionMessage(int compressorId, const hx::Region& palette, const hx::Region& dct);
// The most bytes the payload of a message with these regions may inflate to.
std::uint32_t maxPayloadBytes(const hx::Region& palette, const hx::Region& dct);
// Inflates the bytes in place with the stream, counting into its
// statistics; past maxLength bytes of output the inflate stops with
// dl_CompressionError (and the stream is out of step with its sender).
// dl_CompressionError too without an inflate stream or for corrupt input,
// sl_DataContentError for input left over.
hx::ErrorID boundedInflate(hx::CompressState& state, hx::mem::MemoryAtomList& inOut, unsigned rawSize,
                           std::uint32_t maxLength);

// Keeps a bitmap's clipping and origin for a drawer that changes them and
// puts them back as they were when it ends.
class SavedClipping {
public:
  explicit SavedClipping(hx::Bitmap& image);
  ~SavedClipping();
  SavedClipping(const SavedClipping&) = delete;
  SavedClipping& operator=(const SavedClipping&) = delete;

private:
  hx::Bitmap& mImage;
  hx::Region mClipping;
  hx::Point mOrigin;
};

// A probe of the profile statistics: logs seen since it was printed, the
// processor load (user, kernel) and the timing log.
struct TimingProbe {
  int count = 0;
  std::pair<float, float> cpu{0.0f, 0.0f};
  TimingLog log;
};

// The probe's text for the log (see WindowBmpContentPainting).
std::string printTimings(const std::string& window, const TimingProbe& probe);
// "== start sequence == (start: <time>, window: <name>)".
std::string startSequenceLine(const TimingLog& log, const std::string& window);
// "== finish sequence == (start: ..., stop: ..., duration: <n>ms, window: <name>)".
std::string finishSequenceLine(const TimingLog& sequence, const TimingLog& last, const std::string& window);

// The image id: the creation number shifted by 16 with the low 16 bits of
// the counter.
std::uint32_t imageId(std::int32_t creationNumber, int counter);
// "img id: 0x%x, png: '%s', jpg: '%s'" when both names are given, else
// "img id: 0x%x"; at most 255 characters.
std::string imageDescription(std::uint32_t id, const std::string& jpgName, const std::string& pngName);

}  // namespace service::bmp_content
