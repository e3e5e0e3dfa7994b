# R's fisher.test on the tables of rxc_exact_bench.cpp, for comparison:
#   Rscript bench/rxc_exact_r.R
# R 4.2 stops on the 2 × 10 table (FEXACT error 7: LDSTP too small, after
# about 25 s of processor time) and is reported as NA.
t3x4 <- matrix(c(21, 15, 27, 11, 23, 17, 10, 20, 7, 27, 6, 16), 3, byrow = TRUE)
t5x5 <- matrix(c(4, 4, 5, 4, 2, 1, 7, 3, 4, 1, 9, 5, 8, 8, 2, 0, 3, 3, 3, 7, 2, 2, 8, 2, 3), 5, byrow = TRUE)
t2x10 <- matrix(c(43, 29, 16, 14, 54, 28, 32, 15, 9, 32, 20, 11, 22, 26, 36, 6, 32, 9, 37, 29), 2, byrow = TRUE)
t10 <- matrix(c(12, 7, 11, 15, 16, 19, 5, 9, 6, 15, 13, 14, 4, 19, 11, 8, 6, 8, 8, 8, 14, 15, 7, 6, 7, 13, 9, 12, 6, 8,
                10, 3, 5, 7, 9, 8, 7, 8, 12, 7, 5, 6, 14, 7, 15, 11, 8, 12, 15, 5, 12, 13, 6, 5, 13, 5, 11, 8, 14, 9,
                7, 4, 10, 8, 31, 10, 7, 7, 6, 7, 3, 15, 19, 6, 12, 10, 13, 5, 9, 26, 9, 16, 8, 15, 13, 9, 17, 11, 8, 17,
                7, 7, 13, 14, 5, 7, 5, 13, 7, 3), 10, byrow = TRUE)
time <- function(name, expr) {
  t <- system.time(p <- expr)[["elapsed"]]
  cat(sprintf("%-12s p = %.10g  %.3f s\n", name, p, t))
}
time("3x4 n=200", fisher.test(t3x4, workspace = 2e8)$p.value)
time("5x5 n=100", fisher.test(t5x5, workspace = 2e8)$p.value)
time("2x10 n=500", tryCatch(fisher.test(t2x10, workspace = 2e8)$p.value, error = function(e) NA))
set.seed(1)
time("10x10 MC", fisher.test(t10, simulate.p.value = TRUE, B = 1e6)$p.value)
