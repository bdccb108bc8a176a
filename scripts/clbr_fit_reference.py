#!/usr/bin/env python3
"""Reference pairs for the calibration fit, computed independently with numpy.

For fixed point sets (measured mean Um, reference Ue) and a working pair (U0, K), each point's code is
(U0 - Um) / K. The first estimate comes from the end points, or as the mean of the neighbouring two-point
cases. The search walks K = K' - |K'/10| + i * 1e-7 below K' + |K'/10| and U = U0' - |U0'/10| + j * 0.001
below U0' + |U0'/10|, and keeps the pair with the smallest sum of |Ue - (U - code * K)| / |Ue| (the
estimate, unless a grid pair is strictly smaller; the first of equal pairs).

Writes tests/analog/data/clbr_fit_golden.txt:
    case <name> <by end point 0/1> <U0> <K>
    point <Um> <Ue>            (one line per point)
    result <U0'> <K'>
"""
import random
import sys

import numpy as np


def grid(centre, step):
    low = centre - abs(centre / 10)
    high = centre + abs(centre / 10)
    count = max(int(np.floor((high - low) / step)), 0)
    while count > 0 and not low + (count - 1) * step < high:
        count -= 1
    while low + count * step < high:
        count += 1
    return low + np.arange(count, dtype=np.float64) * step


def fit(points, u0, k, by_end_point):
    um = np.array([p[0] for p in points])
    ue = np.array([p[1] for p in points])
    codes = (u0 - um) / k
    n = len(points)
    if by_end_point:
        kk = (ue[n - 1] - ue[0]) / (codes[0] - codes[n - 1])
        est = (ue[0] + codes[0] * kk, kk)
    else:
        sk = su = 0.0
        for j in range(n - 1):
            kj = (ue[j + 1] - ue[j]) / (codes[j] - codes[j + 1])
            sk += kj
            su += ue[j + 1] + codes[j + 1] * kj
        est = (su / (n - 1), sk / (n - 1))
    w = 1.0 / np.abs(ue)
    us = grid(est[0], 0.001)
    best_u, best_k = est
    best = sum(abs(ue[p] + codes[p] * est[1] - est[0]) * w[p] for p in range(n))
    for kc in grid(est[1], 1e-7):
        err = np.zeros(len(us))
        for p in range(n):
            err += np.abs(ue[p] + codes[p] * kc - us) * w[p]
        j = int(np.argmin(err))
        if err[j] < best:
            best, best_u, best_k = err[j], us[j], kc
    return best_u, best_k


def measured(references, true_pair, working_pair, seed):
    """What the oscilloscope shows under the working pair for references converted by the true pair."""
    rng = random.Random(seed)
    points = []
    for ue in references:
        code = (true_pair[0] - ue) / true_pair[1] + rng.uniform(-25.0, 25.0)
        points.append((round(working_pair[0] - code * working_pair[1], 4), ue))
    return points


CASES = [
    # name, references, true pair, working pair
    ("a20", [1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, -2, -5, -10, -15, -20],
     (21.6843, 0.000653121), (22.8748891964313, 0.00071381527528063)),
    ("a2", [0.2, 0.5, 1.0, -0.5, -1.5], (2.18214, 6.54190e-05), (2.5062196601162, 7.46321147175893e-05)),
]


def main(out):
    lines = []
    for seed, (name, refs, true_pair, working) in enumerate(CASES):
        points = measured([float(r) for r in refs], true_pair, working, 26 + seed)
        for by_end in (1, 0):
            u, k = fit(points, working[0], working[1], by_end)
            lines.append("case %s_%s %d %r %r" % (name, "end" if by_end else "mean", by_end, working[0], working[1]))
            lines += ["point %r %r" % p for p in points]
            lines.append("result %r %r" % (float(u), float(k)))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/analog/data/clbr_fit_golden.txt")
