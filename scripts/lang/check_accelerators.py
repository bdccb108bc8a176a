#!/usr/bin/env python3
"""Checks that the accelerator letters ("&x") of every menu of the main window are unique in each language.

    scripts/lang/check_accelerators.py              # every resources/lang/*.ini
    scripts/lang/check_accelerators.py Spanish      # only that language

The menus and their items come from src/frame/TfmMain.ui; the captions from the language file's [fmMain]
section (key "<objectName>.Caption"), or the layout's own text where the file has no such key.
"""

import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
LAYOUT = ROOT / "src" / "frame" / "TfmMain.ui"


def read_ini(path):
    data = path.read_bytes()
    if data.startswith(b"\xff\xfe"):
        text = data[2:].decode("utf-16-le")
    elif data.startswith(b"\xef\xbb\xbf"):
        text = data[3:].decode("utf-8")
    else:
        text = data.decode("cp1252")
    sections, current = {}, None
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1].lower(), {})
        elif current is not None and "=" in line:
            key, _, value = line.partition("=")
            current.setdefault(key.lower(), value)
    return sections


def menus():
    """[(menu name, [(item name, layout text)])] for the menu bar and every menu."""
    root = ET.parse(LAYOUT).getroot()
    texts = {}
    for action in root.iter("action"):
        t = action.find("property[@name='text']/string")
        texts[action.get("name")] = t.text if t is not None else None
    widgets = {w.get("name"): w for w in root.iter("widget")}
    for w in widgets.values():
        if w.get("class") == "QMenu":
            t = w.find("property[@name='title']/string")
            texts[w.get("name")] = t.text if t is not None else None
    out = []
    for w in widgets.values():
        if w.get("class") not in ("QMenu", "QMenuBar"):
            continue
        items = [(a.get("name"), texts.get(a.get("name"))) for a in w.findall("addaction")]
        out.append((w.get("name"), [(n, t) for n, t in items if t is not None]))
    return out


def accelerator(caption):
    i = 0
    while True:
        i = caption.find("&", i)
        if i < 0 or i + 1 >= len(caption):
            return None
        if caption[i + 1] != "&":
            return caption[i + 1].lower()
        i += 2


def main(argv):
    files = sorted((ROOT / "resources" / "lang").glob("*.ini"))
    if argv:
        files = [f for f in files if f.stem in argv]
    failed = False
    for path in files:
        main_section = read_ini(path).get("fmmain", {})
        for menu, items in menus():
            seen = {}
            for name, text in items:
                caption = main_section.get(f"{name}.caption".lower(), text)
                letter = accelerator(caption)
                if letter is None:
                    continue
                if letter in seen:
                    print(f"{path.stem}: menu {menu}: '{caption}' and '{seen[letter]}' share &{letter}")
                    failed = True
                seen[letter] = caption
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
