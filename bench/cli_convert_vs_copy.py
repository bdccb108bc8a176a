#!/usr/bin/env python3
"""quarvel-cli convert of a large logic capture to a sigrok session and to VCD, whole processes, against a
plain read and write of the same bytes.

The capture is the simulated device's protocol lines (the 16 M-sample capture cli_vs_sigrok.py makes,
made here too where it is missing) repeated to --samples (256 M by default: a data file of 256 MB). Timed,
each the median of --repeats runs, with the peak resident memory (as /usr/bin/time -v gives it):
    cat IN > OUT                              the plain read and write
    dd if=IN of=OUT bs=1M conv=fsync          the same, flushed to the disk as the program's saves are
    quarvel-cli convert IN OUT.dat           the program's own format, for comparison
    quarvel-cli convert IN OUT.sr
    quarvel-cli convert IN OUT.vcd
The input is read once before the runs, so every run reads it from the page cache. Targets: at most 2x the
plain read and write; resident memory at most the capture plus 64 MiB.

  cli_convert_vs_copy.py [--build DIR] [--work DIR] [--samples 256M] [--repeats 3]
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_files as cf  # noqa: E402
import cli_vs_sigrok  # noqa: E402

BASE_SAMPLES = 16000000
MIB = 1 << 20


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(cf.TOP, "build"))
    p.add_argument("--work", default=os.path.join("/tmp", f"quarvel-cli-bench-{os.getuid()}"))
    p.add_argument("--samples", default="256M")
    p.add_argument("--repeats", type=int, default=3)
    a = p.parse_args()
    cli = cf.find_cli(a.build)
    samples = cli_vs_sigrok.parse_count(a.samples)
    if samples % BASE_SAMPLES != 0:
        sys.exit(f"--samples: a multiple of {BASE_SAMPLES}")
    base, _, _ = cli_vs_sigrok.make_session(cli, a.work, BASE_SAMPLES)
    big = os.path.join(a.work, f"protocols-{samples}.dat")
    if not os.path.exists(big):
        cf.write_logic_data_file(big + ".part", cf.read_logic_data_file(base), samples // BASE_SAMPLES)
        os.replace(big + ".part", big)
    env = cf.sim_environment(os.path.join(a.work, "home"))
    size = os.path.getsize(big)
    subprocess.run(["cat", big], stdout=subprocess.DEVNULL, check=True)
    print(f"input: {big} ({samples} samples, {size / MIB:.1f} MiB)")

    out = os.path.join(a.work, "converted")
    cases = [
        ("cat IN > OUT", ["cat", big], out + ".copy"),
        ("dd conv=fsync", ["dd", f"if={big}", f"of={out}.copy", "bs=1M", "conv=fsync", "status=none"], None),
        ("convert .dat", [cli, "convert", big, out + ".dat"], None),
        ("convert .sr", [cli, "convert", big, out + ".sr"], None),
        ("convert .vcd", [cli, "convert", big, out + ".vcd"], None),
    ]
    results = {}
    for name, args, stdout_path in cases:
        last, figures = cf.best_of(a.repeats, lambda: cf.run_measured(args, env=env, stdout_path=stdout_path))
        if figures is None:
            print(f"{name}: status {last.status}: {last.err.decode(errors='replace').strip()}")
            continue
        written = args[-1] if name.startswith("convert") else out + ".copy"
        results[name] = (figures[0], figures[1], os.path.getsize(written) if os.path.exists(written) else 0)
    cf.drop_file(out + ".copy")

    print()
    print(f"{'':<14} {'wall':>9} {'max RSS':>10} {'written':>10} {'x cat':>7} {'x dd':>6} {'RSS - capture':>14}")
    plain = results.get("cat IN > OUT")
    synced = results.get("dd conv=fsync")
    ok = True
    for name, (seconds, rss_kib, written) in results.items():
        x_cat = seconds / plain[0] if plain else float("nan")
        x_dd = seconds / synced[0] if synced else float("nan")
        over = rss_kib / 1024 - size / MIB
        print(f"{name:<14} {seconds:>7.3f} s {rss_kib / 1024:>6.0f} MiB {written / MIB:>6.0f} MiB {x_cat:>6.2f}x "
              f"{x_dd:>5.2f}x {over:>+10.0f} MiB")
        if name.startswith("convert"):
            ok = ok and over <= 64 and x_cat <= 2
    missing = [c for c in ("convert .sr", "convert .vcd") if c not in results]
    if missing:
        print(f"\nnot measured (this quarvel-cli refuses them): {', '.join(missing)}")
        ok = False
    print("\ntargets: convert within 2x the plain read and write (x cat); max RSS at most the capture + 64 MiB")
    for suffix in (".dat", ".sr", ".vcd"):
        cf.drop_file(out + suffix)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
