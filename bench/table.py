#!/usr/bin/env python3
"""Prints one table of the benchmarks' JSON reports (bench/Report.h's counters): per baseline a line with
the engine's figure, the baseline's and their ratio; per figure of its own a line without a ratio. The last
column says what the engine's design sets about a figure, where its benchmark names it (the label's text
after " | "): those ratios are the design's, the others are ours to improve."""
import json
import sys


def rows(path):
    with open(path) as f:
        report = json.load(f)
    for run in report.get("benchmarks", []):
        if run.get("run_type") == "aggregate":
            continue
        name = run["name"]
        if run.get("error_occurred"):
            yield (name, "skipped: " + run.get("error_message", ""), "", "", "", "", "")
            continue
        unit, _, bound = run.get("label", "").partition(" | ")
        engine = run.get("engine")
        for key, value in run.items():
            if key.startswith("base:") and engine is not None:
                ratio = engine / value if value else float("nan")
                yield (name, f"{engine:.4g}", key[5:], f"{value:.4g}", f"{ratio:.2f}x", unit, bound)
        for key, value in run.items():
            if key.startswith("info:"):
                yield (name + " " + key[5:], f"{value:.4g}", "", "", "", "", "")


def main():
    table = [("benchmark", "engine", "baseline", "baseline figure", "ratio", "unit", "set by the design")]
    for path in sys.argv[1:]:
        try:
            table.extend(rows(path))
        except (OSError, ValueError) as error:
            table.append((path, f"no report ({error})", "", "", "", "", ""))
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for n, row in enumerate(table):
        print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))


if __name__ == "__main__":
    main()
