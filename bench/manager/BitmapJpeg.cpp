// JPEG encoding of a 1920 x 1080 screenshot-like picture into a file: the
// bitmap's writer (libjpeg's defaults: quality 75, 4:2:0, accurate DCT)
// against libjpeg-turbo's own tjCompress2 at quality 75 and 4:2:0, with its
// default fast DCT and with the accurate one, each writing its bytes to a
// file.
#include "graphic/Bitmap.h"

#include "ScreenshotPicture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <turbojpeg.h>
#include <unistd.h>

namespace {

std::string scratch(const char* name)
{
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_" + std::to_string(getpid()) + name;
}

void BM_SaveJPGFile(benchmark::State& state)
{
  const auto picture = benchpicture::screenshot();
  const std::string path = scratch("_ours.jpg");
  for (auto _ : state)
    if (picture->SaveJPGFile(path) != hx::NoError) state.SkipWithError("save failed");
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveJPGFile)->Unit(benchmark::kMillisecond);

void BM_TjCompress2(benchmark::State& state)
{
  const auto picture = benchpicture::screenshot();
  const std::string path = scratch("_tj.jpg");
  tjhandle tj = tjInitCompress();
  const int flags = int(state.range(0));
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, reinterpret_cast<const unsigned char*>(picture->pixels()), picture->width(),
                    picture->width() * 4, picture->height(), TJPF_BGRX, &out, &size, TJSAMP_420, 75, flags) != 0)
      state.SkipWithError("compress failed");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(out, 1, size, f);
      std::fclose(f);
    }
    tjFree(out);
  }
  tjDestroy(tj);
  std::remove(path.c_str());
}
BENCHMARK(BM_TjCompress2)->Arg(0)->Arg(TJFLAG_ACCURATEDCT)->Unit(benchmark::kMillisecond);

}  // namespace
