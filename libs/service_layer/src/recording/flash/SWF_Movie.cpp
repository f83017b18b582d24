#include "recording/flash/SWF_Movie.h"

#include "command_line/OptionQueries.h"
#include "deflate/CompressStateSingleton.h"
#include "graphic/Point.h"
#include "io/File.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "presentation/SerialScatterGather.h"
#include "recording/flash/AmfCodec.h"
#include "recording/flash/unix/OwnFolder.h"
#include "time/Clock.h"
#include "unix/BasicService.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace service {
namespace {

// The debug folder of the last recording started with debug output, which
// the image savers of other threads read.
std::mutex gWorkPathLock;
std::string gWorkPath;

std::string workPath()
{
  std::lock_guard<std::mutex> hold(gWorkPathLock);
  return gWorkPath;
}

// The five XML entities and the line feed. Bytes from 0x80 on pass
// unchanged, so UTF-8 texts (paths with non-Latin letters) stay valid.
std::string escapeXml(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '\'': out += "&apos;"; break;
    case '"': out += "&quot;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '\n': out += "&#xA;"; break;
    default: out += c;
    }
  }
  return out;
}

// Drops up to n bytes from the end of text, and any UTF-8 sequence left cut.
void shortenBy(std::string& text, std::size_t n)
{
  text.resize(text.size() > n ? text.size() - n : 0);
  std::size_t end = text.size();
  std::size_t start = end;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0 && static_cast<unsigned char>(text[start - 1]) >= 0xC0) {
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (end - (start - 1) < want) text.resize(start - 1);
  }
}

void appendPacketHead(hx::mem::MemoryAtomList& out, std::uint32_t length)
{
  unsigned char head[5];
  unsigned char* cursor = head;
  *cursor++ = flash::cAMF3ByteArray;
  flash::WriteAMF3ArrayLen(cursor, length, false);
  out.push_back(head, static_cast<unsigned>(cursor - head));
}

// A packet: 0x0C, the length word and the finished zlib stream (moved).
hx::mem::MemoryAtomList finishPacket(hx::CompressState& compressor, hx::mem::MemoryAtomList& pending)
{
  compressor.flush(pending, Z_FINISH);
  hx::mem::MemoryAtomList packet;
  SWF_Movie::createKeyFrameBlock(packet, pending);
  return packet;
}

constexpr std::uint64_t cInflateLimit = 256u * 1024 * 1024;

}  // namespace

std::atomic<unsigned> SWF_Movie::gPng{0};
std::atomic<unsigned> SWF_Movie::gJpeg{0};
std::atomic<bool> SWF_Movie::mDbgOutputInitialized{false};

std::string openTag(const std::string& nameAndAttributes) { return "<" + nameAndAttributes + ">"; }

std::string closeTag(const std::string& name) { return "</" + name + ">"; }

std::string attribute(const std::string& name, const std::string& value)
{
  return name + "=\"" + escapeXml(value) + "\" ";
}

std::string attribute(const std::string& name, std::uint64_t value)
{
  return name + "=\"" + std::to_string(value) + "\" ";
}

SWF_Movie::SWF_Movie() : mMetaText(cSwfMetaDataLen, ' ')
{
  mMetaCompressor.initializeCompressionStates(4);
  mStreamCompressor.initializeCompressionStates(4);
}

SWF_Movie::~SWF_Movie() = default;

hx::ErrorID SWF_Movie::start(const hx::io::Path& file, const hx::io::Path& player, const std::string& rootObj)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  if (mStarted || mStopped) return hx::sl_WrongState;
  mPlayerPath = player;
  mRootObj = rootObj;
  mMetaRegionStart = mMetaWritePos = mStreamRegionStart = mStreamEnd = 0;
  mStopMs = 0;
  mRecordingFile = file;
  mRecordingFolder = file.GetParent();
  if (mOutputFile.Create(file.GetCanonicalPath_wo_Separator(), -1) != hx::NoError) {
    HX_LOG(hx::LogError) << "could not swf recording create file due to: " << hx::lastError;
    return hx::hx_CouldNotCreateFile;
  }
  mMovie.Create(&mOutputFile, mSwfVersion, 20, -1, true, true, false, true, false, hx::Point(1024, 768), 0x91A7B2,
                true);
  mStartSec = static_cast<std::int64_t>(std::time(nullptr));
  mStartMs = hx::time::time_ms();
  setupDbgOutput();
  addFixedAssets();
  addUrpStreams();
  mStarted = true;
  return hx::NoError;
}

void SWF_Movie::addFixedAssets()
{
  mMovie.Flush(true);
  mMetaTagOffset = mMovie.GetOutputOffset();
  mMovie << flash::SwfMetaData{mMetaText};
  flash::SwfActionEncoder::EncodeSetupCommand(mMovie);
  hx::io::File playerFile;
  if (mPlayerPath.getPath().empty() || !playerFile.Open(mPlayerPath.GetCanonicalPath_wo_Separator(), "rb")) return;
  flash::SwfBinaryData playerAsset;
  playerAsset.Create(mMovie, -1, false);
  const std::int64_t length = playerFile.Length();
  if (length > 0) {
    hx::mem::MemoryAtomList bytes;
    playerFile.Read(bytes, static_cast<unsigned>(length));
    playerAsset.AppendContent(bytes);
  }
  playerFile.Close();
  mLinks.LinkByteArray(cEmbeddedPlayerAsset, playerAsset.characterId());
  playerAsset.Close();
}

void SWF_Movie::addUrpStreams()
{
  mMetaAsset.Create(mMovie, -1, true);
  mMetaAsset.Flush(true);
  mMetaRegionStart = mMetaWritePos = mMetaAsset.GetOutputOffset();
  mLinks.LinkByteArray(cMetaDataAsset, mMetaAsset.characterId());
  hx::mem::MemoryAtomList region;
  appendPacketHead(region, cMetaRegionPayload);
  hx::mem::MemoryAtomList zeros(cMetaRegionPayload);
  zeros.begin().fill(0, cMetaRegionPayload);
  region.push_back(zeros);
  mMetaAsset.AppendContent(region);
  mMetaAsset.Flush(false);
  mMetaAsset.Close();

  mStreamAsset.Create(mMovie, -1, true);
  mLinks.LinkByteArray(cStreamDataAsset, mStreamAsset.characterId());
  mStreamAsset.Flush(true);
  mStreamRegionStart = mStreamEnd = mStreamAsset.GetOutputOffset();
}

std::uint32_t SWF_Movie::timeFor(long timeMs) const
{
  if (timeMs != -1) return static_cast<std::uint32_t>(timeMs);
  const std::uint64_t now = mStarted ? hx::time::time_ms() : mStopMs;
  return static_cast<std::uint32_t>(now - mStartMs);
}

void SWF_Movie::addContent(hx::mem::MemoryAtomList& target, hx::CompressState& compressor,
                           const sl::SerialScatterGather& message, std::uint32_t timeMs)
{
  unsigned char head[16];
  unsigned char* cursor = head;
  flash::WriteAMF3Date(cursor, timeMs);
  *cursor++ = flash::cAMF3Xml;
  flash::WriteAMF3ArrayLen(cursor, message.mXml.size(), false);
  compressor.deflate(target, head, static_cast<unsigned>(cursor - head));
  compressor.deflate(target, message.mXml);
  if (message.mBinary.empty()) return;
  // Data parts are pictures that are compressed already: stored, not
  // deflated again.
  compressor.disableCompression(target);
  cursor = head;
  *cursor++ = flash::cAMF3ByteArray;
  flash::WriteAMF3ArrayLen(cursor, message.mBinary.size(), false);
  compressor.deflate(target, head, static_cast<unsigned>(cursor - head));
  compressor.deflate(target, message.mBinary);
  compressor.enableCompression(target);
}

hx::ErrorID SWF_Movie::addMetaContent(const sl::SerialScatterGather& message, long timeMs)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  addContent(mPendingMeta, mMetaCompressor, message, timeFor(timeMs));
  const std::int64_t room = std::int64_t{mMetaReserve} - cMetaMargin - mPendingMeta.size();
  return room > 0 ? hx::NoError : hx::hx_OutOfRessource;
}

hx::ErrorID SWF_Movie::addStreamContent(const sl::SerialScatterGather& message, long timeMs)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  addContent(mPendingStream, mStreamCompressor, message, timeFor(timeMs));
  if (mStarted && mPendingStream.size() >= cStreamFlushBytes) return flushStreamContent(false);
  return hx::NoError;
}

hx::ErrorID SWF_Movie::flushMetaContent(bool final)
{
  hx::mem::MemoryAtomList packet = finishPacket(mMetaCompressor, mPendingMeta);
  const unsigned char null = flash::cAMF3Null;
  // The packet and the null behind it must stay inside the region, or they
  // would overwrite the stream region's tag.
  const std::uint64_t regionEnd = std::uint64_t{mMetaRegionStart} + cMetaRegionSize;
  if (std::uint64_t{mMetaWritePos} + packet.size() + 1 > regionEnd) {
    if (!mMetaOverflowLogged) {
      HX_LOG(hx::LogError) << "the recording's meta data is full: a packet of " << packet.size()
                           << " bytes is left out (hx_OutOfRessource)";
      mMetaOverflowLogged = true;
    }
    if (!mMetaNullWritten) {
      hx::mem::MemoryAtomList marker(&null, 1);
      mOutputFile.InsertContent(mMetaWritePos, marker);
      mMetaNullWritten = true;
    }
    if (final) mMetaWritePos += 1;
    return hx::hx_OutOfRessource;
  }
  std::uint32_t advance = packet.size();
  packet.push_back(&null, 1);
  if (final) advance += 1;
  mOutputFile.InsertContent(mMetaWritePos, packet);
  mMetaNullWritten = true;
  mMetaWritePos += advance;
  return hx::NoError;
}

hx::ErrorID SWF_Movie::flushStreamContent(bool final)
{
  hx::mem::MemoryAtomList packet = finishPacket(mStreamCompressor, mPendingStream);
  hx::ErrorID result = hx::NoError;
  if (std::uint64_t{mOutputFile.GetOutputOffset()} + packet.size() + cTailRoom > mFileLengthLimit) {
    ++mRefusedStreamPackets;
    if (!mStreamOverflowLogged) {
      HX_LOG(hx::LogError) << "the recording file has reached its length limit: stream packets are left out "
                              "(hx_OutOfRessource)";
      mStreamOverflowLogged = true;
    }
    result = hx::hx_OutOfRessource;
  } else {
    const std::uint32_t length = packet.size();
    mStreamAsset.AppendContent(packet);
    mStreamAsset.Flush(true);
    mStreamEnd += length;
  }
  if (final) mStreamAsset.Close();
  return result;
}

void SWF_Movie::flushMetaHeader(bool)
{
  std::string header = createMetaHeader();
  if (header.size() < mMetaText.size()) header.append(mMetaText.size() - header.size(), ' ');
  mMetaText = header;
  hx::mem::MemoryAtomList tag;
  flash::AppendLongTagHeader(tag, 77, static_cast<std::uint32_t>(mMetaText.size() + 1));
  tag.push_back(mMetaText.c_str(), static_cast<unsigned>(mMetaText.size() + 1));
  mOutputFile.InsertContent(mMetaTagOffset, tag);
}

hx::ErrorID SWF_Movie::fullSync(bool final)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  if (!mStarted) return hx::sl_WrongState;
  const hx::ErrorID meta = flushMetaContent(final);
  const hx::ErrorID stream = flushStreamContent(final);
  flushMetaHeader(final);
  return meta != hx::NoError ? meta : stream;
}

void SWF_Movie::addTail(bool)
{
  hx::mem::MemoryAtomList tail;
  mLinks.symbolClass().serialize(tail);
  const unsigned char showFrame[2] = {0x40, 0x00};
  tail.push_back(showFrame, 2);
  mMovie.AppendContent(tail);
}

hx::ErrorID SWF_Movie::stop()
{
  {
    std::lock_guard<const hx::threading::Lockable> hold(*this);
    if (!mStarted) return mOutputFile.lastError() != hx::NoError ? mOutputFile.lastError() : hx::sl_WrongState;
    mStopMs = hx::time::time_ms();
    flushMetaContent(true);
    flushStreamContent(true);
    flushMetaHeader(true);
    addTail(true);
    mMovie.Close();
    mOutputFile.QueueClose();
    mStarted = false;
    mStopped = true;
  }
  // The wait for the file runs this thread's queue, where a delivery to a
  // recorder channel may come, which takes the channel's lock and then
  // ours: our lock is not held across it. Everything of the file is queued
  // and nothing writes to it any more.
  mOutputFile.AwaitClosed();
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  finishDbgOutput();
  return mOutputFile.lastError();
}

std::string SWF_Movie::createMetaHeader() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  static const std::string properties = "properties";
  std::string info;
  int a = 0, b = 0, c = 0, d = 0;
  hx::basic_service::LoadVersionInformation(info, a, b, c, d);
  const std::string version = std::to_string(static_cast<unsigned>(a)) + "." + std::to_string(static_cast<unsigned>(b)) +
                              "." + std::to_string(static_cast<unsigned>(c)) + "." +
                              std::to_string(static_cast<unsigned>(d));
  const std::uint64_t now = mStarted ? hx::time::time_ms() : (mStopMs != 0 ? mStopMs : hx::time::time_ms());
  const std::uint64_t duration = now > mStartMs ? now - mStartMs : 0;
  std::string path;
  if (!mPlayerPath.getPath().empty() && mRecordingFolder.GetRelativePathTo(mPlayerPath, path) != hx::NoError)
    path.clear();
  std::string rootObj = mRootObj;
  const std::string startDate = formatStartDate(mStartSec) + "\n";
  const auto meta = getMetaDataLocation();
  const auto stream = getStreamDataLocation();

  for (;;) {
    std::string text = openTag(properties) + "\t";
    text += openTag(cRecorderVersion) + " " + attribute("info", info) + attribute("version", version) +
            closeTag(cRecorderVersion) + "\t";
    text += openTag(std::string(cDate) + " " + attribute("startDate", startDate) +
                    attribute("startSec", static_cast<std::uint32_t>(mStartSec)) + attribute("durationMs", duration)) +
            closeTag(cDate) + "\t";
    text += openTag(std::string(cPlayerLocation) + " " + attribute("path", path)) + closeTag(cPlayerLocation) + "\t";
    text += openTag(std::string(cMetaData) + " " + attribute("rootObj", rootObj) + attribute("offset", meta.first) +
                    attribute("size", meta.second)) +
            closeTag(cMetaData) + "\t";
    text += openTag(std::string(cStreamData) + " " + attribute("offset", stream.first) +
                    attribute("size", stream.second)) +
            closeTag(cStreamData);
    text += closeTag(properties);
    if (text.size() <= cSwfMetaDataLen) return text;
    // Too long for its place: the free texts give way, the player path
    // first (the loader also finds the player beside the page).
    const std::size_t excess = text.size() - cSwfMetaDataLen;
    if (!path.empty())
      shortenBy(path, excess);
    else if (!rootObj.empty())
      shortenBy(rootObj, excess);
    else if (!info.empty())
      shortenBy(info, excess);
    else
      return text.substr(0, cSwfMetaDataLen);
  }
}

std::int64_t SWF_Movie::getRecordingDurationMs() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  const std::uint64_t end = mStarted ? hx::time::time_ms() : mStopMs;
  return static_cast<std::int64_t>(end) - static_cast<std::int64_t>(mStartMs);
}

std::pair<std::uint32_t, std::uint32_t> SWF_Movie::getMetaDataLocation() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return {mMetaRegionStart, mMetaWritePos - mMetaRegionStart};
}

std::pair<std::uint32_t, std::uint32_t> SWF_Movie::getStreamDataLocation() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return {mStreamRegionStart, mStreamEnd - mStreamRegionStart};
}

unsigned SWF_Movie::currentLen() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return mOutputFile.GetOutputOffset();
}

unsigned SWF_Movie::getAvailableMetaDataSize() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  const std::int64_t room = std::int64_t{mMetaReserve} - mPendingMeta.size() - cMetaMargin;
  return room > 0 ? static_cast<unsigned>(room) : 0;
}

unsigned SWF_Movie::refusedStreamPackets() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return mRefusedStreamPackets;
}

void SWF_Movie::setFileLengthLimit(std::uint64_t limit)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  mFileLengthLimit = limit;
}

std::string SWF_Movie::formatStartDate(std::int64_t seconds)
{
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[utc.tm_wday % 7], months[utc.tm_mon % 12],
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, utc.tm_year + 1900);
  return text;
}

// ---- debug output

bool SWF_Movie::isDebugEnabled() { return hx::hasOption("debugRecording"); }

std::string SWF_Movie::createFileName(unsigned n, const std::string& ext)
{
  char name[128];
  std::snprintf(name, sizeof name, "file%u.%s", n, ext.c_str());
  return name;
}

void SWF_Movie::createKeyFrameBlock(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& block)
{
  appendPacketHead(out, block.size());
  out.push_back(block);
}

void SWF_Movie::setupDbgOutput()
{
  mDebugFolder.clear();
  if (!isDebugEnabled()) return;
  std::string temp = hx::io::Path::mTempDirectory;
  if (temp.empty()) {
    const char* env = std::getenv("TMPDIR");
    temp = env && *env ? env : "/tmp";
  }
  if (temp.back() != '/') temp += '/';
  std::string leaf = formatStartDate(mStartSec);
  for (char& c : leaf)
    if (c == ':') c = '_';
  const std::string parent = temp + "SWF_Movie/";
  std::string why;
  if (!recording::unix::makeFreshOwnFolder(parent, leaf, why)) {
    HX_LOG(hx::LogError) << "no debug output for the recording: " << why;
    return;
  }
  mDebugFolder = parent + leaf + "/";
  {
    std::lock_guard<std::mutex> hold(gWorkPathLock);
    gWorkPath = mDebugFolder;
  }
  mDbgOutputInitialized = true;
}

std::string SWF_Movie::saveImage(std::atomic<unsigned>& counter, const char* ext, const hx::mem::MemoryAtomList& a,
                                 const hx::mem::MemoryAtomList& b)
{
  if (!isDebugEnabled() || !mDbgOutputInitialized) return std::string();
  const unsigned n = counter.fetch_add(1);
  const std::string name = createFileName(n, ext);
  hx::io::File file;
  if (!file.Open(workPath() + name, "wb")) return std::string();
  file.Write(a);
  file.Write(b);
  file.Close();
  return name;
}

std::string SWF_Movie::savePng(const hx::mem::MemoryAtomList& a, const hx::mem::MemoryAtomList& b)
{
  return saveImage(gPng, "png", a, b);
}

std::string SWF_Movie::saveJpg(const hx::mem::MemoryAtomList& a, const hx::mem::MemoryAtomList& b)
{
  return saveImage(gJpeg, "jpg", a, b);
}

void SWF_Movie::finishDbgOutput()
{
  if (mDebugFolder.empty()) return;
  const std::string file = mRecordingFile.GetCanonicalPath_wo_Separator();
  const auto meta = getMetaDataLocation();
  const auto stream = getStreamDataLocation();
  decodeSerializedByteArray(mDebugFolder + "meta.xml", file, meta.first, meta.second);
  decodeSerializedByteArray(mDebugFolder + "stream.xml", file, stream.first, stream.second);
}

bool SWF_Movie::decodeSerializedByteArray(const std::string& out, const std::string& file, std::uint32_t offset,
                                          std::uint32_t size)
{
  hx::mem::MemoryAtomList source;
  {
    hx::io::File in;
    if (!in.Open(file, "rb")) return false;
    const std::int64_t length = in.Length();
    if (length < 0 || std::uint64_t{offset} + size > static_cast<std::uint64_t>(length)) return false;
    if (in.Seek(offset, hx::io::SEEK_MODE_BEGIN) != 0) return false;
    if (in.Read(source, size) != size) return false;
  }
  hx::mem::MemoryAtomList xml, data;
  const bool complete = decodeByteArray(xml, data, source);
  hx::io::File target;
  if (!target.Open(out, "wb")) return false;
  std::string head = "<root src='" + escapeXml(file) + "' offset='" + std::to_string(offset) + "' len='" +
                     std::to_string(size) + "'>\n";
  target.Write(head.c_str());
  target.Write(xml);
  target.Write("</root>");
  return target.Close() && complete;
}

bool SWF_Movie::decodeByteArray(hx::mem::MemoryAtomList& xml, hx::mem::MemoryAtomList& data,
                                hx::mem::MemoryAtomList& source)
{
  for (;;) {
    const auto type = flash::GetAMF3Type(source);
    if (!type || *type == flash::cAMF3Null) return true;
    hx::mem::MemoryAtomList records;
    if (!flash::ReadAMF3ByteArray(records, source)) return false;
    hx::CompressState* inflater = hx::CompressStateSingleton::get();
    if (inflater->initializeDecompressionStates(14) != Z_OK) return false;
    if (records.decompress(inflater->stream, static_cast<int>(records.size()), cInflateLimit) != hx::NoError)
      return false;
    while (!records.empty()) {
      std::int64_t ms = 0;
      if (!flash::ReadAMF3Date(records, ms)) return false;
      if (flash::GetAMF3Type(records) == flash::cAMF3Xml && !flash::ReadAMF3String(xml, records)) return false;
      if (flash::GetAMF3Type(records) == flash::cAMF3ByteArray && !flash::ReadAMF3ByteArray(data, records))
        return false;
    }
  }
}

}  // namespace service
