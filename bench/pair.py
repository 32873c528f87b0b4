#!/usr/bin/env python3
"""Runs benchmark binaries in turn, pinned to the same cores, and prints the
medians of their figures side by side with the machine's load.

Each binary (a build before a change and one after it, say) is run --runs
times with the same --filter, alternately, so that both see the same load.
Peers that a binary measures in the same run (sox, a plain write, a deep
copy...) are reported beside its own rows. With --growth, the rows named
"<name>/<size>" also get the growth exponent of their time against the
first argument (log time / log size between the smallest and largest size,
and the least-squares slope over all the sizes).

  bench/pair.py --cores 4-7 --runs 5 --filter 'Save_Sized|PlainWrite_Sized' \\
      before=/tmp/bench_before after=build/release/bench/session-files/bench_session_files
"""

import argparse
import json
import math
import os
import re
import statistics
import subprocess
import sys


def run_once(binary, filter_regex, cores, extra):
    cmd = ["taskset", "-c", cores, binary, "--benchmark_format=json", "--benchmark_filter=" + filter_regex] + extra
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{binary} failed ({done.returncode}):\n{done.stderr[-2000:]}")
    return json.loads(done.stdout)


def figures(row):
    out = {"time": row.get("real_time"), "unit": row.get("time_unit", "")}
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations", "real_time",
            "cpu_time", "time_unit", "family_index", "per_family_instance_index", "aggregate_name", "label",
            "error_occurred", "error_message"}
    out["cpu"] = row.get("cpu_time")
    for key, value in row.items():
        if key not in skip and isinstance(value, (int, float)):
            out[key] = value
    # Google Benchmark's bytes_per_second is taken over CPU time; for a row
    # that waits on the disk the rate that counts is over real time.
    seconds = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}.get(out["unit"])
    if "MB" in out and seconds and out["time"]:
        out["MB_per_s"] = out["MB"] / (out["time"] * seconds)
    return out


def slope(points):
    xs = [math.log(x) for x, _ in points]
    ys = [math.log(y) for _, y in points]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cores", default="4-7")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--filter", default=".")
    parser.add_argument("--growth", action="store_true")
    parser.add_argument("--arg", action="append", default=[], help="passed to every binary")
    parser.add_argument("binaries", nargs="+", help="label=path")
    args = parser.parse_args()

    labelled = [b.split("=", 1) if "=" in b else (os.path.basename(b), b) for b in args.binaries]
    results = {label: {} for label, _ in labelled}
    load_before = os.getloadavg()
    for _ in range(args.runs):
        for label, path in labelled:
            for row in run_once(path, args.filter, args.cores, args.arg)["benchmarks"]:
                if row.get("run_type") == "aggregate" or row.get("error_occurred"):
                    continue
                results[label].setdefault(row["name"], []).append(figures(row))
    load_after = os.getloadavg()

    print(f"cores {args.cores}, {args.runs} runs each, medians; load average before "
          f"{load_before[0]:.1f}/{load_before[1]:.1f}/{load_before[2]:.1f}, after "
          f"{load_after[0]:.1f}/{load_after[1]:.1f}/{load_after[2]:.1f} on {os.cpu_count()} CPUs")
    for label, rows in results.items():
        print(f"\n== {label}")
        for name, runs in rows.items():
            keys = [k for k in runs[0] if k != "unit"]
            medians = {k: statistics.median(r[k] for r in runs if r.get(k) is not None) for k in keys}
            rest = "  ".join(f"{k}={medians[k]:.4g}" for k in keys if k not in ("time", "cpu"))
            print(f"  {name:<60} {medians['time']:>10.4g} {runs[0]['unit']:<3} cpu {medians['cpu']:.4g}  {rest}")
        if args.growth:
            families = {}
            for name, runs in rows.items():
                m = re.match(r"^([^/]+)/(\d+)", name)
                if m:
                    families.setdefault(m.group(1), []).append(
                        (int(m.group(2)), statistics.median(r["time"] for r in runs)))
            for family, points in families.items():
                points.sort()
                if len(points) < 2:
                    continue
                (x0, y0), (x1, y1) = points[0], points[-1]
                ends = math.log(y1 / y0) / math.log(x1 / x0)
                print(f"  growth {family}: exponent {ends:.3f} from {x0} to {x1} "
                      f"(least squares over {len(points)} sizes {slope(points):.3f})")


if __name__ == "__main__":
    main()
