#!/usr/bin/python3
"""Exact p of Fisher's test on a table of two rows, by listing every fill of
each half of the columns and pairing the two lists.

A table of two rows is fixed by its first row x. Its probability is
prod C(c_j, x_j) / C(n, r), so with w = sum ln C(c_j, x_j) the tables no
more probable than the observed one are those with w <= w_obs (up to the tie
rule, 1e-12 relative). The columns are split into two halves; for every
total s of the first row in the first half, all fills of the first half
with that total are listed (no bound, no shortcut), all fills of the second
half with the rest, and the pairs with wA + wB <= w_obs counted by sorting
one list and searching it. Weights are ln of exact binomials; sums are in
numpy's extended precision.

    /usr/bin/python3 tools/exact_p/two_row_halves.py   (needs python3-numpy; 4 minutes of processor time)
"""
from math import comb, log
import sys
import numpy as np

TIE = 1e-12


def half_by_total(cols):
    """For the columns of one half: {total: array of ln weights of every fill with that total}."""
    # The first columns listed whole; the last two joined to them total by total.
    def lists(cs):
        by = {0: np.zeros(1)}
        for c in cs:
            lw = np.array([log(comb(c, x)) for x in range(c + 1)])
            out = {}
            for t, w in by.items():
                for x in range(c + 1):
                    out.setdefault(t + x, []).append(w + lw[x])
            by = {t: np.concatenate(v) for t, v in out.items()}
        return by
    return lists(cols[:-2]), lists(cols[-2:])


def weights(parts, s):
    head, tail = parts
    chunks = [(w[:, None] + tail[s - t][None, :]).ravel() for t, w in head.items() if s - t in tail]
    return np.concatenate(chunks) if chunks else np.zeros(0)


def p_value(table):
    top, bottom = table
    cols = [a + b for a, b in zip(top, bottom)]
    r, n = sum(top), sum(cols)
    w_obs = sum(log(comb(c, x)) for c, x in zip(cols, top))
    order = sorted(range(len(cols)), key=lambda j: -cols[j])
    left, right = [], []
    for j in order:  # balance the number of fills of the two halves
        (left if sum(log(cols[i] + 1) for i in left) <= sum(log(cols[i] + 1) for i in right) else right).append(j)
    a_cols, b_cols = [cols[j] for j in left], [cols[j] for j in right]
    a, b = half_by_total(a_cols), half_by_total(b_cols)
    total = np.longdouble(0)
    for s in range(max(0, r - sum(b_cols)), min(sum(a_cols), r) + 1):
        wa, wb = weights(a, s), weights(b, r - s)
        if wa.size == 0 or wb.size == 0:
            continue
        wb.sort()
        # Every weight relative to w_obs, in extended precision: e^(wa + wb - w_obs) <= 1 for a counted pair.
        eb = np.exp(wb.astype(np.longdouble) - np.longdouble(w_obs) / 2)
        prefix = np.concatenate(([np.longdouble(0)], np.cumsum(eb)))
        counted = np.searchsorted(wb, w_obs + TIE - wa, side='right')
        total += np.sum(np.exp(wa.astype(np.longdouble) - np.longdouble(w_obs) / 2) * prefix[counted])
    # p = sum e^(wA + wB) / C(n, r)
    return total * np.exp(np.longdouble(w_obs) - np.longdouble(log(comb(n, r))))


if __name__ == '__main__':
    tables = [
        [[43, 29, 16, 14, 54, 28, 32, 15, 9, 32], [20, 11, 22, 26, 36, 6, 32, 9, 37, 29]],
    ]
    for t in tables:
        print(t, repr(float(p_value(t))), np.format_float_scientific(p_value(t), precision=18))
        sys.stdout.flush()
