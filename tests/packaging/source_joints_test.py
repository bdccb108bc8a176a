#!/usr/bin/env python3
"""Keeps the source tree's shape: windows reach each other through typed joints, menu items are reached
through the form's members and never looked up by name, no source file grows past 1,500 lines, and the
folders include each other one way only.

Usage: source_joints_test.py <source root>. Prints every breach and exits 1 when there is one.
       source_joints_test.py --self-test: checks the check on small trees with known breaches.
"""

import fnmatch
import re
import sys
from pathlib import Path

# Folders and their rank: a folder may include its own and lower ranks; folders that share a rank (the two
# instrument folders; the outside formats and the texts; the frame and the command-line program) do not
# include each other.
FOLDER_RANK = {
    "platform": 0,
    "device": 1,
    "formats": 2,
    "language": 2,
    "frame": 3,
    "cli": 3,
    "analog": 4,
    "logic": 4,
    "app": 5,
}

# Folders whose code reaches other windows and their controls only through typed members and wiring.
TYPED_FOLDERS = ("frame", "analog", "logic", "language")

# Where control names are file keys (settings rows, setup files, language texts): there a control may be
# looked up by its name.
NAME_LOOKUP_FILES = (
    "settings*.cpp",
    "*_settings.cpp",
    "setup_file*.cpp",
    "options_table*.cpp",
    "form_texts*.cpp",
    "language_*.cpp",
)

MAX_LINES = 1500

SOURCE_SUFFIXES = (".cpp", ".h")

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
NAMED_LOOKUP_RE = re.compile(r"\b(HasMethod|indexOfMethod|FindProgramWindow)\b")
FIND_CHILD_RE = re.compile(r"\bfindChild(?:ren)?\b")
INVOKE_RE = re.compile(r"\binvokeMethod\s*\(")
# A menu item found by its name: the look-up helpers themselves, and a menu item's name ("mi" and a capital)
# handed to any item, action or menu call.
MENU_LOOKUP_RE = re.compile(r"\b(MenuItem|MenuChecked)\s*\(")
MENU_NAME_CALL_RE = re.compile(
    r"\b(\w*(?:Item|Action|Menu)\w*)\s*(?:<[^<>()]*>)?\s*\(\s*"
    r"(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8|QString)\s*\(\s*)?"
    r'"(mi[A-Z0-9_]\w*)"'
)


def strip_comments(text):
    """The text with comments blanked (line structure kept) and string literals left in place."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i : j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def second_argument_start(text, open_paren):
    """Where the second argument of the call whose '(' is at open_paren starts, or -1."""
    depth = 0
    i = open_paren + 1
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return -1
            depth -= 1
        elif c == "," and depth == 0:
            i += 1
            while i < len(text) and text[i].isspace():
                i += 1
            return i
        elif c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        i += 1
    return -1


def check_typed_joints(rel, code, breaches):
    for m in NAMED_LOOKUP_RE.finditer(code):
        breaches.append(f"{rel}:{line_of(code, m.start())}: {m.group(1)} (a method or window by its name)")
    for m in INVOKE_RE.finditer(code):
        start = second_argument_start(code, m.end() - 1)
        # Allowed: a member-function pointer (&T::f) or a lambda; anything else names the method.
        if start < 0 or code[start] not in "&[":
            breaches.append(f"{rel}:{line_of(code, m.start())}: invokeMethod with a method name")
    if not any(fnmatch.fnmatch(Path(rel).name, p) for p in NAME_LOOKUP_FILES):
        for m in FIND_CHILD_RE.finditer(code):
            breaches.append(f"{rel}:{line_of(code, m.start())}: {m.group(0)} outside the settings/setup/language code")


def check_menu_lookups(rel, code, breaches):
    if any(fnmatch.fnmatch(Path(rel).name, p) for p in NAME_LOOKUP_FILES):
        return
    for m in MENU_LOOKUP_RE.finditer(code):
        breaches.append(f"{rel}:{line_of(code, m.start())}: {m.group(1)} (a menu item by its name)")
    for m in MENU_NAME_CALL_RE.finditer(code):
        if m.group(1) in ("MenuItem", "MenuChecked"):
            continue  # reported above
        breaches.append(f"{rel}:{line_of(code, m.start())}: {m.group(1)} with the menu item name {m.group(2)}")


def included_folder(include):
    head = include.split("/", 1)[0]
    return head if "/" in include and head in FOLDER_RANK else None


def find_cycle(edges):
    """A folder cycle as a list of folders, or None."""
    state = {}

    def visit(node, path):
        state[node] = 1
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt) :] + [nxt]
            if nxt not in state:
                found = visit(nxt, path)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def check(root):
    """Every breach under root/src, as printable lines."""
    src = Path(root) / "src"
    breaches = []
    edges = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/", 1)[0]
        text = path.read_text(encoding="utf-8", errors="replace")
        lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
        if lines > MAX_LINES:
            breaches.append(f"{rel}: {lines} lines (at most {MAX_LINES})")
        code = strip_comments(text)
        if folder in TYPED_FOLDERS:
            check_typed_joints(rel, code, breaches)
        check_menu_lookups(rel, code, breaches)
        if folder not in FOLDER_RANK:
            continue
        for m in INCLUDE_RE.finditer(code):
            target = included_folder(m.group(1))
            if not target or target == folder:
                continue
            edges.setdefault(folder, set()).add(target)
            if FOLDER_RANK[target] >= FOLDER_RANK[folder]:
                breaches.append(f"{rel}:{line_of(code, m.start())}: {folder} includes {m.group(1)}")
    cycle = find_cycle(edges)
    if cycle:
        breaches.append("folders include each other: " + " -> ".join(cycle))
    return breaches


# Small trees, each with one kind of breach or none, and the breach the check must report.
SELF_TEST_CASES = [
    ("clean", {"frame/a.cpp": 'invokeMethod(w, &QWidget::close, Qt::QueuedConnection);\n'
                              'invokeMethod(qApp, [] {}, Qt::QueuedConnection);\n'
                              '// FindProgramWindow("x") in a comment\n'
                              '#include "language/x.h"\n',
               "frame/settings.cpp": 'w->findChild<QWidget*>("x");\n',
               "language/language_ini.cpp": 'w->findChildren<QWidget*>();\n',
               "app/wire.cpp": '#include "analog/a.h"\n#include "logic/l.h"\nw->findChild<QWidget*>("x");\n',
               "frame/setup_file.cpp": 'CommandTitle(MenuItem(QStringLiteral("miServiceSaveSeup")));\n',
               "frame/main_menu_commands.cpp": 'rows.push_back(BooleanKey(S::Menu, "menu", "miLANStat", f, g));\n'
                                               'QAction* onTop = window.ui().miLANStatOnTop;\n',
               "analog/RecInstrumentPage.cpp": 'add(gridMenu_.get(), "miRecMarkerAdd", tr("&Add"), f);\n'
                                               's.math = menu.mathApB ? OscMathOp::ApB : OscMathOp::None;\n'},
     None),
    ("name call", {"analog/a.cpp": 'QMetaObject::invokeMethod(\n    page, "knOscTimeDivChange", Qt::DirectConnection);\n'},
     "analog/a.cpp:1: invokeMethod with a method name"),
    ("name variable", {"logic/l.cpp": 'QMetaObject::invokeMethod(f(a, b), handlers[i]);\n'},
     "logic/l.cpp:1: invokeMethod with a method name"),
    ("method probe", {"frame/b.cpp": 'if (p->metaObject()->indexOfMethod("x()") >= 0) {}\n'},
     "frame/b.cpp:1: indexOfMethod"),
    ("window by name", {"language/c.cpp": 'QWidget* w = FindProgramWindow("fmColor");\n'},
     "language/c.cpp:1: FindProgramWindow"),
    ("child by name", {"frame/TfmMain.cpp": '\nauto* b = findChild<QAbstractButton*>("x");\n'},
     "frame/TfmMain.cpp:2: findChild outside"),
    ("menu item checked by name", {"analog/o.cpp": 's.math = MenuChecked(frame, "miAnalogMathApB") ? 1 : 0;\n'},
     "analog/o.cpp:1: MenuChecked (a menu item by its name)"),
    ("menu item by a name variable", {"frame/TfmMain.cpp": 'for (const char* n : names)\n'
                                                          '    SetItemEnabled(MenuItem(QString::fromLatin1(n)), false);\n'},
     "frame/TfmMain.cpp:2: MenuItem (a menu item by its name)"),
    ("menu item name to a look-up", {"logic/p.cpp": 'const QAction* cg = f->ActionNamed(QStringLiteral("miLANCG"));\n'},
     "logic/p.cpp:1: ActionNamed with the menu item name miLANCG"),
    ("menu item by name in the wiring", {"app/wire_x.cpp": 'page->SetItem(set.fmMain->MenuItem("miLANPatch"));\n'},
     "app/wire_x.cpp:1: MenuItem (a menu item by its name)"),
    ("long file", {"device/d.cpp": "int x;\n" * (MAX_LINES + 1)}, "device/d.cpp: 1501 lines"),
    ("upward include", {"frame/e.cpp": '#include "analog/OscInstrumentPage.h"\n'},
     "frame/e.cpp:1: frame includes analog/OscInstrumentPage.h"),
    ("sideways include", {"logic/f.h": '#include "analog/osc_axes.h"\n'},
     "logic/f.h:1: logic includes analog/osc_axes.h"),
    ("cycle", {"analog/g.cpp": '#include "logic/x.h"\n', "logic/h.cpp": '#include "analog/y.h"\n'},
     "folders include each other: analog -> logic -> analog"),
]


def self_test():
    import tempfile

    failed = 0
    for name, files, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = Path(root) / "src" / rel
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
            breaches = check(root)
        found = any(b.startswith(expected) for b in breaches) if expected else not breaches
        if not found:
            failed += 1
            print(f"self-test {name}: expected {expected or 'no breach'}, got {breaches}")
    print("self-test passed" if not failed else f"self-test: {failed} case(s) failed")
    return 1 if failed else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    breaches = check(sys.argv[1])
    for b in breaches:
        print(b)
    if breaches:
        print(f"{len(breaches)} breach(es)")
        return 1
    print("source joints kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
