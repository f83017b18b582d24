#include "x11/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

struct XShmSegmentInfo_ : XShmSegmentInfo {};

namespace nvnc {
namespace {

int shiftOf(unsigned long mask)
{
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

ScreenCapture::ScreenCapture(Display* display) : mDisplay(display) { mRoot = DefaultRootWindow(display); }

ScreenCapture::~ScreenCapture()
{
  dropImage();
  if (mDamage != 0) XDamageDestroy(mDisplay, mDamage);
  if (mDamageParts != 0) XFixesDestroyRegion(mDisplay, mDamageParts);
}

bool ScreenCapture::open(std::string& error)
{
  if (!XShmQueryExtension(mDisplay)) {
    error = "the X server has no MIT-SHM extension";
    return false;
  }
  int damageError = 0;
  if (!XDamageQueryExtension(mDisplay, &mDamageEvent, &damageError)) {
    error = "the X server has no DAMAGE extension";
    return false;
  }
  int fixesEvent = 0, fixesError = 0;
  if (!XFixesQueryExtension(mDisplay, &fixesEvent, &fixesError)) {
    error = "the X server has no XFixes extension";
    return false;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(mDisplay, mRoot, &attributes);
  const Visual* visual = attributes.visual;
  if (attributes.depth != 24 || visual->c_class != TrueColor) {
    error = "the root window is not 24-bit true colour";
    return false;
  }
  for (unsigned long mask : {visual->red_mask, visual->green_mask, visual->blue_mask}) {
    if ((mask >> shiftOf(mask)) != 0xFF) {
      error = "the root visual does not have 8 bits per colour";
      return false;
    }
  }
  mLayout.redShift = shiftOf(visual->red_mask);
  mLayout.greenShift = shiftOf(visual->green_mask);
  mLayout.blueShift = shiftOf(visual->blue_mask);
  mLayout.bigEndian = ImageByteOrder(mDisplay) == MSBFirst;
  mDamage = XDamageCreate(mDisplay, mRoot, XDamageReportNonEmpty);
  mDamageParts = XFixesCreateRegion(mDisplay, nullptr, 0);
  return true;
}

void ScreenCapture::screenSize(int& width, int& height) const
{
  Window root = 0;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  XGetGeometry(mDisplay, mRoot, &root, &x, &y, &w, &h, &border, &depth);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

void ScreenCapture::dropImage()
{
  if (mImage == nullptr) return;
  XShmDetach(mDisplay, mShm);
  XDestroyImage(mImage);
  shmdt(mShm->shmaddr);
  delete mShm;
  mImage = nullptr;
  mShm = nullptr;
}

bool ScreenCapture::setArea(const Rect& area, std::string& error)
{
  dropImage();
  mArea = area;
  XWindowAttributes attributes;
  XGetWindowAttributes(mDisplay, mRoot, &attributes);
  mShm = new XShmSegmentInfo_();
  mImage = XShmCreateImage(mDisplay, attributes.visual, 24, ZPixmap, nullptr, mShm, area.width, area.height);
  if (mImage == nullptr || mImage->bits_per_pixel != 32) {
    if (mImage != nullptr) XDestroyImage(mImage);
    mImage = nullptr;
    delete mShm;
    mShm = nullptr;
    error = "cannot make a 32-bit XShm image";
    return false;
  }
  mShm->shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(mImage->bytes_per_line) * mImage->height, IPC_CREAT | 0600);
  if (mShm->shmid < 0) {
    XDestroyImage(mImage);
    mImage = nullptr;
    delete mShm;
    mShm = nullptr;
    error = "cannot make a shared memory segment";
    return false;
  }
  mShm->shmaddr = mImage->data = static_cast<char*>(shmat(mShm->shmid, nullptr, 0));
  mShm->readOnly = False;
  XShmAttach(mDisplay, mShm);
  XSync(mDisplay, False);
  // Marked for removal at once: the segment goes when both sides detach,
  // also when this process is killed.
  shmctl(mShm->shmid, IPC_RMID, nullptr);
  mDirty = true;
  mWholeArea = true;
  return true;
}

bool ScreenCapture::handleEvent(const XEvent& event)
{
  if (mDamageEvent < 0 || event.type != mDamageEvent + XDamageNotify) return false;
  // The damage stays with the server until the capture takes it: with
  // XDamageReportNonEmpty no further event comes until then.
  mDirty = true;
  return true;
}

std::vector<Rect> ScreenCapture::takeDamage()
{
  XDamageSubtract(mDisplay, mDamage, None, mDamageParts);
  int count = 0;
  XRectangle bounds{};
  XRectangle* parts = XFixesFetchRegionAndBounds(mDisplay, mDamageParts, &count, &bounds);
  std::vector<Rect> rects;
  const auto inArea = [this](const XRectangle& r) {
    Rect cut = intersect({r.x, r.y, r.width, r.height}, mArea);
    cut.x -= mArea.x;
    cut.y -= mArea.y;
    return cut;
  };
  if (count > kMaxReads) {
    rects.push_back(inArea(bounds));
  } else {
    for (int i = 0; i < count; ++i) rects.push_back(inArea(parts[i]));
  }
  if (parts != nullptr) XFree(parts);
  return rects;
}

bool ScreenCapture::capture(std::uint8_t* frame, std::vector<Rect>& changed)
{
  changed.clear();
  mDirty = false;
  if (mImage == nullptr) return false;
  std::vector<Rect> rects = takeDamage();
  if (mWholeArea) rects = {{0, 0, mArea.width, mArea.height}};
  mWholeArea = false;
  for (const Rect& rect : rects) {
    if (!rect.empty() && !captureRect(rect, frame, changed)) {
      // What could not be read is read whole next time.
      mWholeArea = true;
      mDirty = true;
      return false;
    }
  }
  return true;
}

bool ScreenCapture::captureRect(const Rect& rect, std::uint8_t* frame, std::vector<Rect>& changed)
{
  // An image of the rectangle's size at the start of the area's segment
  // (which is large enough for any part of the area); rows without gaps.
  XImage* part = XShmCreateImage(mDisplay, DefaultVisual(mDisplay, DefaultScreen(mDisplay)), 24, ZPixmap, mShm->shmaddr,
                                 mShm, static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
  if (part == nullptr) return false;
  const bool read = XShmGetImage(mDisplay, mRoot, part, mArea.x + rect.x, mArea.y + rect.y, AllPlanes);
  const std::size_t imageStride = static_cast<std::size_t>(part->bytes_per_line);
  // Only the header goes; the pixels belong to the segment.
  XDestroyImage(part);
  if (!read) return false;
  const std::size_t frameStride = static_cast<std::size_t>(mArea.width) * 4;
  const auto* image = reinterpret_cast<const std::uint8_t*>(mShm->shmaddr);
  std::uint8_t* origin = frame + static_cast<std::size_t>(rect.y) * frameStride + static_cast<std::size_t>(rect.x) * 4;
  for (int ty = 0; ty < rect.height; ty += kTile) {
    const int rows = std::min(kTile, rect.height - ty);
    int runStart = -1;
    for (int tx = 0; tx < rect.width; tx += kTile) {
      const std::size_t bytes = static_cast<std::size_t>(std::min(kTile, rect.width - tx)) * 4;
      const auto to = [&](int r) { return origin + static_cast<std::size_t>(ty + r) * frameStride + tx * 4; };
      const auto from = [&](int r) { return image + static_cast<std::size_t>(ty + r) * imageStride + tx * 4; };
      bool differs = false;
      for (int r = 0; r < rows && !differs; ++r) differs = std::memcmp(to(r), from(r), bytes) != 0;
      if (differs) {
        for (int r = 0; r < rows; ++r) std::memcpy(to(r), from(r), bytes);
        if (runStart < 0) runStart = tx;
      } else if (runStart >= 0) {
        // Neighbouring changed tiles of a band go out as one rectangle.
        changed.push_back({rect.x + runStart, rect.y + ty, tx - runStart, rows});
        runStart = -1;
      }
    }
    if (runStart >= 0) changed.push_back({rect.x + runStart, rect.y + ty, rect.width - runStart, rows});
  }
  return true;
}

}  // namespace nvnc
