#!/usr/bin/env python3
"""Calibration of branch support: --support local against the bootstrap.

    local_support.py [--quick] [--replicates R] [--first-seed S] [--bootstrap B] [--work DIR] [--out DIR] [--jobs J]

For each condition and replicate (seeds S to S + R - 1, S = 1 by default), simulates an alignment
(validation/simulate.py), assembles its tree with build/vesk2-quartets
--tree --support local (the default score) and, on the conditions marked
for it, again with -b B (site bootstrap), and records each branch of each
estimated tree with its support and whether the true tree has it.

Writes to --out:
- branches.tsv: condition, family, replicate, method, support, true (1/0);
- reliability.tsv: per method and family (and `all`), the branches whose
  support falls in each bin of width 10 (the last bin [90, 100]), their mean
  support and the share true;
- summary.tsv: per method and family, precision (share true of the branches
  with support >= 95, and >= 70) and sensitivity (share of the true tree's
  branches that the estimate has with support >= 95, and >= 70), and the
  largest gap between a bin's mean support and its share true, over bins of
  at least 10 branches.

--quick: two small conditions and two replicates, a check of the pipeline.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import rf  # noqa: E402  (the Newick reader of the validation study)

# name, family, whether the bootstrap runs on it too, simulator arguments.
CONDITIONS = [
    ("tree-random-n12-jc-s1000", "one tree", True, "--taxa 12 --model jc --sites 1000"),
    ("tree-random-n30-gtrg-s1000", "one tree", True, "--taxa 30 --model gtrg --sites 1000"),
    ("tree-balanced-n30-gtrg-s1000", "one tree", False, "--shape balanced --taxa 30 --model gtrg --sites 1000"),
    ("tree-random-n30-gtrg-s10000", "one tree", False, "--taxa 30 --model gtrg --sites 10000"),
    ("tree-random-n30-gtrg-s300", "one tree", False, "--taxa 30 --model gtrg --sites 300"),
    ("coal-n12-high-l100", "coalescent", True, "--taxa 12 --loci 100 --ils high"),
    ("coal-n30-high-l100", "coalescent", False, "--taxa 30 --loci 100 --ils high"),
    ("coal-n12-high-l20", "coalescent", True, "--taxa 12 --loci 20 --ils high"),
    ("missing-n30-gtrg-s1000", "missing data", True,
     "--taxa 30 --model gtrg --sites 1000 --missing 0.05 --gaps 0.05"),
    ("absent-n30-l100", "missing data", False, "--taxa 30 --loci 100 --locus-sites 100 --ils low --absent-taxa 0.3"),
]
QUICK = [
    ("tree-random-n12-jc-s1000", "one tree", True, "--taxa 12 --model jc --sites 1000"),
    ("coal-n12-high-l20", "coalescent", True, "--taxa 12 --loci 20 --ils high"),
]
BIN_WIDTH = 10


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def branches_of(true_path, estimated_path):
    """(support, whether true) of each branch of the estimated tree."""
    true_leaves, true_clades = rf.read_tree(true_path)
    leaves, clades = rf.read_tree(estimated_path)
    truth = rf.bipartitions(true_leaves, true_clades)
    return [(rf.support(label), side in truth) for side, label in rf.bipartitions(leaves, clades).items()]


def one_replicate(args, condition, replicate):
    name, family, bootstrapped, simulation = condition
    prefix = os.path.join(args.work, f"{name}-r{replicate}")
    run([sys.executable, os.path.join(HERE, "simulate.py"), *simulation.split(), "--seed", str(replicate),
         "--out", prefix])
    methods = [("local", ["--support", "local"])]
    if bootstrapped and args.bootstrap > 0:
        methods.append((f"bootstrap{args.bootstrap}", ["-b", str(args.bootstrap)]))
    rows = []
    true_branches = len(rf.bipartitions(*rf.read_tree(prefix + ".tree")))
    for method, options in methods:
        tree = f"{prefix}.{method}.nwk"
        run([args.program, "--quiet", "-t", "1", "--tree", tree, *options, "-o", os.devnull, prefix + ".fa"])
        for support, true in branches_of(prefix + ".tree", tree):
            rows.append((name, family, replicate, method, support, int(true)))
        rows.append((name, family, replicate, method, None, true_branches))
    for path in os.listdir(args.work):
        if path.startswith(f"{name}-r{replicate}."):
            os.remove(os.path.join(args.work, path))
    return rows


def share(part, whole):
    return f"{part / whole:.3f}" if whole else "-"


def tables(rows):
    """The reliability and summary tables, by method and family."""
    groups = {}
    for name, family, replicate, method, support, value in rows:
        for key in ((method, family), (method, "all")):
            group = groups.setdefault(key, {"branches": [], "true_branches": 0})
            if support is None:
                group["true_branches"] += value
            else:
                group["branches"].append((support, value))
    reliability = ["method\tfamily\tbin\tbranches\tmean_support\tshare_true"]
    summary = ["method\tfamily\tbranches\ttrue_branches\tprecision95\tsensitivity95\tprecision70\tsensitivity70"
               "\tlargest_gap"]
    for (method, family), group in sorted(groups.items()):
        branches = group["branches"]
        largest_gap = 0.0
        for low in range(0, 100, BIN_WIDTH):
            high = low + BIN_WIDTH
            inside = [(s, t) for s, t in branches if low <= s < high or (high == 100 and s == 100)]
            if not inside:
                continue
            mean = sum(s for s, _ in inside) / len(inside) / 100
            true = sum(t for _, t in inside) / len(inside)
            if len(inside) >= 10:
                largest_gap = max(largest_gap, abs(mean - true))
            reliability.append(f"{method}\t{family}\t{low}-{high}\t{len(inside)}\t{mean:.3f}\t{true:.3f}")
        cells = [method, family, str(len(branches)), str(group["true_branches"])]
        for threshold in (95, 70):
            above = [t for s, t in branches if s >= threshold]
            cells += [share(sum(above), len(above)), share(sum(above), group["true_branches"])]
        summary.append("\t".join(cells + [f"{largest_gap:.3f}"]))
    return reliability, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--replicates", type=int, default=5)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--bootstrap", type=int, default=100)
    parser.add_argument("--work", default="/tmp/vesk2-local-support")
    parser.add_argument("--out", default=os.path.join(HERE, "results", "local-support"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--program", default=os.path.join(REPOSITORY, "build", "vesk2-quartets"))
    args = parser.parse_args()
    conditions = QUICK if args.quick else CONDITIONS
    replicates = 2 if args.quick else args.replicates
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(one_replicate, args, condition, r)
                   for condition in conditions for r in range(args.first_seed, args.first_seed + replicates)]
        rows = [row for future in futures for row in future.result()]
    with open(os.path.join(args.out, "branches.tsv"), "w") as f:
        f.write("condition\tfamily\treplicate\tmethod\tsupport\ttrue\n")
        for name, family, replicate, method, support, true in rows:
            if support is not None:
                f.write(f"{name}\t{family}\t{replicate}\t{method}\t{support:g}\t{true}\n")
    reliability, summary = tables(rows)
    for file_name, lines in (("reliability.tsv", reliability), ("summary.tsv", summary)):
        with open(os.path.join(args.out, file_name), "w") as f:
            f.write("\n".join(lines) + "\n")
    print("\n".join(summary))


if __name__ == "__main__":
    main()
