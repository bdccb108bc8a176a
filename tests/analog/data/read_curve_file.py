#!/usr/bin/env python3
"""Reads a filter-curve file as Python's configparser does and prints the keys of [main] in file order."""
import configparser
import sys

raw = open(sys.argv[1], "rb").read()
if not raw.startswith(b"\xff\xfe"):
    sys.exit("no UTF-16LE byte-order mark")
parser = configparser.ConfigParser(strict=False, interpolation=None, delimiters=("=",))
parser.optionxform = str
parser.read_string(raw[2:].decode("utf-16-le"))
if parser.sections() != ["main"]:
    sys.exit("sections: %r" % parser.sections())
print(" ".join(parser["main"].keys()))
