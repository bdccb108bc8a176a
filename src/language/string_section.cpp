#include "language/string_section.h"

#include "language/ini_text.h"
#include "platform/text/ansi_codec.h"

#include <QFile>

static void InitLanguageResources() {
    Q_INIT_RESOURCE(language);
}

namespace quarvel {

namespace {

QString DecodeFile(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArray body = bytes.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    }
    return text::FromAnsi(bytes);
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

bool IsSectionHeader(const QString& line) {
    return line.startsWith(u'[') && line.indexOf(u']', 1) > 0;
}

} // namespace

std::optional<QString> StringSection::value(QStringView key) const {
    for (const auto& [k, v] : entries)
        if (key.compare(k, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

std::optional<StringSection> ReadStringSection(const QByteArray& fileBytes) {
    const QStringList lines = SplitLines(DecodeFile(fileBytes));
    qsizetype i = 0;
    while (i < lines.size() && lines.at(i).compare(u"[string]", Qt::CaseInsensitive) != 0)
        ++i;
    if (i == lines.size()) return std::nullopt;
    StringSection section;
    for (++i; i < lines.size() && !IsSectionHeader(lines.at(i)); ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0) section.entries.append({line.left(eq), line.mid(eq + 1)});
    }
    return section;
}

StringSectionResult ApplyStringSection(MessageTexts& texts, const StringSection& section) {
    StringSectionResult result;
    for (int i = 0; i < kMessageTextCount; ++i) {
        const auto id = static_cast<MessageTextId>(i);
        if (!MessageTexts::isKeyed(id)) continue;
        const std::optional<QString> value = section.value(MessageTexts::name(id));
        if (!value) continue;
        if (texts.set(id, DecodeIniText(*value)))
            ++result.applied;
        else
            result.refused.append(MessageTexts::name(id));
    }
    const bool russian = texts.text(MessageTextId::strLangPreView).compare(u"RU", Qt::CaseInsensitive) == 0;
    texts.set(MessageTextId::strNoFindRecentFile,
              russian ? MessageTexts::defaultText(MessageTextId::strNoFindRecentFile)
                      : MessageTexts::englishNoFindRecentFile());
    return result;
}

std::optional<QByteArray> BuiltInLanguageFile(const QString& name) {
    static const bool resourcesReady = (InitLanguageResources(), true);
    Q_UNUSED(resourcesReady);
    QFile file(QStringLiteral(":/lang/") + name + QStringLiteral(".ini"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool ApplyBuiltInEnglishTexts(MessageTexts& texts) {
    const std::optional<QByteArray> bytes = BuiltInLanguageFile(QStringLiteral("English"));
    if (!bytes) return false;
    const std::optional<StringSection> section = ReadStringSection(*bytes);
    if (!section) return false;
    ApplyStringSection(texts, *section);
    return true;
}

} // namespace quarvel
