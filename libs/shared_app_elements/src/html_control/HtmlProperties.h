#pragma once
// application::presentation::UI::HtmlProperties: the window that a web page
// asks for in the meta tags of its HTML text (size, placement, decoration,
// window type, title, colour key, lifetime). retrieve fetches the page
// through the web-access service and completeProperties reads the tags and
// places the window's rectangle around a centre point.
//
// A tag is found as <meta name="…" content="…"> with name first, both in
// double quotes; blanks outside quoted passages do not count, tabs and line
// breaks do. Missing or malformed tags never fail: they give the values of
// the tag table (0, empty, "CENTER", "NORMAL"). Numbers are read as 64-bit
// values (decimal, 0x hexadecimal or 0 octal, an optional sign) and keep
// their low 32 bits; only a number beyond 64 bits takes its fallback. A
// width or height beyond the coordinates of hx::Rect, or a placement that
// would leave them, gives an empty rectangle.
//
// Thread rule: the thread that calls retrieve (the Qt main thread), where
// the web-access service reports back; no lock. The download's results are
// dropped once the object is gone.
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "ErrorID.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "network/WebAccessService.h"
#include "razad_rand.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPoint;
class QRect;

namespace service {
class ServiceRepository;
}
namespace sl {
class Url;
}

namespace application::presentation::UI {

class HtmlProperties : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
  using Result = boost::function<void(hx::ErrorID)>;

  static constexpr const char* cCenter = "CENTER";
  static constexpr const char* cRandomAroundCenter = "RANDOM_AROUND_CENTER";

  // Empty texts, zero rectangle and numbers, a freshly seeded generator.
  HtmlProperties();
  ~HtmlProperties() override;

  // Fetches the page at `address` (cache age 0) and fills the fields around
  // `center`; `result` hears NoError, hx_CouldNotReadFile for an empty page,
  // or the web-access service's error unchanged (the fields then stay).
  // Without a service repository or web-access service the result is
  // sl_WrongState, queued on the calling thread.
  void retrieve(const sl::Url& address, const Result& result, const hx::Point& center);
  // The download's success: completeProperties over the bytes as text.
  void finished(service::WebAccessService::ByteArrayPtr bytes, const hx::Point& center, const Result& result);
  // Reads the tags of `page` and reports NoError; an empty page reports
  // hx_CouldNotReadFile and changes nothing. Logs the rectangle at
  // LogProfile as "widget pos: " with its text.
  void completeProperties(const std::string& page, const hx::Point& center, const Result& result);

  // The page without its blanks outside double-quoted passages (a double
  // quote after a backslash neither opens nor closes one).
  static std::vector<char> compact(const std::string& page);
  // The content of the tag `name` in compacted text, without spaces at
  // either end; empty when there is none.
  static std::string getMeta(const std::vector<char>& compacted, const std::string& name);
  // As above, `fallback` when the content is empty.
  static std::string getMeta(const std::vector<char>& compacted, const std::string& name,
                             const std::string& fallback);
  static std::uint32_t getMetaAsUInt(const std::vector<char>& compacted, const std::string& name,
                                     std::uint32_t fallback);
  // The number rule above; `fallback` only for a number beyond 64 bits.
  static std::uint32_t asUInt(const std::string& text, std::uint32_t fallback);

  // The centre of the screen under the mouse pointer (the primary screen
  // when the pointer is on none); (0, 0) without screens.
  static hx::Point splashCenterPos();
  // The same choice over a screen list (primary first, Qt's rectangles with
  // inclusive right and bottom edges): ((x1 + x2) / 2, (y1 + y2) / 2).
  static hx::Point centerOfScreenUnder(const QPoint& pointer, const std::vector<QRect>& screens);

  // The web-access service of the service repository; null without either.
  SmartPtr<service::WebAccessService> accessService() const;
  void setServiceRepository(service::ServiceRepository* repository) { mServiceRepository = repository; }

  std::string url;
  hx::Rect rect;
  std::uint32_t chrome = 0;
  bool hasSystemChrome = false;
  std::string title;
  std::string type;
  std::uint32_t colorkey = 0;
  std::uint32_t lifetimeMs = 0;
  std::string position;

private:
  // rect moved by the placement rule of `position` around `center`.
  void place(const hx::Point& center);
  // One coordinate of a random centre around c.
  std::int64_t randomAround(std::int32_t c);

  hx::razad_rand mRandom;
  service::ServiceRepository* mServiceRepository = nullptr;
  // Watched by the download's callbacks: gone with the object.
  std::shared_ptr<HtmlProperties*> mAlive;
};

}  // namespace application::presentation::UI
