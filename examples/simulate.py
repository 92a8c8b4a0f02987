#!/usr/bin/env python3
"""Writes examples/quartet.fa: four DNA sequences evolved on the tree
((human,chimp),(mouse,rat)) under the Jukes-Cantor model, with a long
internal branch so that the split 12|34 stands out."""
import math
import random

SEED = 20261215
COLUMNS = 3000
BRANCH = {"root_to_left": 0.15, "root_to_right": 0.15, "tip": 0.08}
BASES = "ACGT"


def evolve(sequence, rng, length):
    # Under Jukes-Cantor a site changes with probability 3/4 (1 - e^(-4t/3)),
    # to one of the other three bases at random.
    p_change = 0.75 * (1.0 - math.exp(-4.0 * length / 3.0))
    return [rng.choice([b for b in BASES if b != base]) if rng.random() < p_change else base for base in sequence]


def main():
    rng = random.Random(SEED)
    root = [rng.choice(BASES) for _ in range(COLUMNS)]
    left = evolve(root, rng, BRANCH["root_to_left"])
    right = evolve(root, rng, BRANCH["root_to_right"])
    taxa = {
        "human": evolve(left, rng, BRANCH["tip"]),
        "chimp": evolve(left, rng, BRANCH["tip"]),
        "mouse": evolve(right, rng, BRANCH["tip"]),
        "rat": evolve(right, rng, BRANCH["tip"]),
    }
    with open("examples/quartet.fa", "w", newline="\n") as out:
        for name, sequence in taxa.items():
            out.write(f">{name}\n")
            text = "".join(sequence)
            for start in range(0, len(text), 60):
                out.write(text[start:start + 60] + "\n")


if __name__ == "__main__":
    main()
