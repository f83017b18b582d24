// A peer's bytes of one format put into the desktop clipboard's MIME data.
// The first byte picks the format, the rest are the bytes. Nothing may
// crash; the MIME data lists the format it was given; and reading it back
// gives the peer's bytes: exactly for HTML, rich text and pictures, for text
// its UTF-8 (invalid sequences replaced) without a trailing zero, plus the
// zero; a URI list comes back as its valid URLs in Qt's form, which a second
// pass keeps.
#include "clipboard/unix/MimeConversion.h"

#include <QMimeData>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace F = service::ClipboardFormats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const char* const formats[] = {F::TEXT_FORMAT, F::HTML_FORMAT,   F::RICH_TEXT_FORMAT,
                                        F::URL_FORMAT,  F::FILE_LIST_FORMAT, F::BITMAP_FORMAT};
  if (size == 0) return 0;
  const std::string format = formats[data[0] % (sizeof formats / sizeof formats[0])];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  QMimeData mime;
  service::clipboard_unix::putFormat(mime, format, bytes);
  const service::FormatList listed = service::clipboard_unix::formatsOf(mime);
  const bool isList = format == F::URL_FORMAT || format == F::FILE_LIST_FORMAT;
  if (isList) {
    if (!service::containsFormat(listed, F::URL_FORMAT) && !service::containsFormat(listed, F::FILE_LIST_FORMAT))
      std::abort();
  } else if (!service::containsFormat(listed, format)) {
    std::abort();
  }
  std::string back;
  if (!service::clipboard_unix::bytesOf(mime, format, back)) std::abort();
  if (format == F::TEXT_FORMAT) {
    QByteArray text(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (text.endsWith('\0')) text.chop(1);
    const QByteArray utf8 = QString::fromUtf8(text).toUtf8();
    if (back != std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())) + '\0') std::abort();
  } else if (isList) {
    QMimeData again;
    service::clipboard_unix::putFormat(again, format, back);
    std::string twice;
    if (!service::clipboard_unix::bytesOf(again, format, twice) || twice != back) std::abort();
  } else if (back != bytes) {
    std::abort();
  }
  return 0;
}
