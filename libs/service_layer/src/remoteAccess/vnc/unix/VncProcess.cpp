#include "remoteAccess/vnc/unix/VncProcess.h"

#include "RandomPattern.h"
#include "io/Path.h"
#include "threading/CommandLineConstructor.h"

#include <sys/socket.h>

#include <cerrno>

namespace service::app_sharing {

namespace {

// Width and height as the helper reads them: 0 for an empty rectangle.
unsigned widthOf(const hx::Rect& rect) { return rect.isEmpty() ? 0u : static_cast<unsigned>(rect.right - rect.left); }
unsigned heightOf(const hx::Rect& rect)
{
  return rect.isEmpty() ? 0u : static_cast<unsigned>(rect.bottom - rect.top);
}

}  // namespace

// Error output captured (the readiness line), standard input fed.
VncProcess::VncProcess() : ManagedProcessBase(true, true) { setListeningAddress("127.0.0.1", 0); }

VncProcess::~VncProcess() = default;

std::string VncProcess::executablePath() const
{
  const hx::io::Path path(hx::io::Path::mApplicationDirectory + cRelativePath, true);
  return path.GetCanonicalPath_wo_Separator();
}

hx::ErrorID VncProcess::run()
{
  mErrorOutput.clear();
  mSaidListening = false;
  const hx::ErrorID started = ManagedProcessBase::run();
  if (started != hx::NoError) return started;
  // A failed write means the helper has closed its input, that is ended
  // already: the owner's wait sees that end.
  writeToProcess(mServerPassword + "\n");
  return hx::NoError;
}

hx::ErrorID VncProcess::constructCall(hx::threading::CommandLineConstructor* line)
{
  // add() appends five items, empty ones included, so the items go in one
  // by one.
  std::vector<std::string>& items = line->mItems;
  if (!interface().empty()) {
    items.push_back("-listen");
    items.push_back(interface());
  }
  if (port() != 0) {
    items.push_back("-rfbport");
    items.push_back(std::to_string(port()));
  }
  if (!mClipRect.isEmpty()) {
    items.push_back("-clip");
    items.push_back(std::to_string(widthOf(mClipRect)));
    items.push_back(std::to_string(heightOf(mClipRect)));
    items.push_back(std::to_string(mClipRect.left));
    items.push_back(std::to_string(mClipRect.top));
  }
  items.push_back("-interactive");
  return hx::NoError;
}

void VncProcess::generateServerPassword() { mServerPassword = std::createUID(cPasswordPattern); }

std::string VncProcess::clipCommand(const hx::Rect& rect)
{
  return "clip:" + std::to_string(widthOf(rect)) + "x" + std::to_string(heightOf(rect)) + "+" +
         std::to_string(rect.left) + "+" + std::to_string(rect.top) + "\n";
}

void VncProcess::adjustRect(const hx::Rect& rect) { writeToProcess(clipCommand(rect)); }

void VncProcess::stop() { writeToProcess("stop\n"); }

bool VncProcess::saysListening()
{
  // Drained also after the line was seen: a helper whose error output
  // fills up would block.
  const int fd = mStdErrPipe.readEnd();
  if (fd >= 0) {
    char buffer[cStdErrReadBytes];
    for (;;) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        mErrorOutput.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
  }
  if (mSaidListening) {
    mErrorOutput.clear();
    return true;
  }
  // The helper's other lines are no business of ours; only the complete
  // readiness line for our own address and port counts.
  const std::string expected = "listening " + interface() + ":" + std::to_string(port()) + "\n";
  const std::size_t at = mErrorOutput.find(expected);
  mSaidListening = at != std::string::npos && (at == 0 || mErrorOutput[at - 1] == '\n');
  // Keep only the unfinished last line, so the text does not grow.
  if (!mSaidListening) {
    const std::size_t lastBreak = mErrorOutput.rfind('\n');
    if (lastBreak != std::string::npos) mErrorOutput.erase(0, lastBreak + 1);
  }
  return mSaidListening;
}

}  // namespace service::app_sharing
