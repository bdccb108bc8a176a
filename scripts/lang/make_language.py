#!/usr/bin/env python3
"""Builds a shipped language file from the English template and a translation table.

    scripts/lang/make_language.py German            # writes resources/lang/German.ini
    scripts/lang/make_language.py German --check    # only reports what the table lacks
    scripts/lang/make_language.py German --fallback # keeps English where the table lacks a text

The template is resources/lang/English.ini (8-bit, CR LF). The output has the same sections, keys and
order, and is written as UTF-16LE with a byte-order mark and CR LF line ends.

A translation table is the module scripts/lang/texts_<language in lower case>.py. It defines:

    CODE     the language's own code, the value of strLangPreView ("GE", "FR", ...)
    STRINGS  {message key: value in the file's escaped form ("$13$" a line break, leading "$" a blank)}
    TEXTS    {English caption, hint, filter or combo item: translation}, used for every key of the
             window and combo list sections whose English value it holds
    KEYS     {"section/key": translation}, optional, wins over TEXTS where one English text needs two
             translations
    UNITS    {English unit: translation}, optional, for the unit (#d) of knob scale lines
    Texts without two lower-case letters in a row ("A.0", "HEX", "kHz", "Y/T") stay as they are.
    KNOB_HINT optional function (hint, unit, translated unit) -> translated hint of a knob line;
             by default the English unit at the hint's end is replaced by the translated one

Knob lines keep every tag and value; only the unit and the hint change. Message texts must keep the
English placeholders and the leading "$" of the English text. The script stops on any difference.
"""

import argparse
import importlib.util
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
TEMPLATE = ROOT / "resources" / "lang" / "English.ini"

PLACEHOLDER = re.compile(r"%%|%[-+ 0#]*(\d+|\*)?(\.(\d+|\*))?[a-zA-Z]")
KNOB_TAG = re.compile(r"#([A-Za-z])(=?)([^#]*)")


def read_template(path):
    """Sections in file order: [(name, [(key, value)])]; a value is everything after the first '='."""
    text = path.read_bytes().decode("cp1252")
    sections = []
    for line in text.split("\r\n"):
        if not line:
            continue
        if line.startswith("[") and "]" in line:
            sections.append((line[1 : line.index("]")], []))
            continue
        if "=" not in line or not sections:
            raise SystemExit(f"{path.name}: unexpected line {line!r}")
        key, value = line.split("=", 1)
        sections[-1][1].append((key, value))
    return sections


def load_table(language):
    path = pathlib.Path(__file__).resolve().parent / f"texts_{language.lower()}.py"
    if not path.exists():
        raise SystemExit(f"no translation table {path}")
    spec = importlib.util.spec_from_file_location(path.stem, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def placeholders(text):
    return [m.group(0) for m in PLACEHOLDER.finditer(text) if m.group(0) != "%%"]


def is_knob_line(value):
    return value.startswith("#") and re.search(r"#v=?", value) is not None


def translate_knob_line(line, table):
    units = getattr(table, "UNITS", {})
    knob_hint = getattr(table, "KNOB_HINT", None)
    tags = [(m.group(1), m.group(2), m.group(3)) for m in KNOB_TAG.finditer(line)]
    unit = next((v.strip() for t, _, v in tags if t.lower() == "d"), "")
    new_unit = units.get(unit, unit)
    out = []
    for tag, eq, value in tags:
        body = value.rstrip(" ")
        pad = value[len(body) :]
        if tag.lower() == "d":
            body = units.get(body, body)
        elif tag.lower() == "h":
            if knob_hint is not None:
                body = knob_hint(body, unit, new_unit)
            elif unit and body.endswith(" " + unit):
                body = body[: -len(unit)] + new_unit
        out.append(f"#{tag}{eq}{body}{pad}")
    result = "".join(out)
    prefix = line[: line.index("#")]
    return prefix + result


def leading_marks(value):
    """The escaped blank that starts a message text and the blanks after it."""
    m = re.match(r"\$ *", value)
    return m.group(0) if m and not value.startswith("$13$") and not value.startswith("$10$") else ""


def translate(sections, table, fallback):
    texts = getattr(table, "TEXTS", {})
    keys = getattr(table, "KEYS", {})
    strings = dict(getattr(table, "STRINGS", {}))
    strings.setdefault("strLangPreView", table.CODE)
    missing, faults, out = [], [], []
    for name, entries in sections:
        rows = []
        for key, english in entries:
            where = f"{name}/{key}"
            if name.lower() == "string":
                value = strings.get(key)
                if value is None:
                    missing.append(where)
                    value = english
                elif key != "strLangPreView":
                    if placeholders(value) != placeholders(english):
                        faults.append(f"{where}: placeholders {placeholders(value)} != {placeholders(english)}")
                    if bool(leading_marks(value)) != bool(leading_marks(english)):
                        faults.append(f"{where}: leading '$' differs from English")
            elif where in keys:
                value = keys[where]
            elif is_knob_line(english):
                value = translate_knob_line(english, table)
            elif english in texts:
                value = texts[english]
            elif not re.search(r"[a-z]{2}", english):
                value = english  # numbers, signs, units and names such as "A.0", "HEX", "kHz"
            else:
                missing.append(f"{where} = {english!r}")
                value = english
            if "\r" in value or "\n" in value:
                faults.append(f"{where}: line break in value")
            rows.append((key, value))
        out.append((name, rows))
    unused = sorted(set(strings) - {k for n, e in sections if n.lower() == "string" for k, _ in e})
    for key in unused:
        faults.append(f"string/{key}: not in the template")
    if missing and not fallback:
        faults.extend(f"missing: {m}" for m in missing)
    return out, missing, faults


def render(sections):
    lines = []
    for name, rows in sections:
        lines.append(f"[{name}]")
        lines.extend(f"{k}={v}" for k, v in rows)
    return "\ufeff" + "".join(line + "\r\n" for line in lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("language", help="file name without extension, e.g. German")
    parser.add_argument("--check", action="store_true", help="report only, write nothing")
    parser.add_argument("--fallback", action="store_true", help="keep English where a translation lacks")
    parser.add_argument("--template", type=pathlib.Path, default=TEMPLATE)
    parser.add_argument("--output", type=pathlib.Path)
    args = parser.parse_args()

    table = load_table(args.language)
    sections, missing, faults = translate(read_template(args.template), table, args.fallback)
    for fault in faults:
        print(fault, file=sys.stderr)
    if args.fallback:
        for m in missing:
            print(f"English kept: {m}", file=sys.stderr)
    if faults:
        return 1
    if args.check:
        return 0
    output = args.output or ROOT / "resources" / "lang" / f"{args.language}.ini"
    output.write_bytes(render(sections).encode("utf-16-le"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
