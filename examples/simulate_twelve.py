#!/usr/bin/env python3
"""Writes examples/twelve_taxa.fa: twelve DNA sequences evolved under the
Jukes-Cantor model on the tree in TREE (branch lengths in substitutions per
site), with a species map, examples/twelve_taxa.species, that groups them
in pairs. Seeded, so every run writes the same bytes."""
import math
import random

SEED = 20261216
COLUMNS = 2000
BASES = "ACGT"
# Three clades of four; each tip hangs 0.05 below its cherry.
TREE = ("(((A1:0.05,A2:0.05):0.1,(B1:0.05,B2:0.05):0.1):0.1,"
        "((C1:0.05,C2:0.05):0.1,(D1:0.05,D2:0.05):0.1):0.1,"
        "((E1:0.05,E2:0.05):0.1,(F1:0.05,F2:0.05):0.1):0.1);")


def evolve(sequence, rng, length):
    # Under Jukes-Cantor a site changes with probability 3/4 (1 - e^(-4t/3)),
    # to one of the other three bases at random.
    p_change = 0.75 * (1.0 - math.exp(-4.0 * length / 3.0))
    return [rng.choice([b for b in BASES if b != base]) if rng.random() < p_change else base for base in sequence]


def parse(text, at=0):
    """Returns (node, next position): a node is (name, length, children)."""
    children = []
    if text[at] == "(":
        at += 1
        while True:
            child, at = parse(text, at)
            children.append(child)
            if text[at] == ",":
                at += 1
                continue
            at += 1  # the closing parenthesis
            break
    start = at
    while at < len(text) and text[at] not in ",();":
        at += 1
    label = text[start:at]
    name, _, length = label.partition(":")
    return (name, float(length) if length else 0.0, children), at


def leaves(node, sequence, rng, out):
    name, length, children = node
    here = evolve(sequence, rng, length)
    if not children:
        out.append((name, "".join(here)))
    for child in children:
        leaves(child, here, rng, out)


def main():
    rng = random.Random(SEED)
    root, _ = parse(TREE)
    tips = []
    leaves(root, [rng.choice(BASES) for _ in range(COLUMNS)], rng, tips)
    with open("twelve_taxa.fa", "w") as fasta:
        for name, sequence in tips:
            fasta.write(">" + name + "\n")
            for i in range(0, len(sequence), 60):
                fasta.write(sequence[i:i + 60] + "\n")
    with open("twelve_taxa.species", "w") as species:
        species.write("# sequence\tspecies\n")
        for name, _ in tips:
            species.write(name + "\t" + name[0] + "\n")


if __name__ == "__main__":
    main()
