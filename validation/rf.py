#!/usr/bin/env python3
"""Normalised Robinson-Foulds distance between a true and an estimated tree.

    rf.py TRUE.tree ESTIMATED.tree [--min-support S]

Prints one tab-separated line: the normalised distance (the bipartitions in
one tree only, counted in both directions, over 2(n - 3), so 0 for the same
unrooted topology and 1 for two binary trees sharing no bipartition), the
plain distance, and, of the estimated tree's bipartitions whose support label
is at least S (default 95), how many there are and how many the true tree has.

Both trees must hold the same taxa. Newick as tree programs write it: quoted
names ('a b', '' for a quote), branch lengths, internal labels (support),
[comments], any rooting.
"""
import argparse
import sys


class NewickError(Exception):
    pass


def tokens(text):
    i = 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "[":
            end = text.find("]", i)
            if end < 0:
                raise NewickError("a comment is not closed")
            i = end + 1
        elif c in "(),:;":
            yield c
            i += 1
        elif c == "'":
            word = []
            i += 1
            while True:
                if i >= len(text):
                    raise NewickError("a quoted name is not closed")
                if text[i] == "'":
                    if text[i + 1:i + 2] == "'":
                        word.append("'")
                        i += 2
                        continue
                    i += 1
                    break
                word.append(text[i])
                i += 1
            yield ("word", "".join(word))
        else:
            start = i
            while i < len(text) and not text[i].isspace() and text[i] not in "(),:;[":
                i += 1
            yield ("word", text[start:i].replace("_", " "))


def parse(text):
    """(leaf names, [(leaf set below an internal node, its label)])."""
    stream = list(tokens(text))
    position = 0
    clades = []

    def peek():
        return stream[position] if position < len(stream) else None

    def label_and_length():
        nonlocal position
        label = None
        if isinstance(peek(), tuple):
            label = stream[position][1]
            position += 1
        if peek() == ":":
            position += 1
            if isinstance(peek(), tuple):
                position += 1
        return label

    def clade():
        nonlocal position
        if peek() == "(":
            position += 1
            below = set(clade())
            while peek() == ",":
                position += 1
                below |= clade()
            if peek() != ")":
                raise NewickError("a '(' is not closed")
            position += 1
            clades.append((frozenset(below), label_and_length()))
            return below
        name = label_and_length()
        if name is None:
            raise NewickError("a taxon has no name")
        return {name}

    leaves = clade()
    if peek() != ";" and peek() is not None:
        raise NewickError("text after the tree")
    return leaves, clades


def bipartitions(leaves, clades):
    """Each nontrivial bipartition as the side without the first taxon, with its label."""
    first = min(leaves)
    result = {}
    for below, label in clades:
        side = frozenset(leaves - below) if first in below else below
        if 1 < len(side) < len(leaves) - 1:
            result.setdefault(side, label)
    return result


def support(label):
    try:
        return float(label.split("/")[-1])
    except (AttributeError, ValueError):
        return None


def read_tree(path):
    try:
        with open(path) as f:
            text = f.read()
        leaves, clades = parse(text)
    except OSError as error:
        sys.exit(f"rf.py: cannot read {path}: {error.strerror}")
    except (NewickError, IndexError) as error:
        sys.exit(f"rf.py: {path} is not a Newick tree: {error or 'it ends early'}")
    return leaves, clades


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("true_tree")
    parser.add_argument("estimated_tree")
    parser.add_argument("--min-support", type=float, default=95.0)
    args = parser.parse_args()
    true_leaves, true_clades = read_tree(args.true_tree)
    estimated_leaves, estimated_clades = read_tree(args.estimated_tree)
    if true_leaves != estimated_leaves:
        sys.exit(f"rf.py: {args.true_tree} and {args.estimated_tree} hold different taxa")
    if len(true_leaves) < 4:
        sys.exit(f"rf.py: {args.true_tree} has fewer than 4 taxa")
    truth = bipartitions(true_leaves, true_clades)
    estimate = bipartitions(estimated_leaves, estimated_clades)
    distance = len(truth.keys() - estimate.keys()) + len(estimate.keys() - truth.keys())
    normalised = distance / (2 * (len(true_leaves) - 3))
    supported = [side for side, label in estimate.items()
                 if support(label) is not None and support(label) >= args.min_support]
    print(f"{normalised:.6f}\t{distance}\t{len(supported)}\t{sum(side in truth for side in supported)}")


if __name__ == "__main__":
    main()
