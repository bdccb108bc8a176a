#!/usr/bin/env python3
"""Keeps the source tree's shape: windows reach each other through typed joints, controls and menu items are
reached through the forms' members and looked up by name only where a file's key names them (and the look-up
says so), no source file grows past 1,500 lines, and the folders include each other one way only. Every file
is checked; none is exempt by its name.

Usage: source_joints_test.py <source root>. Prints every breach and exits 1 when there is one.
       source_joints_test.py --self-test [<source root>]: checks the check on small trees with known breaches,
       and on the root's own files with look-ups by name appended.
"""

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

# A control or window may be looked up by its object name only where a file names it (a settings row's key, a
# setup file's, a language file's section or key), and the look-up says so: its name goes through FileKey
# (src/platform/file_key.h). That holds in every file; no file is exempt by its name.
FILE_KEY_MARK = "FileKey("
# A first argument of findChild that names nothing.
NO_NAME = ("QString()", "QString{}", "{}")

MAX_LINES = 1500

SOURCE_SUFFIXES = (".cpp", ".h")

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
NAMED_LOOKUP_RE = re.compile(r"\b(HasMethod|indexOfMethod|FindProgramWindow)\b")
FIND_CHILD_RE = re.compile(r"\bfindChild(?:ren)?\s*(?:<[^<>()]*(?:<[^<>()]*>[^<>()]*)*>)?\s*(\()?")
# An object name compared: objectName() beside == or !=, or handed to a comparing call.
NAME_COMPARED_AFTER_RE = re.compile(r"\bobjectName\s*\(\s*\)\s*(==|!=)")
NAME_COMPARED_BEFORE_RE = re.compile(r"(==|!=)\s*(?:[\w:]+\s*(?:->|\.)\s*)*objectName\s*\(\s*\)")
NAME_COMPARE_CALL_RE = re.compile(
    r"\bobjectName\s*\(\s*\)\s*\.\s*(compare|startsWith|endsWith|contains)\s*\("
)
NAME_COMPARED_BY_CALL_RE = re.compile(r"\b(compare|startsWith|endsWith|contains)\s*\(")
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


def call_arguments(text, open_paren):
    """The arguments (stripped) of the call whose '(' is at open_paren, or None when it does not close."""
    args, depth, i, start = [], 0, open_paren + 1, open_paren + 1
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append(text[start:i].strip())
                return [] if args == [""] else args
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        elif c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j
        i += 1
    return None


def operand_before(code, pos):
    """The left operand of the operator at pos, back to the start of its expression (roughly)."""
    start = max(code.rfind(stop, 0, pos) for stop in (";", "{", "}", "&&", "||", "?", "return"))
    return code[max(start, 0) : pos]


def check_typed_joints(rel, code, breaches):
    for m in NAMED_LOOKUP_RE.finditer(code):
        breaches.append(f"{rel}:{line_of(code, m.start())}: {m.group(1)} (a method or window by its name)")
    for m in INVOKE_RE.finditer(code):
        start = second_argument_start(code, m.end() - 1)
        # Allowed: a member-function pointer (&T::f) or a lambda; anything else names the method.
        if start < 0 or code[start] not in "&[":
            breaches.append(f"{rel}:{line_of(code, m.start())}: invokeMethod with a method name")


def check_name_lookups(rel, code, breaches):
    """A child found, or an object name compared, by a name that is no file's key."""
    for m in FIND_CHILD_RE.finditer(code):
        name = m.group(0).split("<")[0].split("(")[0].strip()
        args = call_arguments(code, m.end() - 1) if m.group(1) else None
        # By type alone (no name, an empty one, or only the search options) is no look-up by name.
        if args == [] or (args and (args[0] in NO_NAME or args[0].startswith(("Qt::Find", FILE_KEY_MARK)))):
            continue
        breaches.append(f"{rel}:{line_of(code, m.start())}: {name} by a name that is no file key")
    for m in NAME_COMPARED_AFTER_RE.finditer(code):
        if not code[m.end() :].lstrip().startswith(FILE_KEY_MARK):
            breaches.append(f"{rel}:{line_of(code, m.start())}: objectName() {m.group(1)} a name that is no file key")
    for m in NAME_COMPARED_BEFORE_RE.finditer(code):
        if FILE_KEY_MARK not in operand_before(code, m.start()):
            breaches.append(f"{rel}:{line_of(code, m.start())}: a name that is no file key {m.group(1)} objectName()")
    for m in NAME_COMPARED_BY_CALL_RE.finditer(code):
        args = call_arguments(code, m.end() - 1)
        if not args or not any("objectName" in a for a in args):
            continue
        if not any(a.startswith(FILE_KEY_MARK) for a in args):
            breaches.append(f"{rel}:{line_of(code, m.start())}: {m.group(1)} of objectName() and a name that is no file key")
    for m in NAME_COMPARE_CALL_RE.finditer(code):
        args = call_arguments(code, m.end() - 1)
        if not args or not args[0].startswith(FILE_KEY_MARK):
            breaches.append(f"{rel}:{line_of(code, m.start())}: objectName().{m.group(1)} with a name that is no file key")


def check_menu_lookups(rel, code, breaches):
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
        check_typed_joints(rel, code, breaches)
        check_name_lookups(rel, code, breaches)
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
               "frame/settings.cpp": 'w->findChild<QWidget*>(FileKey(row.key));\n',
               "language/language_ini.cpp": 'w->findChildren<QWidget*>();\n'
                                            'for (Chart* chart : findChildren<Chart*>()) chart->update();\n'
                                            'w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);\n'
                                            'w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);\n',
               "frame/form_texts.cpp": 'if (o->objectName() == FileKey(e.label)) {}\n'
                                       'if (FileKey(section) != window->objectName()) {}\n'
                                       'if (o->objectName().startsWith(FileKey(prefix))) {}\n'
                                       'const QString name = o->objectName();\n',
               "app/wire.cpp": '#include "analog/a.h"\n#include "logic/l.h"\nauto* b = set.tsOsc->ui().sbOscRun;\n',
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
     "frame/TfmMain.cpp:2: findChild by a name"),
    ("children by name", {"analog/k.cpp": 'for (auto* k : findChildren<TOscKnob*>(QRegularExpression("kn.*"))) {}\n'},
     "analog/k.cpp:1: findChildren by a name"),
    # Files whose names once exempted them: the settings, options-table and language code.
    ("child by name in the settings code", {"frame/page_settings.cpp": 'auto* b = w->findChild<QAbstractButton*>(\n'
                                                                      '    QStringLiteral("sbOscRun"));\n'},
     "frame/page_settings.cpp:1: findChild by a name"),
    ("child by a built name in the options table", {"frame/options_table.cpp": 'root.findChild<QCheckBox*>(prefix + QString::number(i));\n'},
     "frame/options_table.cpp:1: findChild by a name"),
    ("child by name in the language code", {"frame/language_load.cpp": 'findChild<QAbstractButton*>(QLatin1String(name))->setText(t);\n'},
     "frame/language_load.cpp:1: findChild by a name"),
    ("child by name in the wiring", {"app/wire_x.cpp": 'auto* b = set.fmMain->findChild<QAbstractButton*>("sbLANRun");\n'},
     "app/wire_x.cpp:1: findChild by a name"),
    ("a name on the right of ==", {"frame/f.cpp": 'if (w && w->objectName() == name) return w;\n'},
     "frame/f.cpp:1: objectName() == a name"),
    ("a name on the left of !=", {"logic/t.cpp": 'if (QLatin1String("tsI2C") != tab->objectName()) continue;\n'},
     "logic/t.cpp:1: a name that is no file key != objectName()"),
    ("a name compared by a call", {"analog/u.cpp": 'const bool volts = !edit->objectName().contains(QLatin1String("Fr"));\n'},
     "analog/u.cpp:1: objectName().contains with a name"),
    ("a name compared by QString::compare", {"analog/v.cpp": 'if (QString::compare(o->objectName(), "x") == 0) {}\n'},
     "analog/v.cpp:1: compare of objectName()"),
    ("menu item checked by name", {"analog/o.cpp": 's.math = MenuChecked(frame, "miAnalogMathApB") ? 1 : 0;\n'},
     "analog/o.cpp:1: MenuChecked (a menu item by its name)"),
    ("menu item by a name variable", {"frame/TfmMain.cpp": 'for (const char* n : names)\n'
                                                          '    SetItemEnabled(MenuItem(QString::fromLatin1(n)), false);\n'},
     "frame/TfmMain.cpp:2: MenuItem (a menu item by its name)"),
    ("menu item name to a look-up", {"logic/p.cpp": 'const QAction* cg = f->ActionNamed(QStringLiteral("miLANCG"));\n'},
     "logic/p.cpp:1: ActionNamed with the menu item name miLANCG"),
    ("menu item by name in the wiring", {"app/wire_x.cpp": 'page->SetItem(set.fmMain->MenuItem("miLANPatch"));\n'},
     "app/wire_x.cpp:1: MenuItem (a menu item by its name)"),
    ("menu item by name in the setup file code", {"frame/setup_file.cpp": 'CommandTitle(MenuItem(QStringLiteral("miServiceSaveSeup")));\n'},
     "frame/setup_file.cpp:1: MenuItem (a menu item by its name)"),
    ("long file", {"device/d.cpp": "int x;\n" * (MAX_LINES + 1)}, "device/d.cpp: 1501 lines"),
    ("upward include", {"frame/e.cpp": '#include "analog/OscInstrumentPage.h"\n'},
     "frame/e.cpp:1: frame includes analog/OscInstrumentPage.h"),
    ("sideways include", {"logic/f.h": '#include "analog/osc_axes.h"\n'},
     "logic/f.h:1: logic includes analog/osc_axes.h"),
    ("cycle", {"analog/g.cpp": '#include "logic/x.h"\n', "logic/h.cpp": '#include "analog/y.h"\n'},
     "folders include each other: analog -> logic -> analog"),
]

# Look-ups by name appended to the program's own files (read from the source root when one is given, a
# stand-in otherwise): the file as it is must pass, each file with its probe must fail.
PROBES = [
    ("logic/lan_page_settings.cpp",
     "\nvoid Probe(QWidget* w) { w->window()->findChild<QAbstractButton*>(\"sbOscRun\")->click(); }\n",
     "findChild by a name"),
    ("analog/osc_readouts.cpp",
     "\nvoid Probe(QWidget* frame) {\n"
     "    for (QAction* item : frame->actions())\n"
     "        if (item->objectName() == \"miLANPatch\") item->trigger();\n"
     "}\n",
     "objectName() == a name"),
]


def run_case(files):
    import tempfile

    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = Path(root) / "src" / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return check(root)


def self_test(source_root=None):
    failed = 0
    for name, files, expected in SELF_TEST_CASES:
        breaches = run_case(files)
        found = any(b.startswith(expected) for b in breaches) if expected else not breaches
        if not found:
            failed += 1
            print(f"self-test {name}: expected {expected or 'no breach'}, got {breaches}")
    for rel, probe, expected in PROBES:
        real = Path(source_root) / "src" / rel if source_root else None
        text = real.read_text(encoding="utf-8") if real and real.is_file() else "namespace quarvel {}\n"
        as_is = run_case({rel: text})
        with_probe = run_case({rel: text + probe})
        if as_is:
            failed += 1
            print(f"self-test {rel} as it is: expected no breach, got {as_is}")
        if not any(b.startswith(rel + ":") and expected in b for b in with_probe):
            failed += 1
            print(f"self-test {rel} with its probe: expected {expected}, got {with_probe}")
    print("self-test passed" if not failed else f"self-test: {failed} case(s) failed")
    return 1 if failed else 0


def main():
    if len(sys.argv) in (2, 3) and sys.argv[1] == "--self-test":
        return self_test(sys.argv[2] if len(sys.argv) == 3 else None)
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
