#!/usr/bin/env python3
"""quarvel-cli decode against sigrok-cli on the same sigrok session, whole processes, side by side.

Makes a session of the simulated device's protocol lines (QUARVEL_SIM_LINES=protocols: UART on A.0 and A.1
at 9600 baud, SPI on A.2-A.4, I2C on A.5-A.6, 1-Wire on A.7) with `quarvel-cli capture la`, streamed at
250 kHz (16 M samples take about 64 s of the device's time; the capture is kept in the work folder and used
again), writes it as a .sr session, and times
    quarvel-cli decode <protocol> <session> <lines>
    sigrok-cli -i <session> -P <decoder>:<lines>
for UART, SPI, I2C and 1-Wire (sigrok's link layer, onewire_link), each printing what it decoded to a file.
The times are the median of --repeats runs; the ratio is sigrok-cli's time over quarvel-cli's.

Where this quarvel-cli does not write sessions, the session is written here from the data file's samples;
where it does not read them, it decodes the data file of the same capture (said in the table).

  cli_vs_sigrok.py [--build DIR] [--work DIR] [--samples 16M] [--repeats 5] [--sigrok-repeats 1]
"""

import argparse
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_files as cf  # noqa: E402

RATE = "250kHz"
RATE_HZ = 250000

# protocol, quarvel-cli's options, sigrok decoder and its lines (line index on bus A) and options.
DECODERS = [
    ("uart", ["--line", "A.0,A.1", "--baud", "9600"], "uart", {"rx": 0, "tx": 1}, {"baudrate": "9600"}),
    ("spi", ["--sck", "A.2", "--mosi", "A.3", "--miso", "A.4"], "spi", {"clk": 2, "mosi": 3, "miso": 4}, {}),
    ("i2c", ["--scl", "A.5", "--sda", "A.6"], "i2c", {"scl": 5, "sda": 6}, {}),
    ("onewire", ["--line", "A.7"], "onewire_link", {"owr": 7}, {}),
]


def parse_count(text):
    units = {"k": 10**3, "K": 10**3, "M": 10**6, "G": 10**9}
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


def make_session(cli, work, samples):
    """The capture as the program's data file and as a sigrok session; (data file, session, how written)."""
    os.makedirs(work, exist_ok=True)
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env = cf.sim_environment(home)
    dat = os.path.join(work, f"protocols-{samples}.dat")
    if not os.path.exists(dat):
        print(f"capturing {samples} samples at {RATE} on the simulated device "
              f"(about {samples / RATE_HZ:.0f} s) ...", flush=True)
        tmp = dat + ".part.dat"
        r = cf.run_measured([cli, "capture", "la", "--rate", RATE, "--samples", str(samples), "-o", tmp],
                            env=env)
        if r.status != 0:
            sys.exit(f"capture failed ({r.status}): {r.err.decode(errors='replace').strip()}")
        os.replace(tmp, dat)
    sr = os.path.join(work, f"protocols-{samples}.sr")
    how = "quarvel-cli convert"
    if not os.path.exists(sr):
        r = cf.run_measured([cli, "convert", dat, sr], env=env)
        if r.status != 0:
            how = "this script (quarvel-cli convert does not write .sr)"
            cf.write_sigrok_session(sr, cf.read_logic_data_file(dat))
    return dat, sr, how


def sigrok_names(sr):
    """Bus A's line index -> the channel name the session gives it (its probes in order)."""
    with zipfile.ZipFile(sr) as z:
        text = z.read("metadata").decode("utf-8", "replace")
    names = {}
    for row in text.splitlines():
        key, _, value = row.partition("=")
        if key.startswith("probe") and key[5:].isdigit():
            names[int(key[5:]) - 1] = value.strip()
    return names


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(cf.TOP, "build"))
    p.add_argument("--work", default=os.path.join("/tmp", f"quarvel-cli-bench-{os.getuid()}"))
    p.add_argument("--samples", default="16M")
    p.add_argument("--repeats", type=int, default=5)
    p.add_argument("--sigrok-repeats", type=int, default=1)
    a = p.parse_args()
    cli = cf.find_cli(a.build)
    if not cf.have("sigrok-cli"):
        sys.exit("sigrok-cli is not installed (apt-get install sigrok-cli)")
    samples = parse_count(a.samples)
    dat, sr, how = make_session(cli, a.work, samples)
    env = cf.sim_environment(os.path.join(a.work, "home"))
    names = sigrok_names(sr)
    print(f"session: {sr} ({samples} samples at {RATE}, {os.path.getsize(sr)} bytes, written by {how})")

    # The input quarvel-cli decodes: the session where it reads one.
    probe = cf.run_measured([cli, "decode", "onewire", sr, "--line", "A.7"], env=env)
    quarvel_input = sr if probe.status == 0 else dat
    if quarvel_input != sr:
        print(f"quarvel-cli does not read the session ({probe.err.decode(errors='replace').strip()}); "
              f"it decodes the data file of the same capture: {dat}")

    rows = []
    for protocol, options, decoder, lines, extra in DECODERS:
        out_q = os.path.join(a.work, f"quarvel-{protocol}.csv")
        out_s = os.path.join(a.work, f"sigrok-{protocol}.txt")
        q_args = [cli, "decode", protocol, quarvel_input] + options
        decoder_arg = ":".join([decoder] + [f"{k}={names.get(v, f'A.{v}')}" for k, v in lines.items()]
                        + [f"{k}={v}" for k, v in extra.items()])
        s_args = ["sigrok-cli", "-i", sr, "-P", decoder_arg]
        q_last, q = cf.best_of(a.repeats, lambda: cf.run_measured(q_args, env=env, stdout_path=out_q))
        if q is None:
            sys.exit(f"{' '.join(q_args)}: status {q_last.status}: {q_last.err.decode(errors='replace')}")
        s_last, s = cf.best_of(a.sigrok_repeats, lambda: cf.run_measured(s_args, stdout_path=out_s))
        if s is None:
            sys.exit(f"{' '.join(s_args)}: status {s_last.status}: {s_last.err.decode(errors='replace')}")
        with open(out_q, "rb") as f:
            q_rows = max(f.read().count(b"\n") - 1, 0)
        if q_rows == 0:
            sys.exit(f"{' '.join(q_args)}: decoded nothing")
        rows.append((protocol, q, s, q_rows, decoder_arg))

    print()
    print(f"{'protocol':<9} {'quarvel-cli':>12} {'RSS':>9} {'sigrok-cli':>11} {'RSS':>9} {'ratio':>7}  rows   "
          f"sigrok decoder")
    worst = None
    for protocol, q, s, q_rows, decoder_arg in rows:
        ratio = s[0] / q[0]
        worst = ratio if worst is None else min(worst, ratio)
        print(f"{protocol:<9} {q[0]:>10.3f} s {q[1] / 1024:>6.1f} MiB {s[0]:>9.3f} s {s[1] / 1024:>6.1f} MiB "
              f"{ratio:>6.1f}x  {q_rows:<6} {decoder_arg}")
    print(f"\nslowest ratio: {worst:.1f}x (target: at least 10x each)")
    return 0 if worst >= 10 else 1


if __name__ == "__main__":
    sys.exit(main())
