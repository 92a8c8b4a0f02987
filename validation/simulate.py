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
the root to the tips. A caterpillar is in the anomaly zone (its most probable
rooted gene tree is another; Degnan and Rosenberg 2006) for --internode below
about 0.19 with 5 taxa and 0.21 with 12.

Heterogeneity across lineages or sites, one tree only and one kind at a
time; its choices are drawn from the seed after the tree, only when asked:
- --nonstationary: two clades whose stems do not meet at a node, of two taxa
  or more each where the tree has such, as far apart as the tree allows
  (ties at random), evolve on all their branches, stems included, with
  GC-rich equilibrium frequencies (A, C, G, T = 0.05, 0.45, 0.45, 0.05, not
  0.3, 0.2, 0.2, 0.3; the same exchangeabilities and site rates), and each
  stem is 0.5 substitutions per site long so that the clades do become GC
  rich (above 0.6 against 0.4). The root is drawn from the usual
  frequencies. Stationary models read the shared richness as shared
  ancestry and pull the two clades together.
- --heterotachy: two blocks of sites on one topology, the first half and the
  second, named in PREFIX.partitions (DNA, block1 = 1-500). Of two cherries
  (a1, a2) and (b1, b2) as far apart as the tree allows, the terminal
  branches of a1 and b1 are 0.75 long in the first block and those of a2
  and b2 0.05, the other way round in the second (Kolaczkowski and Thornton
  2004, Nature 431:980); the internal branches on the path between the
  cherries are 0.04 in both, the rest as drawn.
- --mixture SHARE: round(SHARE * sites) sites at random positions evolve on a
  second tree, the true one after a nearest-neighbour interchange around an
  internal branch drawn at random, with the same branch lengths; its
  topology goes to PREFIX.tree2, while PREFIX.tree stays the true one.

Missing data comes after all the sites are drawn, so an alignment with
missing data is, under the same seed, the one without it with some cells
changed: taxa absent from whole loci (--absent-taxa, all N), heterozygotes
(--heterozygous, IUPAC codes of two bases), then gaps and Ns.

Same arguments and seed, same bytes out, on any platform (Python's random
module is specified to be reproducible).
"""
import argparse
import bisect
import copy
import math
import random
import subprocess
import sys

BASES = "ACGT"
GTR_FREQUENCIES = (0.3, 0.2, 0.2, 0.3)
# Exchangeabilities AC, AG, AT, CG, CT, GT.
GTR_EXCHANGEABILITIES = (1.0, 4.0, 0.8, 1.2, 4.0, 1.0)
GAMMA_SHAPE = 0.5
GC_RICH_FREQUENCIES = (0.05, 0.45, 0.45, 0.05)
GC_RICH_STEM = 0.5
HETEROTACHY_LONG = 0.75
HETEROTACHY_SHORT = 0.05
HETEROTACHY_PATH = 0.04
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
    uniformized: jumps at rate `rate`, each to a base drawn from `jump`.
    `frequencies` replaces the named model's equilibrium frequencies."""

    def __init__(self, name, frequencies=None):
        if name == "jc":
            default_frequencies = (0.25,) * 4
            exchangeabilities = (1.0,) * 6
            self.gamma_shape = None
        else:
            default_frequencies = GTR_FREQUENCIES
            exchangeabilities = GTR_EXCHANGEABILITIES
            self.gamma_shape = GAMMA_SHAPE
        frequencies = frequencies or default_frequencies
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


def evolve(tree, model, sites, rng, branch_models=None):
    """Sequences of the tree's leaves, as lists of base indices, by name.
    The root is drawn from `model`'s frequencies; the branch above a node in
    `branch_models` follows that node's model, each with its own bound."""
    rates = model.site_rates(sites, rng)
    root_cumulative = [sum(model.frequencies[: j + 1]) for j in range(4)]
    branch_models = branch_models or {}
    sequences = {}

    def descend(node, parent):
        sequence = parent[:]
        branch = branch_models.get(node, model)
        event_rate = branch.rate * node.length
        for s in range(sites):
            threshold = math.exp(-event_rate * rates[s])
            product = rng.random()
            state = sequence[s]
            while product > threshold:
                state = draw(branch.jump[state], rng)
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


def unrooted_neighbours(tree):
    """Each node's neighbours in the unrooted tree: the root's two branches
    are one."""
    neighbours = {node: [] for node in tree.preorder() if node is not tree}
    for node in tree.preorder():
        for child in node.children:
            if node is not tree:
                neighbours[node].append(child)
                neighbours[child].append(node)
    left, right = tree.children
    neighbours[left].append(right)
    neighbours[right].append(left)
    return neighbours


def paths_from(source, neighbours):
    """The path of nodes from source to every node, source first."""
    paths = {source: [source]}
    frontier = [source]
    while frontier:
        following = []
        for node in frontier:
            for other in neighbours[node]:
                if other not in paths:
                    paths[other] = paths[node] + [other]
                    following.append(other)
        frontier = following
    return paths


def farthest_pair(pairs, rng):
    """One of the pairs with the largest key, drawn at random among ties;
    pairs are (key, pair)."""
    best = max(key for key, _ in pairs)
    return rng.choice([pair for key, pair in pairs if key == best])


def far_clades(tree, rng):
    """Two clades whose stems do not meet at a node, of at least two taxa
    each where the tree has such, and then as far apart as possible."""
    neighbours = unrooted_neighbours(tree)
    clades = [node for node in tree.preorder() if node is not tree]
    pairs = []
    for i, a in enumerate(clades):
        below_a = set(a.preorder())
        paths = paths_from(a, neighbours)
        for b in clades[i + 1:]:
            distance = len(paths[b]) - 1
            if b in below_a or a in set(b.preorder()) or distance < 3:
                continue
            large = (len(a.leaves()) >= 2) + (len(b.leaves()) >= 2)
            pairs.append(((large, distance), (a, b)))
    return farthest_pair(pairs, rng)


def nonstationary_models(tree, model_name, rng):
    """A GC-rich model for every branch of two far clades, their stems
    included (lengthened), by node."""
    rich = Model(model_name, GC_RICH_FREQUENCIES)
    clades = far_clades(tree, rng)
    for clade in clades:
        clade.length = GC_RICH_STEM
    return {node: rich for clade in clades for node in clade.preorder()}


def far_cherries(tree, rng):
    """Two cherries of the unrooted tree as far apart as possible, each as
    its two leaves in random order, and the path of nodes between them."""
    neighbours = unrooted_neighbours(tree)
    cherries = [(node, [x for x in adjacent if not x.children]) for node, adjacent in neighbours.items()]
    cherries = [(node, leaves) for node, leaves in cherries if len(leaves) == 2]
    pairs = []
    for i, (a, leaves_a) in enumerate(cherries):
        paths = paths_from(a, neighbours)
        for b, leaves_b in cherries[i + 1:]:
            pairs.append((len(paths[b]), (leaves_a, leaves_b, paths[b])))
    leaves_a, leaves_b, path = farthest_pair(pairs, rng)
    return rng.sample(leaves_a, 2), rng.sample(leaves_b, 2), path


def set_branch_length(tree, a, b, length):
    """The unrooted branch between neighbours a and b: across the root, all
    of its length goes to a's side."""
    if a in tree.children and b in tree.children:
        a.length, b.length = length, 0.0
    elif b in a.children:
        b.length = length
    else:
        a.length = length


def heterotachous_blocks(tree, rng):
    """The tree twice with the long branches swapped: in the first, the
    terminal branches of a1 and b1 of two far cherries (a1, a2) and (b1, b2)
    are long and those of a2 and b2 short; in the second the other way round.
    Both have the path between the cherries short."""
    (a1, a2), (b1, b2), path = far_cherries(tree, rng)
    blocks = []
    for long_leaves, short_leaves in (((a1, b1), (a2, b2)), ((a2, b2), (a1, b1))):
        block = copy.deepcopy(tree)
        twin = dict(zip(tree.preorder(), block.preorder()))
        lengths = [(x, HETEROTACHY_LONG) for x in long_leaves] + [(x, HETEROTACHY_SHORT) for x in short_leaves]
        for leaf, length in lengths:
            cherry = path[0] if leaf in (a1, a2) else path[-1]
            set_branch_length(block, twin[leaf], twin[cherry], length)
        for a, b in zip(path, path[1:]):
            set_branch_length(block, twin[a], twin[b], HETEROTACHY_PATH)
        blocks.append(block)
    return blocks


def nearest_neighbour_interchange(tree, rng):
    """A copy of the tree with two of the four subtrees around one internal
    branch, drawn at random, swapped; each subtree keeps its stem's length."""
    other = copy.deepcopy(tree)
    parent = {child: node for node in other.preorder() for child in node.children}
    left, right = other.children
    branches = [node for node in other.preorder() if node.children and parent.get(node) not in (None, other)]
    if left.children and right.children:
        branches.append(left)
    node = rng.choice(branches)
    k = rng.randrange(2)
    if parent[node] is other:
        # Across the root the four subtrees are the children of its two children.
        node.children[k], right.children[0] = right.children[0], node.children[k]
    else:
        siblings = parent[node].children
        j = 1 - siblings.index(node)
        node.children[k], siblings[j] = siblings[j], node.children[k]
    return other


def mixture_positions(sites, share, rng):
    """The sites on the second tree: round(share * sites) of them at random."""
    return set(rng.sample(range(sites), round(share * sites)))


def evolve_mixture(tree, second, model, sites, share, rng):
    """Sequences with the sites of mixture_positions from the second tree."""
    positions = mixture_positions(sites, share, rng)
    first = evolve(tree, model, sites - len(positions), rng)
    other = evolve(second, model, len(positions), rng)
    sequences = {}
    for name in first:
        parts = {False: iter(first[name]), True: iter(other[name])}
        sequences[name] = [next(parts[s in positions]) for s in range(sites)]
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
    heterogeneity = parser.add_mutually_exclusive_group()
    heterogeneity.add_argument("--nonstationary", action="store_true",
                               help="two far clades GC-rich, their stems included (one tree)")
    heterogeneity.add_argument("--heterotachy", action="store_true",
                               help="two blocks of sites with the long branches of two far cherries swapped (one tree)")
    heterogeneity.add_argument("--mixture", type=float, metavar="SHARE",
                               help="this share of the sites on the tree changed by one NNI (one tree)")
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
    if (args.nonstationary or args.heterotachy or args.mixture is not None) and args.sites is None:
        parser.error("--nonstationary, --heterotachy and --mixture need --sites (one tree)")
    if args.mixture is not None and not 0 < args.mixture < 0.5:
        parser.error("--mixture is the share of the sites on the second tree, above 0 and below 0.5")
    if args.heterotachy and args.sites < 2:
        parser.error("--heterotachy needs at least 2 sites, a block of each")

    if args.heterotachy:
        block_sites = (args.sites - args.sites // 2, args.sites // 2)
    rng = random.Random(args.seed)
    tree = species_tree(args.shape, args.taxa, rng)
    names = [leaf.name for leaf in tree.leaves()]
    model = Model(args.model)
    if args.sites is not None:
        set_random_lengths(tree, args.branch_length, rng)
        if args.nonstationary:
            sequences = evolve(tree, model, args.sites, rng, nonstationary_models(tree, args.model, rng))
        elif args.heterotachy:
            blocks = heterotachous_blocks(tree, rng)
            sequences = evolve(blocks[0], model, block_sites[0], rng)
            for name, part in evolve(blocks[1], model, block_sites[1], rng).items():
                sequences[name].extend(part)
        elif args.mixture is not None:
            second = nearest_neighbour_interchange(tree, rng)
            sequences = evolve_mixture(tree, second, model, args.sites, args.mixture, rng)
        else:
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
    if args.mixture is not None:
        with open(args.out + ".tree2", "w", newline="\n") as out:
            out.write(newick(second) + ";\n")
    if args.loci is not None:
        write_partitions(args.out + ".partitions", "locus", [args.locus_sites] * args.loci)
    if args.heterotachy:
        write_partitions(args.out + ".partitions", "block", block_sites)


def write_partitions(path, word, lengths):
    """One line a part, as RAxML-NG reads them: DNA, locus1 = 1-500."""
    with open(path, "w", newline="\n") as out:
        start = 0
        for number, length in enumerate(lengths, 1):
            out.write(f"DNA, {word}{number} = {start + 1}-{start + length}\n")
            start += length


if __name__ == "__main__":
    main()
