#!/usr/bin/env python3
"""Reads a setup file with Python's configparser and prints its sections and keys in file order.

The file must be UTF-16LE with a byte-order mark. Output: one line per key, "section<TAB>key"; exit 2 when
the encoding is wrong or configparser refuses the file.
"""
import configparser
import sys


def main(path):
    data = open(path, "rb").read()
    if not data.startswith(b"\xff\xfe"):
        print("no UTF-16LE byte-order mark", file=sys.stderr)
        return 2
    text = data[2:].decode("utf-16-le")
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keep the keys' case
    try:
        parser.read_string(text)
    except configparser.Error as e:
        print(e, file=sys.stderr)
        return 2
    for section in parser.sections():
        for key in parser[section]:
            print(f"{section}\t{key}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
