#!/usr/bin/env python3
"""Reference p-values of Fisher's exact test on large and strongly associated
2x2 tables, independent of the program: the hypergeometric probabilities of
every table with the observed margins from log-gamma functions in mpmath at
60 significant digits, summed in full (no table left out).

For a table a b / c d it gives
  p2    the two-sided p of the report's "Fisher(双侧)p": the tables no more
        probable than the observed one (relative tolerance 1e-12, as the
        program judges ties) with |ad - bc| no smaller;
  p1    the one-sided p: the tables from a in the direction of ad - bc;
  prob  the two-sided p of the probability rule alone;
  midp  the same with the tables as probable as the observed one by half.

    python3 tools/exact_p/fisher_large_reference.py          # the named tables
    python3 tools/exact_p/fisher_large_reference.py --sweep  # the sweep file

--sweep writes tests/cli/data/fisher_strong_sweep.tsv: strongly associated
tables with n from 60 to 5000, one per line, "a b c d p2 p1 prob midp" with
the p-values to 25 significant digits.
"""
import sys
from mpmath import mp, mpf, loggamma, exp, nstr

mp.dps = 60
TIE = mpf("1e-12")


def log_choose(n, k):
    return loggamma(n + 1) - loggamma(k + 1) - loggamma(n - k + 1)


def fisher(a, b, c, d):
    n = a + b + c + d
    r1, c1, c2 = a + b, a + c, b + d
    lo, hi = max(0, r1 + c1 - n), min(r1, c1)
    base = log_choose(n, r1)
    probs = {i: exp(log_choose(c1, i) + log_choose(c2, r1 - i) - base) for i in range(lo, hi + 1)}
    p0 = probs[a]
    det0 = a * n - r1 * c1  # n * (ad - bc)
    p2 = p1 = prob = mid = mpf(0)
    for i, p in probs.items():
        if p > p0 * (1 + TIE):
            continue
        tied = p0 <= p * (1 + TIE)
        prob += p
        mid += p / 2 if tied else p
        det = i * n - r1 * c1
        if abs(det) >= abs(det0):
            p2 += p
        if (det0 >= 0 and i >= a) or (det0 < 0 and i <= a):
            p1 += p
    return [min(x, mpf(1)) for x in (p2, p1, prob, mid)]


NAMED = [
    (0, 75, 147, 25),      # a failing table of the exact option
    (9, 279, 116, 69),     # the line that stopped the batch
    (589, 218, 155, 53),   # n = 1015
    (1500, 1000, 1100, 1400),  # n = 5000
    (2000, 500, 480, 2020),    # n = 5000, strongly associated
    (25050, 24950, 24800, 25200),  # n = 100000
]


def sweep():
    tables = []
    for n in (60, 100, 150, 200, 300, 500, 700, 1015, 1500, 2000, 3000, 4000, 5000):
        for share_a, share_b, share_c in ((0.45, 0.05, 0.05), (0.30, 0.02, 0.08), (0.0, 0.30, 0.60),
                                          (0.49, 0.01, 0.01), (0.04, 0.50, 0.40)):
            a, b, c = round(n * share_a), round(n * share_b), round(n * share_c)
            tables.append((a, b, c, n - a - b - c))
    return tables


def main():
    if "--sweep" in sys.argv:
        with open("tests/cli/data/fisher_strong_sweep.tsv", "w") as out:
            out.write("# a b c d p2 p1 prob midp: tools/exact_p/fisher_large_reference.py --sweep (mpmath, 60 digits)\n")
            for t in sweep():
                out.write(" ".join(map(str, t)) + " " + " ".join(nstr(p, 25) for p in fisher(*t)) + "\n")
        return
    for t in NAMED:
        print(t, [nstr(p, 25) for p in fisher(*t)])


if __name__ == "__main__":
    main()
