#!/usr/bin/env python3
"""Calibration of quartet supports computed from the three split scores.

    calibrate.py [--quick] [--work DIR] [--out DIR] [--jobs J] [--threads T]

Simulates alignments (validation/simulate.py), scores their quartets with
build/vesk2-quartets in every score family, and fits, for each family and
each candidate transform, the one constant k of

    support_i = exp(-k X_i) / sum_j exp(-k X_j)

by the log-likelihood of the split the four taxa show in the true tree
(golden-section search on ln k). X_i is a function of the three scores and
the quartet's sites N, zero for the lowest score s_min:

    ratio   s_i^2 / s_min^2 - 1
    sites   N (s_i^2 - s_min^2)
    linear  sqrt(N) (s_i - s_min)
    quad    N (s_i - s_min)^2
    similarity  sqrt(N) (exp(-s_min) - exp(-s_i))

(similarity: the linear form on exp(-s), the product of the two pairs'
similarities under the paralinear score, whose noise grows with the
distances; an infinite score there gets a finite X, not support 0.)

Fitted on the first replicate of the one-tree conditions with 10^3 and 10^4
sites, evaluated on the second replicate of every size (log-loss, Brier
score, reliability of the best split's support); k is fitted again on each
level of each factor (sites, model, shape, taxa, branch length, missing
data) to show how far it drifts; the coalescent conditions, whose truth is
the species tree's split, are reported apart. Writes constants.tsv,
evaluation.tsv, stability.tsv, reliability.tsv and regions.tsv to --out.

--quick: four small conditions, a check of the whole pipeline in seconds.
"""
import argparse
import array
import concurrent.futures
import math
import os
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
VALIDATION = os.path.dirname(HERE)
REPOSITORY = os.path.dirname(VALIDATION)
sys.path.insert(0, VALIDATION)
import rf  # noqa: E402  (the Newick reader of the validation study)

FAMILIES = {
    "vesk2-p1": ["--score", "vesk2", "-p", "1"],
    "vesk2-p2": ["--score", "vesk2", "-p", "2"],
    "vesk2-p3": ["--score", "vesk2", "-p", "3"],
    "svd-r4": ["--score", "svd", "--rank", "4"],
    "svd-r10": ["--score", "svd", "--rank", "10"],
    "paralinear": ["--score", "paralinear"],
}
FORMS = ("ratio", "sites", "linear", "quad", "similarity")
BINS = (1 / 3, 0.5, 0.7, 0.9, 0.95, 0.99)
LN_K_RANGE = (-30.0, 30.0)
# Supports below this count as this in the log-loss, so that a true split at
# support 0 (an infinite paralinear score, or k infinite) costs 20.7 nats,
# not infinity.
LOG_LOSS_FLOOR = 1e-9
QUARTET_CAP = 2000
TRAIN_SITES = (1000, 10000)
# The likelihood-mapping picture is compared on these (first replicate).
REGION_CONDITIONS = ("tree-n30-random-jc-bl0.05-s10000", "tree-n30-random-gtrg-bl0.05-s10000",
                     "tree-n30-random-jc-bl0.05-s10000-N5", "tree-n30-random-gtrg-bl0.05-s10000-N5",
                     "tree-n30-random-gtrg-bl0.05-s1000")


# --- the conditions ---------------------------------------------------------

def tree_condition(taxa, shape, model, sites, length=0.05, missing=0.0, gaps=0.0):
    name = f"tree-n{taxa}-{shape}-{model}-bl{length:g}-s{sites}"
    twin = name
    if missing:
        name += f"-N{round(100 * missing)}"
    if gaps:
        name += f"-gap{round(100 * gaps)}"
    args = ["--taxa", str(taxa), "--shape", shape, "--model", model,
            "--sites", str(sites), "--branch-length", str(length)]
    if missing:
        args += ["--missing", str(missing)]
    if gaps:
        args += ["--gaps", str(gaps)]
    lack = "none" if not (missing or gaps) else (f"N{round(100 * missing)}" if missing else f"gap{round(100 * gaps)}")
    factors = {"sites": str(sites), "model": model, "shape": shape, "taxa": str(taxa),
               "length": f"{length:g}", "missing": lack}
    # Missing data is drawn after the sites, so a twin's seed gives the same
    # alignment with cells blanked.
    return {"name": name, "twin": twin, "kind": "tree", "args": args, "factors": factors}


def msc_condition(taxa, ils, loci, locus_sites):
    name = f"msc-n{taxa}-random-gtrg-{ils}-l{loci}x{locus_sites}"
    args = ["--taxa", str(taxa), "--model", "gtrg", "--loci", str(loci),
            "--locus-sites", str(locus_sites), "--ils", ils]
    return {"name": name, "twin": name, "kind": "msc", "args": args,
            "factors": {"ils": ils, "taxa": str(taxa)}}


def full_design():
    design = []
    for taxa in (12, 30):
        for shape in ("random", "balanced", "caterpillar"):
            for model in ("jc", "gtrg"):
                for sites in (100, 1000, 10000, 100000):
                    design.append(tree_condition(taxa, shape, model, sites))
    for length in (0.02, 0.3):
        for model in ("jc", "gtrg"):
            for sites in (100, 1000, 10000, 100000):
                design.append(tree_condition(30, "random", model, sites, length=length))
    for taxa in (12, 30):
        for model in ("jc", "gtrg"):
            for sites in (100, 1000, 10000, 100000):
                design.append(tree_condition(taxa, "random", model, sites, missing=0.2))
    for sites in (100, 1000, 10000, 100000):
        design.append(tree_condition(30, "random", "gtrg", sites, gaps=0.2))
    for model in ("jc", "gtrg"):
        design.append(tree_condition(30, "random", model, 10000, missing=0.05))
    for taxa in (12, 30):
        for ils in ("high", "low"):
            design.append(msc_condition(taxa, ils, 100, 500))
    return design


def quick_design():
    return [tree_condition(12, "random", model, sites) for model in ("jc", "gtrg") for sites in (1000, 10000)]


def seed_of(condition, replicate):
    return zlib.crc32(f"{condition['twin']}#{replicate}".encode()) % 1000003 + 1


# --- simulating and scoring ---------------------------------------------------

def run(command):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"calibrate.py: {' '.join(command)} failed: {result.stderr.strip()}")


def prepare(condition, replicate, work, program, threads):
    prefix = os.path.join(work, f"{condition['name']}-r{replicate}")
    seed = seed_of(condition, replicate)
    if not os.path.exists(prefix + ".tree"):
        run([sys.executable, os.path.join(VALIDATION, "simulate.py"), *condition["args"],
             "--seed", str(seed), "--out", prefix])
    for family, options in FAMILIES.items():
        table = f"{prefix}.{family}.tsv"
        if not os.path.exists(table):
            run([program, *options, "--no-progress", "-t", str(threads), "-q", f"random:{QUARTET_CAP}",
                 "-s", str(seed), "-o", table + ".part", prefix + ".fa"])
            os.replace(table + ".part", table)
    return prefix


def true_split_finder(tree_path):
    with open(tree_path) as f:
        leaves, clades = rf.parse(f.read())
    bit = {name: 1 << i for i, name in enumerate(sorted(leaves))}
    masks = [sum(bit[name] for name in below) for below, _ in clades]

    def true_split(a, b, c, d):
        """Index of 12|34, 13|24, 14|23 that the tree shows, or -1 (a star)."""
        four = (bit[a], bit[b], bit[c], bit[d])
        for mask in masks:
            inside = [i for i in range(4) if mask & four[i]]
            if len(inside) == 2:
                pair = inside if 0 in inside else [i for i in range(4) if i not in inside]
                return pair[1] - 1
        return -1

    return true_split


class Scores:
    """The quartets of one alignment in one family: three scores, sites, truth."""

    def __init__(self):
        self.s = (array.array("d"), array.array("d"), array.array("d"))
        self.sites = array.array("d")
        self.truth = array.array("b")

    def __len__(self):
        return len(self.truth)


def read_scores(table, true_split):
    scores = Scores()
    with open(table) as f:
        header = f.readline().rstrip("\n").split("\t")
        columns = [header.index(c) for c in ("score_12_34", "score_13_24", "score_14_23", "sites")]
        for line in f:
            cells = line.rstrip("\n").split("\t")
            truth = true_split(*cells[:4])
            if truth < 0:
                continue
            for i in range(3):
                scores.s[i].append(float(cells[columns[i]]))
            scores.sites.append(float(cells[columns[3]]))
            scores.truth.append(truth)
    return scores


# --- transforms -----------------------------------------------------------------

def exponents(form, s, n):
    """X of the three splits (the lowest 0, infinite for support 0), or None
    when the quartet carries no preference (three infinite scores, or none
    computable)."""
    if any(math.isnan(v) for v in s) or n <= 0:
        return None
    low = min(s)
    if math.isinf(low):
        return None
    if form == "weights":
        raise ValueError("weights have no exponents")
    if form == "ratio":
        if low == 0:
            return [0.0 if v == 0 else math.inf for v in s]
        return [v * v / (low * low) - 1 for v in s]
    if form == "sites":
        return [n * (v * v - low * low) for v in s]
    if form == "linear":
        return [math.sqrt(n) * (v - low) for v in s]
    if form == "quad":
        return [n * (v - low) ** 2 for v in s]
    if form == "similarity":
        return [math.sqrt(n) * (math.exp(-low) - math.exp(-v)) for v in s]
    raise ValueError(form)


def inverse_weights(s):
    """The program's weights: inverse scores normalised."""
    if any(math.isnan(v) for v in s):
        return [1 / 3] * 3
    zeros = [v == 0 for v in s]
    if any(zeros):
        return [z / sum(zeros) for z in zeros]
    inverse = [0.0 if math.isinf(v) else 1 / v for v in s]
    total = sum(inverse)
    return [w / total for w in inverse] if total > 0 else [1 / 3] * 3


def supports(x, k):
    if x is None:
        return [1 / 3] * 3
    if math.isinf(k):
        e = [float(v == 0) for v in x]
    else:
        e = [math.exp(-k * v) for v in x]
    total = sum(e)
    return [v / total for v in e]


class Exponents:
    """Per quartet: the true split's X and the two X above the lowest (0)."""

    def __init__(self):
        self.true = array.array("d")
        self.y1 = array.array("d")
        self.y2 = array.array("d")
        self.blank = 0  # quartets without a preference: log 3 whatever k
        self.lost = 0  # true split at support 0 whatever k

    def add(self, x, truth):
        if x is None:
            self.blank += 1
            return
        if math.isinf(x[truth]):
            self.lost += 1
            return
        ordered = sorted(x)
        self.true.append(x[truth])
        self.y1.append(ordered[1])
        self.y2.append(ordered[2])

    def extend(self, other):
        self.true.extend(other.true)
        self.y1.extend(other.y1)
        self.y2.extend(other.y2)
        self.blank += other.blank
        self.lost += other.lost

    def thinned(self, most):
        if len(self.true) <= most:
            return self
        step = len(self.true) / most
        kept = Exponents()
        for j in range(most):
            i = int(j * step)
            kept.true.append(self.true[i])
            kept.y1.append(self.y1[i])
            kept.y2.append(self.y2[i])
        kept.blank, kept.lost = self.blank, self.lost
        return kept


def negative_log_likelihood(data, k):
    exp, log1p = math.exp, math.log1p
    total = 0.0
    for t, a, b in zip(data.true, data.y1, data.y2):
        total += k * t + log1p(exp(-k * a) + exp(-k * b))
    return total


def fit_k(data):
    """(k, mean log-loss at k, standard error of ln k, whether k is
    identified) by golden section on ln k. Data where the true split always
    has the lowest score alone is separable: the likelihood grows without
    bound in k, and k is reported infinite."""
    if not data.true:
        return math.nan, math.nan, math.nan, False
    if all(t == 0 for t in data.true) and all(a > 0 for a in data.y1):
        return math.inf, 0.0, math.inf, False
    lo, hi = LN_K_RANGE
    ratio = (math.sqrt(5) - 1) / 2
    c, d = hi - ratio * (hi - lo), lo + ratio * (hi - lo)
    fc, fd = negative_log_likelihood(data, math.exp(c)), negative_log_likelihood(data, math.exp(d))
    while hi - lo > 2e-4:
        if fc <= fd:
            hi, d, fd = d, c, fc
            c = hi - ratio * (hi - lo)
            fc = negative_log_likelihood(data, math.exp(c))
        else:
            lo, c, fc = c, d, fd
            d = lo + ratio * (hi - lo)
            fd = negative_log_likelihood(data, math.exp(d))
    ln_k = (lo + hi) / 2
    k = math.exp(ln_k)
    loss = negative_log_likelihood(data, k)
    step = 0.05
    curvature = (negative_log_likelihood(data, math.exp(ln_k + step)) - 2 * loss
                 + negative_log_likelihood(data, math.exp(ln_k - step))) / (step * step)
    error = 1 / math.sqrt(curvature) if curvature > 0 else math.inf
    identified = min(ln_k - LN_K_RANGE[0], LN_K_RANGE[1] - ln_k) > 0.01
    return k, loss / len(data.true), error, identified


# --- the study ------------------------------------------------------------------

class Study:
    def __init__(self, design, replicates, work):
        self.design = design
        self.replicates = replicates
        self.work = work
        self.alignments = []  # (condition, replicate, {family: Scores})

    def load(self):
        for condition in self.design:
            for replicate in self.replicates:
                prefix = os.path.join(self.work, f"{condition['name']}-r{replicate}")
                true_split = true_split_finder(prefix + ".tree")
                tables = {family: read_scores(f"{prefix}.{family}.tsv", true_split) for family in FAMILIES}
                self.alignments.append((condition, replicate, tables))

    def select(self, keep):
        return [(c, r, t) for c, r, t in self.alignments if keep(c, r)]

    @staticmethod
    def quartets(selection, family):
        for _, _, tables in selection:
            scores = tables[family]
            for i in range(len(scores)):
                yield (scores.s[0][i], scores.s[1][i], scores.s[2][i]), scores.sites[i], scores.truth[i]

    def exponent_data(self, selection, family, form):
        data = Exponents()
        for s, n, truth in self.quartets(selection, family):
            data.add(exponents(form, s, n), truth)
        return data


def is_train(condition, replicate):
    return condition["kind"] == "tree" and replicate == 1 and int(condition["factors"]["sites"]) in TRAIN_SITES


def is_test(condition, replicate):
    return condition["kind"] == "tree" and replicate == 2


def evaluate(study, selection, family, form, k):
    """Quartets, mean log-loss, Brier score, reliability rows, and how many
    quartets give the true split a support below LOG_LOSS_FLOOR."""
    bins = [[0, 0.0, 0.0] for _ in BINS]
    quartets, log_loss, brier, infinite = 0, 0.0, 0.0, 0
    for s, n, truth in study.quartets(selection, family):
        if form == "weights":
            p = inverse_weights(s)
        else:
            p = supports(exponents(form, s, n), k)
        quartets += 1
        if p[truth] < LOG_LOSS_FLOOR:
            infinite += 1
        log_loss -= math.log(max(p[truth], LOG_LOSS_FLOOR))
        brier += sum((p[i] - (i == truth)) ** 2 for i in range(3))
        best = max(p)
        winners = [i for i in range(3) if p[i] == best]
        hit = (truth in winners) / len(winners)
        b = max(i for i, edge in enumerate(BINS) if best >= edge - 1e-12)
        bins[b][0] += 1
        bins[b][1] += best
        bins[b][2] += hit
    return {
        "quartets": quartets,
        "log_loss": log_loss / quartets if quartets else math.nan,
        "brier": brier / quartets if quartets else math.nan,
        "ece": sum(abs(b[1] - b[2]) for b in bins) / quartets if quartets else math.nan,
        "infinite": infinite,
        "bins": bins,
    }


def region(p):
    """IQ-TREE's likelihood-mapping region: the nearest of (1,0,0), (1/2,1/2,0)
    and (1/3,1/3,1/3), for the supports sorted: corner, side or centre."""
    a, b, c = sorted(p, reverse=True)
    distances = {
        "corner": (1 - a) ** 2 + b * b + c * c,
        "side": (0.5 - a) ** 2 + (0.5 - b) ** 2 + c * c,
        "centre": sum((1 / 3 - v) ** 2 for v in (a, b, c)),
    }
    return min(distances, key=distances.get)


def region_shares(study, selection, family, form, k):
    """Shares of the quartets in each region, their number, and the share of
    the corner quartets whose corner is the true split."""
    counts = {"corner": 0, "side": 0, "centre": 0}
    corner_true = 0
    for s, n, truth in study.quartets(selection, family):
        p = inverse_weights(s) if form == "weights" else supports(exponents(form, s, n), k)
        where = region(p)
        counts[where] += 1
        corner_true += where == "corner" and p[truth] == max(p)
    total = sum(counts.values())
    shares = {key: value / total for key, value in counts.items()}
    return shares, total, corner_true / counts["corner"] if counts["corner"] else math.nan


def best_true_share(study, selection, family):
    hits, total = 0.0, 0
    for s, _, truth in study.quartets(selection, family):
        low = min(s)
        winners = [i for i in range(3) if s[i] == low]
        hits += (truth in winners) / len(winners)
        total += 1
    return hits / total if total else math.nan


def infinite_scores(study, fitted):
    """Per family and number of infinite split scores (1 or 2), over the
    one-tree alignments: quartets, how often the true split is among the
    infinite ones, and the mean support the similarity form gives them."""
    rows = []
    selection = study.select(lambda c, r: c["kind"] == "tree")
    for family in FAMILIES:
        tally = {1: [0, 0, 0.0], 2: [0, 0, 0.0]}
        k = fitted.get((family, "similarity"), math.nan)
        for s, n, truth in study.quartets(selection, family):
            infinite = [i for i in range(3) if math.isinf(s[i])]
            if len(infinite) not in tally:
                continue
            p = supports(exponents("similarity", s, n), k)
            entry = tally[len(infinite)]
            entry[0] += 1
            entry[1] += truth in infinite
            entry[2] += sum(p[i] for i in infinite)
        for count, (quartets, true, support) in tally.items():
            if quartets:
                rows.append((family, count, quartets, true, support / quartets))
    return rows


# Fitting runs in worker processes that inherit the study by fork.
STUDY = None


def fit_task(task):
    family, form, label, level, names, most = task
    selection = STUDY.select(lambda c, r: (c["name"], r) in names)
    data = STUDY.exponent_data(selection, family, form).thinned(most)
    return (family, form, label, level, len(data.true)) + fit_k(data)


def drift_per_decade(points):
    """exp of the slope of ln k against log10 N, weighted by 1 / se^2: how
    many times k grows for ten times the sites."""
    if len(points) < 2:
        return math.nan
    weights = [1 / (e * e) for _, _, e in points]
    total = sum(weights)
    mx = sum(w * x for w, (x, _, _) in zip(weights, points)) / total
    my = sum(w * math.log(k) for w, (_, k, _) in zip(weights, points)) / total
    sxx = sum(w * (x - mx) ** 2 for w, (x, _, _) in zip(weights, points))
    sxy = sum(w * (x - mx) * (math.log(k) - my) for w, (x, k, _) in zip(weights, points))
    return math.exp(sxy / sxx) if sxx > 0 else math.nan


def factor_levels(study):
    """(factor, level, set of (condition, replicate)) over all one-tree alignments."""
    levels = {}
    for condition, replicate, _ in study.alignments:
        if condition["kind"] != "tree":
            continue
        for factor, value in condition["factors"].items():
            levels.setdefault((factor, value), set()).add((condition["name"], replicate))
        # The sites within each model: the drift with N the transform must not have.
        key = ("model:sites", f"{condition['factors']['model']}:{condition['factors']['sites']}")
        levels.setdefault(key, set()).add((condition["name"], replicate))
    for condition, replicate, _ in study.alignments:
        if condition["kind"] == "msc":
            levels.setdefault(("msc", condition["factors"]["ils"]), set()).add((condition["name"], replicate))
    return [(f, v, names) for (f, v), names in sorted(levels.items(), key=lambda x: (x[0][0], sort_key(x[0][1])))]


def sort_key(value):
    head = value.split(":")[-1]
    try:
        return (value.split(":")[0] if ":" in value else "", float(head))
    except ValueError:
        return (value, 0.0)


def fmt(value, digits=4):
    if isinstance(value, float):
        if math.isnan(value):
            return "NA"
        return f"{value:.{digits}g}"
    return str(value)


def write_tsv(path, header, rows):
    with open(path, "w", newline="\n") as out:
        out.write("\t".join(header) + "\n")
        for row in rows:
            out.write("\t".join(fmt(v) for v in row) + "\n")


def main():
    global STUDY
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="four small conditions, seconds")
    parser.add_argument("--work", default="/tmp/vesk2-calibration", help="alignments and tables (reused)")
    parser.add_argument("--out", help="result tables (default: validation/results/calibration-transform, "
                                      "or WORK/results with --quick)")
    parser.add_argument("--program", default=os.path.join(REPOSITORY, "build", "vesk2-quartets"))
    parser.add_argument("--jobs", type=int, default=3, help="alignments prepared (and fits run) at once")
    parser.add_argument("--threads", type=int, default=1, help="threads of each vesk2-quartets run")
    parser.add_argument("--fit-cap", type=int, default=40000,
                        help="quartets at most in a stability fit (every j-th kept)")
    args = parser.parse_args()
    design = quick_design() if args.quick else full_design()
    work = os.path.join(args.work, "quick") if args.quick else args.work
    out = args.out or (os.path.join(work, "results") if args.quick
                       else os.path.join(VALIDATION, "results", "calibration-transform"))
    os.makedirs(work, exist_ok=True)
    os.makedirs(out, exist_ok=True)
    if not os.access(args.program, os.X_OK):
        sys.exit(f"calibrate.py: no program at {args.program} (build the project first)")

    replicates = (1, 2)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(prepare, c, r, work, args.program, args.threads) for c in design for r in replicates]
        for done, job in enumerate(concurrent.futures.as_completed(jobs), 1):
            job.result()
            print(f"\ralignments {done}/{len(jobs)}", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    study = Study(design, replicates, work)
    study.load()
    STUDY = study

    train = study.select(is_train)
    test = study.select(is_test)
    train_names = {(c["name"], r) for c, r, _ in train}
    tasks = [(family, form, "train", "train", train_names, 10 ** 9) for family in FAMILIES for form in FORMS]
    test_names = {(c["name"], r) for c, r, _ in test}
    tasks += [(family, form, "held-out", "test", test_names, 10 ** 9) for family in FAMILIES for form in FORMS]
    levels = factor_levels(study)
    tasks += [(family, form, factor, level, names, args.fit_cap)
              for factor, level, names in levels for family in FAMILIES for form in FORMS]
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        fits = list(pool.map(fit_task, tasks, chunksize=4))
    fitted = {(f[0], f[1]): f[5] for f in fits if f[2] == "train"}

    sets = {"train": train, "test": test}
    for size in ("100", "1000", "10000", "100000"):
        sets[f"test-s{size}"] = [a for a in test if a[0]["factors"]["sites"] == size]
    for ils in ("high", "low"):
        sets[f"msc-{ils}"] = study.select(lambda c, r, ils=ils: c["kind"] == "msc" and c["factors"]["ils"] == ils)
    evaluation_rows, reliability_rows = [], []
    for family in FAMILIES:
        for form in FORMS + ("weights",):
            k = fitted.get((family, form), math.nan)
            for label, selection in sets.items():
                if not selection:
                    continue
                result = evaluate(study, selection, family, form, k)
                evaluation_rows.append((family, form, k, label, result["quartets"], result["log_loss"],
                                        result["brier"], result["ece"], result["infinite"]))
                if label in ("train", "test", "msc-high", "msc-low") or label.startswith("test-s"):
                    for edge, (count, support, hits) in zip(BINS, result["bins"]):
                        reliability_rows.append((family, form, label, f"{edge:.3g}", count,
                                                 support / count if count else math.nan,
                                                 hits / count if count else math.nan))

    stability_rows = [(f, form, factor, level, n, k, loss, error, "yes" if identified else "no")
                      for f, form, factor, level, n, k, loss, error, identified in fits if factor != "train"]
    refit = {(f[0], f[1], f[2], f[3]): f[5] for f in fits}
    constants_rows = []
    for f, form, label, _, n, k, loss, error, identified in fits:
        if label != "train":
            continue
        mine = [x for x in fits if x[0] == f and x[1] == form and x[8] and x[7] < 1]
        slopes = [drift_per_decade([(math.log10(float(x[3].split(":")[1])), x[5], x[7])
                                    for x in mine if x[2] == "model:sites" and x[3].startswith(model + ":")])
                  for model in ("jc", "gtrg")]
        others = [x[5] for x in mine if x[2] in ("shape", "taxa", "length", "missing", "model")]
        test_row = next(r for r in evaluation_rows if r[0] == f and r[1] == form and r[3] == "test")
        constants_rows.append([f, form, k, error, n, loss, test_row[5], test_row[6], test_row[7],
                               refit[(f, form, "held-out", "test")],
                               refit.get((f, form, "msc", "high"), math.nan),
                               slopes[0], slopes[1], max(others) / min(others) if others else math.nan])
    # One form for every family, the one with the lowest held-out log-loss
    # summed over the families; each family keeps its own k.
    chosen = min(FORMS, key=lambda form: sum(row[6] for row in constants_rows if row[1] == form))
    for row in constants_rows:
        row.append("yes" if row[1] == chosen else "no")

    region_rows = []
    for condition in study.design:
        if condition["name"] not in REGION_CONDITIONS:
            continue
        selection = study.select(lambda c, r, name=condition["name"]: c["name"] == name and r == 1)
        for family in FAMILIES:
            true_share = best_true_share(study, selection, family)
            for form in FORMS + ("weights",):
                k = fitted.get((family, form), math.nan)
                shares, total, corner_true = region_shares(study, selection, family, form, k)
                region_rows.append((condition["name"], family, form, k, total, true_share,
                                    shares["corner"], shares["side"], shares["centre"], corner_true))

    write_tsv(os.path.join(out, "infinite.tsv"),
              ("family", "infinite_splits", "quartets", "true_split_infinite", "support_of_infinite_splits"),
              infinite_scores(study, fitted))
    write_tsv(os.path.join(out, "constants.tsv"),
              ("family", "form", "k", "se_ln_k", "train_quartets", "train_log_loss", "test_log_loss", "test_brier",
               "test_ece", "k_refit_held_out", "k_refit_msc_high", "k_factor_per_decade_jc", "k_factor_per_decade_gtrg",
               "k_spread_over_conditions",
               "chosen"),
              constants_rows)
    write_tsv(os.path.join(out, "evaluation.tsv"),
              ("family", "form", "k", "set", "quartets", "log_loss", "brier", "ece", "true_below_1e-9"),
              evaluation_rows)
    write_tsv(os.path.join(out, "stability.tsv"),
              ("family", "form", "factor", "level", "quartets", "k", "log_loss", "se_ln_k", "identified"),
              stability_rows)
    write_tsv(os.path.join(out, "reliability.tsv"),
              ("family", "form", "set", "bin_from", "quartets", "mean_support", "share_true"),
              reliability_rows)
    write_tsv(os.path.join(out, "regions.tsv"),
              ("condition", "family", "form", "k", "quartets", "best_true", "corner", "side", "centre",
               "corner_true"),
              region_rows)
    print(f"results in {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
