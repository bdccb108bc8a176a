#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets: corpus/<target>/, a few small valid files each.

The data files come from the data-file tests' reference builder, the remark and language files are the
tests' fixtures; the rest are written here. Run from this folder:  python3 make_corpus.py
"""
import os
import shutil
import io
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(TESTS, "frame", "data"))
import make_data_files  # noqa: E402


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def copy(target, source):
    write(target, os.path.basename(source), open(source, "rb").read())


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines)


def main():
    shutil.rmtree(os.path.join(HERE, "corpus"), ignore_errors=True)

    for name, build in [("osc", make_data_files.osc_file), ("fft", make_data_files.fft_file),
                        ("rec", make_data_files.rec_file), ("lan", make_data_files.lan_file)]:
        write("data_file", name + ".qvl", build())

    remarks = os.path.join(TESTS, "frame", "data", "remarks")
    for name in sorted(os.listdir(remarks)):
        copy("remark_file", os.path.join(remarks, name))

    languages = os.path.join(TESTS, "language", "data")
    for name in ["fixture_cp1251.ini", "fixture_utf16le.ini", "fixture_utf8.ini"]:
        copy("language_file", os.path.join(languages, name))
    write("language_file", "lists.ini",
          crlf("[fmMain]", "tsOsc.Caption=Scope", "[cbMode]", "0=One", "1=Two", "[string]",
               "strChOn=On", "strInitError=Error.$13$Code: %d"))

    write("ini_text", "utf8.ini", crlf("[main]", "count=3", "real=1.5", "on=1", "hex=0x1F", "", "[ch]", "a= b "))
    write("ini_text", "utf16.ini", b"\xff\xfe" + crlf("[opt]", "k=\u0436", "n=-7").encode("utf-16-le"))

    write("calib_points", "points.ini",
          crlf("[main]", "count=2", "uiz1=0.1", "ue1=0,1", "uiz2=1", "ue2=1.01", "u0=0", "u0_=0", "k=1", "k_=1"))

    write("filter_curve", "curve.flt",
          crlf("[main]", "CountPoint=3", "Kmax=2", "Kmin=0", "Fmax=10000", "KdB=0", "Flog=1",
               "F1=1", "K1=1", "F2=5000", "K2=0.5", "F3=10000", "K3=1"))

    write("lan_channels", "channels.ini",
          crlf("[main]", "name0=CLK", "color0=255", "name1=DATA", "color1=0xFF00", "name8=B.0", "color8=junk"))

    write("generator_file", "steps.gen", bytes(range(256)) * 2)
    write("generator_file", "short.gen", b"\x01\x02\x03")

    write("sim_faults", "plan.txt", "unplug@5s,replug@8s,timeout@every:20,short@3")
    write("sim_faults", "all.txt", "garbage@250ms,error@1,second@2,interface@4,bogus@x")

    image = bytearray(struct.pack("<HBB", 0x1234, 3, 82)) + bytes(range(64))
    write("firmware_image", "image.bin", bytes(image))
    write("firmware_image", "tiny.bin", b"\x00\x01")

    write("vcd_file", "own.vcd",
          "$version Quarvel $end\n$comment\n  Acquisition with 2/2 channels at 1 MHz\n$end\n"
          "$comment\n  Trigger at sample 1\n$end\n$comment\n  ! is line A.0, named \"S%20A\"\n$end\n"
          "$timescale 1 us $end\n$scope module quarvel $end\n$var wire 1 ! S_A $end\n$var wire 1 \" B $end\n"
          "$upscope $end\n$enddefinitions $end\n#0\n0!\n1\"\n#1\n1!\n#3\n0\"\n#4\n")
    write("vcd_file", "viewer.vcd",
          "$date today $end\n$timescale 100 ns $end\n$scope module top $end\n$var wire 1 a clk $end\n"
          "$var reg 1 b data [0] $end\n$var real 64 r level $end\n$upscope $end\n$enddefinitions $end\n"
          "$dumpvars\n0a\nxb\nr1.5 r\n$end\n#100\n1a\n#104\nb1 b\n#108\n0a\nzb\n#112\n")

    for name, entries in [
        ("eight.sr", [("version", b"2"),
                      ("metadata", b"[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
                                   b"total probes=8\nsamplerate=200 kHz\ntotal analog=0\nprobe1=D0\nprobe3=D2\n"
                                   b"probe8=D7\nunitsize=1\n"),
                      ("logic-1-1", bytes(range(64))), ("logic-1-2", b"\xff\x00")]),
        ("sixteen.sr", [("version", b"2"),
                        ("metadata", b"[device 1]\ncapturefile=logic-1\ntotal probes=16\nsamplerate=1 MHz\n"
                                     + b"".join(b"probe%d=L%d\n" % (i, i) for i in range(1, 17)) + b"unitsize=2\n"),
                        ("logic-1-1", bytes(range(32)))]),
    ]:
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as z:
            for entry, data in entries:
                z.writestr(zipfile.ZipInfo(entry, (2024, 1, 1, 0, 0, 0)), data,
                           zipfile.ZIP_DEFLATED if entry.startswith("logic") else zipfile.ZIP_STORED)
        write("sigrok_session", name, out.getvalue())


if __name__ == "__main__":
    main()
