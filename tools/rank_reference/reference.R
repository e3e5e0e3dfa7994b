# Reference values of the rank tests' tests (tests/stats/rank_tests_test.cpp),
# from R's stats package and the coin package (Debian r-base-core,
# r-cran-coin). Run: Rscript tools/rank_reference/reference.R
suppressMessages(library(coin))
options(digits = 12)
show <- function(label, x) cat(label, ":", format(x, digits = 12), "\n")

# Signed-rank, paired, no ties: the example of ?wilcox.test.
x <- c(1.83, 0.50, 1.62, 2.48, 1.68, 1.88, 1.55, 3.06, 1.30)
y <- c(0.878, 0.647, 0.598, 2.05, 1.06, 1.29, 1.06, 3.14, 1.29)
w <- wilcox.test(x, y, paired = TRUE, conf.int = TRUE)
show("paired V", w$statistic); show("paired p", w$p.value)
show("paired est", w$estimate); show("paired ci", w$conf.int)

# Signed-rank, one sample with ties and zeros, against 5.
s <- c(3, 5, 5, 7, 2, 8, 8, 10, 4, 6)
d <- s - 5
ct <- wilcoxsign_test(d ~ rep(0, length(d)), zero.method = "Wilcoxon", distribution = "exact")
show("ties signed coin exact p", pvalue(ct))
show("ties signed V", sum(rank(abs(d[d != 0]))[d[d != 0] > 0]))

# Signed-rank, one sample, n = 60 with ties: normal approximation.
big <- ((1:60) * 7) %% 23 - 9
wb <- suppressWarnings(wilcox.test(big, mu = 0.5, exact = FALSE, correct = TRUE))
show("big signed V", wb$statistic); show("big signed p", wb$p.value)

# Rank-sum, no ties: the example of ?wilcox.test.
a <- c(0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46)
b <- c(1.15, 0.88, 0.90, 0.74, 1.21)
wr <- wilcox.test(a, b, conf.int = TRUE)
show("ranksum W", wr$statistic); show("ranksum p", wr$p.value)
show("ranksum est", wr$estimate); show("ranksum ci", wr$conf.int)

# Rank-sum with ties: exact permutation p (coin).
ta <- c(2, 3, 3, 5, 6, 6, 6, 9)
tb <- c(4, 6, 7, 7, 8, 9, 9, 10, 12)
g <- factor(c(rep("a", length(ta)), rep("b", length(tb))))
cw <- wilcox_test(c(ta, tb) ~ g, distribution = "exact")
show("ties ranksum coin exact p", pvalue(cw))

# Rank-sum, N = 60 with ties: normal approximation.
la <- ((1:28) * 5) %% 13
lb <- ((1:32) * 3) %% 11 + 2
wl <- suppressWarnings(wilcox.test(la, lb, exact = FALSE, correct = TRUE))
show("big ranksum W", wl$statistic); show("big ranksum p", wl$p.value)

# Kruskal-Wallis: three groups of at most 5, with ties.
k1 <- c(2.4, 3.1, 3.1, 4.0, 5.2)
k2 <- c(3.8, 4.4, 5.6, 6.1)
k3 <- c(5.2, 6.3, 7.0, 7.7, 8.1)
kt <- kruskal.test(list(k1, k2, k3))
show("kw H", kt$statistic); show("kw p", kt$p.value)

# Kruskal-Wallis: four groups of three (simulated p checked against enumeration).
m1 <- c(1, 4, 5); m2 <- c(2, 8, 9); m3 <- c(3, 3, 10); m4 <- c(11, 12, 13)
km <- kruskal.test(list(m1, m2, m3, m4))
show("kw4 H", km$statistic); show("kw4 p", km$p.value)
