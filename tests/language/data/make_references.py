#!/usr/bin/env python3
"""Reference key/value dumps of language files, read by iconv and Python's configparser.

    python3 tests/language/data/make_references.py            # rewrites the files below
    python3 tests/language/data/make_references.py --out DIR  # writes them into DIR instead
    python3 tests/language/data/make_references.py --dump FILE  # prints the dump of one file

Writes, beside this script:
  fixture_<form>.ini   one sample language text in each form a language file may take (UTF-16LE, UTF-16BE,
                       UTF-8 with and without its mark, Windows-1251), converted by iconv;
  fixture_<form>.json  the dump of each fixture;
  lang_<name>.json     the dump of every shipped language file resources/lang/<name>.ini.
Re-run it whenever a file in resources/lang changes or is added.

A dump is JSON: the file's SHA-256, the encoding found, and the sections in file order, each with its
[key, value] pairs. configparser strips the blanks around keys and values and skips comment lines; the tests
compare modulo exactly that.
"""

import configparser
import hashlib
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
LANG_DIR = os.path.join(ROOT, "resources", "lang")

# A sample language: trailing blanks, "=" inside a value, empty values, escaped message texts, an empty line,
# a comment, a lone CR and a lone LF as line ends, letters beyond ASCII.
UNICODE_SAMPLE = (
    "[fmMain]\r\n"
    "fmMain.Caption=Quarvel \u2013 Gr\u00f6\u00dfe\r\n"
    "lbPix.Caption=Bild: \r\n"
    "LBEQ.HINT=a = b=c\r\n"
    "\r\n"
    "[cbFFTWinParam]\r\n"
    "0=Hann\r"
    "1=Hamming \u00e9 \u00fc \u00e7 \u00e3 \u00f1\n"
    "2=\r\n"
    "[STRING]\r\n"
    "; a comment line\r\n"
    "strUpDateShFN=Nom de fichier : \r\n"
    "strDim_V=$V\r\n"
    "strMarkerTime=$     Zeit\r\n"
    "strChOn=\u041a\u043e\u0434 \u20ac\r\n"
    "strErrorInit=Eins$13$$13$Zwei\r\n"
)

CYRILLIC_SAMPLE = (
    "[fmMain]\r\n"
    "fmMain.Caption=\u041e\u0441\u0446\u0438\u043b\u043b\u043e\u0433\u0440\u0430\u0444 \r\n"
    "[string]\r\n"
    "strChOn=\u0412\u043a\u043b\r\n"
    "strDim_V=$\u0412\r\n"
    "strLan1WrTblCode=$\u041a\u043e\u0434 \u0401\u0436\r\n"
)

# form -> (sample, iconv target, byte-order mark put in front)
FIXTURES = {
    "utf16le": (UNICODE_SAMPLE, "UTF-16LE", b"\xff\xfe"),
    "utf16be": (UNICODE_SAMPLE, "UTF-16BE", b"\xfe\xff"),
    "utf8bom": (UNICODE_SAMPLE, "UTF-8", b"\xef\xbb\xbf"),
    "utf8": (UNICODE_SAMPLE, "UTF-8", b""),
    "cp1251": (CYRILLIC_SAMPLE, "WINDOWS-1251", b""),
}


def iconv(data, source, target, quiet=False):
    return subprocess.run(["iconv", "-f", source, "-t", target], input=data, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL if quiet else None).stdout


def decode(data):
    """The text of a language file, and the encoding it was read in."""
    for mark, encoding in ((b"\xff\xfe", "UTF-16LE"), (b"\xfe\xff", "UTF-16BE"), (b"\xef\xbb\xbf", "UTF-8")):
        if data.startswith(mark):
            return iconv(data[len(mark):], encoding, "UTF-8").decode("utf-8"), encoding
    try:
        return iconv(data, "UTF-8", "UTF-8", quiet=True).decode("utf-8"), "UTF-8"
    except subprocess.CalledProcessError:
        return iconv(data, "WINDOWS-1251", "UTF-8").decode("utf-8"), "WINDOWS-1251"


def dump(data):
    text, encoding = decode(data)
    parser = configparser.ConfigParser(strict=False, interpolation=None, delimiters=("=",))
    parser.optionxform = str
    lines = [line + "\n" for line in re.split(r"\r\n|\r|\n", text)]
    try:
        parser.read_file(iter(lines))
    except configparser.ParsingError:
        pass  # lines that are neither keys nor comments; the sections read stay
    sections = [[name, [[key, value] for key, value in parser.items(name, raw=True)
                        if key not in parser.defaults()]]
                for name in parser.sections()]
    return {"sha256": hashlib.sha256(data).hexdigest(), "encoding": encoding, "sections": sections}


def to_json(value):
    """One line per key, so that a changed text shows as one changed line."""
    j = lambda v: json.dumps(v, ensure_ascii=False)
    lines = ["{", ' "sha256": %s,' % j(value["sha256"]), ' "encoding": %s,' % j(value["encoding"]),
             ' "sections": [']
    sections = value["sections"]
    for i, (name, entries) in enumerate(sections):
        lines.append("  [%s, [" % j(name))
        for k, (key, text) in enumerate(entries):
            lines.append("   [%s, %s]%s" % (j(key), j(text), "," if k + 1 < len(entries) else ""))
        lines.append("  ]]%s" % ("," if i + 1 < len(sections) else ""))
    lines += [" ]", "}"]
    return "\n".join(lines) + "\n"


def write_json(path, value):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(to_json(value))


def main(argv):
    if len(argv) == 3 and argv[1] == "--dump":
        with open(argv[2], "rb") as f:
            sys.stdout.buffer.write(to_json(dump(f.read())).encode("utf-8"))
        return 0
    out = HERE
    if len(argv) == 3 and argv[1] == "--out":
        out = argv[2]
    elif len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(out, exist_ok=True)
    for form, (sample, target, mark) in FIXTURES.items():
        data = mark + iconv(sample.encode("utf-8"), "UTF-8", target)
        with open(os.path.join(out, "fixture_%s.ini" % form), "wb") as f:
            f.write(data)
        write_json(os.path.join(out, "fixture_%s.json" % form), dump(data))
    for name in sorted(os.listdir(LANG_DIR)):
        stem, ext = os.path.splitext(name)
        if ext.lower() != ".ini":
            continue
        with open(os.path.join(LANG_DIR, name), "rb") as f:
            write_json(os.path.join(out, "lang_%s.json" % stem), dump(f.read()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
