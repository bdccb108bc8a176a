#pragma once

#include "platform/ini/ini_document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace quarvel {

// The longest text a language gives a control or a message: far above any translation, yet a file cannot
// make a window many screens wide.
inline constexpr qsizetype kLanguageTextLimit = 1000;

// Cuts the text to kLanguageTextLimit characters, never between the halves of a surrogate pair. True when it
// was cut.
bool CutLanguageText(QString& text);

// A language as INI text held in memory: the built-in languages (resources) and the files of the `lang`
// folder are read by this one class.
//
// - Encodings: FF FE is UTF-16LE, FE FF UTF-16BE, EF BB BF or text that is valid UTF-8 is UTF-8, anything
//   else is 8-bit text in the ANSI code page.
// - Lines end at CR, LF or CR LF; nothing is trimmed and no line is dropped.
// - Section and key names compare whole and without regard to case: "xlbPix.Caption=" does not answer
//   lbPix.Caption. A header is a line that is exactly "[" + name + "]".
// - A value is everything after the first "=", untrimmed and possibly empty.
// - Lookups go through an index built once per text, so a load's thousands of lookups stay cheap.
class TQvCustomIni {
public:
    TQvCustomIni() = default;

    static TQvCustomIni fromBytes(QByteArrayView bytes, const AnsiCodec& codec = DefaultAnsiCodec());
    // Nothing when the file cannot be read; the reason goes to *error when given.
    static std::optional<TQvCustomIni> fromFile(const QString& path, QString* error = nullptr);

    QStringList ReadSections() const;           // section names in file order
    bool hasSection(QStringView section) const; // also true for an empty section
    // The key names of the section: the text before the first "=" of its lines, in file order, untrimmed.
    QStringList ReadSection(QStringView section) const;
    std::optional<QString> value(QStringView section, QStringView key) const; // first line of that key
    QString ReadString(QStringView section, QStringView key, const QString& defaultValue) const;
    int ReadInteger(QStringView section, QStringView key, int defaultValue) const; // "0x1F" is hexadecimal
    bool ReadBool(QStringView section, QStringView key, bool defaultValue) const;

    // Inserts "key=value" right after the section's header, so it answers before an older line of the key.
    // A missing section is not created and nothing is written. Line breaks in the value become blanks, so
    // the value stays one line.
    void WriteString(QStringView section, QStringView key, const QString& value);

    const QStringList& lines() const { return lines_; }

    // Every "key=value" line of the section in file order, duplicates included, each with its own value.
    QList<std::pair<QString, QString>> entries(QStringView section) const;
    // Appends the header "[section]" at the end unless the section exists.
    void addSection(QStringView section);

    // The text with CR LF after every line: UTF-16LE behind the mark FF FE, or 8-bit text in the codec's code
    // page (nothing when a character has no byte there).
    QByteArray toUtf16LeBytes() const;
    std::optional<QByteArray> toAnsiBytes(const AnsiCodec& codec = DefaultAnsiCodec()) const;

    // Splits text at CR, LF or CR LF; a line end at the very end opens no further line.
    static QStringList splitLines(QStringView text);
    // The text of a language file's bytes after the encoding rules above.
    static QString decodeText(QByteArrayView bytes, const AnsiCodec& codec = DefaultAnsiCodec());

private:
    void rebuildIndex();
    struct Index;
    const Index& index() const;

    QStringList lines_;
    // Built by fromBytes; a write drops it and the next lookup builds it again.
    mutable std::shared_ptr<const Index> index_;
};

} // namespace quarvel
