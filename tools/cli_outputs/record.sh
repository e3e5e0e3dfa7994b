#!/usr/bin/env bash
# Records what tallymere-cli prints for a broad set of commands, one file per
# command (its output, then its exit status), so that two builds can be
# compared with `diff -r`:
#
#     tools/cli_outputs/record.sh build/cli/tallymere-cli /tmp/before
#     ... change the program, rebuild ...
#     tools/cli_outputs/record.sh build/cli/tallymere-cli /tmp/after
#     diff -r /tmp/before /tmp/after
#
# The settings file is left out (--config of a file with the default decimals), so only the
# options on each line decide the decimals.
set -uo pipefail
cli=$(realpath "$1")
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf "[Options]\ntest_dec=3\np_dec=4\nproc_dec=2\n" >defaults.ini

# Sheets of the t and F tests: tab-separated, names then rows.
printf 'x\ty\n5.1\t4.9\n4.8\t5.3\n5.6\t5.0\n5.0\t4.4\n5.3\t4.7\n4.9\t4.6\n' >small.tsv
printf 'x\n5000.1\n5000.5\n4999.7\n5000.2\n5000.0\n' >large_t.tsv
python3 - <<'PY'
import math
# Two columns of 700 values (df 1398 for the independent test) and 601 rows.
with open("long.tsv", "w") as f:
    f.write("a\tb\n")
    for i in range(700):
        f.write(f"{10 + math.sin(i) * 2:.4f}\t{10.3 + math.cos(i * 1.3) * 2:.4f}\n")
with open("df601.tsv", "w") as f:
    f.write("a\tb\n")
    for i in range(602):
        f.write(f"{5 + math.sin(i * 0.7):.3f}\t{5.1 + math.cos(i * 0.9):.3f}\n")
PY
printf '10\t20\t30\n15\t25\t5\n' >rxc.tsv
printf '10\t0\t30\n15\t0\t5\n' >rxc_zero_col.tsv
printf '3\t1\t0\n2\t4\t0\n0\t0\t0\n' >rxc_zero_row_col.tsv
printf '20\t5\t2\n3\t15\t4\n1\t2\t10\n' >rxr.tsv
printf '50\t10\n80\t40\n' >rxc_counts.tsv
cat >batch.txt <<'B'
10 20 30 40
2 0 2 12
2 0 1 22
1 0 0 19
2 0 0 5
3 2 3 4
0 0 3 4
9 279 116 69
589 218 155 53
0 75 147 25
12 5 7 30
B

n=0
run() {
    n=$((n + 1))
    local file
    file=$(printf '%s/%03d' "$out" "$n")
    local config=(--config defaults.ini)
    [ "$1" = table ] && config=()
    { printf '$ %s\n' "$*"; "$cli" "$@" "${config[@]}" 2>&1; echo "[exit $?]"; } >"$file"
}
runin() {  # standard input from a file
    local input=$1
    shift
    n=$((n + 1))
    local file
    file=$(printf '%s/%03d' "$out" "$n")
    { printf '$ %s < %s\n' "$*" "$input"; "$cli" "$@" --config defaults.ini <"$input" 2>&1; echo "[exit $?]"; } >"$file"
}

tables=("10 20 30 40" "2 0 2 12" "2 0 1 22" "1 0 0 19" "2 0 0 5" "3 2 3 4" "0 0 3 4" "0 75 147 25"
        "9 279 116 69" "589 218 155 53" "500 10 10 500" "12 5 7 30" "40 60 35 65" "1 1 1 1" "0 5 5 0")
for t in "${tables[@]}"; do
    for cmd in fourfold fisher paired; do
        # shellcheck disable=SC2086
        for opts in "" "--exact-p" "--json" "--json --exact-p" "--p-dec 0" "--p-dec 1 --exact-p" "--p-dec 2" \
                    "--p-dec 10 --test-dec 6 --exact-p"; do
            run $cmd $t $opts
        done
    done
done
for opts in "" "--exact-p" "--json" "--json --exact-p" "--p-dec 0" "--p-dec 2 --test-dec 1"; do
    # shellcheck disable=SC2086
    run rxc rxc.tsv $opts
    run rxc rxc_zero_col.tsv $opts
    run rxc rxc_zero_row_col.tsv $opts
    run rxc rxc_counts.tsv --format counts $opts
    run rxr rxr.tsv $opts
done
for rule in chisq mcnemar fisher; do
    for opts in "" "--exact-p" "--json" "--json --exact-p" "--p-dec 0" "--p-dec 1" "--p-dec 2" "--p-dec 6"; do
        # shellcheck disable=SC2086
        runin batch.txt batch $rule $opts --jobs 1
    done
done
for c in "3.84 1" "3.841459 1" "10 3" "0 1" "-1 2"; do
    for opts in "" "--p-dec 2" "--json"; do
        # shellcheck disable=SC2086
        run chi2p $c $opts
    done
done
for opts in "" "--exact-p" "--json" "--json --exact-p" "--p-dec 0" "--p-dec 6 --test-dec 5 --exact-p"; do
    # shellcheck disable=SC2086
    run ttest one small.tsv --columns 1 --value 5 $opts
    run ttest independent small.tsv $opts
    run ttest paired small.tsv $opts
    run ttest one large_t.tsv --columns 1 --value 0 $opts
    run ttest one large_t.tsv --columns 1 --value 5000 $opts
    run ttest independent long.tsv $opts
    run ttest paired long.tsv $opts
    run ttest one long.tsv --columns 1 --value 10 $opts
    run ttest independent df601.tsv $opts
    run ttest paired df601.tsv $opts
    run ftest small.tsv $opts
    run ftest long.tsv $opts
done
for t in chi2 t f05 f01 t-lookup; do run table $t; done
echo "$n outputs in $out"
