# R's data.table::fread and t.test on a .csv sheet (a name line, then rows),
# the peer of tallymere-cli's ttest on the same file. It prints the
# processor and wall time of fread + t.test measured inside R, without R's
# own start-up:
#   Rscript bench/csv_ttest_r.R sheet.csv [column] [other column]
# With one column, the one-sample test against that column's first value
# rounded; with two, the independent-samples test.
suppressPackageStartupMessages(library(data.table))
args <- commandArgs(trailingOnly = TRUE)
file <- args[1]
first <- if (length(args) >= 2) as.integer(args[2]) else 1L
second <- if (length(args) >= 3) as.integer(args[3]) else NA_integer_
start <- proc.time()
sheet <- fread(file, sep = ",", header = TRUE, encoding = "UTF-8")
r <- if (is.na(second)) {
    t.test(sheet[[first]], mu = round(sheet[[first]][1]))
} else {
    t.test(sheet[[first]], sheet[[second]], var.equal = TRUE)
}
used <- proc.time() - start
cat(sprintf("t = %.3f  n = %d  cpu %.3f s  wall %.3f s\n", r$statistic, nrow(sheet),
            used[["user.self"]] + used[["sys.self"]], used[["elapsed"]]))
