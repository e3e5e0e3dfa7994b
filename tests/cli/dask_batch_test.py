#!/usr/bin/env python3
"""tallymere-cli batch as the per-record step of a distributed engine: a
local Dask cluster with two worker processes (on the loopback interface, its
files in a temporary folder) runs `batch fisher --jobs 1` over the
partitions of 100,000 lines; the partitions' outputs, joined in order with
their repeated header lines dropped, must equal one run over all lines, and
the --json records likewise. Fails (never skips) when Dask is missing.

    dask_batch_test.py path/to/tallymere-cli
"""

import random
import subprocess
import sys
import tempfile

import dask.bag
from dask.distributed import Client, LocalCluster

LINES = 100_000
PARTITIONS = 8


def table_lines():
    rng = random.Random(26)
    lines = []
    for _ in range(LINES):
        a, b, c = rng.randint(0, 300), rng.randint(0, 300), rng.randint(0, 300)
        lines.append(f"{a}\t{b}\t{c}\t{rng.randint(0, 300)}")
    return lines


def run_batch(cli, lines, options):
    done = subprocess.run([cli, "batch", "fisher", "--jobs", "1", *options],
                          input="".join(line + "\n" for line in lines),
                          capture_output=True, text=True, check=True)
    return done.stdout.splitlines()


def main():
    cli = sys.argv[1]
    lines = table_lines()
    with tempfile.TemporaryDirectory(prefix="tallymere-dask-") as folder, \
            LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                         scheduler_port=0, dashboard_address=None, local_directory=folder) as cluster, \
            Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2, "the cluster did not start two workers"
        for options in ([], ["--json"]):
            whole = run_batch(cli, lines, options)
            assert len(whole) == LINES + (0 if options else 1), "one run lost or added lines"
            parts = (dask.bag.from_sequence(lines, npartitions=PARTITIONS)
                     .map_partitions(lambda part, o=options: run_batch(cli, list(part), o))
                     .compute())
            if not options:  # every partition's run printed the header
                header = whole[0]
                assert parts.count(header) == PARTITIONS, "a partition did not run as its own process"
                parts = [header] + [line for line in parts if line != header]
            assert parts == whole, f"the joined partitions differ from one run ({' '.join(options) or 'text'})"
    print(f"{LINES} lines in {PARTITIONS} partitions on 2 Dask workers: same output as one run")


if __name__ == "__main__":
    main()
