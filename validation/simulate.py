#!/usr/bin/env python3
"""Seeded simulator of DNA alignments on species trees.

Writes PREFIX.fa (the alignment) and PREFIX.tree (the true species tree, as
Newick topology). Either one tree for all sites (--sites), or the multispecies
coalescent (--loci): each locus of --locus-sites sites evolves on its own gene
tree, drawn within the species tree by scrm, and the loci are concatenated;
PREFIX.partitions then names them, one a line, as RAxML-NG does
(DNA, locus1 = 1-500).

Substitutions: Jukes-Cantor (jc) or GTR with gamma-distributed rates across
sites (gtrg), simulated exactly by uniformization (a Poisson number of events
on each branch, each a jump of the uniformized chain), so every site may have
its own rate without computing a matrix exponential.

Species trees (n taxa t1..tn): random (lineages joined two at a time at
random), balanced (halves as equal as possible), caterpillar. Branch lengths:
for one tree, uniform in [0.5, 1.5] times --branch-length substitutions per
site; under the coalescent the tree is ultrametric with every internal node
--internode coalescent units (2N generations) above its higher child, short
for high incomplete lineage sorting, and --depth substitutions per site from
the root to the tips.

Missing data comes after all the sites are drawn, so an alignment with
missing data is, under the same seed, the one without it with some cells
changed: taxa absent from whole loci (--absent-taxa, all N), heterozygotes
(--heterozygous, IUPAC codes of two bases), then gaps and Ns.

Same arguments and seed, same bytes out, on any platform (Python's random
module is specified to be reproducible).
"""
import argparse
import bisect
import math
import random
import subprocess
import sys

BASES = "ACGT"
GTR_FREQUENCIES = (0.3, 0.2, 0.2, 0.3)
# Exchangeabilities AC, AG, AT, CG, CT, GT.
GTR_EXCHANGEABILITIES = (1.0, 4.0, 0.8, 1.2, 4.0, 1.0)
GAMMA_SHAPE = 0.5
ILS_INTERNODE = {"low": 2.0, "high": 0.3}


class Node:
    def __init__(self, name=None, children=()):
        self.name = name
        self.children = list(children)
        self.length = 0.0
        self.height = 0.0

    def leaves(self):
        if not self.children:
            return [self]
        return [leaf for child in self.children for leaf in child.leaves()]

    def preorder(self):
        yield self
        for child in self.children:
            yield from child.preorder()


def newick(node):
    if not node.children:
        return node.name
    return "(" + ",".join(newick(child) for child in node.children) + ")"


def random_tree(names, rng):
    lineages = [Node(name) for name in names]
    while len(lineages) > 1:
        a, b = rng.sample(range(len(lineages)), 2)
        joined = Node(children=(lineages[a], lineages[b]))
        lineages = [x for i, x in enumerate(lineages) if i not in (a, b)] + [joined]
    return lineages[0]


def balanced_tree(names):
    if len(names) == 1:
        return Node(names[0])
    half = len(names) // 2
    return Node(children=(balanced_tree(names[:half]), balanced_tree(names[half:])))


def caterpillar_tree(names):
    tree = Node(names[0])
    for name in names[1:]:
        tree = Node(children=(tree, Node(name)))
    return tree


def species_tree(shape, taxa, rng):
    names = [f"t{i + 1}" for i in range(taxa)]
    if shape == "random":
        return random_tree(names, rng)
    if shape == "balanced":
        return balanced_tree(names)
    return caterpillar_tree(names)


def set_random_lengths(tree, mean, rng):
    for node in tree.preorder():
        node.length = mean * rng.uniform(0.5, 1.5)
    tree.length = 0.0


def set_heights(node, internode):
    """Ultrametric heights in coalescent units; returns the node's height."""
    if not node.children:
        node.height = 0.0
        return 0.0
    node.height = max(set_heights(child, internode) for child in node.children) + internode
    for child in node.children:
        child.length = node.height - child.height
    return node.height


def scrm_join_events(tree, population):
    """-ej events merging the species tree's populations, in scrm's time unit
    of 4N generations (half a coalescent unit)."""
    events = []

    def walk(node):
        if not node.children:
            return population[node.name]
        keep, *others = [walk(child) for child in node.children]
        for other in others:
            events.append((node.height / 2, other, keep))
        return keep

    walk(tree)
    return sorted(events)


def parse_newick(text):
    """Newick with numeric leaf labels and branch lengths, as scrm writes it."""
    position = 0

    def node():
        nonlocal position
        if text[position] == "(":
            position += 1
            children = [node()]
            while text[position] == ",":
                position += 1
                children.append(node())
            position += 1  # ")"
            result = Node(children=children)
        else:
            start = position
            while text[position] not in ":,);":
                position += 1
            result = Node(text[start:position])
        if text[position] == ":":
            position += 1
            start = position
            while text[position] not in ",);":
                position += 1
            result.length = float(text[start:position])
        return result

    return node()


def gene_trees(tree, names, loci, seed):
    population = {name: i + 1 for i, name in enumerate(names)}
    command = ["scrm", str(len(names)), str(loci), "-T", "-I", str(len(names))] + ["1"] * len(names)
    for time, source, target in scrm_join_events(tree, population):
        command += ["-ej", repr(time), str(source), str(target)]
    command += ["-seed", str(seed)]
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    trees = [parse_newick(line.strip()) for line in output.splitlines() if line.startswith("(")]
    if len(trees) != loci:
        sys.exit(f"simulate.py: scrm gave {len(trees)} gene trees, not {loci}")
    for gene_tree in trees:
        for leaf in gene_tree.leaves():
            leaf.name = names[int(leaf.name) - 1]
    return trees


class Model:
    """A reversible rate matrix scaled to one substitution per site per unit,
    uniformized: jumps at rate `rate`, each to a base drawn from `jump`."""

    def __init__(self, name):
        if name == "jc":
            frequencies = (0.25,) * 4
            exchangeabilities = (1.0,) * 6
            self.gamma_shape = None
        else:
            frequencies = GTR_FREQUENCIES
            exchangeabilities = GTR_EXCHANGEABILITIES
            self.gamma_shape = GAMMA_SHAPE
        pairs = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
        q = [[0.0] * 4 for _ in range(4)]
        for (i, j), x in zip(pairs, exchangeabilities):
            q[i][j] = x * frequencies[j]
            q[j][i] = x * frequencies[i]
        for i in range(4):
            q[i][i] = -sum(q[i])
        scale = -sum(frequencies[i] * q[i][i] for i in range(4))
        q = [[x / scale for x in row] for row in q]
        self.frequencies = frequencies
        self.rate = max(-q[i][i] for i in range(4))
        self.jump = []
        for i in range(4):
            row = [q[i][j] / self.rate + (1.0 if i == j else 0.0) for j in range(4)]
            self.jump.append([sum(row[: j + 1]) for j in range(4)])

    def site_rates(self, sites, rng):
        if self.gamma_shape is None:
            return [1.0] * sites
        return [rng.gammavariate(self.gamma_shape, 1.0 / self.gamma_shape) for _ in range(sites)]


def draw(cumulative, rng):
    return min(bisect.bisect_right(cumulative, rng.random()), 3)


def evolve(tree, model, sites, rng):
    """Sequences of the tree's leaves, as lists of base indices, by name."""
    rates = model.site_rates(sites, rng)
    root_cumulative = [sum(model.frequencies[: j + 1]) for j in range(4)]
    sequences = {}

    def descend(node, parent):
        sequence = parent[:]
        event_rate = model.rate * node.length
        for s in range(sites):
            threshold = math.exp(-event_rate * rates[s])
            product = rng.random()
            state = sequence[s]
            while product > threshold:
                state = draw(model.jump[state], rng)
                product *= rng.random()
            sequence[s] = state
        if node.children:
            for child in node.children:
                descend(child, sequence)
        else:
            sequences[node.name] = sequence

    root = [draw(root_cumulative, rng) for _ in range(sites)]
    for child in tree.children:
        descend(child, root)
    return sequences


IUPAC_PAIRS = {frozenset("AC"): "M", frozenset("AG"): "R", frozenset("AT"): "W",
               frozenset("CG"): "S", frozenset("CT"): "Y", frozenset("GT"): "K"}


def remove_taxa_from_loci(texts, names, share, locus_sites, rng):
    """In each locus, round(share * taxa) taxa drawn at random become all N."""
    absent = round(share * len(names))
    for start in range(0, len(texts[names[0]]), locus_sites):
        for name in rng.sample(names, absent):
            cells = texts[name]
            cells[start:start + locus_sites] = ["N"] * len(cells[start:start + locus_sites])


def add_heterozygotes(cells, share, rng):
    """Each base, with probability share, becomes the IUPAC code of itself
    and one of the three other bases."""
    for i, base in enumerate(cells):
        if base in BASES and rng.random() < share:
            other = rng.choice([b for b in BASES if b != base])
            cells[i] = IUPAC_PAIRS[frozenset((base, other))]


def add_missing(text, n_share, gap_share, rng):
    """Gaps in runs of 1 to 20 sites, then scattered Ns among the other
    cells, each to the share of all cells asked."""
    cells = list(text)
    target = int(gap_share * len(cells))
    gapped = 0
    while gapped < target:
        start = rng.randrange(len(cells))
        for i in range(start, min(len(cells), start + rng.randint(1, 20))):
            if cells[i] != "-" and gapped < target:
                cells[i] = "-"
                gapped += 1
    n_among_bases = n_share / (1.0 - gap_share) if gap_share < 1.0 else 0.0
    for i in range(len(cells)):
        if cells[i] != "-" and rng.random() < n_among_bases:
            cells[i] = "N"
    return "".join(cells)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shape", choices=("random", "balanced", "caterpillar"), default="random")
    parser.add_argument("--taxa", type=int, default=12)
    parser.add_argument("--model", choices=("jc", "gtrg"), default="gtrg")
    parser.add_argument("--sites", type=int, help="one tree for this many sites")
    parser.add_argument("--loci", type=int, help="this many coalescent loci")
    parser.add_argument("--locus-sites", type=int, default=500)
    parser.add_argument("--ils", choices=sorted(ILS_INTERNODE), default="high")
    parser.add_argument("--internode", type=float, help="coalescent units per internal branch (overrides --ils)")
    parser.add_argument("--depth", type=float, default=0.5, help="substitutions per site, root to tips (coalescent)")
    parser.add_argument("--branch-length", type=float, default=0.05, help="mean branch length (one tree)")
    parser.add_argument("--missing", type=float, default=0.0, help="share of cells set to N")
    parser.add_argument("--gaps", type=float, default=0.0, help="share of cells set to gaps, in runs")
    parser.add_argument("--absent-taxa", type=float, default=0.0,
                        help="share of the taxa missing from each locus (all N), drawn per locus (coalescent)")
    parser.add_argument("--heterozygous", type=float, default=0.0,
                        help="share of the bases set to the IUPAC code of the base and another")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", required=True, help="prefix of PREFIX.fa and PREFIX.tree")
    args = parser.parse_args()
    if (args.sites is None) == (args.loci is None) or args.taxa < 4:
        parser.error("give one of --sites and --loci, and at least 4 taxa")
    if not (0 <= args.missing and 0 <= args.gaps and args.missing + args.gaps <= 1):
        parser.error("--missing and --gaps are shares of the cells, together at most 1")
    if not (0 <= args.absent_taxa <= 1 and 0 <= args.heterozygous <= 1):
        parser.error("--absent-taxa and --heterozygous are shares between 0 and 1")
    if args.absent_taxa and args.loci is None:
        parser.error("--absent-taxa needs --loci")

    rng = random.Random(args.seed)
    tree = species_tree(args.shape, args.taxa, rng)
    names = [leaf.name for leaf in tree.leaves()]
    model = Model(args.model)
    if args.sites is not None:
        set_random_lengths(tree, args.branch_length, rng)
        sequences = evolve(tree, model, args.sites, rng)
    else:
        internode = args.internode if args.internode is not None else ILS_INTERNODE[args.ils]
        root_height = set_heights(tree, internode)
        per_unit = args.depth / root_height
        sequences = {name: [] for name in names}
        for gene_tree in gene_trees(tree, names, args.loci, rng.randrange(1, 2**31)):
            for node in gene_tree.preorder():
                # scrm's lengths are in 4N generations, two coalescent units.
                node.length *= 2 * per_unit
            for name, part in evolve(gene_tree, model, args.locus_sites, rng).items():
                sequences[name].extend(part)

    order = sorted(names, key=lambda name: int(name[1:]))
    texts = {name: [BASES[b] for b in sequences[name]] for name in order}
    if args.absent_taxa:
        remove_taxa_from_loci(texts, order, args.absent_taxa, args.locus_sites, rng)
    if args.heterozygous:
        for name in order:
            add_heterozygotes(texts[name], args.heterozygous, rng)
    with open(args.out + ".fa", "w", newline="\n") as out:
        for name in order:
            text = "".join(texts[name])
            if args.missing or args.gaps:
                text = add_missing(text, args.missing, args.gaps, rng)
            out.write(f">{name}\n")
            for start in range(0, len(text), 80):
                out.write(text[start:start + 80] + "\n")
    with open(args.out + ".tree", "w", newline="\n") as out:
        out.write(newick(tree) + ";\n")
    if args.loci is not None:
        with open(args.out + ".partitions", "w", newline="\n") as out:
            for locus in range(args.loci):
                start = locus * args.locus_sites
                out.write(f"DNA, locus{locus + 1} = {start + 1}-{start + args.locus_sites}\n")


if __name__ == "__main__":
    main()
