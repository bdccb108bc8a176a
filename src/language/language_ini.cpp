/*
 * Holds a language's INI text as a list of lines and answers lookups through an index of positions
 * in those lines. fromFile reads and vets the bytes; fromBytes decodes them by their mark, or
 * tries UTF-8 before the 8-bit codec, splits the lines and builds the index. Every reader goes
 * through index(), which rebuilds the index when addSection or a write has dropped it. WriteString
 * keeps the index in step by shifting its line numbers, and first copies it when another object
 * still shares it. The serializers write the lines back with CR LF ends.
 */
#include "language/language_ini.h"

#include "language/file_refusal.h"

#include "platform/ini/ini_values.h"
#include "platform/text/text_file.h"

#include <QFile>
#include <QStringDecoder>

#include <unordered_map>
#include <vector>

namespace quarvel {

namespace {

// A language file is a few hundred kilobytes; anything far larger is not one and is refused before it is
// read into memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Names compare unit by unit after simple case folding; the ASCII names of real files take the short path.
inline char16_t FoldUnit(char16_t c) {
    // ASCII folds by adding 32 to A..Z, so 'Q' (0x51) gives 'q' (0x71). Any other unit goes
    // through Qt's case folding of that single code unit.
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)));
}

// Hashes the folded units, so names that CaseInsensitiveEqual calls equal get the same hash.
// is_transparent lets the maps be searched with a QStringView without building a QString.
struct CaseInsensitiveHash {
    using is_transparent = void;
    size_t operator()(QStringView s) const noexcept {
        // Each unit is xored in and then multiplied, so order counts: "ab" and "ba" hash
        // differently.
        size_t h = 1469598103934665603ull;
        for (QChar c : s)
            h = (h ^ FoldUnit(c.unicode())) * 1099511628211ull;
        return h;
    }
};

// Different lengths fail at once; otherwise the units compare after the same folding the hash
// uses, which keeps the hash and the equality consistent.
struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (FoldUnit(a[i].unicode()) != FoldUnit(b[i].unicode())) return false;
        return true;
    }
};

template <typename T>
using NameMap = std::unordered_map<QString, T, CaseInsensitiveHash, CaseInsensitiveEqual>;

// A line that ends the section before it: "[" first and a "]" somewhere after it.
bool EndsSection(const QString& line) {
    // The search starts at position 1, so the "[" itself is not counted. "[a]b" ends a section but
    // is no header, so the lines after it belong to no section until the next header.
    return line.startsWith(u'[') && line.indexOf(u']', 1) > 0;
}

// A line that opens a section: exactly "[" + name + "]".
bool IsHeader(const QString& line) {
    // "[]" passes, which gives a section with an empty name.
    return line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']');
}

// An odd byte count drops the last byte: the string holds bytes.size()/2 units and the loop stops
// before a lone byte. Big-endian bytes 04 10 give lo 0x10 and hi 0x04, so the unit is 0x0410.
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned lo = bigEndian ? p[i + 1] : p[i];
        const unsigned hi = bigEndian ? p[i] : p[i + 1];
        out[i / 2] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return text;
}

// Leading blanks allowed; then the settings' integer form ("0x" or "$" for hexadecimal).
std::optional<int> ParseInteger(QStringView s) {
    // Only spaces are skipped, not tabs. An empty result from ParseIniInteger lets callers fall
    // back to their default.
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return ParseIniInteger(s.mid(i));
}

} // namespace

// header and Key.line are indices into lines_, and eq is the column of the first "=". lines keeps
// duplicate keys for entries and ReadSection, while keys holds the one line that answers value.
struct TQvCustomIni::Index {
    struct Key {
        qsizetype line = 0;
        qsizetype eq = 0; // position of the first "="
    };
    struct Section {
        qsizetype header = 0;
        std::vector<Key> lines; // every key line, in order
        NameMap<Key> keys;      // first line of each key
    };
    std::vector<Section> sections; // first section of each name, in file order
    NameMap<size_t> byName;
    // The header text as first written, for ReadSections; byName maps a name, case ignored, to its
    // position in sections.
    QStringList names;

    const Section* find(QStringView name) const {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &sections[it->second];
    }
};

// Scans once. A CR directly followed by LF is skipped, so CR LF ends a single line, while LF CR
// leaves an empty line between them. "a\r\nb\n" gives "a","b"; "a\n\nb" gives "a","","b".
QStringList TQvCustomIni::splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    const QChar* d = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.sliced(start, i - start).toString());
        if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last line end forms a final line.
    if (start < n) lines.append(text.sliced(start).toString());
    return lines;
}

QString TQvCustomIni::decodeText(QByteArrayView bytes, const AnsiCodec& codec) {
    // The marks are tested first and stripped. The stateless decoder flags any invalid sequence,
    // so a single stray byte sends the whole text to the ANSI codec; pure ASCII stays on the UTF-8
    // path.
    if (bytes.startsWith("\xFF\xFE")) return DecodeUtf16(bytes.sliced(2), false);
    if (bytes.startsWith("\xFE\xFF")) return DecodeUtf16(bytes.sliced(2), true);
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.sliced(3));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // A codec without a decoder falls back to the default codec.
    if (codec.decode) return codec.decode(bytes);
    return DefaultAnsiCodec().decode(bytes);
}

TQvCustomIni TQvCustomIni::fromBytes(QByteArrayView bytes, const AnsiCodec& codec) {
    TQvCustomIni ini;
    // The index is built here so that the const lookups that follow find it ready.
    ini.lines_ = splitLines(decodeText(bytes, codec));
    ini.rebuildIndex();
    return ini;
}

std::optional<TQvCustomIni> TQvCustomIni::fromFile(const QString& path, QString* error) {
    // A folder, a device or a pipe is refused before it is opened: reading one could wait or grow for ever.
    const text::FileBytes read = text::ReadRegularFile(path, kMaxFileSize);
    switch (read.fault) {
    case text::FileFault::None:
    case text::FileFault::Empty:
        // An empty file is not refused at this point: it is passed, like any other read, to
        // IniTextRefusal, and a non-empty answer from that becomes the error.
        if (const QString refused = IniTextRefusal(read.bytes, true, false); !refused.isEmpty()) {
            if (error) *error = refused;
            return std::nullopt;
        }
        return fromBytes(read.bytes);
    case text::FileFault::NotRegular:
        if (error) *error = QStringLiteral("It is no regular file.");
        return std::nullopt;
    case text::FileFault::TooLarge:
        if (error) *error = QStringLiteral("The file is too large for a language file.");
        return std::nullopt;
    // Any other fault passes on the reason the reader gave.
    default:
        if (error) *error = read.reason;
        return std::nullopt;
    }
}

void TQvCustomIni::rebuildIndex() {
    // Builds into a fresh Index. Lines before the first header, and lines after a repeated or
    // bracketed non-header line, meet a null current and are skipped; a line in a section without
    // "=" is ignored too.
    auto index = std::make_shared<Index>();
    Index::Section* current = nullptr;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QString& line = lines_.at(i);
        if (!line.isEmpty() && line.front() == u'[' && EndsSection(line)) {
            current = nullptr;
            if (!IsHeader(line)) continue;
            QString name = line.sliced(1, line.size() - 2);
            // "[Main]" followed later by "[main]": the second section's lines are skipped, because
            // current stays null.
            if (index->byName.contains(QStringView(name))) continue; // a later section of a name is not read
            index->byName.emplace(name, index->sections.size());
            index->names.append(name);
            index->sections.push_back({});
            current = &index->sections.back();
            current->header = i;
            continue;
        }
        if (!current) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const Index::Key key{i, eq};
        current->lines.push_back(key);
        // Given "a=1" and then "A=2", both go into lines, and try_emplace keeps the first in keys.
        current->keys.try_emplace(line.first(eq), key);
    }
    // Swapping in a new pointer leaves any copy that shares the old Index untouched.
    index_ = std::move(index);
}

const TQvCustomIni::Index& TQvCustomIni::index() const {
    // The const_cast is needed because lookups are const while rebuildIndex is not.
    if (!index_) const_cast<TQvCustomIni*>(this)->rebuildIndex();
    return *index_;
}

QStringList TQvCustomIni::ReadSections() const {
    return index().names;
}

bool TQvCustomIni::hasSection(QStringView section) const {
    return index().find(section) != nullptr;
}

QStringList TQvCustomIni::ReadSection(QStringView section) const {
    QStringList result;
    if (const Index::Section* s = index().find(section)) {
        result.reserve(static_cast<qsizetype>(s->lines.size()));
        for (const Index::Key& k : s->lines)
            result.append(lines_.at(k.line).first(k.eq));
    }
    return result;
}

QList<std::pair<QString, QString>> TQvCustomIni::entries(QStringView section) const {
    QList<std::pair<QString, QString>> result;
    if (const Index::Section* s = index().find(section)) {
        for (const Index::Key& k : s->lines) {
            const QString& line = lines_.at(k.line);
            // Only the first "=" splits: "a=b=c" gives ("a", "b=c").
            result.append({line.first(k.eq), line.sliced(k.eq + 1)});
        }
    }
    return result;
}

std::optional<QString> TQvCustomIni::value(QStringView section, QStringView key) const {
    const Index::Section* s = index().find(section);
    if (!s) return std::nullopt;
    const auto it = s->keys.find(key);
    if (it == s->keys.end()) return std::nullopt;
    return lines_.at(it->second.line).sliced(it->second.eq + 1);
}

QString TQvCustomIni::ReadString(QStringView section, QStringView key, const QString& defaultValue) const {
    std::optional<QString> v = value(section, key);
    return v ? std::move(*v) : defaultValue;
}

int TQvCustomIni::ReadInteger(QStringView section, QStringView key, int defaultValue) const {
    const std::optional<QString> v = value(section, key);
    if (!v) return defaultValue;
    // A present key whose text is not an integer also yields the default.
    return ParseInteger(*v).value_or(defaultValue);
}

bool TQvCustomIni::ReadBool(QStringView section, QStringView key, bool defaultValue) const {
    // Any non-zero number counts as true: "2" and "-1" both give true, while "yes" is no number
    // and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TQvCustomIni::WriteString(QStringView section, QStringView key, const QString& value) {
    const Index::Section* s = index().find(section);
    if (!s) return;
    QString line = key.toString() + u'=' + value;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    // Inserting right after the header shifts every later line down by one.
    const qsizetype at = s->header + 1;
    lines_.insert(at, line);
    // A key beginning with "[" can turn the line into a header or a section end, so the index is
    // dropped and the next lookup rebuilds it from the text.
    if (line.startsWith(u'[')) { // it may end the section: read the text again
        index_.reset();
        return;
    }
    // An export writes thousands of keys: the index follows the inserted line instead of being built anew.
    if (index_.use_count() > 1) index_ = std::make_shared<Index>(*index_);
    auto& index = const_cast<Index&>(*index_);
    for (Index::Section& other : index.sections) {
        if (other.header >= at) ++other.header;
        for (Index::Key& k : other.lines)
            if (k.line >= at) ++k.line;
        for (auto& [name, k] : other.keys)
            if (k.line >= at) ++k.line;
    }
    // find succeeded above, so byName still holds the section. insert_or_assign makes the new line
    // the key's answer in place of the older first line.
    Index::Section& target = index.sections[index.byName.find(section)->second];
    const Index::Key added{at, line.indexOf(u'=')};
    target.lines.insert(target.lines.begin(), added);
    target.keys.insert_or_assign(line.first(added.eq), added);
}

void TQvCustomIni::addSection(QStringView section) {
    if (hasSection(section)) return;
    lines_.append(u'[' + section.toString() + u']');
    // The next lookup rebuilds the index and then sees the new, empty section.
    index_.reset();
}

QByteArray TQvCustomIni::toUtf16LeBytes() const {
    QByteArray out("\xFF\xFE");
    auto put = [&out](QChar c) {
        // Low byte first. Every line, the last included, ends with CR LF, so splitLines reads the
        // same lines back.
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    };
    for (const QString& line : lines_) {
        for (QChar c : line)
            put(c);
        put(u'\r');
        put(u'\n');
    }
    return out;
}

std::optional<QByteArray> TQvCustomIni::toAnsiBytes(const AnsiCodec& codec) const {
    // The default codec is used when the given one has no encoder; the first line that cannot be
    // encoded yields nothing.
    const AnsiCodec& c = codec.encode ? codec : DefaultAnsiCodec();
    QByteArray out;
    for (const QString& line : lines_) {
        if (!c.encode(line, out)) return std::nullopt;
        out.append("\r\n");
    }
    return out;
}

bool CutLanguageText(QString& text) {
    if (text.size() <= kLanguageTextLimit) return false;
    qsizetype length = kLanguageTextLimit;
    // If the 1000th unit (index 999) is a high surrogate, the length drops to 999, so the pair is
    // not split. A text of exactly 1000 units is left as it is and gives false.
    if (text.at(length - 1).isHighSurrogate()) --length;
    text.truncate(length);
    return true;
}

} // namespace quarvel
