#!/usr/bin/env python3
"""Reference limits of Cohen d, Hedges g and d_z from the noncentral t cdf (the integral of Phi(t sqrt(u/df) - delta) over the chi-square density, mpmath), and of the variance ratio from F quantiles.

    python3 tools/exact_p/noncentral_t_reference.py
"""
from mpmath import mp, mpf, sqrt, quad, ncdf, exp, log, gamma, inf, betainc, loggamma
mp.dps = 30
def nct_cdf(t, df, d):
    t, df, d = mpf(t), mpf(df), mpf(d)
    # P(T<=t) = ∫ Φ(t√(u/df) − δ) f_χ²(u) du
    f = lambda u: ncdf(t*sqrt(u/df) - d) * exp((df/2-1)*log(u) - u/2 - (df/2)*log(2) - loggamma(df/2))
    return quad(f, [0, df, 4*df, 20*df+100, inf])
def bis(f, lo, hi):
    flo = f(lo)
    for _ in range(110):
        m = (lo+hi)/2; fm = f(m)
        if (fm > 0) == (flo > 0): lo, flo = m, fm
        else: hi = m
    return (lo+hi)/2
def ci(t, df):
    lo = bis(lambda d: nct_cdf(t, df, d) - mpf('0.975'), mpf(t)-15, mpf(t)+15)
    hi = bis(lambda d: nct_cdf(t, df, d) - mpf('0.025'), mpf(t)-15, mpf(t)+15)
    return lo, hi
def stats(x):
    x=[mpf(v) for v in x]; n=len(x); m=sum(x)/n; v=sum((a-m)**2 for a in x)/(n-1); return n,m,v
# one sample 1..5 vs 2
n,m,v = stats([1,2,3,4,5]); t=(m-2)/sqrt(v/n)
lo,hi=ci(t,n-1); print("d one", t/sqrt(n), lo/sqrt(n), hi/sqrt(n))
# independent
n1,m1,v1=stats([1,2,3,4,5]); n2,m2,v2=stats([2,4,6,8,10]); df=n1+n2-2
sp=sqrt(((n1-1)*v1+(n2-1)*v2)/df); t=(m1-m2)/(sp*sqrt(mpf(1)/n1+mpf(1)/n2))
J=exp(loggamma(mpf(df)/2)-loggamma(mpf(df-1)/2))/sqrt(mpf(df)/2)
lo,hi=ci(t,df); sc=sqrt(mpf(1)/n1+mpf(1)/n2)
print('g', J*(m1-m2)/sp, J*lo*sc, J*hi*sc, 'J', J)
# paired
x=[10,12,9,14,11]; y=[8,11,9,10,9]; d=[a-b for a,b in zip(x,y)]
n,m,v=stats(d); t=m/sqrt(v/n); lo,hi=ci(t,n-1); print('dz', m/sqrt(v), lo/sqrt(n), hi/sqrt(n))
def fcdf(f, d1, d2):
    f=mpf(f); return betainc(mpf(d1)/2, mpf(d2)/2, 0, d1*f/(d1*f+d2), regularized=True)
def fq(p, d1, d2): return bis(lambda f: fcdf(f,d1,d2)-mpf(p), mpf(0), mpf(10000))
F=mpf(40)/mpf('2.5'); print('F ci', F/fq('0.975',4,4), F*fq('0.975',4,4))
# sleep data var ratio (R var.test: x=sleep1, y=sleep2)
s1=[0.7,-1.6,-0.2,-1.2,-0.1,3.4,3.7,0.8,0.0,2.0]; s2=[1.9,0.8,1.1,0.1,-0.1,4.4,5.5,1.6,4.6,3.4]
_,_,v1=stats([mpf(str(a)) for a in s1]); _,_,v2=stats([mpf(str(a)) for a in s2])
top,bot=(v1,v2) if v1>=v2 else (v2,v1)
F=top/bot; print('sleep F', F, F/fq('0.975',9,9), F*fq('0.975',9,9))
