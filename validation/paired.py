#!/usr/bin/env python3
"""Each method on alignments with missing data against the same alignments
without it: for every condition NAME of a results.tsv whose twin NAME-clean
is there too, and every method, over the replicates the method has in both
and IQ-TREE has in NAME, the mean normalised RF without and with the missing
data, their difference (± standard error of the paired differences), and the
method's distance from IQ-TREE on the same alignments with missing data
(± standard error).

    paired.py RESULTS.tsv [--methods REGEX] [--markdown]

The targets of the study (validation/README.md): a difference of at most --clean-margin (0.02), and
a mean with missing data at most IQ-TREE's + --iqtree-margin (0.05).
"""
import argparse
import collections
import math
import re

from tsv import read_rows


def read_results(path):
    """{(condition, method): {replicate: nrf}} and the methods in order."""
    nrf = collections.defaultdict(dict)
    methods = []
    for row in read_rows(path):
        if row["method"] not in methods:
            methods.append(row["method"])
        if row["nrf"] != "NA":
            nrf[row["condition"], row["method"]][row["replicate"]] = float(row["nrf"])
    return nrf, methods


def mean_and_error(values):
    n = len(values)
    mean = sum(values) / n
    if n < 2:
        return mean, float("nan")
    return mean, math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1) / n)


def comparisons(nrf, methods, clean_margin, iqtree_margin):
    conditions = []
    for condition, _ in nrf:
        if (condition + "-clean", "iqtree") in nrf and condition not in conditions:
            conditions.append(condition)
    for condition in conditions:
        iqtree = nrf[condition, "iqtree"]
        for method in methods:
            missing = nrf.get((condition, method), {})
            clean = nrf.get((condition + "-clean", method), {})
            pairs = sorted(set(missing) & set(clean) & set(iqtree))
            if not pairs:
                continue
            clean_mean, _ = mean_and_error([clean[r] for r in pairs])
            missing_mean, _ = mean_and_error([missing[r] for r in pairs])
            difference, difference_error = mean_and_error([missing[r] - clean[r] for r in pairs])
            iqtree_mean, _ = mean_and_error([iqtree[r] for r in pairs])
            above, above_error = mean_and_error([missing[r] - iqtree[r] for r in pairs])
            yield {
                "condition": condition, "method": method, "pairs": len(pairs),
                "clean": clean_mean, "missing": missing_mean,
                "difference": difference, "se_difference": difference_error,
                "iqtree": iqtree_mean, "above_iqtree": above, "se_above_iqtree": above_error,
                "within_clean": difference <= clean_margin + 1e-9,
                "within_iqtree": above <= iqtree_margin + 1e-9,
            }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", help="results.tsv of run.sh")
    parser.add_argument("--methods", default="", help="a regular expression choosing the methods shown")
    parser.add_argument("--markdown", action="store_true", help="a Markdown table, not TSV")
    parser.add_argument("--clean-margin", type=float, default=0.02)
    parser.add_argument("--iqtree-margin", type=float, default=0.05)
    args = parser.parse_args()
    nrf, methods = read_results(args.results)
    methods = [m for m in methods if re.search(args.methods, m)]
    rows = list(comparisons(nrf, methods, args.clean_margin, args.iqtree_margin))
    met = {True: "met", False: "missed"}
    if args.markdown:
        print("| condition | method | pairs | clean | missing | missing − clean | IQ-TREE | missing − IQ-TREE "
              f"| ≤ clean + {args.clean_margin} | ≤ IQ-TREE + {args.iqtree_margin} |")
        print("|" + "---|" * 10)
        for r in rows:
            print(f"| `{r['condition']}` | {r['method']} | {r['pairs']} | {r['clean']:.3f} | {r['missing']:.3f} "
                  f"| {r['difference']:+.3f} ± {r['se_difference']:.3f} | {r['iqtree']:.3f} "
                  f"| {r['above_iqtree']:+.3f} ± {r['se_above_iqtree']:.3f} "
                  f"| {met[r['within_clean']]} | {met[r['within_iqtree']]} |")
        return
    columns = ["condition", "method", "pairs", "clean", "missing", "difference", "se_difference",
               "iqtree", "above_iqtree", "se_above_iqtree", "within_clean", "within_iqtree"]
    print("\t".join(columns))
    for r in rows:
        print("\t".join(f"{r[c]:.4f}" if isinstance(r[c], float) else
                        met[r[c]] if isinstance(r[c], bool) else str(r[c]) for c in columns))


if __name__ == "__main__":
    main()
