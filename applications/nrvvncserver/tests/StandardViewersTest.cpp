// Viewers nobody here wrote: Debian's vncsnapshot (TightVNC-based) and
// TigerVNC's viewer know no monitor list and stop at a server message 5
// they did not ask for. Each must get the served area's picture, as `xwd
// -root` shows it on the served display.
#include "support/VncTesting.h"

#include "XvfbProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <tuple>
#include <utility>
#include <unistd.h>

namespace nvnc::test {
namespace {

// 16-pixel blocks from the served area's corner, the cell of a JPEG with
// subsampled colour: a block of one colour comes back from a lossless
// transfer exactly, and from vncsnapshot's JPEG (quality 100, the default)
// too.
const Rect kArea{160, 160, 320, 240};
constexpr int kBlock = 16;

std::uint32_t blockColour(int column, int row)
{
  const std::uint32_t n = static_cast<std::uint32_t>(column * 7 + row * 13) * 2654435761u;
  return (n >> 8) & 0xFFFFFF;
}

// A binary PPM (P6, maxval 255) as a Picture; empty when it is none.
Picture fromPpm(const std::string& data)
{
  Picture picture;
  std::size_t at = 0;
  auto field = [&]() -> long {
    for (;;) {
      while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
      if (at < data.size() && data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
        continue;
      }
      break;
    }
    const std::size_t begin = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    const std::string text = data.substr(begin, at - begin);
    return text.empty() || text.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stol(text);
  };
  if (data.compare(0, 2, "P6") != 0) return picture;
  at = 2;
  const long width = field(), height = field(), maxval = field();
  ++at;
  if (width <= 0 || height <= 0 || maxval != 255 || data.size() < at + 3 * std::size_t(width) * height) return picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.resize(std::size_t(width) * height);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at + 3 * i);
    picture.pixels[i] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  }
  return picture;
}

Picture crop(const Picture& whole, const Rect& area)
{
  Picture part;
  if (area.x < 0 || area.y < 0 || area.x + area.width > whole.width || area.y + area.height > whole.height) {
    return part;
  }
  part.width = area.width;
  part.height = area.height;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      part.pixels.push_back(whole.pixels[std::size_t(area.y + y) * whole.width + area.x + x]);
    }
  }
  return part;
}

// `xwd -root` of `display`, through netpbm.
Picture xwdRoot(const std::string& display)
{
  std::string ppm;
  if (run({"sh", "-c", "xwd -root -silent -display " + display + " | xwdtopnm 2>/dev/null"}, &ppm) != 0) return {};
  return fromPpm(ppm);
}

// The largest difference of one colour channel between two pictures of one
// size; 256 when the sizes differ.
int largestDifference(const Picture& a, const Picture& b)
{
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int d = std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF));
      largest = std::max(largest, d);
    }
  }
  return largest;
}

std::string folder()
{
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr ? tmp : "/tmp";
}

// The VNC password file of the viewers (TigerVNC's vncpasswd).
std::string passwordFile()
{
  const std::string path = folder() + "/vncpasswd";
  std::string obscured;
  const std::string password = HelperProcess::kPassword;
  if (run({"vncpasswd", "-f"}, &obscured, password + "\n" + password + "\n") != 0 || obscured.empty()) return "";
  std::ofstream(path, std::ios::binary) << obscured;
  return path;
}

std::string textOf(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A child with standard output and error into `logPath`.
pid_t startLogged(const std::vector<std::string>& argv, const std::string& logPath,
                  const std::vector<std::string>& environment = {})
{
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, STDIN_FILENO);
  dup2(log, STDOUT_FILENO);
  dup2(log, STDERR_FILENO);
  for (const std::string& entry : environment) putenv(strdup(entry.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void endChild(pid_t pid)
{
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Where the top-level window named `name` is on `display`; (-1, -1) when
// there is none.
std::pair<int, int> windowPlace(const std::string& display, const std::string& name)
{
  std::string info;
  if (run({"xwininfo", "-display", display, "-name", name}, &info) != 0) return {-1, -1};
  auto value = [&](const std::string& key) {
    const std::size_t at = info.find(key);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
  };
  return {value("Absolute upper-left X:"), value("Absolute upper-left Y:")};
}

class StandardViewers : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Xvfb::get().ready());
    ASSERT_TRUE(paintRootBlocks(kArea, kBlock, blockColour));
    mPasswordFile = passwordFile();
    ASSERT_FALSE(mPasswordFile.empty());
    ASSERT_TRUE(helper.startListening({"-clip", std::to_string(kArea.width), std::to_string(kArea.height),
                                       std::to_string(kArea.x), std::to_string(kArea.y)}));
    served = crop(xwdRoot(Xvfb::get().name()), kArea);
    ASSERT_EQ(served.width, kArea.width);
    ASSERT_EQ(served, rootPicture(kArea));
  }

  std::string server() const { return "127.0.0.1::" + std::to_string(helper.port()); }

  HelperProcess helper;
  std::string mPasswordFile;
  Picture served;
};

TEST_F(StandardViewers, VncsnapshotSavesTheServedPicture)
{
  const std::string jpeg = folder() + "/snapshot.jpg";
  const std::string log = folder() + "/vncsnapshot.log";
  // Not tight: vncsnapshot waits for ever after libvncserver's first Tight
  // update (x11vnc's alike).
  for (const char* encodings : {"raw", "zlib", "hextile", "corre", "rre"}) {
    SCOPED_TRACE(encodings);
    std::remove(jpeg.c_str());
    const pid_t pid = startLogged(
        {"vncsnapshot", "-passwd", mPasswordFile, "-nojpeg", "-encodings", encodings, server(), jpeg}, log);
    int status = -1;
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
    if (!ended) endChild(pid);
    ASSERT_TRUE(ended) << textOf(log);
    const std::string output = textOf(log);
    EXPECT_EQ(output.find("Unknown message type"), std::string::npos) << output;
    std::string ppm;
    ASSERT_EQ(run({"jpegtopnm", jpeg}, &ppm), 0) << output;
    const Picture saved = fromPpm(ppm);
    // vncsnapshot writes only JPEG, but at quality 100 cells of one colour
    // come back unchanged: any difference is a wrong picture.
    EXPECT_EQ(largestDifference(saved, served), 0) << output;
  }
  EXPECT_TRUE(helper.running());
}

TEST_F(StandardViewers, TigervncShowsTheServedPicture)
{
  std::string viewerDisplay;
  const pid_t xvfb = norvale::testing::startXvfb("640x480x24", viewerDisplay);
  ASSERT_GT(xvfb, 0);
  const std::string log = folder() + "/vncviewer.log";
  for (const char* encoding : {"Tight", "ZRLE", "Hextile", "Raw"}) {
    SCOPED_TRACE(encoding);
    // Without a window manager the viewer's window is undecorated: its
    // pixels are the root's where it is.
    const pid_t viewer =
        startLogged({"xtigervncviewer", "-passwd", mPasswordFile, "-Log", "*:stderr:30", "-AutoSelect=0",
                     "-NoJPEG", "-FullColor", "-PreferredEncoding=" + std::string(encoding), server()},
                    log, {"DISPLAY=" + viewerDisplay});
    Rect shown{-1, -1, kArea.width, kArea.height};
    // The viewer's hint "Press F8" covers the picture for its first seconds.
    EXPECT_TRUE(eventually(
        [&] {
          std::tie(shown.x, shown.y) = windowPlace(viewerDisplay, "nrvvncserver - TigerVNC");
          return shown.x >= 0 && crop(xwdRoot(viewerDisplay), shown) == served;
        },
        20000))
        << "at " << shown.x << "," << shown.y << " largest difference "
        << largestDifference(crop(xwdRoot(viewerDisplay), shown), served) << "\n"
        << textOf(log);
    endChild(viewer);
    const std::string output = textOf(log);
    EXPECT_NE(output.find("Using pixel format"), std::string::npos) << output;
    EXPECT_EQ(output.find("Unknown message type"), std::string::npos) << output;
  }
  kill(xvfb, SIGTERM);
  int status = 0;
  waitpid(xvfb, &status, 0);
  EXPECT_TRUE(helper.running());
}

}  // namespace
}  // namespace nvnc::test
