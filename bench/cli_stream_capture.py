#!/usr/bin/env python3
"""A streamed `quarvel-cli capture la` on the simulated device at the highest streaming rate (250 kHz) for a
while (2 minutes by default): does the program keep up, is any sample lost, does its memory stay flat?

Reported:
  - the resident memory (VmRSS) of the process every --every seconds, and its peak (VmHWM);
  - the wall time against the capture's duration: the simulated device hands over each packet when its
    samples have been produced, as the device does, so a program that keeps up ends about when the device
    has produced the last sample; one that falls behind ends later by what it fell behind;
  - the exit status and what the program said on standard error (a stream that broke off is a device fault,
    status 2, with the page's message);
  - lost samples: the samples asked for against the samples the written file holds (`quarvel-cli info`);
    the UART lines A.0 and A.1, which repeat every 50 ms (12,500 samples), compared with themselves one
    period later over the whole file: samples lost anywhere in the stream shift everything after them; and
    the text on A.0 decoded by `quarvel-cli decode`, one line repeated without a break (the decoder lists
    its first 20,000 bytes, about 50 s).

  cli_stream_capture.py [DURATION_SECONDS (120)] [--build DIR] [--work DIR] [--every 10]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_files as cf  # noqa: E402

RATE = "250kHz"
RATE_HZ = 250000
UART_TEXT = b"Hello from Quarvel\r\n"  # what the simulated device sends on line A.0
UART_PERIOD = 12500  # samples: the simulated device starts its two text lines every 50 ms
UART_LINES = bytes(v & 0x03 for v in range(256))  # A.0 and A.1 of a bus A sample


def period_breaks(bus):
    """Samples of A.0 and A.1 that differ from the same place one period later."""
    lines = bus.translate(UART_LINES)
    if lines[:-UART_PERIOD] == lines[UART_PERIOD:]:
        return 0
    return sum(1 for i in range(len(lines) - UART_PERIOD) if lines[i] != lines[i + UART_PERIOD])


def status_kib(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for row in f:
                if row.startswith(key + ":"):
                    return int(row.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


def uart_breaks(csv_path):
    """(characters decoded, characters where the repeated text breaks) on line A.0."""
    text = bytearray()
    with open(csv_path) as f:
        next(f, None)
        for row in f:
            fields = row.rstrip("\n").split(",")
            if len(fields) >= 3 and fields[1] == "A.0" and fields[2].startswith("0x"):
                text.append(int(fields[2], 16))
    # The first character may be cut by the start of the capture, the last by its end.
    body = text[1:-1]
    start = body.find(UART_TEXT)
    if start < 0:
        return len(text), len(body)
    # The capture starts anywhere in a line: from the first whole one on, the text repeats.
    breaks = sum(1 for i, c in enumerate(body[start:]) if c != UART_TEXT[i % len(UART_TEXT)])
    return len(text), breaks


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("duration", nargs="?", type=float, default=120.0)
    p.add_argument("--build", default=os.path.join(cf.TOP, "build"))
    p.add_argument("--work", default=os.path.join("/tmp", f"quarvel-cli-bench-{os.getuid()}"))
    p.add_argument("--every", type=float, default=10.0)
    a = p.parse_args()
    cli = cf.find_cli(a.build)
    os.makedirs(a.work, exist_ok=True)
    home = tempfile.mkdtemp(prefix="home-", dir=a.work)
    env = cf.sim_environment(home)
    out = os.path.join(a.work, "stream.dat")
    cf.drop_file(out)
    asked = int(round(a.duration * RATE_HZ))
    args = [cli, "capture", "la", "--rate", RATE, "--samples", str(asked), "-o", out]
    print(f"{' '.join(args)}   ({a.duration:g} s at {RATE})", flush=True)

    err = tempfile.TemporaryFile()
    started = time.perf_counter()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=err)
    samples = []
    next_report = 0.0
    while proc.poll() is None:
        now = time.perf_counter() - started
        rss = status_kib(proc.pid, "VmRSS")
        hwm = status_kib(proc.pid, "VmHWM")
        if rss is not None:
            samples.append((now, rss, hwm))
            if now >= next_report:
                print(f"  {now:7.1f} s  RSS {rss / 1024:7.1f} MiB  peak {hwm / 1024:7.1f} MiB", flush=True)
                next_report += a.every
        time.sleep(0.25)
    wall = time.perf_counter() - started
    err.seek(0)
    said = err.read().decode(errors="replace").strip()

    print(f"\nexit status {proc.returncode}; wall {wall:.2f} s for {a.duration:g} s of samples "
          f"(behind the device by at most {wall - a.duration:+.2f} s, start and writing included)")
    if said:
        print(f"standard error: {said}")
    ok = proc.returncode == 0
    if samples:
        # Flat: after the first few seconds (the capture's array is taken at the start) the memory no
        # longer grows until the end, where the capture is handed to the writer.
        steady = [s for s in samples if 5.0 <= s[0] <= a.duration - 1.0] or samples
        low = min(s[1] for s in steady)
        high = max(s[1] for s in steady)
        print(f"RSS while streaming: {low / 1024:.1f} ... {high / 1024:.1f} MiB; "
              f"peak of the whole run {max(s[2] or 0 for s in samples) / 1024:.1f} MiB; "
              f"capture {asked / (1 << 20):.1f} MiB")
    if os.path.exists(out):
        info = subprocess.run([cli, "info", out], env=env, capture_output=True, text=True)
        got = None
        for row in info.stdout.splitlines():
            if row.startswith("samples:"):
                got = int(row.split(":", 1)[1])
        print(f"samples asked {asked}, written {got}: {asked - (got or 0)} lost")
        ok = ok and got == asked
        breaks = period_breaks(cf.read_logic_data_file(out).bus_a)
        print(f"A.0 and A.1 against themselves 50 ms later: {breaks} samples differ")
        ok = ok and breaks == 0
        csv = os.path.join(a.work, "stream-uart.csv")
        with open(csv, "w") as f:
            subprocess.run([cli, "decode", "uart", out, "--line", "A.0", "--baud", "9600"], env=env, stdout=f)
        chars, breaks = uart_breaks(csv)
        print(f"UART text on A.0: {chars} characters decoded, {breaks} out of the repeated line's order")
        ok = ok and breaks == 0 and chars > 0
        cf.drop_file(csv)
        cf.drop_file(out)
    else:
        print("no file written")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
