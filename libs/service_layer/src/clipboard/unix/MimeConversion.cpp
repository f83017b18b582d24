#include "clipboard/unix/MimeConversion.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace service::clipboard_unix {

namespace F = ClipboardFormats;

namespace {

QByteArray bytesIn(const std::string& bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }
std::string bytesOut(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

bool onlyFileUris(const QByteArray& list)
{
  bool any = false;
  for (const QByteArray& rawLine : list.split('\n')) {
    const QByteArray line = rawLine.trimmed();
    // Comment lines of a URI list name nothing.
    if (line.isEmpty() || line.startsWith('#')) continue;
    any = true;
    if (!QUrl::fromEncoded(line).isLocalFile()) return false;
  }
  return any;
}

bool hasPlainText(const QMimeData& mime)
{
  return mime.hasFormat(QLatin1String(cPlainTextMime)) || mime.hasFormat(QLatin1String(cTextMime));
}

}  // namespace

std::string formatOfMimeType(const QString& mimeType)
{
  if (mimeType == QLatin1String(cTextMime) || mimeType == QLatin1String(cPlainTextMime)) return F::TEXT_FORMAT;
  if (mimeType == QLatin1String(cHtmlMime)) return F::HTML_FORMAT;
  if (mimeType == QLatin1String(cRtfMime)) return F::RICH_TEXT_FORMAT;
  if (mimeType == QLatin1String(cUriListMime)) return F::URL_FORMAT;
  if (mimeType == QLatin1String(cPngMime)) return F::BITMAP_FORMAT;
  if (mimeType == QLatin1String(cPreservedMime)) return F::TIREM_PRESERVED;
  return {};
}

QStringList mimeTypesOf(const FormatList& formats)
{
  QStringList types;
  auto add = [&types](const char* type) {
    if (!types.contains(QLatin1String(type))) types << QLatin1String(type);
  };
  for (const std::string& format : formats) {
    if (format == F::TEXT_FORMAT) {
      add(cPlainTextMime);
      add(cTextMime);
    } else if (format == F::HTML_FORMAT) {
      add(cHtmlMime);
    } else if (format == F::RICH_TEXT_FORMAT) {
      add(cRtfMime);
    } else if (format == F::URL_FORMAT || format == F::FILE_LIST_FORMAT) {
      add(cUriListMime);
    } else if (format == F::BITMAP_FORMAT) {
      add(cPngMime);
    } else if (format == F::TIREM_PRESERVED) {
      add(cPreservedMime);
    }
  }
  return types;
}

void putFormat(QMimeData& mime, const std::string& format, const std::string& bytes)
{
  if (format == F::TEXT_FORMAT) {
    QByteArray text = bytesIn(bytes);
    if (text.endsWith('\0')) text.chop(1);
    mime.setText(QString::fromUtf8(text));
    mime.setData(QLatin1String(cTextMime), mime.text().toUtf8());
  } else if (format == F::HTML_FORMAT) {
    mime.setData(QLatin1String(cHtmlMime), bytesIn(bytes));
  } else if (format == F::RICH_TEXT_FORMAT) {
    mime.setData(QLatin1String(cRtfMime), bytesIn(bytes));
  } else if (format == F::URL_FORMAT || format == F::FILE_LIST_FORMAT) {
    // Only what parses as a URL goes on: Qt rewrites a list in its own
    // form, and a rewritten list must stay as it is when it comes back.
    QList<QUrl> urls;
    for (const QByteArray& rawLine : bytesIn(bytes).split('\n')) {
      const QByteArray line = rawLine.trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
      if (url.isValid()) urls << url;
    }
    mime.setUrls(urls);
  } else if (format == F::BITMAP_FORMAT) {
    mime.setData(QLatin1String(cPngMime), bytesIn(bytes));
  } else if (format == F::TIREM_PRESERVED) {
    mime.setData(QLatin1String(cPreservedMime), QByteArray());
  }
}

FormatList formatsOf(const QMimeData& mime)
{
  FormatList formats;
  // Not hasText: Qt counts a URI list as text too.
  if (hasPlainText(mime)) formats.push_back(F::TEXT_FORMAT);
  if (mime.hasFormat(QLatin1String(cHtmlMime))) formats.push_back(F::HTML_FORMAT);
  if (mime.hasFormat(QLatin1String(cRtfMime))) formats.push_back(F::RICH_TEXT_FORMAT);
  if (mime.hasFormat(QLatin1String(cUriListMime)))
    formats.push_back(onlyFileUris(mime.data(QLatin1String(cUriListMime))) ? F::FILE_LIST_FORMAT : F::URL_FORMAT);
  if (mime.hasFormat(QLatin1String(cPngMime)) || mime.hasImage()) formats.push_back(F::BITMAP_FORMAT);
  if (mime.hasFormat(QLatin1String(cPreservedMime))) formats.push_back(F::TIREM_PRESERVED);
  return formats;
}

bool bytesOf(const QMimeData& mime, const std::string& format, std::string& out)
{
  out.clear();
  if (format == F::TEXT_FORMAT) {
    if (!hasPlainText(mime)) return false;
    const QByteArray utf8 =
        mime.hasFormat(QLatin1String(cTextMime)) ? mime.data(QLatin1String(cTextMime)) : mime.text().toUtf8();
    out = bytesOut(utf8);
    out.push_back('\0');
    return true;
  }
  const char* type = nullptr;
  if (format == F::HTML_FORMAT) type = cHtmlMime;
  if (format == F::RICH_TEXT_FORMAT) type = cRtfMime;
  if (format == F::URL_FORMAT || format == F::FILE_LIST_FORMAT) type = cUriListMime;
  if (format == F::BITMAP_FORMAT) {
    if (mime.hasFormat(QLatin1String(cPngMime))) {
      out = bytesOut(mime.data(QLatin1String(cPngMime)));
      return true;
    }
    if (!mime.hasImage()) return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!qvariant_cast<QImage>(mime.imageData()).save(&buffer, "PNG")) return false;
    out = bytesOut(png);
    return true;
  }
  if (type == nullptr || !mime.hasFormat(QLatin1String(type))) return false;
  out = bytesOut(mime.data(QLatin1String(type)));
  return true;
}

}  // namespace service::clipboard_unix
