"""The one reader of the study's tab-separated tables (results.tsv, summary.tsv)."""


def read_rows(path):
    """Each row of the table at `path` as a dict keyed by its header's names."""
    with open(path) as table:
        header = next(table).rstrip("\n").split("\t")
        for line in table:
            yield dict(zip(header, line.rstrip("\n").split("\t")))
