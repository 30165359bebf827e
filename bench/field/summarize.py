#!/usr/bin/env python3
"""Turns the runner's lines into the benchmark tables, one row per package:
the median whole-run wall time of every tool, otacheck's ratio to the floor,
each peer as a multiple of otacheck, then the median CPU time (user and
system) of the same runs, and the median peak memory.

    summarize.py RESULTS SIZES

RESULTS: the runner's output; SIZES: lines "package bytes entries".
Exits 1 when a run ended with another status than expected.
"""

import statistics
import sys

PEERS = ["unzip", "bsdtar", "python"]
TOOLS = ["otacheck", "floor", "floor-lh"] + PEERS


def limit_for(package):
    # The 65,000-entry packages make the reader build its sorted index and
    # name table over every entry.
    return 1.5 if package.startswith("many") else 1.3


def main():
    results, sizes_path = sys.argv[1], sys.argv[2]
    wall, cpu, memory = {}, {}, {}
    wrong = []
    with open(results) as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            _, package, tool, ns, kb, status, expected, us = fields
            if status != expected:
                wrong.append(f"{package} {tool}: status {status}, "
                             f"expected {expected}")
            wall.setdefault((package, tool), []).append(int(ns) / 1e6)
            cpu.setdefault((package, tool), []).append(int(us) / 1e3)
            memory.setdefault((package, tool), []).append(int(kb))
    sizes = {}
    with open(sizes_path) as lines:
        for line in lines:
            package, size, entries = line.split()
            sizes[package] = (int(size), int(entries))

    def median(table, package, tool):
        return statistics.median(table[(package, tool)])

    runs = len(wall[("-", "start")])
    print(f"{runs} interleaved repetitions, medians. Process start-up inside "
          f"the device root (fork, exec, exit of a static no-op): "
          f"{median(wall, '-', 'start'):.2f} ms wall, "
          f"{median(cpu, '-', 'start'):.2f} ms CPU.\n")

    print("Wall time, ms (ratio: otacheck / floor; peers: multiple of "
          "otacheck)\n")
    print("| package | size | entries | otacheck | floor | ratio | target | "
          "floor + local headers | unzip | bsdtar | python |")
    print("|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|")
    for package, (size, entries) in sizes.items():
        ours = median(wall, package, "otacheck")
        floor = median(wall, package, "floor")
        peers = [median(wall, package, peer) for peer in PEERS]
        met = ours / floor <= limit_for(package) and all(
            ours < peer for peer in peers)
        cells = " | ".join(f"{peer:.1f} ({peer / ours:.1f}x)"
                           for peer in peers)
        print(f"| {package} | {size / 1e6:.1f} MB | {entries} | {ours:.1f} | "
              f"{floor:.1f} | {ours / floor:.2f} | <= {limit_for(package)}: "
              f"{'met' if met else 'missed'} | "
              f"{median(wall, package, 'floor-lh'):.1f} | {cells} |")

    print("\nCPU time (user + system), ms\n")
    print("| package | " + " | ".join(TOOLS) + " | otacheck / floor |")
    print("|---|" + "---:|" * (len(TOOLS) + 1))
    for package in sizes:
        values = [median(cpu, package, tool) for tool in TOOLS]
        print(f"| {package} | " + " | ".join(f"{v:.1f}" for v in values) +
              f" | {values[0] / max(values[1], 0.001):.2f} |")

    print("\nPeak memory (maximum resident set), KB\n")
    print("| package | " + " | ".join(TOOLS) + " |")
    print("|---|" + "---:|" * len(TOOLS))
    for package in sizes:
        print(f"| {package} | " + " | ".join(
            str(int(median(memory, package, tool))) for tool in TOOLS) + " |")

    for line in wrong:
        print("WRONG STATUS:", line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
