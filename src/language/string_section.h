#pragma once

#include "language/language_ini.h"
#include "language/message_texts.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace quarvel {

// The [string] section of a language file: its keys and raw (still escaped) values, in file order.
struct StringSection {
    QList<QPair<QString, QString>> entries;

    // The value of the first line with this key (case ignored), or nothing.
    std::optional<QString> value(QStringView key) const;
};

// Reads the section from a language (see TQvCustomIni for encodings and lines). Nothing when the language has
// no [string] section.
std::optional<StringSection> ReadStringSection(const TQvCustomIni& language);
std::optional<StringSection> ReadStringSection(const QByteArray& fileBytes);

struct StringSectionResult {
    int applied = 0;
    QStringList refused;   // keys whose placeholders differ from the default's; those texts stay
    QStringList shortened; // keys whose texts were taken cut to kLanguageTextLimit characters
};

// Applies a language's message texts: each keyed text present in the section takes its decoded value, a
// missing key leaves the text as it is, and a value with other placeholders than the text's default is
// refused. A text longer than kLanguageTextLimit is taken cut to that length.
//
// strNoFindRecentFile has no key, yet it must not show Russian to a user who chose another language: it
// follows the language's code (strLangPreView after the load): the Russian default for "RU", English for
// every other language.
StringSectionResult ApplyStringSection(MessageTexts& texts, const StringSection& section);
StringSectionResult ApplyStringSection(MessageTexts& texts, const TQvCustomIni& language);

// The bytes of a built-in language file ("English"), or nothing.
std::optional<QByteArray> BuiltInLanguageFile(const QString& name);
// The same, read.
std::optional<TQvCustomIni> BuiltInLanguage(const QString& name);

// Applies the [string] section of the built-in English language. False when it cannot be read.
bool ApplyBuiltInEnglishTexts(MessageTexts& texts);

} // namespace quarvel
