#pragma once
// The Linux clipboard's mapping between the peers' format names and MIME
// data: "air:text" <-> "text/plain;charset=utf-8" (its trailing zero byte
// dropped towards Qt, added towards the peer), "air:html" <-> "text/html",
// "air:rtf" <-> "text/rtf", "air:url" and "air:file list" <-> "text/uri-list"
// (a list of only file: URIs is a file list, any other a URL), "air:bitmap"
// <-> "image/png", and the marker of content this program placed by
// reference as a MIME type of its own. The bytes only need to agree between
// two instances of the program.
//
// Pure functions; QMimeData objects belong to the caller.
// Bad input: invalid UTF-8 becomes replacement characters in the text;
// unknown format names and MIME types are skipped.
#include "clipboard/ClipboardFormats.h"

#include <QString>
#include <QStringList>

#include <string>

class QMimeData;

namespace service::clipboard_unix {

inline constexpr const char* cTextMime = "text/plain;charset=utf-8";
inline constexpr const char* cPlainTextMime = "text/plain";
inline constexpr const char* cHtmlMime = "text/html";
inline constexpr const char* cRtfMime = "text/rtf";
inline constexpr const char* cUriListMime = "text/uri-list";
inline constexpr const char* cPngMime = "image/png";
inline constexpr const char* cPreservedMime = "application/x-tirem-preserved";

// The format a MIME type carries; empty for none.
std::string formatOfMimeType(const QString& mimeType);
// The MIME types under which content placed by reference offers the
// formats, the marker's own type included when the marker is listed.
QStringList mimeTypesOf(const FormatList& formats);
// Puts one format's bytes from the peer into the MIME data.
void putFormat(QMimeData& mime, const std::string& format, const std::string& bytes);
// The formats the MIME data holds, in the order of the names above.
FormatList formatsOf(const QMimeData& mime);
// The bytes of one format as the peer gets them; false when the data lacks it.
bool bytesOf(const QMimeData& mime, const std::string& format, std::string& out);

}  // namespace service::clipboard_unix
