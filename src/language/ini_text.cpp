#include "language/ini_text.h"

namespace quarvel {

namespace {

// The code of the "$" at position i of a file value: "$13$", "$10$" or "$36$", else 0.
char16_t CodeAt(QStringView s, qsizetype i) {
    if (i + 3 >= s.size() || s[i] != u'$' || s[i + 3] != u'$') return 0;
    const QStringView digits = s.sliced(i + 1, 2);
    if (digits == u"13") return u'\r';
    if (digits == u"10") return u'\n';
    if (digits == u"36") return u'$';
    return 0;
}

// True when the characters of a text from position i on come out of the encoder beginning with "13$",
// "10$" or "36$", so that a "$" written just before them would be read as a code.
bool FormsCodeAfter(QStringView text, qsizetype i) {
    if (i + 2 >= text.size()) return false;
    const QStringView digits = text.sliced(i, 2);
    if (digits != u"13" && digits != u"10" && digits != u"36") return false;
    const QChar next = text[i + 2];
    return next == u'$' || next == u'\r' || next == u'\n';
}

} // namespace

QString DecodeIniText(const QString& value) {
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        if (const char16_t code = CodeAt(value, i)) {
            result.append(QChar(code));
            i += 4;
        } else if (i == 0 && value[0] == u'$') {
            result.append(u' ');
            ++i;
        } else {
            result.append(value[i++]);
        }
    }
    return result;
}

QString EncodeIniText(const QString& text) {
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            result.append(u"$13$");
        } else if (c == u'\n') {
            result.append(u"$10$");
        } else if (c == u'$') {
            // A "$" in first place would read as a blank, one before "13$" and the like as a code.
            result.append(i == 0 || FormsCodeAfter(text, i + 1) ? QStringView(u"$36$") : QStringView(u"$"));
        } else if (i == 0 && c == u' ' && !FormsCodeAfter(text, 1)) {
            result.append(u'$');
        } else {
            // A leading blank before "13$" cannot be a "$": it stays a blank, which the reader keeps.
            result.append(c);
        }
    }
    return result;
}

} // namespace quarvel
