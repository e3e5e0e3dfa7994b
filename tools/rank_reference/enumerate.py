#!/usr/bin/env python3
"""Exact p-values of the rank tests with ties by full enumeration (every sign
pattern, every split into groups), with exact fractions: reference values
for tests/stats/rank_tests_test.cpp. Two-sided p is P(|S − E S| ≥ |s − E S|)
(S: T+, or the first sample's rank sum); the H test's p is P(H' ≥ H).

Run: python3 tools/rank_reference/enumerate.py
"""

from fractions import Fraction
from itertools import combinations, product


def midranks(values):
    order = sorted(values)
    rank = {}
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and order[j + 1] == order[i]:
            j += 1
        rank[order[i]] = Fraction(i + j + 2, 2)
        i = j + 1
    return [rank[v] for v in values]


def signed_p(diffs):
    d = [x for x in diffs if x != 0]
    r = midranks([abs(x) for x in d])
    obs = sum(ri for ri, x in zip(r, d) if x > 0)
    mean = sum(r) / 2
    hits = sum(1 for signs in product((0, 1), repeat=len(r))
               if abs(sum(ri for ri, s in zip(r, signs) if s) - mean) >= abs(obs - mean))
    return obs, Fraction(hits, 2 ** len(r))


def ranksum_p(a, b):
    r = midranks(a + b)
    n1, N = len(a), len(a) + len(b)
    obs = sum(r[:n1])
    mean = Fraction(n1, N) * sum(r)
    hits = ways = 0
    for pick in combinations(range(N), n1):
        ways += 1
        if abs(sum(r[i] for i in pick) - mean) >= abs(obs - mean):
            hits += 1
    return obs, Fraction(hits, ways)


def kw_p(groups):
    values = [v for g in groups for v in g]
    r = midranks(values)
    sizes = [len(g) for g in groups]

    def spread(assign):
        sums = [Fraction(0)] * len(sizes)
        for ri, g in zip(r, assign):
            sums[g] += ri
        return sum(s * s / n for s, n in zip(sums, sizes))

    observed = spread([g for g, n in enumerate(sizes) for _ in range(n)])
    hits = ways = 0
    # Every assignment of items to groups with the given sizes.
    def place(i, room, assign):
        nonlocal hits, ways
        if i == len(r):
            ways += 1
            hits += spread(assign) >= observed
            return
        for g in range(len(sizes)):
            if room[g]:
                room[g] -= 1
                assign.append(g)
                place(i + 1, room, assign)
                assign.pop()
                room[g] += 1
    place(0, list(sizes), [])
    return Fraction(hits, ways)


def show(label, value):
    print(f"{label}: {value} = {float(value):.12g}")


def main():
    show("signed, one sample vs 5 with ties and zeros",
         signed_p([x - 5 for x in [3, 5, 5, 7, 2, 8, 8, 10, 4, 6]])[1])
    show("signed, all tied |d|, 6 of +, 2 of -", signed_p([1, 1, 1, 1, 1, 1, -1, -1])[1])
    show("ranksum with ties", ranksum_p([2, 3, 3, 5, 6, 6, 6, 9], [4, 6, 7, 7, 8, 9, 9, 10, 12])[1])
    show("ranksum with ties, asymmetric", ranksum_p([1, 1, 1, 2], [1, 2, 3, 3, 4])[1])
    show("kw 3 groups with ties", kw_p([[2.4, 3.1, 3.1, 4.0, 5.2], [3.8, 4.4, 5.6, 6.1], [5.2, 6.3, 7.0, 7.7, 8.1]]))
    show("kw 4 groups of 3", kw_p([[1, 4, 5], [2, 8, 9], [3, 3, 10], [11, 12, 13]]))


if __name__ == "__main__":
    main()
