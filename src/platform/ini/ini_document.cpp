/*
 * Holds INI text as a vector of parsed lines and writes it back with every untouched line as it
 * was. fromBytes picks the encoding from the bytes and splits the text into lines that each keep
 * their own line end; parseLine sorts each line into header, key or other, and toBytes joins the
 * lines again. Look-ups go through an index of first sections and first keys by case-folded name,
 * built lazily and cached in index_. Every change that inserts or removes lines resets the index,
 * since it holds line positions.
 */
#include "platform/ini/ini_document.h"

#include "platform/text/ansi_codec.h"
#include "platform/text/text_file.h"

#include <algorithm>

namespace quarvel {
namespace {

// Section and key names are matched in this form, so " Width " and "width" fold alike.
QString Fold(QStringView name) {
    return name.trimmed().toString().toCaseFolded();
}

// Low byte first. An odd last byte has no partner and is dropped, since the size is halved.
QString DecodeUtf16Le(QByteArrayView bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out[i / 2] = QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

void AppendUtf16Le(QStringView text, QByteArray& out) {
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
}

QString DecodeProgramAnsi(QByteArrayView bytes) {
    return text::FromAnsi(bytes.toByteArray());
}

// The code page turns what it lacks into "?": a text that does not come back whole cannot be held.
bool EncodeProgramAnsi(QStringView text, QByteArray& out) {
    const QString whole = text.toString();
    const QByteArray bytes = text::ToAnsi(whole);
    // Nothing is appended when the round trip differs, so out holds no partial text.
    if (text::FromAnsi(bytes) != whole) return false;
    out.append(bytes);
    return true;
}

} // namespace

AnsiCodec DefaultAnsiCodec() {
    return AnsiCodec{&DecodeProgramAnsi, &EncodeProgramAnsi};
}

// A trimmed line that opens with "[" and holds "]" after it is a header. One that opens with ";"
// is a comment. One with a non-empty name before "=" is a key, so " a = 1 " gives name "a" and
// value "1". Anything else, blank lines included, stays Other with only its text.
IniDocument::Line IniDocument::parseLine(const QString& text) {
    Line line;
    line.text = text;
    const QString t = text.trimmed();
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = Kind::Header;
            line.name = t.mid(1, close - 1).trimmed();
            return line;
        }
    }
    if (t.startsWith(u';')) return line;
    const qsizetype eq = t.indexOf(u'=');
    if (eq > 0) {
        const QString key = t.left(eq).trimmed();
        if (!key.isEmpty()) {
            line.kind = Kind::Key;
            line.name = key;
            line.value = t.mid(eq + 1).trimmed();
        }
    }
    return line;
}

IniDocument IniDocument::fromBytes(QByteArrayView bytes, const AnsiCodec& codec) {
    IniDocument doc;
    QString text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        doc.encoding_ = IniEncoding::Utf16Le;
        text = DecodeUtf16Le(bytes.sliced(2));
    } else if (text::LooksLikeUtf16Le(bytes)) {
        doc.encoding_ = IniEncoding::Utf16Le;
        text = DecodeUtf16Le(bytes);
    } else {
        doc.encoding_ = IniEncoding::Ansi;
        text = codec.decode(bytes);
    }
    // Every line keeps its own line end; lines added later take the file's first one.
    bool firstEnd = true;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        Line line = parseLine(text.mid(start, i - start));
        // "\r\n" counts as one end of two characters, and a lone "\r" or "\n" as one of one. For
        // "a\r\nb", line "a" keeps "\r\n" and "b" keeps an empty end.
        qsizetype endLength = i < n ? 1 : 0;
        if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') endLength = 2;
        line.end = text.mid(i, endLength);
        if (firstEnd && !line.end.isEmpty()) {
            doc.lineEnd_ = line.end;
            firstEnd = false;
        }
        doc.lines_.push_back(std::move(line));
        start = i + endLength;
    }
    return doc;
}

QByteArray IniDocument::toBytes(const AnsiCodec& codec) {
    QString text;
    for (const Line& line : lines_) {
        text += line.text;
        // A line read without an end, such as the file's last, is written with the document's end.
        text += line.end.isEmpty() ? lineEnd_ : line.end;
    }
    if (encoding_ == IniEncoding::Ansi) {
        // 8-bit text with zero bytes in it may read back as UTF-16LE without a mark: such a text is written
        // as UTF-16LE with its mark, as is one the code page cannot hold.
        QByteArray out;
        if (codec.encode(text, out) && !text::LooksLikeUtf16Le(out)) return out;
        // The switch stays in the document, so later writes are UTF-16LE too; the partly filled
        // out is dropped.
        encoding_ = IniEncoding::Utf16Le;
    }
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + text.size() * 2);
    AppendUtf16Le(text, out);
    return out;
}

const IniDocument::Index& IniDocument::index() const {
    if (index_) return *index_;
    Index idx;
    // Only the first section of a name counts; a later one of the same name is not looked into.
    SectionIndex* current = nullptr;
    const auto count = static_cast<qsizetype>(lines_.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Header) {
            if (current) current->end = i; // set before the hash may grow and move its entries
            current = nullptr;
            const QString folded = Fold(line.name);
            if (!idx.sections.contains(folded)) {
                idx.order.append(line.name);
                current = &idx.sections[folded];
                current->header = i;
            }
        } else if (line.kind == Kind::Key && current) {
            const QString folded = Fold(line.name);
            if (!current->keys.contains(folded)) current->keys.insert(folded, i);
        }
    }
    if (current) current->end = count;
    index_ = std::move(idx);
    return *index_;
}

const IniDocument::SectionIndex* IniDocument::findSection(QStringView section) const {
    const Index& idx = index();
    // The pointer aims into the cached index and lapses at its next reset.
    const auto it = idx.sections.constFind(Fold(section));
    return it == idx.sections.constEnd() ? nullptr : &it.value();
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const {
    const SectionIndex* s = findSection(section);
    if (!s) return std::nullopt;
    const auto it = s->keys.constFind(Fold(key));
    if (it == s->keys.constEnd()) return std::nullopt;
    return lines_[it.value()].value;
}

void IniDocument::setValue(QStringView section, QStringView key, QStringView value, Blanks blanks) {
    QString v = value.toString();
    // "\r\n" is replaced first, so it becomes one blank rather than two.
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    if (blanks == Blanks::Trim) v = v.trimmed();

    if (const SectionIndex* s = findSection(section)) {
        const auto it = s->keys.constFind(Fold(key));
        if (it != s->keys.constEnd()) {
            // The line is rewritten as "name=value", so its old spacing around "=" goes, while the
            // name keeps the case it had in the file. The index holds no values, so it stays
            // valid.
            Line& line = lines_[it.value()];
            line.value = v;
            line.text = line.name + u'=' + v;
            return;
        }
        // After the section's last non-blank line, so blank lines between sections stay between them.
        qsizetype at = s->end;
        // Example: header at 3, "a=1" at 4, a blank at 5 and end 6. at moves from 6 to 5 and stops
        // at the key, so the new key goes in at 5, before the blank.
        while (at > s->header + 1 && lines_[at - 1].text.trimmed().isEmpty())
            --at;
        Line line = parseLine(key.trimmed().toString() + u'=' + v);
        lines_.insert(lines_.begin() + at, std::move(line));
        index_.reset();
        return;
    }
    lines_.push_back(parseLine(u'[' + section.trimmed().toString() + u']'));
    lines_.push_back(parseLine(key.trimmed().toString() + u'=' + v));
    index_.reset();
}

bool IniDocument::hasSection(QStringView section) const {
    return findSection(section) != nullptr;
}

QStringList IniDocument::keys(QStringView section) const {
    QStringList result;
    const SectionIndex* s = findSection(section);
    if (!s) return result;
    // Every key line in the range is listed, so a key written twice appears twice.
    for (qsizetype i = s->header + 1; i < s->end; ++i)
        if (lines_[i].kind == Kind::Key) result.append(lines_[i].name);
    return result;
}

QStringList IniDocument::sections() const {
    return index().order;
}

void IniDocument::eraseSection(QStringView section) {
    const QString folded = Fold(section);
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    bool erasing = false;
    for (Line& line : lines_) {
        // Lines before the first header are never erased. Each header turns erasing on or off, so
        // all sections of that name go, with the comments and blanks inside them.
        if (line.kind == Kind::Header) erasing = Fold(line.name) == folded;
        if (!erasing) kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
    index_.reset();
}

void IniDocument::deleteKey(QStringView section, QStringView key) {
    const SectionIndex* s = findSection(section);
    if (!s) return;
    const auto it = s->keys.constFind(Fold(key));
    if (it == s->keys.constEnd()) return;
    // Only the first line of that key goes; a later duplicate in the same section stays and
    // becomes the one read.
    lines_.erase(lines_.begin() + it.value());
    index_.reset();
}

} // namespace quarvel
