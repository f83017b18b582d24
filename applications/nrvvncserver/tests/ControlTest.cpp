// The helper's option and command parsing, the served area and the monitor
// list message, without a display.
#include "control/CommandLine.h"
#include "control/CommandReader.h"
#include "control/Geometry.h"
#include "vnc/MonitorListMessage.h"
#include "x11/ClipboardBridge.h"

#include <gtest/gtest.h>

namespace nvnc {
namespace {

struct OptionCase {
  std::vector<const char*> args;
  bool ok;
  const char* errorPart;
};

TEST(CommandLine, TakesTheServiceOptionsAndRefusesAllElse)
{
  const OptionCase cases[] = {
      {{"-listen", "127.0.0.1", "-rfbport", "6000", "-interactive"}, true, ""},
      {{"-rfbport", "6000"}, true, ""},
      {{"-rfbport", "6000", "-clip", "800", "600", "-1280", "50"}, true, ""},
      {{"-listen", "127.0.0.1"}, false, "-rfbport is missing"},
      {{"-rfbport", "0"}, false, "-rfbport"},
      {{"-rfbport", "65536"}, false, "-rfbport"},
      {{"-rfbport", "60x"}, false, "-rfbport"},
      {{"-rfbport"}, false, "-rfbport"},
      {{"-listen", "localhost", "-rfbport", "6000"}, false, "IPv4"},
      {{"-listen", "::1", "-rfbport", "6000"}, false, "IPv4"},
      {{"-rfbport", "6000", "-passwd", "x"}, false, "-passwd"},
      {{"-rfbport", "6000", "-viewonly"}, false, "unknown option -viewonly"},
      {{"-rfbport", "6000", "-clip", "800", "600", "1"}, false, "-clip"},
      {{"-rfbport", "6000", "-clip", "-8", "600", "1", "1"}, false, "-clip"},
      {{"-rfbport", "6000", "-rfbport", "6001"}, false, "twice"},
  };
  for (const OptionCase& c : cases) {
    std::vector<const char*> argv = {"nrvvncserver"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine options;
    std::string error;
    const bool ok = CommandLine::parse(static_cast<int>(argv.size()), argv.data(), options, error);
    EXPECT_EQ(ok, c.ok) << argv.size() << " args, first " << c.args.front() << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
  }
  const char* argv[] = {"nrvvncserver", "-listen", "127.0.0.2", "-rfbport", "6001", "-clip", "800", "600", "-1280", "50", "-interactive"};
  CommandLine options;
  std::string error;
  ASSERT_TRUE(CommandLine::parse(11, argv, options, error));
  EXPECT_EQ(options.address, "127.0.0.2");
  EXPECT_EQ(options.port, 6001);
  EXPECT_EQ(options.clip, (Rect{-1280, 50, 800, 600}));
  EXPECT_TRUE(options.interactive);
}

TEST(CommandReader, ReadsClipAndStopLinesInAnyPieces)
{
  struct Case {
    const char* line;
    Command::Kind kind;
    Rect clip;
  };
  const Case cases[] = {
      {"clip:1280x1024+-1280+0", Command::Kind::Clip, {-1280, 0, 1280, 1024}},
      {"clip:0x0+10+20", Command::Kind::Clip, {10, 20, 0, 0}},
      {"clip:800x600+100+50\r", Command::Kind::Clip, {100, 50, 800, 600}},
      {"stop", Command::Kind::Stop, {}},
      {"stop\r", Command::Kind::Stop, {}},
      {"Stop", Command::Kind::Bad, {}},
      {"clip:-1x5+0+0", Command::Kind::Bad, {}},
      {"clip:1x5+0", Command::Kind::Bad, {}},
      {"clip:1x5+0+", Command::Kind::Bad, {}},
      {"clip:axb+0+0", Command::Kind::Bad, {}},
      {"clip:99999999999x5+0+0", Command::Kind::Bad, {}},
      {"", Command::Kind::Bad, {}},
  };
  for (const Case& c : cases) {
    const Command command = CommandReader::parseLine(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    if (c.kind == Command::Kind::Clip) {
      EXPECT_EQ(command.clip, c.clip) << c.line;
    }
  }

  CommandReader reader;
  const std::string input = "clip:10x20+1+2\nst";
  std::vector<Command> got = reader.feed(input.data(), input.size());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].clip, (Rect{1, 2, 10, 20}));
  got = reader.feed("op\n", 3);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, Command::Kind::Stop);

  // An overlong line is dropped whole, even when its tail looks like a
  // command, and the next line is read again.
  const std::string longLine = std::string(CommandReader::kMaxLineLength + 10, 'x') + "stop\nstop\n";
  got = reader.feed(longLine.data(), longLine.size());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Command::Kind::Bad);
  EXPECT_EQ(got[1].kind, Command::Kind::Stop);
}

TEST(Geometry, ServedAreaAndMonitorsFollowTheClip)
{
  EXPECT_EQ(servedArea({}, 1920, 1080), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(servedArea({10, 20, 0, 0}, 1920, 1080), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(servedArea({100, 50, 800, 600}, 1920, 1080), (Rect{100, 50, 800, 600}));
  EXPECT_EQ(servedArea({1500, 900, 800, 600}, 1920, 1080), (Rect{1500, 900, 420, 180}));
  EXPECT_EQ(servedArea({-100, -100, 300, 200}, 1920, 1080), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(servedArea({5000, 0, 10, 10}, 1920, 1080), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(servedArea({2147483000, 0, 2147483000, 10}, 1920, 1080), (Rect{0, 0, 1920, 1080}));

  const std::vector<Rect> monitors = {{0, 0, 960, 1080}, {960, 0, 960, 1080}, {3000, 0, 100, 100}};
  EXPECT_EQ(monitorsInFramebuffer(monitors, {0, 0, 1920, 1080}),
            (std::vector<Rect>{{0, 0, 960, 1080}, {960, 0, 960, 1080}}));
  EXPECT_EQ(monitorsInFramebuffer(monitors, {100, 50, 1000, 600}),
            (std::vector<Rect>{{0, 0, 860, 600}, {860, 0, 140, 600}}));
}

TEST(MonitorListMessage, EncodesBigEndianRectanglesAndReadsTheRequest)
{
  const std::vector<std::uint8_t> message = encodeMonitorList({{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}});
  const std::vector<std::uint8_t> expected = {
      5,    0,    0, 2,                                                             // type, padding, N = 2
      0,    0,    0, 0,    0,    0,    0, 0,    0,    0,    0x07, 0x80, 0, 0, 0x04, 0x38,  // 0,0,1920,1080
      0xFF, 0xFF, 0xFB, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00};            // -1280,0,0,1024
  EXPECT_EQ(message, expected);
  EXPECT_EQ(encodeMonitorList({}), (std::vector<std::uint8_t>{5, 0, 0, 0}));

  int reads = 0;
  auto reader = [&](bool ok) {
    return [&reads, ok](char*, std::size_t size) {
      ++reads;
      return ok && size == 3;
    };
  };
  EXPECT_EQ(readMonitorListRequest(12, reader(true)), RequestResult::Answered);
  EXPECT_EQ(readMonitorListRequest(12, reader(false)), RequestResult::Broken);
  EXPECT_EQ(readMonitorListRequest(13, reader(true)), RequestResult::NotMine);
  EXPECT_EQ(reads, 2);
}

TEST(ClipboardText, Latin1WithQuestionMarksBothWays)
{
  EXPECT_EQ(utf8ToLatin1("gr\xC3\xBC\xC3\x9F ok"), "gr\xFC\xDF ok");
  EXPECT_EQ(utf8ToLatin1("\xC4\x85\xE2\x82\xAC\xF0\x9F\x98\x80!"), "???" "!");
  // Malformed bytes each become one "?".
  EXPECT_EQ(utf8ToLatin1("a\xC3"), "a?");
  EXPECT_EQ(utf8ToLatin1("\x80\xFF" "b"), "??b");
  EXPECT_EQ(latin1ToUtf8("gr\xFC\xDF"), "gr\xC3\xBC\xC3\x9F");
}

}  // namespace
}  // namespace nvnc
