#!/usr/bin/env python3
"""Reference values of the exact t and F results, computed independently of
the program with mpmath at 50 significant digits (the tests quote them).

The t tail is the regularised incomplete beta function,
P(|T| >= t) = I_{df/(df+t^2)}(df/2, 1/2); the 97.5% point is found by solving
P(|T| >= q) = 0.05; the F tails are I_{d1 F/(d1 F + d2)}(d1/2, d2/2) and its
complement. Sample statistics are computed from the decimal data in mpmath.

    python3 tools/exact_p/reference.py
"""
from mpmath import mp, mpf, betainc, sqrt, findroot

mp.dps = 50


def t_two_sided(t, df):
    t, df = mpf(t), mpf(df)
    return betainc(df / 2, mpf(1) / 2, 0, df / (df + t * t), regularized=True)


def t975(df):
    df = mpf(df)
    guess = mpf(2) if df > 3 else mpf(5)
    return findroot(lambda q: t_two_sided(q, df) - mpf("0.05"), guess)


def f_two_sided(f, d1, d2):
    f, d1, d2 = mpf(f), mpf(d1), mpf(d2)
    lower = betainc(d1 / 2, d2 / 2, 0, d1 * f / (d1 * f + d2), regularized=True)
    return min(1, 2 * min(lower, 1 - lower))


def stats(xs):
    xs = [mpf(x) for x in xs]
    n = len(xs)
    mean = sum(xs) / n
    var = sum((x - mean) ** 2 for x in xs) / (n - 1)
    return n, mean, var


def one_sample(xs, mu0):
    n, mean, var = stats(xs)
    se = sqrt(var / n)
    t = (mean - mpf(mu0)) / se
    q = t975(n - 1)
    return dict(t=t, df=n - 1, p=t_two_sided(t, n - 1), lower=mean - q * se, upper=mean + q * se)


def independent(xs, ys):
    n1, m1, v1 = stats(xs)
    n2, m2, v2 = stats(ys)
    df = n1 + n2 - 2
    pooled = ((n1 - 1) * v1 + (n2 - 1) * v2) / df
    se = sqrt(pooled * (mpf(1) / n1 + mpf(1) / n2))
    diff = m1 - m2
    q = t975(df)
    a, b = v1 / n1, v2 / n2
    se2 = sqrt(a + b)
    df2 = (a + b) ** 2 / (a * a / (n1 - 1) + b * b / (n2 - 1))
    q2 = t975(df2)
    return (dict(t=diff / se, df=df, p=t_two_sided(diff / se, df), lower=diff - q * se, upper=diff + q * se),
            dict(t=diff / se2, df=df2, p=t_two_sided(diff / se2, df2), lower=diff - q2 * se2, upper=diff + q2 * se2))


def paired(xs, ys):
    d = [mpf(x) - mpf(y) for x, y in zip(xs, ys)]
    return one_sample(d, 0)


def variance_ratio(xs, ys):
    n1, _, v1 = stats(xs)
    n2, _, v2 = stats(ys)
    if v1 >= v2:
        return dict(F=v1 / v2, d1=n1 - 1, d2=n2 - 1, p=f_two_sided(v1 / v2, n1 - 1, n2 - 1))
    return dict(F=v2 / v1, d1=n2 - 1, d2=n1 - 1, p=f_two_sided(v2 / v1, n2 - 1, n1 - 1))


def show(name, values):
    print(name, {k: mp.nstr(v, 25) for k, v in values.items()})


if __name__ == "__main__":
    print("# t two-sided p: (t, df) -> p")
    for t, df in [("1.5", "4"), ("-2.5", "10"), ("2", mpf(100) / 17), ("12", "3"), ("4", "1000"),
                  ("40", "30"), ("0", "7")]:
        print(t, mp.nstr(mpf(df), 20), mp.nstr(t_two_sided(t, df), 25))
    print("# t 97.5% point: df -> q")
    for df in ["1", "4", mpf(100) / 17, "30", "600", "100000"]:
        print(mp.nstr(mpf(df), 20), mp.nstr(t975(df), 25))
    print("# F two-sided p: (F, d1, d2) -> p")
    for f, d1, d2 in [(4, 4, 4), (16, 4, 4), (1, 2, 4), (1.2, 20, 2), (2.5745, 499, 10), (30, 3, 40), (1, 10, 10)]:
        print(f, d1, d2, mp.nstr(f_two_sided(f, d1, d2), 25))
    print("# samples")
    one_to_five = [1, 2, 3, 4, 5]
    show("one 1..5 mu0=2", one_sample(one_to_five, 2))
    pooled, welch = independent(one_to_five, [2, 4, 6, 8, 10])
    show("independent pooled", pooled)
    show("independent welch", welch)
    pooled, welch = independent(["12.1", "14.3", "11.8", "13.5", "12.9", "13.2"], ["15.2", "19.8", "13.1", "22.4", "17.6"])
    show("independent2 pooled", pooled)
    show("independent2 welch", welch)
    show("paired", paired([10, 12, 9, 14, 11], [8, 11, 9, 10, 9]))
    show("one 700 values i%7 mu0=3.2", one_sample([i % 7 for i in range(700)], "3.2"))
    show("F 1..5 vs 2..10", variance_ratio(one_to_five, [2, 4, 6, 8, 10]))
    show("F 1..5 vs 1,5,..17", variance_ratio(one_to_five, [1, 5, 9, 13, 17]))
    # Student's sleep data (R's datasets::sleep), group 1 then group 2.
    g1 = ["0.7", "-1.6", "-0.2", "-1.2", "-0.1", "3.4", "3.7", "0.8", "0.0", "2.0"]
    g2 = ["1.9", "0.8", "1.1", "0.1", "-0.1", "4.4", "5.5", "1.6", "4.6", "3.4"]
    pooled, welch = independent(g1, g2)
    show("sleep pooled", pooled)
    show("sleep welch", welch)
    show("sleep paired", paired(g1, g2))
    show("sleep F", variance_ratio(g1, g2))
