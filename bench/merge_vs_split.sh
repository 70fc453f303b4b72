#!/bin/sh
# Split and merge of a big workbook side by side, with time and peak memory of each
# whole process (GNU time). The book: 5 sheets x 100,000 rows x 10 columns of text,
# dates, numbers and formulas (about 25 MB, 215 MB of XML); the merge copies all of
# its sheets behind a small first workbook, so every row is rewritten.
#
#   bench/merge_vs_split.sh build/bench/orvane-bench [WORKDIR] [RUNS]
#
# The goal: merge within 3x of split's time, and under 3x the book's uncompressed
# size in peak memory.
set -eu
driver=${1:?usage: merge_vs_split.sh ORVANE-BENCH [WORKDIR] [RUNS]}
work=${2:-/tmp/orvane-merge-vs-split}
runs=${3:-3}
mkdir -p "$work"
[ -f "$work/big.xlsx" ] || "$driver" make-workbook "$work/big.xlsx" 5 100000 10
[ -f "$work/base.xlsx" ] || "$driver" make-workbook "$work/base.xlsx" 1 10 4 底
unzip -l "$work/big.xlsx" | tail -1 | awk '{ printf "uncompressed XML of the book: %.1f MiB\n", $1 / 1048576 }'
i=0
while [ "$i" -lt "$runs" ]; do
    for job in split merge; do
        if [ "$job" = split ]; then
            set -- "$driver" split "$work/big.xlsx" "$work/out.zip"
        else
            set -- "$driver" merge "$work/merged.xlsx" "$work/base.xlsx" "$work/big.xlsx"
        fi
        /usr/bin/time -f "$job: %e s wall, %U s user, %S s system, %M KiB peak" "$@"
    done
    i=$((i + 1))
done
