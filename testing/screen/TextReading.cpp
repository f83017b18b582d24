#include "TextReading.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace norvale::testing {
namespace {

// Light text on dark bars is read poorly. A pixel lies on such a bar when
// most pixels of the square around it are dark (the light strokes of the
// text on it are the fewer), and is then inverted.
constexpr int cNeighbourhood = 9;  // half the side of the square looked at
constexpr int cDark = 110;         // grey values below this are dark
constexpr int cEnlargement = 3;
// On an inverted bar grey values at or below the first become black, at or
// above the second white.
constexpr int cBlackLevel = 40;
constexpr int cWhiteLevel = 185;

}  // namespace

QImage preparedForReading(const QImage& picture)
{
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const int w = grey.width(), h = grey.height();
  // Dark pixels counted over rectangles through a summed-area table.
  std::vector<int> sums(static_cast<std::size_t>(w + 1) * (h + 1), 0);
  auto at = [&](int x, int y) -> int& { return sums[static_cast<std::size_t>(y) * (w + 1) + x]; };
  for (int y = 0; y < h; ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < w; ++x) at(x + 1, y + 1) = (row[x] < cDark ? 1 : 0) + at(x, y + 1) + at(x + 1, y) - at(x, y);
  }
  QImage out(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y) {
    const uchar* in = grey.constScanLine(y);
    uchar* row = out.scanLine(y);
    const int top = std::max(0, y - cNeighbourhood), bottom = std::min(h, y + cNeighbourhood + 1);
    for (int x = 0; x < w; ++x) {
      const int left = std::max(0, x - cNeighbourhood), right = std::min(w, x + cNeighbourhood + 1);
      const int dark = at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
      const bool onDarkBar = 2 * dark > (right - left) * (bottom - top);
      // An inverted bar turns mid-grey; its levels are spread so that it
      // turns white like the window's light background. Elsewhere the
      // grey of thin strokes and dots stays as it is.
      row[x] = onDarkBar ? uchar(std::clamp((255 - in[x] - cBlackLevel) * 255 / (cWhiteLevel - cBlackLevel), 0, 255))
                         : in[x];
    }
  }
  return out.scaled(w * cEnlargement, h * cEnlargement, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Reading readText(const QImage& picture, TextLayout layout)
{
  Reading reading;
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/reading-XXXXXX"));
  const QString input = folder.filePath(QStringLiteral("picture.png"));
  if (!folder.isValid() || !preparedForReading(picture).save(input, "PNG")) {
    reading.error = QStringLiteral("cannot write the picture for the reader");
    return reading;
  }
  QProcess reader;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  reader.setProcessEnvironment(environment);
  // Tesseract's page segmentation modes for the three layouts.
  const QString mode = layout == TextLayout::Line    ? QStringLiteral("7")
                       : layout == TextLayout::Block ? QStringLiteral("6")
                                                     : QStringLiteral("11");
  reader.start(QStringLiteral("tesseract"), {input, QStringLiteral("stdout"), QStringLiteral("-l"),
                                             QStringLiteral("deu"), QStringLiteral("--psm"), mode});
  if (!reader.waitForStarted() || !reader.waitForFinished(cReadingSeconds * 1000)) {
    reader.kill();
    reader.waitForFinished();
    reading.error = QStringLiteral("tesseract did not run: ") + reader.errorString();
    return reading;
  }
  if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
    reading.error = QStringLiteral("tesseract failed: ") + QString::fromUtf8(reader.readAllStandardError());
    return reading;
  }
  reading.ok = true;
  reading.text = QString::fromUtf8(reader.readAllStandardOutput())
                     .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "))
                     .trimmed();
  return reading;
}

int misreadCharacters(const QString& wanted, const QString& text)
{
  // Edit distance of `wanted` against the best stretch of `text`: the first
  // row is all zeroes (a stretch may start anywhere) and the answer is the
  // least value of the last row (it may end anywhere).
  const int m = static_cast<int>(wanted.size()), n = static_cast<int>(text.size());
  std::vector<int> previous(static_cast<std::size_t>(n) + 1, 0), current(previous.size());
  for (int i = 1; i <= m; ++i) {
    current[0] = i;
    for (int j = 1; j <= n; ++j) {
      const int change = previous[j - 1] + (wanted[i - 1] == text[j - 1] ? 0 : 1);
      current[j] = std::min({change, previous[j] + 1, current[j - 1] + 1});
    }
    std::swap(previous, current);
  }
  return *std::min_element(previous.begin(), previous.end());
}

bool holdsText(const QString& text, const QString& wanted)
{
  return misreadCharacters(wanted, text) * 10 <= wanted.size();
}

}  // namespace norvale::testing
