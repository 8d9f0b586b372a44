"""The drift figures of the program's trace against the same figures worked out here with
mpmath at 300 bits: a shadow cube of its own, following the commands the trace says the program
ran (a refused zoom refused here too), measured against the real vertices the trace gives.

Usage: drift_test.py PROGRAM"""

import math
import os
import random
import subprocess
import sys
import tempfile
import json

from mpmath import mp, mpf, cos, sin, pi, sqrt, asin, nint

mp.prec = 300

CENTRE = mpf(200)
STEP = pi / 120
TURNS = {"1": (0, 1, 1), "2": (0, 1, -1), "3": (0, 2, 1), "4": (0, 2, -1),
         "5": (1, 2, 1), "6": (1, 2, -1)}
FACTORS = {"7": mpf(11) / 10, "8": mpf(9) / 10}


def rel_close(written, worked, rel, absolute=0.0):
    return abs(mpf(written) - worked) <= rel * abs(worked) + absolute


class Shadow:
    def __init__(self, start):
        self.offsets = [[mpf(c) - CENTRE for c in v] for v in start]
        self.scale = mpf(1)

    def follow(self, byte, refused):
        key = chr(byte)
        if key in TURNS:
            u, v, sign = TURNS[key]
            c, s = cos(STEP), sign * sin(STEP)
            for p in self.offsets:
                p[u], p[v] = c * p[u] - s * p[v], s * p[u] + c * p[v]
        if key in FACTORS and not refused:
            for p in self.offsets:
                for i in range(3):
                    p[i] *= FACTORS[key]
            self.scale *= FACTORS[key]

    def vertices(self):
        return [[CENTRE + c for c in p] for p in self.offsets]


def screen(value):
    """The screen coordinate of a shadow coordinate first rounded to the nearest 1e-9."""
    billionths = int(nint(value * 10**9))
    return int(billionths / 10**9) if abs(billionths) < 2**52 else None


def edge_lengths(vertices, edges):
    return [sqrt(sum((mpf(vertices[b - 1][i]) - mpf(vertices[a - 1][i]))**2 for i in range(3)))
            for a, b, _ in edges]


def angle_error(vertices, edges):
    largest = mpf(0)
    for i, (a1, b1, _) in enumerate(edges):
        for a2, b2, _ in edges[i + 1:]:
            shared = {a1, b1} & {a2, b2}
            if not shared:
                continue
            corner = shared.pop()
            u = [mpf(vertices[(b1 if a1 == corner else a1) - 1][k]) - mpf(vertices[corner - 1][k])
                 for k in range(3)]
            w = [mpf(vertices[(b2 if a2 == corner else a2) - 1][k]) - mpf(vertices[corner - 1][k])
                 for k in range(3)]
            cosine = sum(x * y for x, y in zip(u, w)) / (sqrt(sum(x * x for x in u)) *
                                                        sqrt(sum(y * y for y in w)))
            largest = max(largest, abs(asin(cosine)) * 180 / pi)
    return largest


def check(name, keys, program):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "run.trace")
        env = dict(os.environ, CUBE3D_ADAPTER="image", CUBE3D_FRAMES=os.path.join(folder, "f"),
                   CUBE3D_TRACE=trace, LC_ALL="C")
        run = subprocess.run([program], input=b"\n" + keys + b"\x1b", env=env,
                             capture_output=True, timeout=120)
        if run.returncode != 0:
            return [f"{name}: the run ended with {run.returncode}: {run.stderr!r}"]
        with open(trace, encoding="ascii") as f:
            lines = [json.loads(line) for line in f]
    start = lines[0]
    edges = start["edges"]
    shadow = Shadow(start["vertices"])
    start_total = sum(edge_lengths(start["vertices"], edges))
    for n, line in enumerate(lines[1:-1], 1):
        shadow.follow(line["byte"], line["refused"])
        true = shadow.vertices()
        real = line["vertices"]
        where = f"{name}, key {n} ({line['byte']})"
        if line["shadow"] != [[float(c) for c in v] for v in true]:
            failures.append(f"{where}: shadow {line['shadow']} is not {true}")
        differences = [abs(mpf(real[v][i]) - true[v][i]) for v in range(8) for i in range(3)]
        ulps = [abs(mpf(real[v][i]) - true[v][i]) / mpf(math.ulp(float(true[v][i])))
                for v in range(8) for i in range(3)]
        moved = sum(1 for v in range(8) for i in range(2)
                    if int(real[v][i]) != screen(true[v][i]))
        lengths = edge_lengths(real, edges)
        drift = line["drift"]
        worked = {
            "largestDifference": max(differences),
            "largestDifferenceUlps": max(ulps),
            "edgeSpread": max(lengths) / min(lengths) - 1,
            "largestAngleError": angle_error(real, edges),
            "size": sum(lengths) / start_total,
            "shadowSize": shadow.scale,
        }
        if line["moved"] != moved:
            failures.append(f"{where}: moved {line['moved']}, worked out {moved}")
        for figure, value in worked.items():
            # A figure near nothing (the cube's own rounding) is as good as the double-double
            # arithmetic gives: 1e-28 of the sizes it is worked from.
            if not rel_close(drift[figure], value, 1e-12, 1e-25):
                failures.append(f"{where}: {figure} {drift[figure]}, worked out {value}")
        if len(failures) > 5:
            break
    return failures


def random_keys(seed, count):
    rng = random.Random(seed)
    keys = b""
    while len(keys) < count:
        pick = rng.randrange(12)
        keys += b"7" * 70 if pick == 10 else b"8" * 140 if pick == 11 else b"12345678a"[pick % 9:pick % 9 + 1]
    return keys


CASES = [
    ("FullTurnAboutZ", b"1" * 240),
    ("EightTenTimesThenSevenTenTimes", b"8" * 10 + b"7" * 10),
    ("EveryTurnBothWays", b"135246" * 40),
    ("ZoomedInUntilRefused", b"7" * 80 + b"1357"),
    ("ZoomedOutUntilRefused", b"8" * 150 + b"2468"),
    ("Random", random_keys(5, 800)),
]


def main():
    program = sys.argv[1]
    failures = []
    for name, keys in CASES:
        found = check(name, keys, program)
        print(f"{name}: {'ok' if not found else 'FAILED'}")
        failures += found
    for f in failures[:20]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
