// Union and intersection of regions of a few hundred rectangles: hx::Region
// (32-bit boxes) against libX11's region functions on the same inputs, in
// the same run. The ratio of the two times per case is the figure to watch.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "graphic/Rect.h"
#include "graphic/Region.h"

// After our headers: Xlib defines macros and a global `Region`.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Input {
  std::vector<hx::Rect> a;
  std::vector<hx::Rect> b;
};

// Scattered window-sized rectangles on a 4K screen, as invalid areas are.
Input makeInput(int count)
{
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> x(0, 3800);
  std::uniform_int_distribution<int> y(0, 2100);
  std::uniform_int_distribution<int> size(4, 120);
  auto fill = [&](std::vector<hx::Rect>& v) {
    for (int i = 0; i < count; ++i) {
      const int l = x(rng), t = y(rng);
      v.emplace_back(l, t, l + size(rng), t + size(rng));
    }
  };
  Input in;
  fill(in.a);
  fill(in.b);
  return in;
}

hx::Region ours(const std::vector<hx::Rect>& rects)
{
  hx::Region r;
  for (const auto& rect : rects) r.AddRect(rect);
  return r;
}

::Region theirs(const std::vector<hx::Rect>& rects)
{
  ::Region r = XCreateRegion();
  for (const auto& rect : rects) {
    XRectangle xr;
    xr.x = static_cast<short>(rect.left);
    xr.y = static_cast<short>(rect.top);
    xr.width = static_cast<unsigned short>(rect.width());
    xr.height = static_cast<unsigned short>(rect.height());
    XUnionRectWithRegion(&xr, r, r);
  }
  return r;
}

template <bool kUnion>
void BM_Region(benchmark::State& state)
{
  const Input in = makeInput(static_cast<int>(state.range(0)));
  const hx::Region a = ours(in.a);
  const hx::Region b = ours(in.b);
  for (auto _ : state) {
    hx::Region r = kUnion ? a.Union(b) : a.Intersect(b);
    benchmark::DoNotOptimize(r.NumRects());
  }
  state.counters["boxes"] = a.NumRects() + b.NumRects();
}

template <bool kUnion>
void BM_XRegion(benchmark::State& state)
{
  const Input in = makeInput(static_cast<int>(state.range(0)));
  ::Region a = theirs(in.a);
  ::Region b = theirs(in.b);
  for (auto _ : state) {
    ::Region r = XCreateRegion();
    if (kUnion)
      XUnionRegion(a, b, r);
    else
      XIntersectRegion(a, b, r);
    benchmark::DoNotOptimize(XEmptyRegion(r));
    XDestroyRegion(r);
  }
  XDestroyRegion(a);
  XDestroyRegion(b);
}

// Building a region rectangle by rectangle (the common way regions grow).
void BM_RegionBuild(benchmark::State& state)
{
  const Input in = makeInput(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ours(in.a).NumRects());
}

void BM_XRegionBuild(benchmark::State& state)
{
  const Input in = makeInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ::Region r = theirs(in.a);
    benchmark::DoNotOptimize(XEmptyRegion(r));
    XDestroyRegion(r);
  }
}

BENCHMARK_TEMPLATE(BM_Region, true)->Name("Union/hx")->Arg(100)->Arg(300);
BENCHMARK_TEMPLATE(BM_XRegion, true)->Name("Union/X11")->Arg(100)->Arg(300);
BENCHMARK_TEMPLATE(BM_Region, false)->Name("Intersect/hx")->Arg(100)->Arg(300);
BENCHMARK_TEMPLATE(BM_XRegion, false)->Name("Intersect/X11")->Arg(100)->Arg(300);
BENCHMARK(BM_RegionBuild)->Name("Build/hx")->Arg(100)->Arg(300);
BENCHMARK(BM_XRegionBuild)->Name("Build/X11")->Arg(100)->Arg(300);

}  // namespace
