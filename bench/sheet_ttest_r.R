# R's data.table::fread and t.test on a two-column sheet (a name line, then
# tab-separated rows), the peer of tallymere-cli's ttest and ftest on the
# same file; cli_input_bench runs it beside the command line:
#   Rscript bench/sheet_ttest_r.R sheet.tsv
suppressPackageStartupMessages(library(data.table))
file <- commandArgs(trailingOnly = TRUE)[1]
sheet <- fread(file, sep = "\t", header = TRUE)
r <- t.test(sheet[[1]], sheet[[2]], var.equal = TRUE)
cat(sprintf("t = %.3f  df = %d  n = %d\n", r$statistic, as.integer(r$parameter), nrow(sheet)))
