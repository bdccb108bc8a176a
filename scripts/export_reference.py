#!/usr/bin/python3
"""Reads the program's CSV and WAV exports with the tools their users have, and prints what each tool read.

    scripts/export_reference.py csv FILE   # Python's csv module and numpy.loadtxt
    scripts/export_reference.py wav FILE   # scipy.io.wavfile and soxi

Output, one item a line:
    csv: "header <titles joined by |>", then "csv <row>" for every row as the csv module split it, then
         "numpy <rows> <columns>" and "numpy-equal 1" when numpy.loadtxt read the same numbers (blank cells
         read as nan).
    wav: "rate <hz>", "channels <n>", "dtype <numpy dtype>", "frames <n>", then "sample <frame> <channel>
         <value repr>" for every sample, and "soxi <rate> <channels> <frames>" where soxi is installed.
A missing module ends the script with code 3 (the test skips); any other failure with code 1.
"""

import csv
import shutil
import subprocess
import sys


def read_csv(path):
    try:
        import numpy
    except ImportError:
        sys.exit(3)
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    print("header " + "|".join(rows[0]))
    for row in rows[1:]:
        print("csv " + ",".join(row))
    data = numpy.genfromtxt(path, delimiter=",", skip_header=1, ndmin=2)
    plain = all(cell != "" for row in rows[1:] for cell in row)
    if plain:
        data = numpy.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
    print(f"numpy {data.shape[0]} {data.shape[1]}")
    same = True
    for r, row in enumerate(rows[1:]):
        for c, cell in enumerate(row):
            want = float(cell) if cell != "" else float("nan")
            got = float(data[r][c])
            if not (want == got or (want != want and got != got)):
                same = False
    print(f"numpy-equal {1 if same else 0}")


def read_wav(path):
    try:
        from scipy.io import wavfile
    except ImportError:
        sys.exit(3)
    rate, data = wavfile.read(path)
    print(f"rate {rate}")
    channels = 1 if data.ndim == 1 else data.shape[1]
    print(f"channels {channels}")
    print(f"dtype {data.dtype}")
    print(f"frames {data.shape[0]}")
    for i in range(data.shape[0]):
        for c in range(channels):
            v = data[i] if data.ndim == 1 else data[i][c]
            print(f"sample {i} {c} {float(v)!r}")
    if shutil.which("soxi"):
        r = subprocess.run(["soxi", "-r", path], capture_output=True, text=True, check=True).stdout.strip()
        c = subprocess.run(["soxi", "-c", path], capture_output=True, text=True, check=True).stdout.strip()
        s = subprocess.run(["soxi", "-s", path], capture_output=True, text=True, check=True).stdout.strip()
        print(f"soxi {r} {c} {s}")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("csv", "wav"):
        print(__doc__, file=sys.stderr)
        sys.exit(1)
    (read_csv if sys.argv[1] == "csv" else read_wav)(sys.argv[2])


if __name__ == "__main__":
    main()
