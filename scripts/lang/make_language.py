#!/usr/bin/env python3
"""Builds translated built-in language files from resources/lang/English.ini and a dictionary per language.

    scripts/lang/make_language.py            # writes resources/lang/<Name>.ini for every dictionary here
    scripts/lang/make_language.py Spanish    # only that language
    scripts/lang/make_language.py --check    # writes nothing; fails when a text is untranslated or broken

A dictionary is scripts/lang/<Name>.json (the name is the built-in language's resource name):

    "code":   the language's own code, the value of strLangPreView
    "string": message key -> text in file form ("$13$" a line break, a leading "$" a blank)
    "text":   English caption, hint, filter part or combo item -> translation (used wherever the text occurs)
    "key":    "section/key" -> translation, for one place where the English text needs another wording
    "unit":   unit word of a knob line (#d and the words of #h) -> translation

Texts listed in keep.json (symbols, numbers, acronyms, units) and texts with no word of two letters stay as they
are. The output keeps English.ini's sections, keys and order; knob lines keep their values and change only the
unit and hint words. Files are written as UTF-16LE with a byte-order mark and CR LF line ends.
"""

import json
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
ENGLISH = ROOT / "resources" / "lang" / "English.ini"
OUT_DIR = ROOT / "resources" / "lang"

PLACEHOLDER = re.compile(r"%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?[hlLqjzt]*[diouxXeEfgGcsp%]")
KNOB_TAG = re.compile(r"#(.)(=?)([^#]*)")
# Words that are units or symbols: a text made only of these and numbers takes the unit map and nothing else.
SYMBOL_WORDS = {"s", "ms", "us", "ns", "Hz", "kHz", "MHz", "V", "mV", "dB", "Uconst", "Uvaria", "Uiz", "K", "Fs"}


def read_english():
    """[(section, [(key, value)])] in file order; values untrimmed."""
    text = ENGLISH.read_bytes().decode("ascii")
    sections = []
    for line in text.split("\r\n"):
        if line == "":
            continue
        if line.startswith("[") and line.endswith("]"):
            sections.append((line[1:-1], []))
            continue
        key, sep, value = line.partition("=")
        if not sep or not sections:
            raise SystemExit(f"English.ini: unexpected line {line!r}")
        sections[-1][1].append((key, value))
    return sections


def placeholders(text):
    return [m.group(0) for m in PLACEHOLDER.finditer(text)]


def has_word(text):
    return re.search(r"[^\W\d_]{2,}", text) is not None


class Translator:
    def __init__(self, name, data, keep):
        self.name = name
        self.code = data["code"]
        self.strings = data.get("string", {})
        self.texts = data.get("text", {})
        self.keys = data.get("key", {})
        self.units = data.get("unit", {})
        self.keep = keep
        self.missing = []
        self.used_texts = set()
        self.used_keys = set()

    def text(self, section, key, english):
        override = self.keys.get(f"{section}/{key}")
        if override is not None:
            self.used_keys.add(f"{section}/{key}")
            return override
        if key.endswith(".Filter"):
            return self.filter(section, key, english)
        if english in self.texts:
            self.used_texts.add(english)
            return self.texts[english]
        if english == "" or english in self.keep or not has_word(english):
            return english
        words = re.findall(r"[^\W\d_]+", english)
        if all(w in SYMBOL_WORDS or w in self.units for w in words):
            return self.unit_words(english)
        self.missing.append(f"[{section}] {key}={english}")
        return english

    def filter(self, section, key, english):
        # "Text files (*.txt)|*.TXT|All files (*.*)|*.*": the descriptions (even parts) are translated, the
        # patterns in and after them stay. Qt's "Text files (*.txt);;All files (*)" form is taken as well.
        sep = "|" if "|" in english else ";;"
        parts = english.split(sep)
        out = []
        for i, part in enumerate(parts):
            if sep == "|" and i % 2 == 1:
                out.append(part)
                continue
            m = re.match(r"^(.*?)(\s*\([^()]*\))$", part)
            desc, pattern = (m.group(1), m.group(2)) if m else (part, "")
            if desc in self.texts:
                self.used_texts.add(desc)
                desc = self.texts[desc]
                pattern = " " + pattern.lstrip() if pattern else pattern
            elif desc and desc not in self.keep and has_word(desc):
                self.missing.append(f"[{section}] {key}: {desc}")
            out.append(desc + pattern)
        return sep.join(out)

    def unit_words(self, text):
        return re.sub(r"[^\W\d_]+", lambda m: self.units.get(m.group(0), m.group(0)), text)

    def knob_line(self, line):
        def tag(m):
            letter, eq, value = m.groups()
            if letter.upper() in ("D", "H"):
                return "#" + letter + eq + self.unit_words(value)
            return m.group(0)

        return KNOB_TAG.sub(tag, line)

    def string(self, key, english):
        value = self.strings.get(key)
        if value is None:
            self.missing.append(f"[string] {key}")
            return english
        if placeholders(value) != placeholders(english):
            self.missing.append(f"[string] {key}: placeholders {placeholders(value)} != {placeholders(english)}")
        if english.startswith("$") != value.startswith("$"):
            self.missing.append(f"[string] {key}: leading blank differs from English")
        if english.endswith(" ") != value.endswith(" "):
            self.missing.append(f"[string] {key}: trailing blank differs from English")
        return value


def is_list_section(entries):
    return bool(entries) and all(k.isdigit() for k, _ in entries)


def is_knob_section(entries):
    return is_list_section(entries) and all(v.lstrip().startswith("#") for _, v in entries)


def translate(sections, tr):
    lines = []
    for section, entries in sections:
        lines.append(f"[{section}]")
        knob = is_knob_section(entries)
        listed = is_list_section(entries)
        for key, value in entries:
            if section.lower() == "string":
                out = tr.string(key, value)
                if key == "strLangPreView":
                    out = tr.code
            elif knob:
                out = tr.knob_line(value)
            elif listed:
                out = tr.text(section, key, value)
            else:
                out = tr.text(section, key, value)
            if "\r" in out or "\n" in out:
                tr.missing.append(f"[{section}] {key}: line break in value")
            lines.append(f"{key}={out}")
    for key in tr.strings:
        if not any(k == key for s, e in sections if s.lower() == "string" for k, _ in e):
            tr.missing.append(f"[string] {key}: not in English.ini")
    return lines


def encode(lines):
    return b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le")


def main(argv):
    check = "--check" in argv
    names = [a for a in argv if not a.startswith("--")]
    keep = set(json.loads((HERE / "keep.json").read_text(encoding="utf-8")))
    sections = read_english()
    dictionaries = sorted(p for p in HERE.glob("*.json") if p.name != "keep.json")
    failed = False
    for path in dictionaries:
        name = path.stem
        if names and name not in names:
            continue
        tr = Translator(name, json.loads(path.read_text(encoding="utf-8")), keep)
        data = encode(translate(sections, tr))
        target = OUT_DIR / f"{name}.ini"
        for problem in tr.missing:
            print(f"{name}: {problem}", file=sys.stderr)
        unused = sorted(set(tr.keys) - tr.used_keys)
        for k in unused:
            print(f"{name}: note: key override {k} matches no key of English.ini", file=sys.stderr)
        if tr.missing:
            failed = True
        if check:
            if not target.exists() or target.read_bytes() != data:
                print(f"{name}: {target.relative_to(ROOT)} is not up to date", file=sys.stderr)
                failed = True
        else:
            target.write_bytes(data)
            print(f"{name}: wrote {target.relative_to(ROOT)} ({len(tr.missing)} problems)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
