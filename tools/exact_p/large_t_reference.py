#!/usr/bin/env python3
"""References for large statistics, independent of the program (mpmath, 30
digits):

* the limits of Cohen's d at large t: for T = (Z + delta)/W with
  W = sqrt(chi2(df)/df), P(T <= t) = E[P(W >= (Z + delta)/t)], so the 95%
  limits of delta are t*w_q + O(1/t) and those of d = t/sqrt(n) are d*w_q to a
  relative O(1/t^2), with w_q the 2.5% and 97.5% points of W (from the
  chi-square quantiles, the regularised incomplete gamma function solved);
* two-sided t p-values at df 601, 1e4 and 1e6 from the incomplete beta
  function, I_{df/(df+t^2)}(df/2, 1/2);
* the conditional maximum-likelihood odds ratio of a 2x2 table and its exact
  interval, from the noncentral hypergeometric distribution summed in full
  (bisection in the log odds ratio).

    python3 tools/exact_p/large_t_reference.py
"""
from mpmath import mp, mpf, sqrt, exp, loggamma, betainc, gammainc, findroot, nstr

mp.dps = 30


def chi2_quantile(p, df):
    df = mpf(df)
    return findroot(lambda x: gammainc(df / 2, 0, x / 2, regularized=True) - mpf(p), (mpf("0.01"), 3 * df),
                    solver="anderson")


def t_p(t, df):
    t, df = mpf(t), mpf(df)
    return betainc(df / 2, mpf(1) / 2, 0, df / (df + t * t), regularized=True)


def bisect(f, lo, hi, steps=110):
    flo = f(lo)
    for _ in range(steps):
        m = (lo + hi) / 2
        fm = f(m)
        if (fm > 0) == (flo > 0):
            lo, flo = m, fm
        else:
            hi = m
    return (lo + hi) / 2


def cmle(a, b, c, d):
    n, r1, c1, c2 = a + b + c + d, a + b, a + c, b + d
    lo, hi = max(0, r1 + c1 - n), min(r1, c1)
    lw = {i: loggamma(c1 + 1) - loggamma(i + 1) - loggamma(c1 - i + 1) + loggamma(c2 + 1) - loggamma(r1 - i + 1)
          - loggamma(c2 - r1 + i + 1) for i in range(lo, hi + 1)}

    def dist(theta):
        x = {i: w + i * theta for i, w in lw.items()}
        top = max(x.values())
        p = {i: exp(v - top) for i, v in x.items()}
        s = sum(p.values())
        return {i: v / s for i, v in p.items()}

    mean = lambda th: sum(i * p for i, p in dist(th).items())
    upper_tail = lambda th: sum(p for i, p in dist(th).items() if i >= a)
    lower_tail = lambda th: sum(p for i, p in dist(th).items() if i <= a)
    est = None if a in (lo, hi) else exp(bisect(lambda th: mean(th) - a, mpf(-60), mpf(60)))
    low = None if a == lo else exp(bisect(lambda th: upper_tail(th) - mpf("0.025"), mpf(-80), mpf(80)))
    up = None if a == hi else exp(bisect(lambda th: mpf("0.025") - lower_tail(th), mpf(-80), mpf(80)))
    return est, low, up


if __name__ == "__main__":
    for q in ("0.025", "0.975"):
        x = chi2_quantile(q, 4)
        print("chi2", q, 4, nstr(x, 20), "w", nstr(sqrt(x / 4), 20))
    for t, df in (("1.9", 601), ("2.6", 601), ("1.96", 10000), ("3.5", 10000), ("1.5", 1000000), ("4.0", 1000000)):
        print("p", t, df, nstr(t_p(mpf(t), df), 20))
    for table in ((0, 75, 147, 25), (9, 279, 116, 69)):
        print("or", table, [nstr(x, 20) if x is not None else None for x in cmle(*table)])
