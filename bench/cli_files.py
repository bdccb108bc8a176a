"""What the side-by-side scripts beside the benchmarks share: running quarvel-cli and other programs with
their wall time and peak resident memory, and the logic captures they work on.

The program's data file is read and written here only as far as these scripts need it (a logic capture's
header and bus blocks), so that a capture can be made as large as a measurement asks without the device.
Standard library only.
"""

import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, ".."))

TIME = "/usr/bin/time"

LAN_HEADER = 0xB0  # the logic-analyser page's header block; bus A is +1, bus B +2
REMARK_BLOCK = 0x01
END_BLOCK = 0x00


def find_cli(build):
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is not installed (apt-get install time)")
    path = os.path.join(build, "quarvel-cli")
    if not os.access(path, os.X_OK):
        sys.exit(f"{path}: not built (/work/tools/qbuild build --target quarvel-cli, or give --build)")
    return path


def sim_environment(home, lines="protocols"):
    env = dict(os.environ)
    env["QUARVEL_DEVICE"] = "sim"
    env["QUARVEL_SIM_LINES"] = lines
    env["QUARVEL_HOME"] = home
    env.pop("QUARVEL_SIM_FAULTS", None)
    env.pop("DISPLAY", None)
    return env


class Run:
    """One finished process: exit status, wall seconds, peak resident KiB, what it wrote."""

    def __init__(self, status, seconds, max_rss_kib, out, err):
        self.status = status
        self.seconds = seconds
        self.max_rss_kib = max_rss_kib
        self.out = out
        self.err = err


def run_measured(args, env=None, stdout_path=None):
    """Runs args with its standard output to stdout_path (or discarded): wall seconds and peak resident
    memory, the figure /usr/bin/time -v gives. The program starts from /usr/bin/time, a small process: a
    child started straight from this script would inherit the script's own peak as its floor."""
    out = open(stdout_path, "wb") if stdout_path else open(os.devnull, "wb")
    err = tempfile.TemporaryFile()
    fd, rss_path = tempfile.mkstemp(prefix="quarvel-rss-")
    os.close(fd)
    try:
        started = time.perf_counter()
        status = subprocess.call([TIME, "-q", "-f", "%M", "-o", rss_path] + list(args), env=env, stdout=out,
                                 stderr=err)
        seconds = time.perf_counter() - started
        err.seek(0)
        with open(rss_path) as f:
            figures = [row for row in f.read().split() if row.isdigit()]
        return Run(status, seconds, int(figures[-1]) if figures else 0, None, err.read())
    finally:
        out.close()
        err.close()
        os.remove(rss_path)


def best_of(repeats, make_run):
    """The runs' median wall time and largest peak RSS; the first failed run ends it."""
    runs = []
    for _ in range(repeats):
        r = make_run()
        if r.status != 0:
            return r, None
        runs.append(r)
    seconds = statistics.median(r.seconds for r in runs)
    return runs[-1], (seconds, max(r.max_rss_kib or 0 for r in runs))


def drop_file(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


# ---- A logic capture in the program's data file

class LogicCapture:
    def __init__(self, header, remark, bus_a, bus_b):
        self.header = header  # the whole header block, prefix included
        self.remark = remark
        self.bus_a = bus_a
        self.bus_b = bus_b

    @property
    def rate(self):
        return struct.unpack_from("<d", self.header, 6)[0]


def read_logic_data_file(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 0

    def prefix():
        nonlocal at
        kind, size = struct.unpack_from("<BI", data, at)
        return kind, size

    kind, size = prefix()
    if kind != LAN_HEADER:
        raise ValueError(f"{path}: not a logic-analyser data file (first block 0x{kind:02x})")
    header = data[at:at + size]
    at += size
    buses = {}
    remark = b""
    while True:
        kind, size = prefix()
        if kind == END_BLOCK:
            break
        if kind == REMARK_BLOCK or kind in (LAN_HEADER + 1, LAN_HEADER + 2):
            (count,) = struct.unpack_from("<I", data, at + 5)
            body = data[at + 9:at + 9 + count]
            if kind == REMARK_BLOCK:
                remark = body
            else:
                buses[kind] = body
        at += size
    return LogicCapture(header, remark, buses.get(LAN_HEADER + 1, b""), buses.get(LAN_HEADER + 2))


def write_logic_data_file(path, capture, repeat=1):
    """The capture with bus A (and B) repeated `repeat` times, written a piece at a time."""
    n = len(capture.bus_a) * repeat
    with open(path, "wb") as f:
        f.write(capture.header)
        f.write(struct.pack("<BII", REMARK_BLOCK, len(capture.remark) + 9, len(capture.remark)))
        f.write(capture.remark)
        for kind, bus in ((LAN_HEADER + 1, capture.bus_a), (LAN_HEADER + 2, capture.bus_b)):
            if bus is None:
                continue
            f.write(struct.pack("<BII", kind, n + 9, n))
            for _ in range(repeat):
                f.write(bus)
        f.write(bytes(5))


def write_sigrok_session(path, capture):
    """Bus A's eight lines as a sigrok session, one byte per sample (line A.n on bit n). The device's bus A
    comes in the page's bit order already (the data file holds it as the page shows it)."""
    rate = capture.rate
    metadata = ("[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=8\n"
                f"samplerate={int(round(rate))} Hz\ntotal analog=0\n"
                + "".join(f"probe{i + 1}=A.{i}\n" for i in range(8)) + "unitsize=1\n")
    chunk = 4 << 20
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr(zipfile.ZipInfo("version"), "2", compress_type=zipfile.ZIP_STORED)
        z.writestr("metadata", metadata)
        for k, at in enumerate(range(0, len(capture.bus_a), chunk), start=1):
            z.writestr(f"logic-1-{k}", capture.bus_a[at:at + chunk])


def have(program):
    return shutil.which(program) is not None
