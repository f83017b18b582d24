#pragma once
// nvnc::ScreenCapture: the served area of the root window as pixels. It
// follows what changed through an XDamage object on the root window, reads
// only the damaged rectangles through one XShm segment (the whole area
// after a new area) and copies into the framebuffer only the tiles of them
// whose pixels differ, cut to the damage: an unchanged screen is neither
// read nor compared.
//
// Thread rule: the thread that owns the X connection drives it.
#include "control/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;
struct _XImage;
struct XShmSegmentInfo_;

namespace nvnc {

// The pixel layout of the framebuffer, taken from the X visual: 32 bits per
// pixel, 8 bits per colour at the given shifts.
struct PixelLayout {
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
  bool bigEndian = false;
};

class ScreenCapture {
public:
  // Side of the square tiles compared between captures.
  static constexpr int kTile = 64;

  explicit ScreenCapture(Display* display);
  ~ScreenCapture();
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Checks the extensions and the visual and starts following damage.
  // False with the reason when XShm or XDamage is missing or the root
  // visual is not 24-bit true colour at 32 bits per pixel.
  bool open(std::string& error);
  const PixelLayout& layout() const { return mLayout; }

  // The root window's size as the server reports it now.
  void screenSize(int& width, int& height) const;

  // Serves `area` (already cut to the screen) from now on: a new XShm image
  // of its size. False with the reason when the image cannot be made.
  bool setArea(const Rect& area, std::string& error);
  const Rect& area() const { return mArea; }

  // Takes damage events; true when the event was one.
  bool handleEvent(const _XEvent& event);
  // Something on the screen changed since the last capture.
  bool dirty() const { return mDirty; }
  void markDirty() { mDirty = true; }

  // Reads what was damaged since the last capture (the whole area after
  // setArea()) and copies the tiles that differ into `frame` (the area's
  // width x height pixels, 4 bytes each, rows without padding); their
  // rectangles (area coordinates) go to `changed`. False when the X server
  // refused a read.
  bool capture(std::uint8_t* frame, std::vector<Rect>& changed);

  // More damaged rectangles than this are read as their bounding box: each
  // read is a round trip to the X server.
  static constexpr int kMaxReads = 16;

private:
  void dropImage();
  // The damaged rectangles in area coordinates, the damage taken away.
  std::vector<Rect> takeDamage();
  // Reads `rect` (area coordinates) and copies its differing tiles.
  bool captureRect(const Rect& rect, std::uint8_t* frame, std::vector<Rect>& changed);

  Display* mDisplay;
  unsigned long mRoot = 0;
  int mDamageEvent = -1;
  unsigned long mDamage = 0;
  // Receives the damage region at each capture.
  unsigned long mDamageParts = 0;
  PixelLayout mLayout;
  Rect mArea;
  _XImage* mImage = nullptr;
  XShmSegmentInfo_* mShm = nullptr;
  bool mDirty = true;
  // The next capture reads the whole area: its pixels are not known yet.
  bool mWholeArea = true;
};

}  // namespace nvnc
