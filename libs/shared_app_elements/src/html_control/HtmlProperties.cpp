#include "html_control/HtmlProperties.h"

#include "delegate/bind_w_args.h"
#include "html_control/WindowVocabulary.h"
#include "log/FullLog.h"
#include "service/ServiceRepository.h"
#include "StringUtils.h"
#include "threading/Post.h"
#include "transport/Url.h"
#include "UiTools/Monitors.h"

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <sstream>
#include <string>

namespace application::presentation::UI {
namespace {

constexpr std::uint32_t cFallbackWidth = 200;
constexpr std::uint32_t cFallbackHeight = 200;
constexpr std::uint32_t cFallbackColorKey = 0xff00ff;
constexpr std::uint32_t cFallbackLifetimeMs = 6000;

bool fitsCoordinate(std::int64_t value)
{
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

int digitValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

HtmlProperties::HtmlProperties()
    : rect(0, 0, 0, 0), mRandom(hx::razad_rand::create()), mAlive(std::make_shared<HtmlProperties*>(this))
{
}

HtmlProperties::~HtmlProperties()
{
  mAlive.reset();
  disconnect_all();
}

SmartPtr<service::WebAccessService> HtmlProperties::accessService() const
{
  if (mServiceRepository == nullptr) return SmartPtr<service::WebAccessService>();
  return mServiceRepository->instance<service::WebAccessService>();
}

void HtmlProperties::retrieve(const sl::Url& address, const Result& result, const hx::Point& center)
{
  url = address.toString();
  const SmartPtr<service::WebAccessService> web = accessService();
  if (!web) {
    HX_LOG(hx::LogError) << "HtmlProperties: no web access service to load '" << url << "'";
    hx::threading::post2current(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(result, hx::sl_WrongState)));
    return;
  }
  const std::weak_ptr<HtmlProperties*> alive = mAlive;
  web->download(
      QUrl(QString::fromStdString(url)), 0,
      [alive, center, result](service::WebAccessService::ByteArrayPtr bytes) {
        if (const std::shared_ptr<HtmlProperties*> self = alive.lock()) (*self)->finished(bytes, center, result);
      },
      [alive, result](hx::ErrorID error) {
        if (alive.lock() && result) result(error);
      });
}

void HtmlProperties::finished(service::WebAccessService::ByteArrayPtr bytes, const hx::Point& center,
                              const Result& result)
{
  completeProperties(bytes ? bytes->toStdString() : std::string(), center, result);
}

void HtmlProperties::completeProperties(const std::string& page, const hx::Point& center, const Result& result)
{
  if (page.empty()) {
    if (result) result(hx::hx_CouldNotReadFile);
    return;
  }
  const std::vector<char> compacted = compact(page);

  const std::uint32_t width = getMetaAsUInt(compacted, "width", cFallbackWidth);
  const std::uint32_t height = getMetaAsUInt(compacted, "height", cFallbackHeight);
  if (fitsCoordinate(width) && fitsCoordinate(height))
    rect = hx::Rect(0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  else
    rect = hx::Rect(0, 0, 0, 0);

  position = getMeta(compacted, "position", cCenter);
  place(center);
  HX_LOG(hx::LogProfile) << "widget pos: " << rect;

  chrome = 0;
  std::deque<std::string> pieces;
  std::str_split(pieces, getMeta(compacted, "chrome"), " ,|", " \r\n\t");
  for (const std::string& piece : pieces) {
    std::istringstream word(piece);
    app_elements::window::CHROME bit = app_elements::window::NONE;
    // The whole piece must be the name: a stream word ends at any white space.
    if (word >> bit && word.peek() == std::char_traits<char>::eof()) chrome |= bit;
  }

  type = getMeta(compacted, "type", app_elements::window::TYPE::NORMAL);
  title = getMeta(compacted, "title");
  const std::string systemChrome = getMeta(compacted, "hasSystemChrome");
  hasSystemChrome = !systemChrome.empty() && (systemChrome[0] == '1' || systemChrome[0] == 'y' || systemChrome[0] == 'j');
  colorkey = getMetaAsUInt(compacted, "colorkey", cFallbackColorKey);
  lifetimeMs = getMetaAsUInt(compacted, "lifetimeMs", cFallbackLifetimeMs);
  if (result) result(hx::NoError);
}

void HtmlProperties::place(const hx::Point& center)
{
  std::int64_t mx = rect.left;
  std::int64_t my = rect.top;
  if (!rect.isEmpty()) {
    mx = rect.left + (static_cast<std::int64_t>(rect.right) - rect.left) / 2;
    my = rect.top + (static_cast<std::int64_t>(rect.bottom) - rect.top) / 2;
  }
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  if (position == cCenter) {
    dx = center.x - mx;
    dy = center.y - my;
  } else if (position == cRandomAroundCenter) {
    dx = randomAround(center.x) - mx;
    dy = randomAround(center.y) - my;
  } else {
    return;
  }
  const std::int64_t left = rect.left + dx;
  const std::int64_t top = rect.top + dy;
  const std::int64_t right = rect.right + dx;
  const std::int64_t bottom = rect.bottom + dy;
  if (fitsCoordinate(left) && fitsCoordinate(top) && fitsCoordinate(right) && fitsCoordinate(bottom))
    rect = hx::Rect(static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
                    static_cast<std::int32_t>(bottom));
  else
    rect = hx::Rect(0, 0, 0, 0);
}

std::int64_t HtmlProperties::randomAround(std::int32_t c)
{
  // Within a third of the coordinate around it; a screen left of or above
  // the main one (c < 0) takes the same rule on |c| and keeps the sign.
  const std::int64_t amount = c < 0 ? -static_cast<std::int64_t>(c) : c;
  const std::int64_t third = amount / 3;
  std::int64_t offset = 0;
  if (amount > 2) offset = static_cast<std::int64_t>(mRandom.getRand() % static_cast<unsigned long>(2 * third));
  const std::int64_t placed = amount - third + offset;
  return c < 0 ? -placed : placed;
}

std::vector<char> HtmlProperties::compact(const std::string& page)
{
  std::vector<char> out;
  out.reserve(page.size());
  bool quoted = false;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const char c = page[i];
    if (c == '"' && (i == 0 || page[i - 1] != '\\')) quoted = !quoted;
    if (c == ' ' && !quoted) continue;
    out.push_back(c);
  }
  return out;
}

std::string HtmlProperties::getMeta(const std::vector<char>& compacted, const std::string& name)
{
  const std::string pattern = "<metaname=\"" + name + "\"content=\"";
  const auto found = std::search(compacted.begin(), compacted.end(), pattern.begin(), pattern.end());
  if (found == compacted.end()) return std::string();
  const auto begin = found + static_cast<std::ptrdiff_t>(pattern.size());
  // The pattern ends with a double quote, so the character before `end`
  // always lies inside the text.
  auto end = begin;
  while (end != compacted.end() && !(*end == '"' && *(end - 1) != '\\')) ++end;
  return std::str_trim(std::string(begin, end), ' ');
}

std::string HtmlProperties::getMeta(const std::vector<char>& compacted, const std::string& name,
                                    const std::string& fallback)
{
  const std::string content = getMeta(compacted, name);
  return content.empty() ? fallback : content;
}

std::uint32_t HtmlProperties::getMetaAsUInt(const std::vector<char>& compacted, const std::string& name,
                                            std::uint32_t fallback)
{
  return asUInt(getMeta(compacted, name), fallback);
}

std::uint32_t HtmlProperties::asUInt(const std::string& text, std::uint32_t fallback)
{
  std::size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '0') {
    base = 8;
    // "0x" counts as the prefix only when a hexadecimal digit follows;
    // otherwise the number is the 0 before it.
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && digitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    }
  }
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = digitValue(text[i]);
    if (digit >= static_cast<int>(base)) break;
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) / base) return fallback;
    value = value * base + static_cast<unsigned>(digit);
  }
  if (negative) value = 0 - value;
  return static_cast<std::uint32_t>(value);
}

hx::Point HtmlProperties::centerOfScreenUnder(const QPoint& pointer, const std::vector<QRect>& screens)
{
  if (screens.empty()) return hx::Point(0, 0);
  QRect screen = screens.front();
  for (const QRect& candidate : screens)
    if (candidate.contains(pointer)) {
      screen = candidate;
      break;
    }
  // Qt's right and bottom edges are the last pixel's; the sums stay in 64
  // bits before the halving.
  const std::int64_t x = (static_cast<std::int64_t>(screen.left()) + screen.right()) / 2;
  const std::int64_t y = (static_cast<std::int64_t>(screen.top()) + screen.bottom()) / 2;
  return hx::Point(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

hx::Point HtmlProperties::splashCenterPos() { return centerOfScreenUnder(QCursor::pos(), tools::monitors()); }

}  // namespace application::presentation::UI
