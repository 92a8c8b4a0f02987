#!/usr/bin/env python3
"""Markdown tables of a validation study's summary.tsv (as run.sh writes it):
the mean normalised RF ± standard error, then the mean seconds, one row a
condition and one column a method.

    table.py SUMMARY.tsv [--methods REGEX]
"""
import argparse
import re

from tsv import read_rows

VARIANTS = ["", "skip", "distribute", "bytes", "siteboot", "locusboot"]
SCORES = ["vesk2-p1", "vesk2-p2", "vesk2-p3", "svd-r4", "svd-r10", "paralinear"]
METHODS = [f"{score}-{weights}" + (f"-{variant}" if variant else "")
           for score in SCORES for weights in ("best", "all") for variant in VARIANTS] + ["iqtree", "fasttree"]
HEADINGS = {"iqtree": "IQ-TREE", "fasttree": "FastTree"}


def heading(method):
    if method.startswith("vesk2-p"):
        return "P=" + " ".join(method[len("vesk2-p"):].split("-"))
    if method.startswith("svd-r") or method.startswith("paralinear"):
        return " ".join(method.split("-"))
    return HEADINGS.get(method, method)


def read_summary(path):
    rows, conditions, methods = {}, [], []
    for row in read_rows(path):
        if row["condition"] not in conditions:
            conditions.append(row["condition"])
        if row["method"] not in methods:
            methods.append(row["method"])
        rows[row["condition"], row["method"]] = row
    methods = [m for m in METHODS if m in methods] + [m for m in methods if m not in METHODS]
    return conditions, methods, rows


def replicates(present):
    """The replicates of a condition, or their range where the methods have
    not all reached the same number."""
    counts = sorted({int(row["replicates"]) for row in present})
    return str(counts[0]) if len(counts) == 1 else f"{counts[0]}–{counts[-1]}"


def markdown(conditions, methods, rows, cell, with_replicates):
    first = ["condition"] + (["reps"] if with_replicates else [])
    lines = ["| " + " | ".join(first + [heading(m) for m in methods]) + " |",
             "|" + "---|" * (len(first) + len(methods))]
    for condition in conditions:
        present = [rows[condition, m] for m in methods if (condition, m) in rows]
        start = [f"`{condition}`"] + ([replicates(present)] if with_replicates else [])
        cells = [cell(rows[condition, m]) if (condition, m) in rows else "" for m in methods]
        lines.append("| " + " | ".join(start + cells) + " |")
    return "\n".join(lines)


def rf_cell(row):
    error = "–" if row["se_nrf"] == "nan" else f"{float(row['se_nrf']):.3f}"
    return f"{float(row['mean_nrf']):.3f} ± {error}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("summary", help="summary.tsv of run.sh")
    parser.add_argument("--methods", default="", help="a regular expression choosing the methods shown")
    args = parser.parse_args()
    conditions, methods, rows = read_summary(args.summary)
    methods = [m for m in methods if re.search(args.methods, m)]
    print(markdown(conditions, methods, rows, rf_cell, True))
    print()
    print(markdown(conditions, methods, rows, lambda row: row["mean_seconds"], False))


if __name__ == "__main__":
    main()
