#include "RecordingReader.h"
#include "RecordingTestSupport.h"

#include "LogCapture.h"
#include "command_line/commandLineInterface.h"
#include "io/Path.h"
#include "presentation/SerialScatterGather.h"
#include "recording/RecorderWorkerThread.h"
#include "recording/flash/SWF_Movie.h"
#include "recording/flash/SwfActionEncoder.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace recordingtest;
namespace json = boost::json;
namespace fs = std::filesystem;

struct Message {
  std::string xml;
  Bytes data;
  long time;
};

Bytes randomBytes(std::size_t n, unsigned seed)
{
  std::mt19937 random(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

std::string hex(const Bytes& b)
{
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

SmartPtr<sl::SerialScatterGather> serialOf(const Message& m)
{
  SmartPtr<sl::SerialScatterGather> s(new sl::SerialScatterGather());
  s->mXml.push_back(m.xml.data(), static_cast<unsigned>(m.xml.size()));
  if (!m.data.empty()) s->mBinary.push_back(m.data.data(), static_cast<unsigned>(m.data.size()));
  return s;
}

// The records of every packet of a region, in order.
json::array recordsOf(const json::object& answer, const char* region)
{
  json::array out;
  for (const auto& packet : answer.at("regions").at(region).at("packets").as_array())
    for (const auto& record : packet.as_array()) out.push_back(record);
  return out;
}

void expectRecords(const json::array& records, const std::vector<Message>& messages)
{
  ASSERT_EQ(records.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const json::object& r = records[i].as_object();
    EXPECT_EQ(r.at("xml").as_string(), messages[i].xml) << i;
    EXPECT_EQ(r.at("data").as_string(), hex(messages[i].data)) << i;
    if (messages[i].time >= 0) EXPECT_EQ(r.at("time").to_number<double>(), messages[i].time) << i;
  }
}

std::vector<std::string> stringsOf(const json::value& v)
{
  std::vector<std::string> out;
  for (const auto& s : v.as_array()) out.emplace_back(s.as_string());
  return out;
}

class SwfMovieTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    hx::io::Path::Init();
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/recordings/";
    fs::create_directories(folder);
    playerBytes = randomBytes(300, 1);
    std::ofstream(folder + "recording_player.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(playerBytes.data()), static_cast<long>(playerBytes.size()));
  }

  std::string file(const char* name) const { return folder + name; }
  hx::io::Path path(const char* name) const { return hx::io::Path(file(name), true); }
  hx::io::Path player() const { return path("recording_player.swf"); }

  std::string folder;
  Bytes playerBytes;
};

// The first 38 bytes while recording: header, FileAttributes,
// SetBackgroundColor and the Metadata tag's header.
const Bytes kRecordingPrefix = {0x46, 0x57, 0x53, 0x0A, 0x00, 0x2D, 0x31, 0x01, 0x80, 0x00, 0x02, 0x80, 0x00,
                                0x00, 0x01, 0xE0, 0x00, 0x00, 0x14, 0x01, 0x00, 0x44, 0x11, 0x1A, 0x00, 0x00,
                                0x00, 0x43, 0x02, 0x91, 0xA7, 0xB2, 0x7F, 0x13, 0x01, 0x04, 0x00, 0x00};

TEST_F(SwfMovieTest, FinishedRecordingReadsBackIndependently)
{
  const std::vector<Message> meta = {{"<slot name=\"a\">1</slot>", {}, 0}, {"<slot name=\"b\"/>", randomBytes(3000, 2), 7}};
  const std::vector<Message> stream = {{std::string(300, 'x'), randomBytes(2048, 3), 10},
                                       {"<frame n=\"2\"/>", randomBytes(8192, 4), 20},
                                       {"<frame n=\"3\"/>", {}, 30},
                                       {"<frame n=\"4\"/>", randomBytes(20480, 5), -1}};
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("a.swf"), player(), "rootObject"), hx::NoError);
  for (const Message& m : meta) EXPECT_EQ(movie.addMetaContent(*serialOf(m), m.time), hx::NoError);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(movie.addStreamContent(*serialOf(stream[i]), stream[i].time), hx::NoError);
  EXPECT_EQ(movie.fullSync(false), hx::NoError);
  EXPECT_EQ(slice(fileBytes(file("a.swf")), 0, 38), kRecordingPrefix);
  movie.addStreamContent(*serialOf(stream[3]), -1);
  EXPECT_EQ(movie.stop(), hx::NoError);

  const Bytes written = fileBytes(file("a.swf"));
  EXPECT_EQ(le32(written, 4), written.size());
  const json::object answer = readRecording(file("a.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  const json::object& header = answer.at("header").as_object();
  EXPECT_EQ(header.at("signature").as_string(), "FWS");
  EXPECT_EQ(header.at("version").as_int64(), 10);
  EXPECT_EQ(header.at("fileLength").as_int64(), static_cast<std::int64_t>(written.size()));
  EXPECT_EQ(header.at("xmin").as_int64(), 0);
  EXPECT_EQ(header.at("xmax").as_int64(), 20480);
  EXPECT_EQ(header.at("ymin").as_int64(), 0);
  EXPECT_EQ(header.at("ymax").as_int64(), 15360);
  EXPECT_EQ(header.at("frameRate").as_int64(), 20 * 256);
  EXPECT_EQ(header.at("frameCount").as_int64(), 1);
  EXPECT_EQ(stringsOf(answer.at("tags")),
            (std::vector<std::string>{"FileAttributes", "SetBackgroundColor", "Metadata", "DoABC", "DefineBinaryData",
                                      "DefineBinaryData", "DefineBinaryData", "SymbolClass", "ShowFrame"}));
  EXPECT_EQ(json::serialize(answer.at("binaryIds")), "[1,2,3]");
  EXPECT_EQ(answer.at("binaryLengths").as_array()[0].as_int64(), static_cast<std::int64_t>(playerBytes.size() + 6));
  EXPECT_EQ(answer.at("binaryLengths").as_array()[1].as_int64(), 100026);
  EXPECT_EQ(json::serialize(answer.at("symbols")),
            "[[0,\"flash_player_bootcamp\"],[1,\"flash_player_bootcamp_RawBytes2\"],"
            "[2,\"flash_player_bootcamp_RawBytes3\"],[3,\"flash_player_bootcamp_RawBytes1\"]]");
  EXPECT_EQ(answer.at("symbolClassLength").as_int64(), 128);

  const json::object& values = answer.at("metaHeader").as_object();
  EXPECT_EQ(values.at("root").as_string(), "properties");
  EXPECT_EQ(values.at("MetaData").at("rootObj").as_string(), "rootObject");
  EXPECT_EQ(values.at("PlayerLocation").at("path").as_string(), "recording_player.swf");
  EXPECT_NE(std::string(values.at("RecorderVersion").at("text").as_string()).find("info=\"macOsX\""), std::string::npos);
  const auto metaLocation = movie.getMetaDataLocation();
  const auto streamLocation = movie.getStreamDataLocation();
  EXPECT_EQ(values.at("MetaData").at("offset").as_string(), std::to_string(metaLocation.first));
  EXPECT_EQ(values.at("MetaData").at("size").as_string(), std::to_string(metaLocation.second));
  EXPECT_EQ(values.at("StreamData").at("offset").as_string(), std::to_string(streamLocation.first));
  EXPECT_EQ(values.at("StreamData").at("size").as_string(), std::to_string(streamLocation.second));
  EXPECT_EQ(written[metaLocation.first + metaLocation.second - 1], 0x01) << "the size counts the null at the end";
  EXPECT_TRUE(answer.at("regions").at("MetaData").at("inAsset").as_bool());
  EXPECT_TRUE(answer.at("regions").at("StreamData").at("inAsset").as_bool());
  // The stream region is the stream asset's whole data.
  EXPECT_EQ(answer.at("binaryLengths").as_array()[2].as_int64(), std::int64_t{streamLocation.second} + 6);

  expectRecords(recordsOf(answer, "MetaData"), meta);
  expectRecords(recordsOf(answer, "StreamData"), stream);
  // Data parts are stored, not deflated: their bytes stand in the packet.
  const auto& raw = answer.at("regions").at("StreamData").at("raw").as_array();
  ASSERT_EQ(raw.size(), 2u);
  for (std::size_t i : {0u, 1u})
    EXPECT_NE(std::string(raw[0].as_string()).find(hex(stream[i].data)), std::string::npos) << i;
}

TEST_F(SwfMovieTest, WithoutPlayerTheAssetAndItsLinkAreLeftOut)
{
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("b.swf"), path("no_player.swf"), "r"), hx::NoError);
  ASSERT_EQ(movie.stop(), hx::NoError);
  const json::object answer = readRecording(file("b.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(json::serialize(answer.at("binaryIds")), "[1,2]");
  EXPECT_EQ(answer.at("symbols").as_array().size(), 3u);
  EXPECT_EQ(answer.at("symbolClassLength").as_int64(), 94);
}

TEST_F(SwfMovieTest, StopRightAfterStartWritesEmptyPackets)
{
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("c.swf"), player(), "r"), hx::NoError);
  ASSERT_EQ(movie.stop(), hx::NoError);
  const json::object answer = readRecording(file("c.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(answer.at("binaryLengths").as_array()[2].as_int64(), 16);
  EXPECT_EQ(answer.at("regions").at("StreamData").at("size").as_int64(), 10);
  EXPECT_EQ(answer.at("regions").at("MetaData").at("size").as_int64(), 11);
  EXPECT_EQ(answer.at("regions").at("MetaData").at("packets").as_array().size(), 1u);
  EXPECT_EQ(answer.at("regions").at("StreamData").at("packets").as_array().size(), 1u);
}

TEST_F(SwfMovieTest, SyncsMoveTheNullMarkerAndPadTheHeader)
{
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("d.swf"), player(), "r"), hx::NoError);
  movie.fullSync(false);
  const auto first = movie.getMetaDataLocation();
  movie.fullSync(false);
  const auto second = movie.getMetaDataLocation();
  EXPECT_EQ(second.first, first.first);
  EXPECT_EQ(second.second, first.second + 10);
  const Bytes b = fileBytes(file("d.swf"));
  EXPECT_EQ(slice(b, first.first + first.second, 2), (Bytes{0x0C, 0x11}));
  EXPECT_EQ(b[second.first + second.second], 0x01);

  // The Metadata tag keeps its length; the text is filled with blanks.
  EXPECT_EQ(slice(b, 32, 6), (Bytes{0x7F, 0x13, 0x01, 0x04, 0x00, 0x00}));
  const std::string text(b.begin() + 38, b.begin() + 38 + 1024);
  const std::string header = movie.createMetaHeader();
  const std::size_t end = text.find_last_not_of(' ') + 1;
  EXPECT_LT(end, 1024u);
  EXPECT_EQ(text.substr(0, 12), "<properties>");
  EXPECT_EQ(text.substr(end - 13, 13), "</properties>");
  EXPECT_EQ(b[38 + 1024], 0);
  movie.stop();
}

TEST_F(SwfMovieTest, GrowingFileIsReadThroughTheHeaderAlone)
{
  const std::vector<Message> stream = {{"<a/>", randomBytes(5000, 6), 1}, {"<b/>", {}, 2}};
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("e.swf"), player(), "r"), hx::NoError);
  for (const Message& m : stream) movie.addStreamContent(*serialOf(m), m.time);
  movie.addMetaContent(*serialOf(stream[1]), 3);
  movie.fullSync(false);
  const json::object answer = readRecording(file("e.swf"), true);
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  expectRecords(recordsOf(answer, "StreamData"), stream);
  expectRecords(recordsOf(answer, "MetaData"), {{"<b/>", {}, 3}});
  EXPECT_EQ(le32(fileBytes(file("e.swf")), 4), flash::SwfMovieClip::cLengthPlaceholder);
  movie.stop();
}

TEST_F(SwfMovieTest, DurationStopsWithTheRecording)
{
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("f.swf"), player(), "r"), hx::NoError);
  movie.stop();
  const std::int64_t duration = movie.getRecordingDurationMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  EXPECT_EQ(movie.getRecordingDurationMs(), duration);
}

TEST_F(SwfMovieTest, HeaderNumbersAndDatesIgnoreTheLocale)
{
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_EQ(service::SWF_Movie::formatStartDate(0), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(service::SWF_Movie::formatStartDate(1700000000), "Tue Nov 14 22:13:20 2023");
  // Past 2038 and past 2 GiB the numbers stay unsigned.
  EXPECT_EQ(service::attribute("startSec", std::uint32_t{2147483653u}), "startSec=\"2147483653\" ");
  EXPECT_EQ(service::attribute("size", std::uint32_t{4000000000u}), "size=\"4000000000\" ");
  EXPECT_EQ(service::attribute("rootObj", std::string("a<b>&\"'\n")), "rootObj=\"a&lt;b&gt;&amp;&quot;&apos;&#xA;\" ");
  EXPECT_EQ(service::attribute("path", std::string("Запись")), "path=\"Запись\" ") << "UTF-8 stays whole";

  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("g.swf"), player(), "r"), hx::NoError);
  const std::string header = movie.createMetaHeader();
  movie.stop();
  std::setlocale(LC_ALL, "C");
  const std::regex date(
      "<Date startDate=\"(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}&#xA;\" startSec=\"[0-9]+\" durationMs=\"[0-9]+\" ></Date>");
  EXPECT_TRUE(std::regex_search(header, date)) << header;
}

TEST_F(SwfMovieTest, AvailableMetaSizeReachesZeroAndStaysThere)
{
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("h.swf"), player(), "r"), hx::NoError);
  EXPECT_EQ(movie.getAvailableMetaDataSize(), 100000u - 48);
  unsigned previous = movie.getAvailableMetaDataSize();
  hx::ErrorID last = hx::NoError;
  for (unsigned i = 0; i < 40 && last == hx::NoError; ++i) {
    last = movie.addMetaContent(*serialOf({"<m/>", randomBytes(4000, 10 + i), 1}), 1);
    const unsigned available = movie.getAvailableMetaDataSize();
    EXPECT_LT(available, previous);
    EXPECT_EQ(last == hx::NoError, available > 0) << i;
    previous = available;
  }
  EXPECT_EQ(last, hx::hx_OutOfRessource);
  EXPECT_EQ(movie.addMetaContent(*serialOf({"<m/>", {}, 1}), 1), hx::hx_OutOfRessource);
  EXPECT_EQ(movie.getAvailableMetaDataSize(), 0u);
  movie.stop();
}

TEST_F(SwfMovieTest, MetaPacketThatDoesNotFitIsLeftOut)
{
  norvale::testing::LogCapture log;
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("i.swf"), player(), "r"), hx::NoError);
  const Message kept{"<kept/>", {}, 1};
  movie.addMetaContent(*serialOf(kept), 1);
  ASSERT_EQ(movie.fullSync(false), hx::NoError);
  const auto before = movie.getMetaDataLocation();
  for (unsigned i = 0; i < 4; ++i) movie.addMetaContent(*serialOf({"<big/>", randomBytes(30000, 20 + i), 2}), 2);
  EXPECT_EQ(movie.fullSync(false), hx::hx_OutOfRessource);
  EXPECT_EQ(movie.getMetaDataLocation(), before);
  EXPECT_EQ(movie.stop(), hx::NoError);
  // Later packets that fit still go in: the empty one of stop, and the null.
  EXPECT_EQ(movie.getMetaDataLocation().second, before.second + 10 + 1);
  EXPECT_FALSE(log.linesWith("hx_OutOfRessource").empty());

  const json::object answer = readRecording(file("i.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  expectRecords(recordsOf(answer, "MetaData"), {kept});
  EXPECT_TRUE(answer.at("regions").at("StreamData").at("inAsset").as_bool());
  EXPECT_EQ(answer.at("binaryLengths").as_array()[1].as_int64(), 100026);
}

TEST_F(SwfMovieTest, LongHeaderTextsAreShortenedPlayerPathFirst)
{
  const std::string deep = folder + std::string(200, 'p') + "/" + std::string(200, 'q') + "/" + std::string(200, 'r');
  const std::string rootObj(400, 'o');
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("j.swf"), hx::io::Path(deep + "/player.swf", true), rootObj), hx::NoError);
  movie.fullSync(false);
  EXPECT_LE(movie.createMetaHeader().size(), service::SWF_Movie::cSwfMetaDataLen);
  ASSERT_EQ(movie.stop(), hx::NoError);
  const json::object answer = readRecording(file("j.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(stringsOf(answer.at("tags"))[3], "DoABC");
  const json::object& values = answer.at("metaHeader").as_object();
  EXPECT_EQ(values.at("MetaData").at("rootObj").as_string(), rootObj);
  const std::string shortened(values.at("PlayerLocation").at("path").as_string());
  const std::string full = deep.substr(folder.size()) + "/player.swf";
  EXPECT_LT(shortened.size(), full.size());
  EXPECT_EQ(full.substr(0, shortened.size()), shortened);
}

TEST_F(SwfMovieTest, StreamContentPastTheFileLimitIsRefused)
{
  norvale::testing::LogCapture log;
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("k.swf"), player(), "r"), hx::NoError);
  movie.setFileLengthLimit(std::uint64_t{movie.currentLen()} + 40000);
  const Message fits{"<fits/>", randomBytes(30000, 30), 1};
  movie.addStreamContent(*serialOf(fits), 1);
  EXPECT_EQ(movie.fullSync(false), hx::NoError);
  for (unsigned i = 0; i < 2; ++i) {
    movie.addStreamContent(*serialOf({"<over/>", randomBytes(30000, 31 + i), 2}), 2);
    EXPECT_EQ(movie.fullSync(false), hx::hx_OutOfRessource);
  }
  EXPECT_EQ(movie.refusedStreamPackets(), 2u);
  EXPECT_EQ(movie.stop(), hx::NoError);
  EXPECT_EQ(log.linesWith("length limit").size(), 1u);
  EXPECT_LE(fileBytes(file("k.swf")).size(), std::uint64_t{movie.getStreamDataLocation().first} + 40000);
  const json::object answer = readRecording(file("k.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(stringsOf(answer.at("tags")).back(), "ShowFrame");
  expectRecords(recordsOf(answer, "StreamData"), {fits});
}

TEST_F(SwfMovieTest, FailuresLeaveNoFileAndAStartTwiceIsRefused)
{
  norvale::testing::LogCapture log;
  std::ofstream(file("plain")) << "x";
  service::SWF_Movie broken;
  EXPECT_EQ(broken.start(hx::io::Path(file("plain") + "/l.swf", true), player(), "r"), hx::hx_CouldNotCreateFile);
  EXPECT_EQ(broken.start(path("missing/l.swf"), player(), "r"), hx::hx_CouldNotCreateFile);
  EXPECT_FALSE(fs::exists(file("missing")));
  EXPECT_EQ(broken.stop(), hx::hx_CouldNotCreateFile);
  EXPECT_FALSE(log.linesWith("could not swf recording create file due to: ").empty());

  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("m.swf"), player(), "r"), hx::NoError);
  const unsigned length = movie.currentLen();
  EXPECT_EQ(movie.start(path("n.swf"), player(), "r"), hx::sl_WrongState);
  EXPECT_EQ(movie.currentLen(), length);
  EXPECT_FALSE(fs::exists(file("n.swf")));
  EXPECT_EQ(movie.stop(), hx::NoError);
}

TEST_F(SwfMovieTest, ContentFromOtherThreadsDuringSyncs)
{
  // The disk work runs on the recorder's worker thread here.
  SerializationStarted serialization;
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("o.swf"), player(), "r"), hx::NoError);
  std::vector<std::thread> adders;
  for (int t = 0; t < 3; ++t)
    adders.emplace_back([&movie, t] {
      for (int i = 0; i < 50; ++i) {
        movie.addStreamContent(*serialOf({"<t" + std::to_string(t) + "/>", randomBytes(500, t * 100 + i), i}), i);
        movie.addMetaContent(*serialOf({"<m/>", {}, i}), i);
      }
    });
  for (int i = 0; i < 20; ++i) movie.fullSync(false);
  for (auto& a : adders) a.join();
  ASSERT_EQ(movie.stop(), hx::NoError);
  const json::object answer = readRecording(file("o.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(recordsOf(answer, "StreamData").size(), 150u);
  EXPECT_EQ(recordsOf(answer, "MetaData").size(), 150u);
}

TEST_F(SwfMovieTest, StopOnTheWorkerLeavesTheLockFreeWhileTheQueuedCallsRun)
{
  // As the recorder stops its movie: on the worker thread, whose queue the
  // wait for the file serves. A call queued there (a delivery to a recorder
  // channel, which takes the channel's lock and then the movie's) must find
  // the movie's lock free, or a thread holding a channel's lock while it
  // waits for the movie's would never get it.
  SerializationStarted serialization;
  hx::threading::ThreadObj* worker = service::recording::RecorderWorkerThread::getSingleton();
  ASSERT_NE(worker, nullptr);
  const std::vector<Message> stream = {{"<s/>", randomBytes(3000, 9), 4}};
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("q.swf"), player(), "r"), hx::NoError);
  movie.addStreamContent(*serialOf(stream[0]), stream[0].time);
  std::atomic<bool> stopReturned{false};
  bool ranInsideTheStop = false;
  bool lockFree = false;
  hx::ErrorID stopped = hx::sl_WrongState;
  ASSERT_TRUE(hx::testsupport::runOn(*worker, [&] {
    // Queued ahead of the wait, so the stop's wait runs it.
    worker->post(hx::testsupport::makeCall([&] {
      ranInsideTheStop = !stopReturned.load();
      std::thread other([&] {
        lockFree = movie.try_lock();
        if (lockFree) movie.unlock();
      });
      other.join();
    }));
    stopped = movie.stop();
    stopReturned = true;
  }));
  EXPECT_EQ(stopped, hx::NoError);
  EXPECT_TRUE(ranInsideTheStop);
  EXPECT_TRUE(lockFree) << "the stop held the movie's lock while its thread ran queued calls";
  const json::object answer = readRecording(file("q.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(answer.at("header").at("fileLength").as_int64(), answer.at("fileSize").as_int64());
  expectRecords(recordsOf(answer, "StreamData"), stream);
}

// ---- debug output

void setCommandLine(std::vector<const char*> words)
{
  hx::commandLineInterface::globalInstance(nullptr, static_cast<int>(words.size()), words.data());
}

std::string debugFolderFor(std::time_t at)
{
  std::string leaf = service::SWF_Movie::formatStartDate(at);
  std::replace(leaf.begin(), leaf.end(), ':', '_');
  return hx::io::Path::mTempDirectory + "SWF_Movie/" + leaf + "/";
}

TEST_F(SwfMovieTest, WithoutTheOptionNoDebugOutput)
{
  setCommandLine({"client"});
  service::SWF_Movie movie;
  ASSERT_EQ(movie.start(path("p.swf"), player(), "r"), hx::NoError);
  const hx::mem::MemoryAtomList a("png", 3);
  EXPECT_EQ(service::SWF_Movie::savePng(a, a), "");
  movie.stop();
  EXPECT_FALSE(fs::exists(hx::io::Path::mTempDirectory + "SWF_Movie"));
}

TEST_F(SwfMovieTest, DebugOutputNumbersImagesAndDecodesTheRegions)
{
  setCommandLine({"client", "--debugRecording"});
  const hx::mem::MemoryAtomList a("head", 4), b("body", 4);
  EXPECT_EQ(service::SWF_Movie::savePng(a, b), "") << "no debug folder yet";

  const std::vector<Message> stream = {{"<s1/>", randomBytes(100, 40), 1}, {"<s2/>", {}, 2}};
  std::string folderUsed;
  {
    service::SWF_Movie movie;
    ASSERT_EQ(movie.start(path("q.swf"), player(), "r"), hx::NoError);
    for (const Message& m : stream) movie.addStreamContent(*serialOf(m), m.time);
    movie.addMetaContent(*serialOf({"<meta1/>", {}, 0}), 0);
    EXPECT_EQ(service::SWF_Movie::savePng(a, b), "file0.png");
    EXPECT_EQ(service::SWF_Movie::saveJpg(a, b), "file0.jpg");
    std::vector<std::thread> savers;
    std::vector<std::vector<std::string>> names(4);
    for (int t = 0; t < 4; ++t)
      savers.emplace_back([&names, &a, &b, t] {
        for (int i = 0; i < 10; ++i) names[t].push_back(service::SWF_Movie::savePng(a, b));
      });
    for (auto& s : savers) s.join();
    std::set<std::string> distinct;
    for (const auto& list : names) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), 40u);
    EXPECT_EQ(distinct.count("file40.png"), 1u);
    ASSERT_EQ(movie.stop(), hx::NoError);
  }
  for (const auto& entry : fs::directory_iterator(hx::io::Path::mTempDirectory + "SWF_Movie"))
    folderUsed = entry.path().string() + "/";
  ASSERT_FALSE(folderUsed.empty());
  EXPECT_EQ(fs::status(folderUsed).permissions() & fs::perms::all, fs::perms::owner_all);
  const Bytes png = fileBytes(folderUsed + "file0.png");
  EXPECT_EQ(std::string(png.begin(), png.end()), "headbody");

  const Bytes streamXml = fileBytes(folderUsed + "stream.xml");
  const std::string text(streamXml.begin(), streamXml.end());
  EXPECT_EQ(text.substr(0, 11), "<root src='");
  EXPECT_NE(text.find("'>\n<s1/><s2/></root>"), std::string::npos) << text;
  const Bytes metaXml = fileBytes(folderUsed + "meta.xml");
  EXPECT_NE(std::string(metaXml.begin(), metaXml.end()).find(">\n<meta1/></root>"), std::string::npos);

  // The numbers go on in the next recording of the process.
  service::SWF_Movie next;
  ASSERT_EQ(next.start(path("r.swf"), player(), "r"), hx::NoError);
  EXPECT_EQ(service::SWF_Movie::savePng(a, b), "file41.png");
  EXPECT_EQ(service::SWF_Movie::saveJpg(a, b), "file1.jpg");
  next.stop();
  setCommandLine({"client"});
}

TEST_F(SwfMovieTest, DebugFolderIsOnlyReplacedWhenItIsOurOwn)
{
  setCommandLine({"client", "--debugRecording"});
  const std::string victim = folder + "victim/";
  fs::create_directories(victim);
  std::ofstream(victim + "keep") << "keep";
  // The name the next start uses, for this second and the next.
  const std::time_t now = std::time(nullptr);
  fs::create_directories(hx::io::Path::mTempDirectory + "SWF_Movie");
  for (std::time_t at : {now, now + 1}) {
    const std::string link = debugFolderFor(at);
    fs::create_directory_symlink(victim, link.substr(0, link.size() - 1));
  }
  {
    norvale::testing::LogCapture log;
    service::SWF_Movie movie;
    ASSERT_EQ(movie.start(path("s.swf"), player(), "r"), hx::NoError);
    const hx::mem::MemoryAtomList a("x", 1);
    EXPECT_EQ(service::SWF_Movie::savePng(a, a), "");
    movie.stop();
    EXPECT_EQ(log.linesWith("no debug output").size(), 1u);
  }
  EXPECT_TRUE(fs::exists(victim + "keep"));
  EXPECT_FALSE(fs::exists(victim + "meta.xml"));

  // A folder of our own is emptied and made again.
  for (const auto& entry : fs::directory_iterator(hx::io::Path::mTempDirectory + "SWF_Movie")) fs::remove(entry.path());
  const std::time_t later = std::time(nullptr);
  for (std::time_t at : {later, later + 1}) {
    fs::create_directories(debugFolderFor(at) + "sub");
    std::ofstream(debugFolderFor(at) + "sub/old") << "old";
    fs::create_directory_symlink(victim, debugFolderFor(at) + "link");
  }
  {
    service::SWF_Movie movie;
    ASSERT_EQ(movie.start(path("t.swf"), player(), "r"), hx::NoError);
    movie.stop();
  }
  bool replaced = false;
  for (std::time_t at : {later, later + 1})
    replaced = replaced || (fs::exists(debugFolderFor(at) + "meta.xml") && !fs::exists(debugFolderFor(at) + "sub"));
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(fs::exists(victim + "keep")) << "the link inside was removed, not followed";
  setCommandLine({"client"});
}

}  // namespace
