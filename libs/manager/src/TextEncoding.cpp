#include "TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string_view>

namespace hx {
namespace {

QByteArrayView upToZero(const std::string& text)
{
  const std::string_view view(text.c_str());
  return QByteArrayView(view.data(), static_cast<qsizetype>(view.size()));
}

std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

}  // namespace

std::string AnsiToUtf8(const std::string& text) { return toStd(QString::fromLocal8Bit(upToZero(text)).toUtf8()); }

std::string Utf8ToAnsi(const std::string& text) { return toStd(QString::fromUtf8(upToZero(text)).toLocal8Bit()); }

}  // namespace hx
