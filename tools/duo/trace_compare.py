#!/usr/bin/env python3
"""Compares two tidefall-duo traces (--duo-trace) of one run: how far each copy stood from what it
copies at the same moment (the other process's own place, or the host's creature), and the largest
jump a copy made beyond what its original moved meanwhile. Usage: trace_compare.py HOST_TRACE GUEST_TRACE"""
import bisect
import math
import sys


def read(path):
    me, figs, enemies, my_id = [], {}, {}, 0
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 5:
                continue
            t, kind, ident, x, z = int(parts[0]), parts[1], int(parts[2]), float(parts[3]), float(parts[4])
            if kind == "me":
                me.append((t, x, z))
                my_id = ident or my_id  # 0 once the room is gone
            elif kind == "fig":
                figs.setdefault(ident, []).append((t, x, z))
            elif kind == "enemy":
                enemies.setdefault(ident, []).append((t, x, z))
    return my_id, me, figs, enemies


def at(track, t):
    """The place on `track` at time t, linearly between samples; None outside it."""
    times = [s[0] for s in track]
    i = bisect.bisect_left(times, t)
    if i == 0 or i >= len(track):
        return None
    (t0, x0, z0), (t1, x1, z1) = track[i - 1], track[i]
    k = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
    return x0 + (x1 - x0) * k, z0 + (z1 - z0) * k


def compare(copy, original):
    """The largest distance from the original, and the largest jump: how much farther the copy moved
    between two samples than the original did over the same time (a stalled frame moves both)."""
    worst, jump, n = 0.0, 0.0, 0
    for (t, x, z), prev in zip(copy, [None] + copy[:-1]):
        o = at(original, t)
        if o is not None:
            worst = max(worst, math.hypot(x - o[0], z - o[1]))
            n += 1
        if prev is not None:
            o0 = at(original, prev[0])
            moved = math.hypot(o[0] - o0[0], o[1] - o0[1]) if o is not None and o0 is not None else 0.0
            jump = max(jump, math.hypot(x - prev[1], z - prev[2]) - moved)
    return worst, jump, n


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    a, b = read(sys.argv[1]), read(sys.argv[2])
    for (viewer, other) in ((a, b), (b, a)):
        fig = viewer[2].get(other[0])
        if fig:
            worst, step, n = compare(fig, other[1])
            print(f"member {viewer[0]}'s figure of member {other[0]}: largest error {worst:.2f} m, "
                  f"largest jump {step:.2f} m over {n} samples")
    worst = step = 0.0
    total = 0
    for ident, copy in b[3].items():
        original = a[3].get(ident)
        if original:
            w, s, n = compare(copy, original)
            worst, step, total = max(worst, w), max(step, s), total + n
    print(f"creature copies on member {b[0]}: largest error {worst:.2f} m, largest jump {step:.2f} m "
          f"over {total} samples of {len(b[3])} creatures")
    return 0


if __name__ == "__main__":
    sys.exit(main())
