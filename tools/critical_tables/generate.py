#!/usr/bin/env python3
"""Writes stats/critical_table_data.cpp: the cell texts of the six critical
value tables, computed once with mpmath at 40 significant digits.

Kept out of the build. Run from the repository root:

    python3 tools/critical_tables/generate.py > stats/critical_table_data.cpp

Quantiles are found by root finding on the regularised incomplete beta and
gamma functions, so no distribution code is shared with the program or its
tests (the tests recompute every cell with Boost.Math). Rounding is decided on
the decimal value (first cut to 25 significant digits), so a quantile that is
exactly a half, such as F(0.05; 2, 1) = 199.5, rounds up. Cells whose value
lies near a rounding half without being one are reported on stderr.
"""

import sys
from decimal import Decimal, ROUND_HALF_UP, ROUND_HALF_EVEN

import mpmath as mp

mp.mp.dps = 40

INF = "∞"


def solve_increasing(g, target, lo, hi):
    """The x in (lo, hi) with g(x) = target, g increasing: bisection down to a
    narrow bracket, then the Illinois method to full working precision."""
    lo, hi = mp.mpf(lo), mp.mpf(hi)
    h = lambda x: g(x) - target
    flo, fhi = h(lo), h(hi)
    assert flo < 0 < fhi, (lo, hi, flo, fhi)
    while hi - lo > lo * mp.mpf(10) ** -6:
        mid = mp.sqrt(lo * hi) if hi > 2 * lo else (lo + hi) / 2
        fm = h(mid)
        if fm == 0:
            return mid
        if fm < 0:
            lo, flo = mid, fm
        else:
            hi, fhi = mid, fm
    side = 0
    for _ in range(200):
        x = (lo * fhi - hi * flo) / (fhi - flo)
        fx = h(x)
        if fx == 0 or hi - lo < abs(x) * mp.mpf(10) ** -36:
            return x
        if fx < 0:
            lo, flo = x, fx
            if side == -1:
                fhi /= 2
            side = -1
        else:
            hi, fhi = x, fx
            if side == 1:
                flo /= 2
            side = 1
    raise RuntimeError("no convergence")


def t_two_sided(alpha, df):
    """t with P(|T| > t) = alpha, Student's t with df degrees of freedom."""
    a = mp.mpf(df) / 2
    # P(|T| > t) = I_x(df/2, 1/2) with x = df / (df + t^2).
    x = solve_increasing(lambda x: mp.betainc(a, mp.mpf(1) / 2, 0, x, regularized=True),
                         mp.mpf(alpha), mp.mpf(10) ** -30, 1)
    return mp.sqrt(df * (1 - x) / x)


def normal_two_sided(alpha):
    return mp.sqrt(2) * mp.erfinv(1 - mp.mpf(alpha))


def chi2_upper(p, df):
    """x with P(chi2(df) > x) = p."""
    k = mp.mpf(df) / 2
    # P(chi2 <= x) = P(k, x/2), increasing in x.
    return 2 * solve_increasing(lambda h: mp.gammainc(k, 0, h, regularized=True),
                                1 - mp.mpf(p), mp.mpf(10) ** -30, 10 * df + 200)


def chi2_lower(p, df):
    """x with P(chi2(df) < x) = p."""
    return chi2_upper(1 - mp.mpf(p), df)


def f_upper(alpha, d1, d2):
    """Upper alpha point of F(d1, d2); d1 or d2 may be infinite."""
    if d1 == INF and d2 == INF:
        return mp.mpf(1)
    if d1 == INF:
        return d2 / chi2_lower(alpha, d2)
    if d2 == INF:
        return chi2_upper(alpha, d1) / d1
    a, b = mp.mpf(d2) / 2, mp.mpf(d1) / 2
    # P(F > f) = I_x(d2/2, d1/2) with x = d2 / (d2 + d1 f), increasing in x.
    x = solve_increasing(lambda x: mp.betainc(a, b, 0, x, regularized=True),
                         mp.mpf(alpha), mp.mpf(10) ** -30, 1)
    return d2 * (1 - x) / (d1 * x)


def decimal_of(v):
    """The value cut to 25 significant digits (ties exact in theory stay exact)."""
    d = Decimal(mp.nstr(v, 35))
    exp = d.adjusted() - 24
    return d.quantize(Decimal(1).scaleb(exp), rounding=ROUND_HALF_EVEN)


def rounded(v, decimals, where):
    d = decimal_of(v)
    step = Decimal(1).scaleb(-decimals)
    scaled = d / step
    frac = scaled - scaled.to_integral_value(rounding="ROUND_FLOOR")
    if abs(frac - Decimal("0.5")) < Decimal("1e-9"):
        exact = "exact half" if frac == Decimal("0.5") else "NEAR HALF"
        print(f"{where}: {d} at {decimals} decimals: {exact}", file=sys.stderr)
    return d.quantize(step, rounding=ROUND_HALF_UP)


def plain(d):
    """Trailing zeros and a trailing decimal point dropped."""
    s = format(d, "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s in ("", "-0") else s


def f_decimals(v):
    return 0 if v >= 100 else 1 if v >= 10 else 2


T_LOOKUP_ALPHAS = ["0.1", "0.05", "0.01"]
T_BROWSE_TWO = ["0.5", "0.2", "0.1", "0.05", "0.02", "0.01", "0.005", "0.002"]
T_BROWSE_ONE = ["0.25", "0.1", "0.05", "0.025", "0.01", "0.005", "0.0025", "0.001"]
T_BROWSE_DF = list(range(1, 41)) + [50, 60, 70, 80, 90, 100, 200, 500, 1000]
CHI_PS = ["0.995", "0.99", "0.975", "0.95", "0.90", "0.75", "0.50", "0.25", "0.10", "0.05", "0.025",
          "0.01", "0.005"]
CHI_DF = list(range(1, 31)) + [40, 50, 60, 70, 80, 90, 100]
F_NUM = list(range(1, 11)) + list(range(12, 31, 2)) + [35, 40, 45, 50, 60, 80, 100, 200, 500, INF]
F_DEN = list(range(1, 31)) + list(range(32, 51, 2)) + [60, 80, 100, 125, 150, 200, 300, 500, 1000, INF]


def t_lookup():
    rows = [["t检验"] + T_LOOKUP_ALPHAS]
    for df in range(1, 601):
        rows.append([str(df)] + [plain(rounded(t_two_sided(a, df), 3, f"t df={df} a={a}"))
                                 for a in T_LOOKUP_ALPHAS])
    return rows


def t_browse():
    rows = [["n＇P(2)"] + T_BROWSE_TWO, ["   P(1)"] + T_BROWSE_ONE]
    for df in T_BROWSE_DF:
        rows.append([str(df)] + [plain(rounded(t_two_sided(a, df), 3, f"t df={df} a={a}"))
                                 for a in T_BROWSE_TWO])
    rows.append(["∝"] + [plain(rounded(normal_two_sided(a), 4, f"z a={a}")) for a in T_BROWSE_TWO])
    rows.append([""] * 9)
    return rows


def chi_square():
    rows = [["n'\\p"] + CHI_PS]
    for df in CHI_DF:
        row = [str(df)]
        for p in CHI_PS:
            d = rounded(chi2_upper(p, df), 2, f"chi2 df={df} p={p}")
            row.append("……" if d == 0 else format(d, "f") + " ")
        rows.append(row)
    rows.append([""] * 14)
    return rows


def f_table(alpha, corner):
    rows = [[corner] + [str(k) for k in F_NUM]]
    for d2 in F_DEN:
        row = [str(d2)]
        for d1 in F_NUM:
            v = f_upper(alpha, d1, d2)
            row.append(plain(rounded(v, f_decimals(v), f"F a={alpha} d1={d1} d2={d2}")))
        rows.append(row)
    return rows


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit(name, rows):
    cols = len(rows[0])
    assert all(len(r) == cols for r in rows)
    print(f"extern const char* const {name}[{len(rows)} * {cols}] = {{")
    for r in rows:
        print("    " + ", ".join(c_string(c) for c in r) + ",")
    print("};")
    print()


def main():
    print("// Cell texts of the critical value tables, row after row.")
    print("// Generated by tools/critical_tables/generate.py (mpmath, 40 digits); do not edit.")
    print()
    print('#include "stats/critical_table_data.hpp"')
    print()
    print("namespace tallymere::table_data {")
    print()
    emit("tjyjzGrid1Cells", t_lookup())
    emit("fzb05Cells", f_table("0.05", "f小\\f大"))
    emit("fzb01Cells", f_table("0.01", "df小\\df大"))
    emit("kfzbStringGrid1Cells", chi_square())
    emit("tzbStringGrid1Cells", t_browse())
    print("}  // namespace tallymere::table_data")


if __name__ == "__main__":
    main()
