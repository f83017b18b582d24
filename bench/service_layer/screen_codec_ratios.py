#!/usr/bin/env python3
"""Ours against libvncserver's Tight and ZRLE, per frame class and size, from
one run of bench_ScreenCodec in Google Benchmark's JSON format:

  bench_ScreenCodec --benchmark_out=run.json --benchmark_out_format=json
  screen_codec_ratios.py run.json          (or the JSON on standard input)

Every figure comes from the same run, so ours and the references share the
machine's load. With --benchmark_repetitions the medians are used, else
the mean of the runs of a benchmark.

Time is ours encode + decode (enc_ms + dec_ms) against the Tight update's
time from request until the client holds it; "jd/T" is our JPEG and
level-1 deflate stages alone against that whole Tight time. Bytes are
against ZRLE for text and UI, against Tight (at the level whose PSNR is
closest to ours) for photo and video, both shown for every class."""

import json
import statistics
import sys

KINDS = ["text", "ui", "photo", "video", "mixed"]
SIZES = ["1920x1080", "3840x2160"]
# The reference our bytes are held to, and the largest ratio allowed.
BYTE_GOALS = {"text": ("zrle", 0.8), "ui": ("zrle", 0.8), "photo": ("tight", 1.0), "video": ("tight", 1.0)}
STAGES = ["enc_ms", "dec_ms", "classify_ms", "jpeg_ms", "sections_ms", "deflate_ms", "inflate_ms", "read_ms",
          "dct2rgb_ms", "paint_ms"]


def key_of(run_name):
    """("Ours", "text", "3840x2160") from "Ours/text/4K/real_time"."""
    parts = [p for p in run_name.split("/") if p != "real_time"]
    return parts[0], parts[1], SIZES[1] if "4K" in parts[2:] else SIZES[0]


def to_ms(entry):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry.get("time_unit", "ns")]
    return entry["real_time"] * scale


def collect(benchmarks):
    """Per benchmark, its figures (real time in ms as "ms", and its counters)."""
    runs, medians = {}, {}
    for entry in benchmarks:
        if entry.get("error_occurred") or entry.get("skipped"):
            continue
        figures = {k: v for k, v in entry.items() if isinstance(v, (int, float)) and not isinstance(v, bool)}
        figures["ms"] = to_ms(entry)
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[name] = figures
        else:
            runs.setdefault(name, []).append(figures)
    result = {}
    for name, entries in runs.items():
        if name in medians:
            result[key_of(name)] = medians[name]
        else:
            result[key_of(name)] = {k: statistics.mean(e[k] for e in entries if k in e) for k in entries[0]}
    # A run with --benchmark_report_aggregates_only holds the medians alone.
    for name, figures in medians.items():
        result.setdefault(key_of(name), figures)
    return result


def ratio(a, b):
    return a / b if a is not None and b else None


def cell(value, width, digits):
    return f"{value:{width}.{digits}f}" if value is not None else f"{'-':>{width}}"


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    figures = collect(data["benchmarks"])
    rows = [(kind, size) for size in SIZES for kind in KINDS if ("Ours", kind, size) in figures]
    if not rows:
        sys.exit("no Ours/... results in the input")

    print("class  size       ours_ms tight_ms  ours/T  zrle_ms  psnr_o psnr_T   ours_B   tight_B    zrle_B"
          "  B/zrle B/tight   jd/T  goals")
    for kind, size in rows:
        ours = figures[("Ours", kind, size)]
        tight = figures.get(("VncTightJpeg", kind, size), {})
        zrle = figures.get(("VncZrle", kind, size), {})
        ours_ms = ours["enc_ms"] + ours["dec_ms"]
        time_ratio = ratio(ours_ms, tight.get("ms"))
        by_zrle, by_tight = ratio(ours["bytes"], zrle.get("bytes")), ratio(ours["bytes"], tight.get("bytes"))
        stages = ratio(ours["jpeg_ms"] + ours["deflate_ms"], tight.get("ms"))
        goals = []
        if time_ratio is not None and "psnr" in tight:
            met = time_ratio <= 1.0 and ours["psnr"] >= tight["psnr"] - 0.05
            goals.append("time " + ("ok" if met else "over"))
        if kind in BYTE_GOALS:
            reference, limit = BYTE_GOALS[kind]
            value = by_zrle if reference == "zrle" else by_tight
            if value is not None:
                goals.append("bytes " + ("ok" if value <= limit else "over"))
        print(f"{kind:6} {size:9} {cell(ours_ms, 8, 1)} {cell(tight.get('ms'), 8, 1)} {cell(time_ratio, 7, 2)}"
              f" {cell(zrle.get('ms'), 8, 1)} {cell(ours['psnr'], 7, 2)} {cell(tight.get('psnr'), 6, 2)}"
              f" {cell(ours['bytes'], 8, 0)} {cell(tight.get('bytes'), 9, 0)} {cell(zrle.get('bytes'), 9, 0)}"
              f" {cell(by_zrle, 7, 2)} {cell(by_tight, 7, 2)} {cell(stages, 6, 2)}  {', '.join(goals)}")

    print()
    print("class  size      " + "".join(f"{s[:-3]:>10}" for s in STAGES) + "   (ours, ms per frame)")
    for kind, size in rows:
        ours = figures[("Ours", kind, size)]
        print(f"{kind:6} {size:9} " + "".join(cell(ours.get(s), 10, 2) for s in STAGES))


if __name__ == "__main__":
    main()
