#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quarvel {

// Conversion between Unicode and the ANSI code page of 8-bit INI files, taken as a value so that a file can
// be read in another code page than the program's.
struct AnsiCodec {
    QString (*decode)(QByteArrayView bytes) = nullptr;
    // Appends the encoded text to out; false when a character has no byte in the code page.
    bool (*encode)(QStringView text, QByteArray& out) = nullptr;
};

// The program's ANSI code page (Windows-1251 unless set otherwise).
AnsiCodec DefaultAnsiCodec();

enum class IniEncoding { Utf16Le, Ansi };

// INI text in memory: sections of "key=value" lines. Section and key names are compared without regard to
// case; names and values are taken without surrounding blanks. Lines that are neither a section header nor a
// key (comments, blank lines, text before the first section) are kept as they are. A rewrite keeps every line
// that was not changed, the file's encoding and each line's own line end (new lines take the first one).
class IniDocument {
public:
    IniDocument() = default;

    // Text beginning with FF FE is UTF-16LE, and so is text without that mark whose bytes are plainly
    // UTF-16LE (ASCII characters with zero high bytes); anything else is ANSI.
    static IniDocument fromBytes(QByteArrayView bytes, const AnsiCodec& codec = DefaultAnsiCodec());
    // The file's bytes. An ANSI document holding a character the code page lacks becomes UTF-16LE, so no
    // character is lost.
    QByteArray toBytes(const AnsiCodec& codec = DefaultAnsiCodec());

    IniEncoding encoding() const { return encoding_; }
    void setEncoding(IniEncoding encoding) { encoding_ = encoding; }

    std::optional<QString> value(QStringView section, QStringView key) const;
    // Replaces the key's value in place, or appends the key to its section (after the section's last key),
    // or appends the section at the end. Line breaks in the value become blanks: the value stays one line.
    // Blanks at the value's ends are dropped unless asked to keep them (texts whose blanks belong to them).
    enum class Blanks { Trim, Keep };
    void setValue(QStringView section, QStringView key, QStringView value, Blanks blanks = Blanks::Trim);

    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const { return value(section, key).has_value(); }
    QStringList keys(QStringView section) const; // in file order
    QStringList sections() const;                // in file order, each name once
    void eraseSection(QStringView section);      // every section of that name
    void deleteKey(QStringView section, QStringView key);

private:
    enum class Kind { Other, Header, Key };
    struct Line {
        Kind kind = Kind::Other;
        QString text;  // the line as stored
        QString name;  // section or key name (trimmed)
        QString value; // key lines: the value (trimmed)
        QString end;   // the line end it was read with; empty: the document's
    };
    struct SectionIndex {
        qsizetype header = 0;
        qsizetype end = 0;              // one past the section's last line
        QHash<QString, qsizetype> keys; // case-folded key -> first line
    };
    struct Index {
        QHash<QString, SectionIndex> sections; // case-folded name -> first section of that name
        QStringList order;
    };

    static Line parseLine(const QString& text);
    const Index& index() const;
    const SectionIndex* findSection(QStringView section) const;

    std::vector<Line> lines_;
    IniEncoding encoding_ = IniEncoding::Utf16Le;
    QString lineEnd_ = QStringLiteral("\r\n");
    mutable std::optional<Index> index_;
};

} // namespace quarvel
