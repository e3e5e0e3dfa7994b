#!/usr/bin/env python3
"""Exact r x c p-values by listing every table with the margins and summing, in exact fractions, the probabilities no larger than the observed one.

    python3 tools/exact_p/rxc_enumeration.py
"""
from fractions import Fraction
from math import factorial, prod
import itertools, sys
def tables(rows, cols):
    # all non-negative integer matrices with the given margins (brute force)
    if len(rows)==1:
        yield [list(cols)]; return
    r=rows[0]
    def comps(total, caps):
        if len(caps)==1:
            if total<=caps[0]: yield [total]
            return
        for x in range(min(total,caps[0])+1):
            for rest in comps(total-x, caps[1:]): yield [x]+rest
    for first in comps(r, cols):
        for rest in tables(rows[1:], [c-x for c,x in zip(cols,first)]):
            yield [first]+rest
def prob(t, rows, cols, n):
    return Fraction(prod(map(factorial,rows))*prod(map(factorial,cols)), factorial(n)*prod(factorial(x) for r in t for x in r))
def ffh(t):
    rows=[sum(r) for r in t]; cols=[sum(c) for c in zip(*t)]; n=sum(rows)
    p0=prob(t,rows,cols,n); total=Fraction(0); count=0
    for u in tables(rows,cols):
        p=prob(u,rows,cols,n); total+=p if p<=p0 else 0; count+=1
    return total, count
for t in [[[2,0,1],[0,3,1]], [[3,1,0],[1,2,3],[0,1,2]], [[1,2],[3,0],[0,4]], [[5,0],[0,5]], [[2,2,2],[2,2,2]],
          [[1,2,0],[0,1,2],[2,0,1]], [[2,1,1],[1,2,1],[1,1,2],[0,2,2]], [[3,0,1,0],[0,3,0,1],[1,1,1,1]],
          [[1,0,0,0,0],[0,2,2,4,4]], [[3,0,1,2],[1,2,3,0],[2,1,0,3]]]:
    p,c=ffh(t); print(t, p, float(p), c)
