#pragma once
// service::SWF_Movie: writes one session recording as one SWF movie that
// grows on disk while the session runs and is a complete movie once the
// recording has stopped. Besides the standard header and tags the file
// holds the loader program and three byte-array assets: the player (a copy
// of the player file), the meta region (a fixed area rewritten in place)
// and the stream region (appended to). The metadata header at file offset
// cSwfMetaDataOffset says where the meta and stream data lie and how long
// they are, so a reader finds the data of a file still being written.
//
// Records (a Date, the message's XML part and, when not empty, its data
// part as a ByteArray) are deflated into memory as they come and reach the
// file as packets (each one zlib stream) at a sync, when cStreamFlushBytes
// of stream data have gathered, and at stop.
//
// Locking: every member takes the writer's re-entrant lock, so that the
// recorder's connectors may add content on the thread that delivers it
// while syncs and stop run on the worker thread. Stop lets the lock go
// while it waits for the file to be closed: that wait runs the calling
// thread's queued calls, and a delivery among them takes a connector's
// lock before ours. The class-wide savePng and saveJpg may be called from
// any thread.
//
// Calling order: start, then any number of add…Content, fullSync and
// getters, then stop. A writer records one file.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "deflate/CompressState.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"
#include "recording/flash/SwfActionEncoder.h"
#include "recording/flash/SwfBinaryData.h"
#include "recording/flash/SwfFileOutStream.h"
#include "recording/flash/SwfMovieClip.h"
#include "threading/Lockable.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace sl {
class SerialScatterGather;
}

namespace service {

// The parts of the metadata header.
std::string openTag(const std::string& nameAndAttributes);
std::string closeTag(const std::string& name);
// name="value" and a blank; the value escaped for XML.
std::string attribute(const std::string& name, const std::string& value);
std::string attribute(const std::string& name, std::uint64_t value);

class SWF_Movie : public hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
  static constexpr std::uint32_t cSwfMetaDataOffset = 38;
  static constexpr std::uint32_t cSwfMetaDataLen = 1024;
  static constexpr const char* cEmbeddedPlayerAsset = "flash_player_bootcamp_RawBytes2";
  static constexpr const char* cMetaDataAsset = "flash_player_bootcamp_RawBytes3";
  static constexpr const char* cStreamDataAsset = "flash_player_bootcamp_RawBytes1";
  static constexpr const char* cRecorderVersion = "RecorderVersion";
  static constexpr const char* cDate = "Date";
  static constexpr const char* cPlayerLocation = "PlayerLocation";
  static constexpr const char* cMetaData = "MetaData";
  static constexpr const char* cStreamData = "StreamData";

  // The meta region: 100020 bytes, of which 100016 after its ByteArray head.
  static constexpr std::uint32_t cMetaRegionSize = 100020;
  static constexpr std::uint32_t cMetaRegionPayload = 100016;
  static constexpr std::uint32_t cMetaReserve = 100000;
  static constexpr std::uint32_t cMetaMargin = 48;
  static constexpr std::uint32_t cStreamFlushBytes = 0x80000;
  // Room kept for SymbolClass, ShowFrame and End behind the stream region.
  static constexpr std::uint32_t cTailRoom = 256;

  SWF_Movie();
  ~SWF_Movie() override;

  // Creates the file and writes everything up to the open stream region.
  // sl_WrongState when started (nothing changes); hx_CouldNotCreateFile
  // (logged) when the file cannot be created: nothing is written and the
  // writer stays not started. A player file that cannot be opened leaves
  // the player asset out, unreported.
  hx::ErrorID start(const hx::io::Path& file, const hx::io::Path& player, const std::string& rootObj);
  // One record into the meta data; timeMs -1 means now. hx_OutOfRessource
  // when the pending meta data has reached the reserve (the record is added
  // all the same).
  hx::ErrorID addMetaContent(const sl::SerialScatterGather& message, long timeMs);
  // One record into the stream data; timeMs -1 means now. Flushes once
  // cStreamFlushBytes are pending; hx_OutOfRessource when that flush had to
  // refuse its packet (see flushStreamContent).
  hx::ErrorID addStreamContent(const sl::SerialScatterGather& message, long timeMs);
  // Meta flush, stream flush and metadata header. The first refusal of the
  // two flushes, else NoError.
  hx::ErrorID fullSync(bool final);
  // Finishes and closes the file; the output file's last error. Not
  // started: that error (hx_CouldNotCreateFile after a failed start) or
  // sl_WrongState, and nothing is written.
  hx::ErrorID stop();

  std::int64_t getRecordingDurationMs() const;
  std::pair<std::uint32_t, std::uint32_t> getMetaDataLocation() const;
  std::pair<std::uint32_t, std::uint32_t> getStreamDataLocation() const;
  unsigned currentLen() const;
  unsigned getAvailableMetaDataSize() const;
  const hx::CompressState& getMetaXmlCompressor() const { return mMetaCompressor; }
  const hx::CompressState& getStreamXmlCompressor() const { return mStreamCompressor; }
  // Stream packets refused because the file would have passed its limit.
  unsigned refusedStreamPackets() const;

  // ---- class-wide
  // In debug mode (after a recording made its debug folder) write a, then b,
  // as one numbered image file there and return its name; else "".
  static std::string savePng(const hx::mem::MemoryAtomList& a, const hx::mem::MemoryAtomList& b);
  static std::string saveJpg(const hx::mem::MemoryAtomList& a, const hx::mem::MemoryAtomList& b);
  // The option "debugRecording" is given.
  static bool isDebugEnabled();
  // "file%u.%s".
  static std::string createFileName(unsigned n, const std::string& ext);
  // 0x0C, the length word of block, and block's bytes (moved) onto out.
  static void createKeyFrameBlock(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& block);
  // The debug decoder: the packets of `source` up to the null marker, each
  // inflated alone; the XML parts onto xml, the data parts onto data. False
  // when something other than complete packets and records was found (what
  // was decoded before it stays).
  static bool decodeByteArray(hx::mem::MemoryAtomList& xml, hx::mem::MemoryAtomList& data,
                              hx::mem::MemoryAtomList& source);
  // Decodes `size` bytes at `offset` of `file` into the XML file `out`.
  static bool decodeSerializedByteArray(const std::string& out, const std::string& file, std::uint32_t offset,
                                        std::uint32_t size);
  // The UTC time as the 24 characters "Www Mmm dd hh:mm:ss yyyy", English
  // names whatever the locale.
  static std::string formatStartDate(std::int64_t seconds);

  // Tests only: the length the file may reach (default 0xFFFFFFFF), so that
  // the limit can be reached without gigabytes of data.
  void setFileLengthLimit(std::uint64_t limit);

  // The metadata header as it would be written now (at most cSwfMetaDataLen).
  std::string createMetaHeader() const;

private:
  void setupDbgOutput();
  void addFixedAssets();
  void addUrpStreams();
  hx::ErrorID flushMetaContent(bool final);
  hx::ErrorID flushStreamContent(bool final);
  void flushMetaHeader(bool);
  void addTail(bool);
  void finishDbgOutput();
  std::uint32_t timeFor(long timeMs) const;
  static void addContent(hx::mem::MemoryAtomList& target, hx::CompressState& compressor,
                         const sl::SerialScatterGather& message, std::uint32_t timeMs);
  static std::string saveImage(std::atomic<unsigned>& counter, const char* ext, const hx::mem::MemoryAtomList& a,
                               const hx::mem::MemoryAtomList& b);

  hx::mem::MemoryAtomList mPendingMeta;
  hx::mem::MemoryAtomList mPendingStream;
  hx::CompressState mMetaCompressor;
  hx::CompressState mStreamCompressor;
  std::uint32_t mMetaReserve = cMetaReserve;
  flash::SwfFileOutStream mOutputFile;
  flash::SwfMovieClip mMovie;
  hx::io::Path mPlayerPath;
  flash::SwfActionEncoder mLinks;
  flash::SwfBinaryData mMetaAsset;
  flash::SwfBinaryData mStreamAsset;
  std::uint32_t mMetaRegionStart = 0;
  std::uint32_t mMetaWritePos = 0;
  std::uint32_t mStreamRegionStart = 0;
  std::uint32_t mStreamEnd = 0;
  std::string mMetaText;
  std::uint32_t mMetaTagOffset = 0;
  hx::io::Path mRecordingFolder;
  hx::io::Path mRecordingFile;
  std::int64_t mStartSec = 0;
  std::uint64_t mStartMs = 0;
  std::uint64_t mStopMs = 0;
  std::string mRootObj;
  bool mStarted = false;
  bool mStopped = false;
  std::uint32_t mSwfVersion = 10;
  std::string mDebugFolder;
  bool mMetaNullWritten = false;
  bool mMetaOverflowLogged = false;
  bool mStreamOverflowLogged = false;
  unsigned mRefusedStreamPackets = 0;
  std::uint64_t mFileLengthLimit = 0xFFFFFFFFu;

  static std::atomic<unsigned> gPng;
  static std::atomic<unsigned> gJpeg;
  static std::atomic<bool> mDbgOutputInitialized;
};

}  // namespace service
