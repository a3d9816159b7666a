#!/usr/bin/env python3
"""Compares two tidefall-duo traces (--duo-trace) of one run: how far each copy stood from what it
copies at the same moment (the other process's own place, or the host's creature), and the largest
jump a copy made beyond what its original moved meanwhile. On the island places are the world's
(x, z); at sea they are in each peer's own ship's frame (x, y, z), and are compared apart.
Usage: trace_compare.py HOST_TRACE GUEST_TRACE"""
import bisect
import math
import sys

SEA = {"sme": "me", "sfig": "fig", "senemy": "enemy"}


def read(path):
    """(my id, {frame: (me, figs, enemies)}) with frame "land" or "sea"."""
    frames = {"land": ([], {}, {}), "sea": ([], {}, {})}
    my_id = 0
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) not in (5, 6):
                continue
            t, kind, ident = int(parts[0]), parts[1], int(parts[2])
            place = tuple(float(v) for v in parts[3:])
            frame = "sea" if kind in SEA else "land"
            kind = SEA.get(kind, kind)
            me, figs, enemies = frames[frame]
            if kind == "me":
                me.append((t, place))
                my_id = ident or my_id  # 0 once the room is gone
            elif kind == "fig":
                figs.setdefault(ident, []).append((t, place))
            elif kind == "enemy":
                enemies.setdefault(ident, []).append((t, place))
    return my_id, frames


def at(track, t):
    """The place on `track` at time t, linearly between samples; None outside it."""
    times = [s[0] for s in track]
    i = bisect.bisect_left(times, t)
    if i == 0 or i >= len(track):
        return None
    (t0, p0), (t1, p1) = track[i - 1], track[i]
    k = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
    return tuple(a + (b - a) * k for a, b in zip(p0, p1))


def dist(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def compare(copy, original):
    """Every distance from the original, and the largest jump: how much farther the copy moved between
    two samples than the original did over the same time (a stalled frame moves both)."""
    errors, jump = [], 0.0
    for (t, p), prev in zip(copy, [None] + copy[:-1]):
        o = at(original, t)
        if o is not None:
            errors.append(dist(p, o))
        if prev is not None:
            o0 = at(original, prev[0])
            moved = dist(o, o0) if o is not None and o0 is not None else 0.0
            jump = max(jump, dist(p, prev[1]) - moved)
    return errors, jump


def summary(errors, jump):
    """The median, the 95th percentile and the largest error, and the largest jump."""
    if not errors:
        return "no samples"
    e = sorted(errors)
    return (f"error median {e[len(e) // 2]:.2f} m, 95th percentile {e[int(len(e) * 0.95)]:.2f} m, "
            f"largest {e[-1]:.2f} m, largest jump {jump:.2f} m over {len(e)} samples")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    (a_id, a), (b_id, b) = read(sys.argv[1]), read(sys.argv[2])
    for frame in ("land", "sea"):
        for (vid, viewer), (oid, other) in (((a_id, a[frame]), (b_id, b[frame])), ((b_id, b[frame]), (a_id, a[frame]))):
            fig = viewer[1].get(oid)
            if fig:
                errors, step = compare(fig, other[0])
                if errors:
                    print(f"{frame}: member {vid}'s figure of member {oid}: {summary(errors, step)}")
        errors, step = [], 0.0
        copies = b[frame][2]
        for ident, copy in copies.items():
            original = a[frame][2].get(ident)
            if original:
                e, s = compare(copy, original)
                errors += e
                step = max(step, s)
        if copies:
            print(f"{frame}: {len(copies)} creature copies on member {b_id}: {summary(errors, step)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
