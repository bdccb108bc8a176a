#pragma once

#include "language/message_texts.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace quarvel {

// The [string] section of a language file: its keys and raw (still escaped) values, in file order.
// A small reader for this one section; the language INI reader takes its place once the language files
// are read whole.
struct StringSection {
    QList<QPair<QString, QString>> entries;

    // The value of the first line with this key (case ignored), or nothing.
    std::optional<QString> value(QStringView key) const;
};

// Reads the section from a language file's bytes: UTF-16LE after the bytes FF FE, else 8-bit text in the
// ANSI code page; lines end at CR, LF or CR LF. Nothing when the file has no [string] section.
std::optional<StringSection> ReadStringSection(const QByteArray& fileBytes);

struct StringSectionResult {
    int applied = 0;
    QStringList refused; // keys whose placeholders differ from the default's; those texts stay
};

// Applies a language's message texts: each keyed text present in the section takes its decoded value, a
// missing key leaves the text as it is, and a value with other placeholders than the text's default is
// refused.
//
// strNoFindRecentFile has no key, yet it must not show Russian to a user who chose another language: it
// follows the language's code (strLangPreView after the load): the Russian default for "RU", English for
// every other language.
StringSectionResult ApplyStringSection(MessageTexts& texts, const StringSection& section);

// The bytes of a built-in language file ("English"), or nothing.
std::optional<QByteArray> BuiltInLanguageFile(const QString& name);

// Applies the [string] section of the built-in English language. False when it cannot be read.
bool ApplyBuiltInEnglishTexts(MessageTexts& texts);

} // namespace quarvel
