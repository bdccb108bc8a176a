#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

namespace quarvel::text {

// The single-byte "ANSI" code pages the program can speak. Texts bound for 8-bit targets (message texts
// read from ANSI language files, text tables) pass through the selected one.
enum class CodePage { Windows1251 = 1251, Windows1252 = 1252 };

// The substitute for a character that the code page lacks.
inline constexpr char kMissingCharacter = '?';

// Encodes text into the code page; every character the page lacks (a surrogate pair counts as one)
// becomes "?".
QByteArray EncodeAnsi(const QString& text, CodePage page);

// Decodes bytes of the code page. Every byte has a character: bytes the page leaves undefined map to the
// control character of the same number, so all 256 bytes survive a round trip.
QString DecodeAnsi(const QByteArray& bytes, CodePage page);

// The characters of text that the code page lacks, each once, in the order they first occur (a surrogate
// pair is one character). Empty when the page holds the whole text.
QString CharactersOutside(const QString& text, CodePage page);

// The code page's name as users know it ("Windows-1251").
QString CodePageName(CodePage page);

// The ANSI code page of a system with this locale: Windows-1251 for languages written in Cyrillic,
// Windows-1252 for the others.
CodePage CodePageOfLocale(const QLocale& locale);

// The program's ANSI code page (text/conventions.h): Windows-1251 unless set otherwise.
CodePage AnsiCodePage();
void SetAnsiCodePage(CodePage page);

// Shorthands for the program's code page.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);

// Text as it comes back from an 8-bit target: characters the code page lacks become "?".
QString ThroughAnsi(const QString& text);

} // namespace quarvel::text
