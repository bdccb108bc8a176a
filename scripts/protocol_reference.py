#!/usr/bin/env python3
"""Reference captures of UART, SPI, I2C and 1-Wire traffic and what sigrok-cli decodes from them.

Writes small captures (16 lines, 2 bytes per sample little-endian, bus A in the low byte) into
tests/logic/reference/ and, where sigrok-cli is installed, its decoded bytes as golden files beside them.
Frames that our decoder reads differently on purpose are marked in the golden files:
  glitch ours=XX   a short spike in the middle of a bit: sigrok samples the middle, we vote over the bit
  frame-error      the stop bit is 0: sigrok lists the byte, we drop it and resynchronise a bit later
  no-data          an I2C address without a data byte after it: sigrok lists it, our table has no row for it
Standard library only.

  protocol_reference.py           write captures and golden files
  protocol_reference.py --check   compare what would be written with the checked-in files (exit 1 on a change)
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "logic", "reference")


class Capture:
    """Sixteen lines sampled at `rate`, each a list of (sample, level) changes."""

    def __init__(self, rate, length):
        self.rate = rate
        self.length = length
        self.levels = [bytearray(length) for _ in range(16)]

    def fill(self, line, start, end, level):
        start = max(0, min(self.length, start))
        end = max(0, min(self.length, end))
        self.levels[line][start:end] = bytes([level]) * (end - start)

    def data(self):
        out = bytearray()
        for i in range(self.length):
            word = 0
            for line in range(16):
                if self.levels[line][i]:
                    word |= 1 << line
            out += struct.pack("<H", word)
        return bytes(out)


def uart_frames(cap, line, baud, items, start, data_bits=8, parity=None, stop_bits=1, gap_bits=0):
    """Writes frames from sample `start`; items are bytes or dicts with extra faults. Returns the special
    frames [(start sample, mark)]."""
    special = []
    bit = cap.rate / baud
    cap.fill(line, 0, cap.length, 1)
    t = float(start)
    for item in items:
        value = item if isinstance(item, int) else item["value"]
        bits = [0] + [(value >> i) & 1 for i in range(data_bits)]
        if parity:
            ones = sum(bits[1:]) & 1
            bits.append(ones if parity == "even" else ones ^ 1)
        stop = [1] * stop_bits
        if isinstance(item, dict) and item.get("frame_error"):
            stop = [0]
        bits += stop
        frame_start = int(round(t))
        for k, level in enumerate(bits):
            cap.fill(line, int(round(t + k * bit)), int(round(t + (k + 1) * bit)), level)
        if isinstance(item, dict) and "glitch_bit" in item:
            # A spike of a sixth of a bit in the middle of one data bit, against its level.
            k = 1 + item["glitch_bit"]
            mid = t + (k + 0.5) * bit
            width = max(2, int(bit / 6))
            cap.fill(line, int(mid - width / 2), int(mid - width / 2) + width, 1 - bits[k])
            special.append((frame_start, "glitch ours=%02X" % value))
        if isinstance(item, dict) and item.get("frame_error"):
            special.append((frame_start, "frame-error"))
        t += (len(bits) + gap_bits + (item.get("idle_bits", 0) if isinstance(item, dict) else 0)) * bit
    return special


def spi_bytes(cap, sck, mosi, miso, clock, pairs, start, cpol, cpha, lsb_first, gap_periods=2):
    period = cap.rate / clock
    first_half = cpol ^ cpha
    cap.fill(sck, 0, cap.length, cpol)
    cap.fill(mosi, 0, cap.length, 1)
    cap.fill(miso, 0, cap.length, 1)
    t = float(start)
    for out_byte, in_byte in pairs:
        for k in range(8):
            place = k if lsb_first else 7 - k
            a = int(round(t))
            m = int(round(t + period / 2))
            b = int(round(t + period))
            cap.fill(sck, a, m, first_half)
            cap.fill(sck, m, b, 1 - first_half)
            cap.fill(mosi, a, b, (out_byte >> place) & 1)
            cap.fill(miso, a, b, (in_byte >> place) & 1)
            t += period
        # Between bytes the clock idles and the data lines are released.
        a = int(round(t))
        t += gap_periods * period
        cap.fill(sck, a, int(round(t)), cpol)
        cap.fill(mosi, a, int(round(t)), 1)
        cap.fill(miso, a, int(round(t)), 1)
    return []


def i2c_transfers(cap, scl, sda, quarter, items, start):
    """Items: ("start",), ("repeat",), ("stop",), ("byte", value, ack), ("idle", quarters). Returns the
    special rows [(sample, mark)] for addresses that get no data byte."""
    special = []
    t = [float(start)]
    cap.fill(scl, 0, cap.length, 1)
    cap.fill(sda, 0, cap.length, 1)

    def put(c, d, n=1):
        a = int(round(t[0]))
        t[0] += n * quarter
        cap.fill(scl, a, int(round(t[0])), c)
        cap.fill(sda, a, int(round(t[0])), d)

    def bit(b):
        put(0, b)
        put(1, b, 2)
        put(0, b)

    for item in items:
        if item[0] == "start":
            put(1, 1)
            put(1, 0)
            put(0, 0)
        elif item[0] == "repeat":
            put(0, 1)
            put(1, 1)
            put(1, 0)
            put(0, 0)
        elif item[0] == "stop":
            put(0, 0)
            put(1, 0)
            put(1, 1, 2)
        elif item[0] == "idle":
            put(1, 1, item[1])
        else:
            if len(item) > 3 and item[3] == "no-data":
                special.append((int(round(t[0])), "no-data"))
            for k in range(7, -1, -1):
                bit((item[1] >> k) & 1)
            bit(item[2])
    return special


def onewire_session(cap, line, start, items):
    """Items: ("reset", presence), ("write", byte), ("read", byte); 1 sample per microsecond."""
    cap.fill(line, 0, cap.length, 1)
    t = start
    for item in items:
        if item[0] == "reset":
            cap.fill(line, t, t + 480, 0)
            t += 480
            if item[1]:
                cap.fill(line, t + 30, t + 150, 0)
            # sigrok-cli takes a slot as the end of the presence phase unless the bus rests over 480 us.
            t += 500
            continue
        for k in range(8):
            b = (item[1] >> k) & 1
            if item[0] == "write":
                cap.fill(line, t, t + (6 if b else 60), 0)
            else:
                cap.fill(line, t, t + (6 if b else 30), 0)
            t += 70
    return t


def crc8(data):
    crc = 0
    for byte in data:
        for _ in range(8):
            mix = (crc ^ byte) & 1
            crc >>= 1
            if mix:
                crc ^= 0x8C
            byte >>= 1
    return crc


TEXT = b"Quarvel UART 0123 "


def cases():
    """(name, capture, sigrok decoder options, annotation classes, special frames)"""
    out = []

    cap = Capture(1000000, 60000)
    items = list(TEXT) + [0x00, 0xFF, 0x55, 0xAA]
    items += [{"value": 0x41, "glitch_bit": 3}, 0x42, {"value": 0x7E, "frame_error": True, "idle_bits": 12}]
    items += list(b"ok\r\n")
    special = uart_frames(cap, 0, 9600, items, 500)
    out.append(("uart_9600_8n1", cap, "uart:rx=0:baudrate=9600", "uart=rx-data", special))

    cap = Capture(1000000, 20000)
    special = uart_frames(cap, 9, 19200, list(b"7E1 \x01\x7f"), 300, data_bits=7, parity="even", gap_bits=1)
    out.append(("uart_19200_7e1_b1", cap, "uart:rx=9:baudrate=19200:data_bits=7:parity=even", "uart=rx-data", special))

    cap = Capture(1000000, 8000)
    special = uart_frames(cap, 5, 115200, list(b"\x00\x01\x80\xfe 8N2"), 100, stop_bits=2)
    out.append(("uart_115200_8n2", cap, "uart:rx=5:baudrate=115200:stop_bits=2", "uart=rx-data", special))

    cap = Capture(100000, 12000)
    special = uart_frames(cap, 14, 1200, [0, 1, 2, 0x15, 0x1F, 0x0A], 50, data_bits=5, parity="odd", gap_bits=2)
    out.append(("uart_1200_5o1_b6", cap, "uart:rx=14:baudrate=1200:data_bits=5:parity=odd", "uart=rx-data", special))

    pairs = [(0x9F, 0xFF), (0x01, 0xC2), (0x80, 0x3D), (0x5A, 0xA5), (0x00, 0x7E)]
    for cpol in (0, 1):
        for cpha in (0, 1):
            for order in ("msb", "lsb"):
                cap = Capture(1000000, 600)
                spi_bytes(cap, 2, 3, 4, 100000, pairs, 20, cpol, cpha, order == "lsb")
                opts = "spi:clk=2:mosi=3:miso=4:cpol=%d:cpha=%d:bitorder=%s-first" % (cpol, cpha, order)
                out.append(("spi_mode%d_%s" % (cpol * 2 + cpha, order), cap, opts, "spi=mosi-data:miso-data", []))

    # I2C at 100 kb/s, 2 MHz: a pointer write, a repeated start and a two-byte read ending with NACK, an
    # address nobody answers (no data byte follows: no row of ours), a 10-bit address's first byte.
    cap = Capture(2000000, 3000)
    items = [("idle", 4), ("start",), ("byte", 0x90, 0), ("byte", 0x00, 0), ("repeat",), ("byte", 0x91, 0),
             ("byte", 0x19, 0), ("byte", 0x80, 1), ("stop",), ("idle", 8), ("start",), ("byte", 0xA4, 1, "no-data"),
             ("stop",), ("idle", 8), ("start",), ("byte", 0xF2, 0), ("byte", 0x34, 0), ("byte", 0xFF, 1), ("stop",)]
    special = i2c_transfers(cap, 5, 6, 5, items, 20)
    out.append(("i2c_100k", cap, "i2c:scl=5:sda=6", "i2c=address-read:address-write:data-read:data-write",
                special))

    # 1-Wire at 1 MHz: CONVERT T and READ SCRATCHPAD through SKIP ROM, then a reset nobody answers.
    cap = Capture(1000000, 16000)
    pad = [0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10]
    items = [("reset", True), ("write", 0xCC), ("write", 0x44), ("reset", True), ("write", 0xCC),
             ("write", 0xBE)] + [("read", b) for b in pad + [crc8(pad)]] + [("reset", False), ("write", 0x33)]
    onewire_session(cap, 7, 100, items)
    out.append(("onewire_1m", cap, "onewire_link:owr=7,onewire_network", "onewire_network=text", []))
    return out


def run_sigrok(path, rate, options, annotations):
    """Rows (start, end, kind, value); each annotation class is decoded on its own so that its rows are
    told apart."""
    rows = []
    decoder, classes = annotations.split("=")
    for cls in classes.split(":"):
        cmd = ["sigrok-cli", "-I", "binary:numchannels=16:samplerate=%d" % rate, "-i", path, "-P", options,
               "-A", decoder + "=" + cls, "--protocol-decoder-samplenum"]
        text = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
        for line in text.splitlines():
            # "304-1138 uart-1: 48"; the value is the last word
            span, rest = line.split(" ", 1)
            start, end = span.split("-")
            if decoder == "onewire_network":
                # "Reset/presence: true", "ROM command: 0xcc 'Skip ROM'", "Data: 0x44"
                what = rest.split(": ", 1)[1]
                if what.startswith("Reset/presence"):
                    kind, value = "reset", "1" if what.endswith("true") else "0"
                else:
                    kind = "rom" if what.startswith("ROM command") else "data"
                    value = "%02X" % int(what.split(": ")[1].split()[0], 16)
                rows.append((int(start), int(end), kind, value))
            elif decoder == "i2c":
                # The direction bit is an annotation of the address class too.
                if rest.split()[-1] in ("Read", "Write"):
                    continue
                rows.append((int(start), int(end), cls, rest.split()[-1].upper()))
            else:
                rows.append((int(start), int(end), cls.split("-")[0], rest.split()[-1].upper()))
    rows.sort(key=lambda r: (r[0], r[2]))
    return rows


def golden_text(options, annotations, rows, special, bit):
    lines = ["# sigrok-cli -P %s -A %s --protocol-decoder-samplenum" % (options, annotations),
             "# start end kind value [mark]"]
    for start, end, kind, value in rows:
        mark = ""
        for s, m in special:
            if abs(start - s) <= bit:
                mark = " " + m
        lines.append("%d %d %s %s%s" % (start, end, kind, value, mark))
    return "\n".join(lines) + "\n"


def run_lengths(cap):
    """Per line: rising, falling, then (min, max, sum, count) of high pulses and of low pulses in samples,
    counting only runs between two changes."""
    lines = []
    for line in range(16):
        levels = cap.levels[line]
        changes = [i for i in range(1, cap.length) if levels[i] != levels[i - 1]]
        rising = sum(1 for i in changes if levels[i])
        runs = {1: [], 0: []}
        for a, b in zip(changes, changes[1:]):
            runs[levels[a]].append(b - a)
        row = [line, rising, len(changes) - rising]
        for level in (1, 0):
            r = runs[level]
            row += [min(r), max(r), sum(r), len(r)] if r else [0, 0, 0, 0]
        lines.append(" ".join(str(v) for v in row))
    return "# line rising falling high-min high-max high-sum high-count low-min low-max low-sum low-count\n" + \
        "\n".join(lines) + "\n"


def write_all(folder, with_sigrok):
    written = {}
    for name, cap, options, annotations, special in cases():
        path = os.path.join(folder, name + ".bin")
        with open(path, "wb") as f:
            f.write(cap.data())
        written[name + ".bin"] = path
        meta = os.path.join(folder, name + ".txt")
        with open(meta, "w") as f:
            f.write("rate %d\noptions %s\n" % (cap.rate, options))
        written[name + ".txt"] = meta
        stat = os.path.join(folder, name + ".stats")
        with open(stat, "w") as f:
            f.write(run_lengths(cap))
        written[name + ".stats"] = stat
        if with_sigrok:
            rows = run_sigrok(path, cap.rate, options, annotations)
            rate_of = {"uart": lambda o: int(o.split("baudrate=")[1].split(":")[0]), "spi": lambda o: 100000,
                       "i2c": lambda o: 100000, "onewire_link": lambda o: 15000}
            bit = cap.rate // rate_of[options.split(":")[0]](options)
            golden = os.path.join(folder, name + ".golden")
            with open(golden, "w") as f:
                f.write(golden_text(options, annotations, rows, special, bit))
            written[name + ".golden"] = golden
    return written


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the checked-in files")
    args = parser.parse_args()
    with_sigrok = shutil.which("sigrok-cli") is not None
    if not args.check:
        os.makedirs(OUT, exist_ok=True)
        write_all(OUT, with_sigrok)
        if not with_sigrok:
            print("sigrok-cli is not installed: captures written, golden files left as they are")
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        written = write_all(tmp, with_sigrok)
        changed = []
        for name, path in sorted(written.items()):
            mine = os.path.join(OUT, name)
            if not os.path.exists(mine) or open(mine, "rb").read() != open(path, "rb").read():
                changed.append(name)
        if changed:
            print("differs from the checked-in reference: " + ", ".join(changed))
            return 1
    print("reference files agree (%s)" % ("with sigrok-cli" if with_sigrok else "captures only"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
