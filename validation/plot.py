#!/usr/bin/env python3
"""SVG plot of a validation study: the mean normalised Robinson-Foulds
distance of each method in each condition, with error bars of one standard
error, from the results table that run.sh writes.

    plot.py RESULTS.tsv OUT.svg [--conditions REGEX] [--methods REGEX]

Conditions are drawn in the order of the table, one column each; methods
side by side within a column. Standard library only.
"""
import argparse
import collections
import math
import re
from xml.sax.saxutils import escape

from tsv import read_rows

# Colour by method family, the partitions told apart by colour, the weighting
# by a filled (best) or open (all) mark.
STYLE = {
    "vesk2-p1-best": ("#1f77b4", "circle", True),
    "vesk2-p1-all": ("#1f77b4", "circle", False),
    "vesk2-p2-best": ("#2ca02c", "circle", True),
    "vesk2-p2-all": ("#2ca02c", "circle", False),
    "vesk2-p3-best": ("#9467bd", "circle", True),
    "vesk2-p3-all": ("#9467bd", "circle", False),
    "svd-r4-best": ("#8c564b", "triangle", True),
    "svd-r4-all": ("#8c564b", "triangle", False),
    "svd-r10-best": ("#e377c2", "triangle", True),
    "svd-r10-all": ("#e377c2", "triangle", False),
    "paralinear-best": ("#17becf", "triangle", True),
    "paralinear-all": ("#17becf", "triangle", False),
    "iqtree": ("#d62728", "square", True),
    "fasttree": ("#ff7f0e", "diamond", True),
}
LABEL = {
    "vesk2-p1-best": "vesk2-quartets P=1, best",
    "vesk2-p1-all": "vesk2-quartets P=1, all",
    "vesk2-p2-best": "vesk2-quartets P=2, best",
    "vesk2-p2-all": "vesk2-quartets P=2, all",
    "vesk2-p3-best": "vesk2-quartets P=3, best",
    "vesk2-p3-all": "vesk2-quartets P=3, all",
    "svd-r4-best": "svd rank 4, best",
    "svd-r4-all": "svd rank 4, all",
    "svd-r10-best": "svd rank 10, best",
    "svd-r10-all": "svd rank 10, all",
    "paralinear-best": "paralinear, best",
    "paralinear-all": "paralinear, all",
    "iqtree": "IQ-TREE -m GTR+G",
    "fasttree": "FastTree -nt -gtr",
}

LEFT, RIGHT, TOP = 60, 210, 40
COLUMN, PLOT_HEIGHT, LABEL_ROOM = 70, 300, 230


def read_results(path):
    """(conditions in table order, methods in table order, values by pair)"""
    values = collections.defaultdict(list)
    conditions, methods = [], []
    for row in read_rows(path):
        condition, method, nrf = row["condition"], row["method"], row["nrf"]
        if condition not in conditions:
            conditions.append(condition)
        if method not in methods:
            methods.append(method)
        if nrf != "NA":
            values[condition, method].append(float(nrf))
    return conditions, methods, values


def mean_and_error(values):
    n = len(values)
    mean = sum(values) / n
    if n < 2:
        return mean, 0.0
    return mean, math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1) / n)


def axis_top(values):
    highest = max((m + e for m, e in map(mean_and_error, values.values())), default=0.0)
    for top in (0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 1.0):
        if highest <= top:
            return top
    return 1.0


def mark(shape, x, y, colour, filled):
    fill = colour if filled else "#ffffff"
    attributes = f'fill="{fill}" stroke="{colour}" stroke-width="1.5"'
    if shape == "square":
        return f'<rect x="{x - 4:.1f}" y="{y - 4:.1f}" width="8" height="8" {attributes}/>'
    if shape == "triangle":
        points = f"{x:.1f},{y - 5:.1f} {x + 5:.1f},{y + 4:.1f} {x - 5:.1f},{y + 4:.1f}"
        return f'<polygon points="{points}" {attributes}/>'
    if shape == "diamond":
        points = f"{x:.1f},{y - 5:.1f} {x + 5:.1f},{y:.1f} {x:.1f},{y + 5:.1f} {x - 5:.1f},{y:.1f}"
        return f'<polygon points="{points}" {attributes}/>'
    return f'<circle cx="{x:.1f}" cy="{y:.1f}" r="4" {attributes}/>'


def style_of(method):
    return STYLE.get(method, ("#555555", "circle", True))


def draw(conditions, methods, values):
    methods = [m for m in STYLE if m in methods] + [m for m in methods if m not in STYLE]
    top = axis_top(values)
    width = LEFT + COLUMN * len(conditions) + RIGHT
    height = TOP + PLOT_HEIGHT + LABEL_ROOM
    bottom = TOP + PLOT_HEIGHT

    def y_of(value):
        return bottom - PLOT_HEIGHT * min(value, top) / top

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
        f'<rect width="{width}" height="{height}" fill="#ffffff"/>',
        f'<text x="{LEFT}" y="22" font-size="14">Normalised RF distance to the true tree, mean ± 1 s.e.</text>',
    ]
    ticks = 4 if top in (0.2, 0.4, 0.8) else 5
    for i in range(ticks + 1):
        value = top * i / ticks
        y = y_of(value)
        out.append(f'<line x1="{LEFT}" y1="{y:.1f}" x2="{LEFT + COLUMN * len(conditions)}" y2="{y:.1f}" '
                   f'stroke="#dddddd"/>')
        out.append(f'<text x="{LEFT - 6}" y="{y + 4:.1f}" text-anchor="end">{value:.2f}</text>')
    out.append(f'<line x1="{LEFT}" y1="{TOP}" x2="{LEFT}" y2="{bottom}" stroke="#000000"/>')
    out.append(f'<line x1="{LEFT}" y1="{bottom}" x2="{LEFT + COLUMN * len(conditions)}" y2="{bottom}" '
               f'stroke="#000000"/>')
    step = (COLUMN - 12) / max(len(methods), 1)
    for c, condition in enumerate(conditions):
        left = LEFT + COLUMN * c
        if c % 2:
            out.insert(2, f'<rect x="{left}" y="{TOP}" width="{COLUMN}" height="{PLOT_HEIGHT}" fill="#f5f5f5"/>')
        for m, method in enumerate(methods):
            if not values.get((condition, method)):
                continue
            mean, error = mean_and_error(values[condition, method])
            x = left + 6 + step * (m + 0.5)
            colour, shape, filled = style_of(method)
            if error > 0:
                out.append(f'<line x1="{x:.1f}" y1="{y_of(mean - error):.1f}" x2="{x:.1f}" '
                           f'y2="{y_of(mean + error):.1f}" stroke="{colour}" stroke-width="1.2"/>')
            out.append(mark(shape, x, y_of(mean), colour, filled))
        label_x, label_y = left + COLUMN / 2 + 4, bottom + 8
        out.append(f'<text x="{label_x:.1f}" y="{label_y}" text-anchor="end" '
                   f'transform="rotate(-90 {label_x:.1f} {label_y})">{escape(condition)}</text>')
    legend_x = LEFT + COLUMN * len(conditions) + 20
    for m, method in enumerate(methods):
        y = TOP + 10 + 20 * m
        colour, shape, filled = style_of(method)
        out.append(mark(shape, legend_x, y, colour, filled))
        out.append(f'<text x="{legend_x + 12}" y="{y + 4}">{escape(LABEL.get(method, method))}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", help="results.tsv of run.sh")
    parser.add_argument("svg", help="the SVG to write")
    parser.add_argument("--conditions", default="", help="a regular expression choosing the conditions drawn")
    parser.add_argument("--methods", default="", help="a regular expression choosing the methods drawn")
    args = parser.parse_args()
    conditions, methods, values = read_results(args.results)
    conditions = [c for c in conditions if re.search(args.conditions, c)]
    methods = [m for m in methods if re.search(args.methods, m)]
    values = {key: v for key, v in values.items() if key[0] in conditions and key[1] in methods}
    if not values:
        parser.error(f"{args.results} holds no result")
    with open(args.svg, "w", newline="\n") as out:
        out.write(draw(conditions, methods, values))


if __name__ == "__main__":
    main()
