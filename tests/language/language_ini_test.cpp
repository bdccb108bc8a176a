/*
 * Tests how TQvCustomIni splits text into lines and sections, matches names without regard to
 * case, takes values whole, converts typed values, detects the encoding and writes UTF-16LE or
 * Windows-1251 bytes. Writes are checked against a fresh read of the bytes they produce, so the
 * lookup index must stay in step with the line list. A second group compares the reader with dumps
 * a Python script makes through configparser, after trimming blanks and dropping keys configparser
 * treats differently. Each reference JSON carries the digest of the file it came from, so a stale
 * one is detected and remade when python3 and iconv are found.
 */
#include "language/language_ini.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>

#include <sys/stat.h>

using quarvel::TQvCustomIni;

namespace {

// The literal's bytes pass through the same encoding detection a file gets; ASCII is valid UTF-8,
// so it decodes unchanged.
TQvCustomIni Ini(const char* text) {
    return TQvCustomIni::fromBytes(QByteArray(text));
}

// Builds a UTF-16 file image by hand: the byte order mark, then every UTF-16 unit as two bytes in
// the chosen order, so "A" (0x0041) gives 41 00 little-endian and 00 41 big-endian.
QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (QChar c : text) {
        // Characters outside the BMP arrive as two surrogate units and are written one after the
        // other.
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        const char hi = static_cast<char>(c.unicode() >> 8);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// A name matches only as a whole and case-insensitively, and the first matching line of the
// section wins, so "lbPix.Caption=later" is never seen.
TEST(TQvCustomIni, NamesIgnoreCaseAndCompareWhole) {
    const TQvCustomIni ini = Ini("[FMMAIN]\r\n"
                                 "xlbPix.Caption=wrong\r\n"
                                 "LBPIX.CAPTION=Picture\r\n"
                                 "miUpdateMain.caption=Update\r\n"
                                 "lbPix.Caption=later\r\n"
                                 "lbGap.Caption =gap\r\n");
    EXPECT_EQ(ini.value(u"fmMain", u"lbPix.Caption"), "Picture"); // not the line whose name merely ends in it
    EXPECT_EQ(ini.value(u"fmmain", u"miUpdateMain.Caption"), "Update");
    EXPECT_EQ(ini.value(u"fmMain", u"pix.Caption"), std::nullopt);
    // A blank before "=" belongs to the name.
    EXPECT_EQ(ini.value(u"fmMain", u"lbGap.Caption"), std::nullopt);
    EXPECT_EQ(ini.value(u"fmMain", u"lbGap.Caption "), "gap");
    // Names come back as written, in file order, case variants included and the trailing blank
    // kept.
    EXPECT_EQ(ini.ReadSection(u"fmMain"),
              QStringList({"xlbPix.Caption", "LBPIX.CAPTION", "miUpdateMain.caption", "lbPix.Caption",
                           "lbGap.Caption "}));
}

// A value runs from the first "=" to the line end with nothing trimmed; names keep their blanks
// too, and an empty name is still a key.
TEST(TQvCustomIni, ValuesAreTakenWhole) {
    const TQvCustomIni ini = Ini("[string]\r\n"
                                 "strUpDateShFN=File name: \r\n"
                                 "strEq=a = b=c\r\n"
                                 "strEmpty=\r\n"
                                 " strLead= x \r\n"
                                 "=nameless\r\n"
                                 "no equals sign\r\n"
                                 "strLast=end");
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"strUpDateShFN", u"File name: "}, // the trailing blank stays
        {u"strEq", u"a = b=c"},             // from the first "="
        {u"strEmpty", u""},
        {u" strLead", u" x "},
        {u"", u"nameless"},
        {u"strLast", u"end"}, // last line of the text, without a line end
    };
    for (const auto& [key, value] : cases)
        EXPECT_EQ(ini.value(u"string", QString::fromUtf16(key)), QString::fromUtf16(value))
            << QString::fromUtf16(key).toStdString();
    EXPECT_EQ(ini.ReadString(u"string", u"strEmpty", "default"), ""); // present and empty is not missing
    EXPECT_EQ(ini.ReadString(u"string", u"strMissing", "default"), "default");
    // Six keys: the line without "=" is no key, while "=nameless" counts with its empty name.
    EXPECT_EQ(ini.ReadSection(u"string").size(), 6);
}

// A section runs from its "[name]" line to the next line starting with "[", and only the first
// section of a name is read.
TEST(TQvCustomIni, SectionBounds) {
    const TQvCustomIni ini = Ini("top=before any section\n"
                                 "[a]\n"
                                 "k1=1\n"
                                 "\n"
                                 " [b]\n" // not a header, and it does not end [a]
                                 "k2=2\n"
                                 "[c] note\n" // not a header, but it ends [a]
                                 "k3=3\n"
                                 "[b]\n"
                                 "k1=b1\n"
                                 "[A]\n" // a second [a]: not read
                                 "k4=4\n"
                                 "[empty]");
    // "top=" before any header belongs to no section; "[c] note" is no header and "[A]" repeats
    // "a" ignoring case, so neither is listed.
    EXPECT_EQ(ini.ReadSections(), QStringList({"a", "b", "empty"}));
    EXPECT_EQ(ini.value(u"a", u"k1"), "1");
    // " [b]" does not start with "[", so k2 still belongs to [a].
    EXPECT_EQ(ini.value(u"a", u"k2"), "2");
    // k3 follows "[c] note", which closed [a] without opening a section, so neither a nor c holds
    // it.
    EXPECT_EQ(ini.value(u"a", u"k3"), std::nullopt);
    // k4 sits under the second [A], which is skipped as a whole.
    EXPECT_EQ(ini.value(u"a", u"k4"), std::nullopt);
    EXPECT_EQ(ini.value(u"b", u"k1"), "b1");
    EXPECT_EQ(ini.value(u"b", u"k2"), std::nullopt); // in an earlier section only
    EXPECT_EQ(ini.value(u"c", u"k3"), std::nullopt);
    // A header with nothing after it still makes a section, found ignoring case.
    EXPECT_TRUE(ini.hasSection(u"EMPTY"));
    EXPECT_TRUE(ini.ReadSection(u"empty").isEmpty());
    EXPECT_EQ(ini.value(u"empty", u"k1"), std::nullopt);
    EXPECT_FALSE(ini.hasSection(u"missing"));
    EXPECT_TRUE(ini.ReadSection(u"missing").isEmpty());
}

// CR LF, a lone CR and a lone LF each end a line, and a line end at the very end adds no empty
// line.
TEST(TQvCustomIni, LineEndsAndEmptyLines) {
    const TQvCustomIni ini = Ini("[s]\r\na=1\rb=2\n\r\n\nc=3\r\n");
    // After "b=2\n", the "\r\n" is one line end giving one empty line, and the following "\n"
    // gives the second.
    EXPECT_EQ(ini.lines(), QStringList({"[s]", "a=1", "b=2", "", "", "c=3"}));
    EXPECT_EQ(ini.value(u"s", u"b"), "2");
    EXPECT_EQ(ini.value(u"s", u"c"), "3");
    EXPECT_EQ(TQvCustomIni::splitLines(u"x\r\n"), QStringList({"x"}));
    // A single line end yields one empty line; empty text yields no lines at all.
    EXPECT_EQ(TQvCustomIni::splitLines(u"\r\n"), QStringList({""}));
    EXPECT_TRUE(TQvCustomIni::splitLines(u"").isEmpty());
}

// WriteString puts a new line straight after the section's header instead of replacing the old
// one; first-match lookup then hides the old value.
TEST(TQvCustomIni, WriteStringGoesFirstInItsSection) {
    TQvCustomIni ini = Ini("[s]\r\nk=old\r\n[t]\r\nx=1\r\n");
    ini.WriteString(u"S", u"k", "new");
    EXPECT_EQ(ini.value(u"s", u"k"), "new");
    EXPECT_EQ(ini.lines(), QStringList({"[s]", "k=new", "k=old", "[t]", "x=1"}));
    ini.WriteString(u"missing", u"k", "v"); // no section is created
    EXPECT_FALSE(ini.hasSection(u"missing"));
    ini.WriteString(u"t", u"y", "a\r\nb");
    // CR and LF each become a blank, so "a\r\nb" is stored as "a  b" on one line and cannot split
    // the entry.
    EXPECT_EQ(ini.value(u"t", u"y"), "a  b");
    ini.addSection(u"u");
    // A second addSection of the same name in another case adds nothing.
    ini.addSection(u"U");
    ini.WriteString(u"u", u"0", "zero");
    // The six lines before are [s], k=new, k=old, [t], y=a  b, x=1; the new section is appended at
    // the end with a single header.
    EXPECT_EQ(ini.lines().mid(6), QStringList({"[u]", "0=zero"}));
    // A copy keeps its own text.
    const TQvCustomIni copy = ini;
    ini.WriteString(u"u", u"0", "changed");
    EXPECT_EQ(copy.value(u"u", u"0"), "zero");
    EXPECT_EQ(ini.value(u"u", u"0"), "changed");
}

// Writes keep the index in step with the text: after any series of writes every lookup answers as a fresh
// read of the same lines does.
TEST(TQvCustomIni, IndexFollowsWrites) {
    // Writes meet a section without keys ([b]), one holding two ([c]) and, for "d", a missing one.
    TQvCustomIni ini = Ini("[a]\nk=1\n[b]\n[c]\nk=3\nj=4\n");
    std::mt19937 rng(7);
    const QStringList sections = {"a", "B", "c", "d"};
    const QStringList keys = {"k", "J", "x", "0"};
    for (int n = 0; n < 300; ++n) {
        // About one step in ten adds a section and the rest write a key; "B" and "J" exercise the
        // case-insensitive index.
        const int op = static_cast<int>(rng() % 10);
        const QString section = sections.at(static_cast<qsizetype>(rng() % 4));
        if (op == 0)
            ini.addSection(section);
        else
            ini.WriteString(section, keys.at(static_cast<qsizetype>(rng() % 4)), QString::number(n));
        // Every seventh step, the reader is compared with one built from its own serialised bytes.
        if (n % 7 != 0) continue;
        const TQvCustomIni fresh = TQvCustomIni::fromBytes(ini.toUtf16LeBytes());
        ASSERT_EQ(ini.ReadSections(), fresh.ReadSections());
        for (const QString& s : sections) {
            ASSERT_EQ(ini.ReadSection(s), fresh.ReadSection(s)) << n;
            for (const QString& k : keys)
                ASSERT_EQ(ini.value(s, k), fresh.value(s, k)) << n;
        }
    }
}

// An integer needs the whole text to be a number in int range, in decimal, 0x hex (either case) or
// "$" hex; anything else gives the default.
TEST(TQvCustomIni, TypedReaders) {
    const TQvCustomIni ini =
        Ini("[s]\nhex=0x1F\nHEX2=0XfF\nbare=0x\nempty=\ndigits=12ab\nneg=-42\nbig=9999999999\n"
            "dollar=$10\nzero=0\none=1\n");
    // Worked: "0x1F" is 31 and "$10" is 16, while "9999999999" overflows int and "12ab" has
    // trailing letters, so both give -7, as a missing key does.
    const std::pair<const char16_t*, int> cases[] = {
        {u"hex", 31},  {u"hex2", 255}, {u"bare", -7},   {u"empty", -7},   {u"digits", -7},
        {u"neg", -42}, {u"big", -7},   {u"dollar", 16}, {u"missing", -7},
    };
    for (const auto& [key, value] : cases)
        EXPECT_EQ(ini.ReadInteger(u"s", QString::fromUtf16(key), -7), value)
            << QString::fromUtf16(key).toStdString();
    EXPECT_FALSE(ini.ReadBool(u"s", u"zero", true));
    EXPECT_TRUE(ini.ReadBool(u"s", u"one", false));
    // A value that is no number leaves ReadBool at its default either way.
    EXPECT_TRUE(ini.ReadBool(u"s", u"digits", true));
    EXPECT_FALSE(ini.ReadBool(u"s", u"digits", false));
}

// The same text must read identically from UTF-16LE, UTF-16BE, and UTF-8 with or without a byte
// order mark.
TEST(TQvCustomIni, Encodings) {
    const QString text = QString::fromUtf16(u"[Größe]\r\nKey=Größe é ü ç ã ñ Код\r\n");
    const QByteArray utf8 = text.toUtf8();
    const std::pair<const char*, QByteArray> forms[] = {
        {"UTF-16LE", Utf16(text, false)},
        {"UTF-16BE", Utf16(text, true)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8", utf8},
    };
    for (const auto& [name, bytes] : forms) {
        const TQvCustomIni ini = TQvCustomIni::fromBytes(bytes);
        EXPECT_EQ(ini.value(u"GRÖSSE", u"key"), std::nullopt) << name; // unit by unit: ß is not SS
        // Names match when each UTF-16 unit matches ignoring case, so "größe" finds "Größe".
        EXPECT_EQ(ini.value(u"größe", u"KEY"), QString::fromUtf16(u"Größe é ü ç ã ñ Код")) << name;
    }
    // Not valid UTF-8: the ANSI code page (Windows-1251).
    const TQvCustomIni ansi = TQvCustomIni::fromBytes(QByteArray("[s]\r\nk=\xC2\xEA\xEB \xA8\r\n"));
    EXPECT_EQ(ansi.value(u"s", u"k"), QString::fromUtf16(u"Вкл Ё"));
    // A truncated UTF-8 sequence at the end is not UTF-8 either.
    EXPECT_EQ(TQvCustomIni::decodeText("a\xD0"), QString::fromUtf16(u"aР"));
}

// Output is UTF-16LE with its byte order mark, or Windows-1251 when every character has a byte
// there, and every line ends in CR LF.
TEST(TQvCustomIni, WritesUtf16LeOrAnsiWithCrLf) {
    const TQvCustomIni ini = TQvCustomIni::fromBytes(QString::fromUtf16(u"[s]\nk=é\n").toUtf8());
    // 22 bytes: 2 for the byte order mark plus 10 characters ("[s]", CR LF, "k=é", CR LF) of 2
    // bytes each; the LF-only source lines come back with CR LF.
    EXPECT_EQ(ini.toUtf16LeBytes(), QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 22));
    EXPECT_EQ(ini.toAnsiBytes(), std::nullopt); // Windows-1251 has no é
    const TQvCustomIni cyrillic = TQvCustomIni::fromBytes(QString::fromUtf16(u"[s]\nk=Я\n").toUtf8());
    EXPECT_EQ(cyrillic.toAnsiBytes(), QByteArray("[s]\r\nk=\xDF\r\n"));
    EXPECT_EQ(TQvCustomIni::fromBytes(cyrillic.toUtf16LeBytes()).lines(), cyrillic.lines());
}

// A missing file gives nullopt and fills the error text; once written, a UTF-16LE file reads with
// case-insensitive lookup.
TEST(TQvCustomIni, FromFile) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("lang.ini");
    QString error;
    EXPECT_EQ(TQvCustomIni::fromFile(path, &error), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Utf16("[string]\r\nstrChOn=Ein\r\n", false));
    file.close();
    const std::optional<TQvCustomIni> ini = TQvCustomIni::fromFile(path, &error);
    ASSERT_TRUE(ini.has_value());
    EXPECT_EQ(ini->value(u"STRING", u"strchon"), "Ein");
}

// A language file that is no file is refused at once: a folder, a pipe with no writer (opening it would wait
// for one) and devices that never end or end at once.
TEST(TQvCustomIni, WhatIsNoFileIsRefused) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const QString& p) { return QDir().mkdir(p); }},
        {"a pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"a link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); }},
        {"a link to /dev/null", [](const QString& p) { return QFile::link("/dev/null", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array names its path, "0.ini" to "3.ini", so every case gets a
        // fresh path in the same folder.
        const QString path = QDir(dir.path()).filePath(QString::number(&c - cases) + ".ini");
        ASSERT_TRUE(c.make(path));
        QString error;
        EXPECT_EQ(TQvCustomIni::fromFile(path, &error), std::nullopt);
        // The refusal text is matched exactly, so every kind must give the same message.
        EXPECT_EQ(error.toStdString(), "It is no regular file.");
    }
}

// --- The reader against Python's configparser (tests/language/data/make_references.py) ---

using Entries = QList<std::pair<QString, QString>>;
using Dump = QList<std::pair<QString, Entries>>;

QString DataPath(const QString& file) {
    return QStringLiteral(QUARVEL_SOURCE_DIR "/tests/language/data/") + file;
}

// A reference dump: the SHA-256 hex digest of the file it was made from, and that file's sections
// with their entries in order.
struct Reference {
    QString sha256;
    Dump sections;
};

// Expects {"sha256": text, "sections": [[name, [[key, value], ...]], ...]}; only a document that
// is no object is refused, and missing parts read as empty.
std::optional<Reference> ParseReference(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return std::nullopt;
    Reference r;
    r.sha256 = doc.object().value("sha256").toString();
    for (const QJsonValue& s : doc.object().value("sections").toArray()) {
        Entries entries;
        for (const QJsonValue& e : s.toArray().at(1).toArray())
            entries.append({e.toArray().at(0).toString(), e.toArray().at(1).toString()});
        r.sections.append({s.toArray().at(0).toString(), entries});
    }
    return r;
}

// nullopt when the file cannot be opened, as for a reference not yet written.
std::optional<Reference> ReadReference(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return ParseReference(f.readAll());
}

// What configparser makes of the same text: names and values without surrounding blanks, comment lines and
// nameless keys left out.
Dump DumpModuloBlanks(const TQvCustomIni& ini) {
    Dump dump;
    for (const QString& section : ini.ReadSections()) {
        Entries entries;
        for (const auto& [key, value] : ini.entries(section)) {
            const QString name = key.trimmed();
            // A name starting with ";" or "#" is a comment line to configparser but a key to this
            // reader, so it is left out on this side.
            if (name.isEmpty() || name.startsWith(u';') || name.startsWith(u'#')) continue;
            entries.append({name, value.trimmed()});
        }
        dump.append({section, entries});
    }
    return dump;
}

void ExpectSameDump(const Dump& ours, const Dump& reference, const QString& what) {
    // ASSERT returns at once, since the loop below indexes the reference by this dump's positions
    // and would run past a shorter one.
    ASSERT_EQ(ours.size(), reference.size()) << what.toStdString() << ": section count";
    for (qsizetype s = 0; s < ours.size(); ++s) {
        const auto& [name, entries] = ours.at(s);
        EXPECT_EQ(name, reference.at(s).first) << what.toStdString();
        // A key written twice would differ here: configparser keeps the last value, the reader the first.
        EXPECT_EQ(entries.size(), reference.at(s).second.size())
            << what.toStdString() << " [" << name.toStdString() << "]";
        // Entries are compared only up to the shorter list, so a count mismatch is reported above
        // without reading out of range here.
        for (qsizetype k = 0; k < std::min(entries.size(), reference.at(s).second.size()); ++k)
            EXPECT_EQ(entries.at(k), reference.at(s).second.at(k))
                << what.toStdString() << " [" << name.toStdString() << "] "
                << entries.at(k).first.toStdString();
    }
}

// toHex gives lowercase hex, so a reference's digest must be stored in lowercase to match; an
// unreadable file gives empty bytes.
QByteArray Sha256Of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// The reference script is run only when python3 and iconv are both found on the PATH.
bool ReferenceToolsPresent() {
    return !QStandardPaths::findExecutable("python3").isEmpty() &&
           !QStandardPaths::findExecutable("iconv").isEmpty();
}

// Any failure, including a run over 60 seconds or a nonzero exit, gives empty output, which
// ParseReference refuses because it holds no JSON object.
QByteArray RunScript(const QStringList& arguments) {
    QProcess p;
    p.start("python3", QStringList{DataPath("make_references.py")} + arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// Each form names a pair, fixture_<form>.ini and fixture_<form>.json.
const char* const kFixtureForms[] = {"utf16le", "utf16be", "utf8bom", "utf8", "cp1251"};

TEST(LanguageIniReference, FixturesInEveryEncodingReadLikeConfigparser) {
    for (const char* form : kFixtureForms) {
        const QString name = QStringLiteral("fixture_%1").arg(QLatin1String(form));
        const std::optional<TQvCustomIni> ini = TQvCustomIni::fromFile(DataPath(name + ".ini"));
        const std::optional<Reference> reference = ReadReference(DataPath(name + ".json"));
        ASSERT_TRUE(ini && reference) << name.toStdString();
        ExpectSameDump(DumpModuloBlanks(*ini), reference->sections, name);
    }
    // The blanks configparser strips are kept by the reader.
    const std::optional<TQvCustomIni> utf8 = TQvCustomIni::fromFile(DataPath("fixture_utf8.ini"));
    ASSERT_TRUE(utf8.has_value());
    // DumpModuloBlanks trims values, so only this direct lookup shows that the trailing blank
    // survives.
    EXPECT_EQ(utf8->value(u"string", u"strUpDateShFN"), "Nom de fichier : ");
}

// Every shipped language against its checked-in reference. A file changed or added since the references were
// written is compared with the script's dump made now; without python3 and iconv it cannot be compared.
TEST(LanguageIniReference, ShippedLanguagesReadLikeConfigparser) {
    const QDir dir(QStringLiteral(QUARVEL_SOURCE_DIR "/resources/lang"));
    // Both extension cases are listed, sorted by name; the reference name drops only the last
    // extension.
    const QStringList files = dir.entryList({"*.ini", "*.INI"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QStringList notCompared;
    for (const QString& file : files) {
        const QString path = dir.filePath(file);
        std::optional<Reference> reference =
            ReadReference(DataPath("lang_" + QFileInfo(file).completeBaseName() + ".json"));
        // A missing reference, or one whose digest no longer matches the file, is replaced by a
        // fresh dump from the script.
        if (!reference || reference->sha256.toLatin1() != Sha256Of(path)) {
            reference = ReferenceToolsPresent() ? ParseReference(RunScript({"--dump", path})) : std::nullopt;
            if (!reference) {
                // Without the tools the file is noted and the loop goes on, so the other languages
                // are still compared.
                notCompared.append(file);
                continue;
            }
            // The comparison still runs against the fresh dump; the message only asks for the
            // checked-in reference to be renewed.
            std::cout << file.toStdString() << ": its reference is out of date; re-run "
                      << "tests/language/data/make_references.py\n";
        }
        const std::optional<TQvCustomIni> ini = TQvCustomIni::fromFile(path);
        ASSERT_TRUE(ini.has_value()) << file.toStdString();
        ExpectSameDump(DumpModuloBlanks(*ini), reference->sections, file);
    }
    // The skip comes after every comparable file has been checked, and it names all the files that
    // could not be.
    if (!notCompared.isEmpty())
        GTEST_SKIP() << "no current reference and no python3/iconv for: "
                     << notCompared.join(", ").toStdString();
}

// The checked-in fixtures and references are what the script writes.
TEST(LanguageIniReference, ScriptWritesTheCheckedInFiles) {
    if (!ReferenceToolsPresent()) GTEST_SKIP() << "python3 or iconv is not installed";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess p;
    // The script writes its fixtures and references into a temporary folder, not the source tree.
    p.start("python3", {DataPath("make_references.py"), "--out", out.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    // On a nonzero exit the script's error output is shown.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList names;
    for (const char* form : kFixtureForms)
        names << QStringLiteral("fixture_%1.ini").arg(QLatin1String(form))
              << QStringLiteral("fixture_%1.json").arg(QLatin1String(form));
    for (const QString& name : names) {
        QFile made(QDir(out.path()).filePath(name)), checkedIn(DataPath(name));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly) && checkedIn.open(QIODevice::ReadOnly))
            << name.toStdString();
        // Equality is byte for byte, so even a change of encoding or line ends in a checked-in
        // file fails.
        EXPECT_EQ(made.readAll(), checkedIn.readAll()) << name.toStdString();
    }
}

} // namespace
