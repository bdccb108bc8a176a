#pragma once

#include "language/language_ini.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quarvel {

// Item lists of combo boxes and scale lines of knobs live in sections named after the control, under the keys
// 0, 1, ... n-1.

// The section's key lines are counted (n) and the items fetched by the numbers 0 .. n-1, whatever the names
// are: keys 0, 1 and 3 give three items, the third one empty. A missing section gives no items.
QStringList ReadIniItemList(const TQvCustomIni& ini, QStringView section);

// Writes item i under key i into the section (created when missing), in order, ahead of any older lines.
// Every non-empty list is written, whatever its letters: an export is the translators' template.
void WriteIniItemList(TQvCustomIni& ini, QStringView section, const QStringList& items);

// True when some character of the text is not ASCII.
bool HasNonAsciiChar(QStringView text);

// Cyrillic letters to Latin ones, one character for one: А..Я (Windows-1251 bytes 192..223) give capitals,
// а..я (224..255) small letters, Ч and ч the digit 4, Ъ, Ь and their small forms an apostrophe. Every other
// byte or character is returned unchanged (Ё and ё included).
unsigned char TranslitChar(unsigned char c);
QChar TranslitChar(QChar c);
QByteArray TranslitString(const QByteArray& text); // Windows-1251 bytes
QString TranslitString(const QString& text);
QStringList TranslitStrings(const QStringList& source);

// Transliterates a language file into another one, replacing it. The source is decoded first (UTF-16 with
// its mark, UTF-8, or Windows-1251, as a language is read). The target is Windows-1251 with CR LF line ends,
// or UTF-16LE with its mark and CR LF when a character that code page lacks remains (é, ü, ...). False, with
// the reason in *error, when a file cannot be read or written.
bool TranslitLanguageFile(const QString& sourceName, const QString& targetName, QString* error = nullptr);

} // namespace quarvel
