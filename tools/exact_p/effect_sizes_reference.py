#!/usr/bin/env python3
"""Reference values of the four-fold, paired and Kappa results (mpmath, 50 digits): the probability-rule and mid-P Fisher p from exact hypergeometric fractions, the conditional MLE odds ratio and its exact limits by bisection on the noncentral hypergeometric distribution, RR, Newcombe RD, phi, McNemar binomial p, Clopper-Pearson b/c limits, and Kappa with the Fleiss-Cohen-Everitt standard error.

    python3 tools/exact_p/effect_sizes_reference.py
"""
from mpmath import mp, mpf, binomial, sqrt, log, exp, findroot, quad, betainc
from fractions import Fraction
from math import comb
import itertools
mp.dps = 50
def hyper(a,b,c,d):
    r1,c1,n=a+b,a+c,a+b+c+d
    lo,hi=max(0,r1+c1-n),min(r1,c1)
    ps={i:Fraction(comb(c1,i)*comb(n-c1,r1-i),comb(n,r1)) for i in range(lo,hi+1)}
    return ps
def prob_rule(a,b,c,d):
    ps=hyper(a,b,c,d); p0=ps[a]
    return float(sum(p for p in ps.values() if p<=p0)), float(sum(p for p in ps.values() if p<p0)+sum(p for p in ps.values() if p==p0)/2)
for t in [(0,123,10,867),(3,1,1,3),(30,10,8,12),(10,2,3,15),(1,9,11,3),(0,5,5,0)]:
    print(t, prob_rule(*t))
def rr(a,b,c,d):
    z=mp.sqrt(2)*mp.erfinv(mpf('0.95'))
    r=(mpf(a)/(a+b))/(mpf(c)/(c+d)); se=sqrt(mpf(1)/a-mpf(1)/(a+b)+mpf(1)/c-mpf(1)/(c+d))
    return r, r*exp(-z*se), r*exp(z*se)
def wilson(x,n):
    z=mp.sqrt(2)*mp.erfinv(mpf('0.95'))
    x=mpf(x); n=mpf(n)
    cen=(x+z*z/2)/(n+z*z); h=z/(n+z*z)*sqrt(x*(n-x)/n+z*z/4)
    return cen-h,cen+h
def rd(a,b,c,d):
    p1=mpf(a)/(a+b); p2=mpf(c)/(c+d); l1,u1=wilson(a,a+b); l2,u2=wilson(c,c+d)
    D=p1-p2
    return D, D-sqrt((p1-l1)**2+(u2-p2)**2), D+sqrt((u1-p1)**2+(p2-l2)**2)
print('z', mp.sqrt(2)*mp.erfinv(mpf('0.95')))
for t in [(30,10,8,12),(56,14,48,32),(10,2,3,15)]:
    print('rr',t,[mp.nstr(v,12) for v in rr(*t)])
    print('rd',t,[mp.nstr(v,12) for v in rd(*t)])
for t in [(30,10,8,12),(0,10,5,5)]:
    a,b,c,d=t
    print('phi',t,mp.nstr((mpf(a)*d-mpf(b)*c)/sqrt(mpf(a+b)*(c+d)*(a+c)*(b+d)),12))
# conditional MLE
def bis(f,lo,hi):
    flo=f(lo)
    for _ in range(200):
        m=(lo+hi)/2; fm=f(m)
        if (fm>0)==(flo>0): lo,flo=m,fm
        else: hi=m
    return (lo+hi)/2
def cond(a,b,c,d):
    ps=hyper(a,b,c,d); ks=sorted(ps)
    w={k:mpf(ps[k].numerator)/ps[k].denominator for k in ks}
    def dist(t):
        q={k:w[k]*exp(k*t) for k in ks}; s=sum(q.values()); return {k:q[k]/s for k in ks}
    mean=lambda t: sum(k*v for k,v in dist(t).items())
    est=exp(bis(lambda t: mean(t)-a, mpf(-20), mpf(20)))
    lo=exp(bis(lambda t: sum(v for k,v in dist(t).items() if k>=a)-mpf('0.025'), mpf(-20), mpf(20)))
    hi=exp(bis(lambda t: sum(v for k,v in dist(t).items() if k<=a)-mpf('0.025'), mpf(-20), mpf(20)))
    return [mp.nstr(x,12) for x in (est,lo,hi)]
for t in [(3,1,1,3),(30,10,8,12),(10,2,3,15)]:
    print('cond',t,cond(*t))
# mcnemar exact
def mcn(b,c):
    m=b+c; k=min(b,c)
    return min(1, 2*Fraction(sum(comb(m,i) for i in range(k+1)),2**m))
print('mcn',float(mcn(13,4)), float(mcn(25,20)), float(mcn(10,0)))
def cp(x,n):
    lo = bis(lambda p: betainc(x, n-x+1, 0, p, regularized=True)-mpf('0.025'), mpf(0), mpf(1)) if x>0 else mpf(0)
    hi = bis(lambda p: betainc(x+1, n-x, 0, p, regularized=True)-mpf('0.975'), mpf(0), mpf(1)) if x<n else mpf(1)
    return lo,hi
for b,c in [(13,4),(0,7),(25,20)]:
    lo,hi=cp(b,b+c)
    print('pairedOR',b,c,mp.nstr(lo/(1-lo),12),mp.nstr(hi/(1-hi),12))
# kappa fleiss
def kappa(t):
    k=len(t); N=mpf(sum(map(sum,t)))
    row=[mpf(sum(r)) for r in t]; col=[mpf(sum(t[i][j] for i in range(k))) for j in range(k)]
    po=sum(t[i][i] for i in range(k))/N; pe=sum(row[i]*col[i] for i in range(k))/N**2
    kap=(po-pe)/(1-pe)
    A=sum(t[i][i]/N*(1-(row[i]+col[i])/N*(1-kap))**2 for i in range(k))
    B=(1-kap)**2*sum(t[i][j]/N*((col[i]+row[j])/N)**2 for i in range(k) for j in range(k) if i!=j)
    C=(kap-pe*(1-kap))**2
    se=sqrt((A+B-C)/(N*(1-pe)**2)); z=mp.sqrt(2)*mp.erfinv(mpf('0.95'))
    return [mp.nstr(x,12) for x in (kap,kap-z*se,kap+z*se)]
print('kappa',kappa([[20,5,3],[2,30,4],[1,6,25]]))
print('kappa2',kappa([[30,13],[4,53]]))
