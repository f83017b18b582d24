// PNG encoding of a 1920 x 1080 screenshot-like picture into a file: the
// bitmap's true-colour writer against QImage's PNG writer on the same
// pixels. The file sizes are reported as counters.
#include "graphic/Bitmap.h"

#include "ScreenshotPicture.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string scratch(const char* name)
{
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_" + std::to_string(getpid()) + name;
}

double fileSize(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

void BM_SaveTrueColorPNGFile(benchmark::State& state)
{
  const auto picture = benchpicture::screenshot();
  const std::string path = scratch("_ours.png");
  for (auto _ : state)
    if (picture->SaveTrueColorPNGFile(path) != hx::NoError) state.SkipWithError("save failed");
  state.counters["bytes"] = fileSize(path);
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveTrueColorPNGFile)->Unit(benchmark::kMillisecond);

void BM_QImagePng(benchmark::State& state)
{
  const auto picture = benchpicture::screenshot();
  const QImage image(reinterpret_cast<const uchar*>(picture->pixels()), picture->width(), picture->height(),
                     picture->width() * 4, QImage::Format_RGB32);
  const std::string path = scratch("_qt.png");
  for (auto _ : state)
    if (!image.save(QString::fromStdString(path), "PNG")) state.SkipWithError("save failed");
  state.counters["bytes"] = fileSize(path);
  std::remove(path.c_str());
}
BENCHMARK(BM_QImagePng)->Unit(benchmark::kMillisecond);

}  // namespace
