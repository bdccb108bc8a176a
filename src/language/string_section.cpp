/*
 * Reads the [string] section of a language ini into an ordered list of key/value pairs, and
 * applies such values to MessageTexts. Applying decodes each value, cuts it to the length limit,
 * and refuses a value whose placeholders do not match. After each apply, strNoFindRecentFile is
 * reset from the language code that was just loaded. The built-in language files are loaded from
 * Qt resources under ":/lang/".
 */
#include "language/string_section.h"

#include "language/ini_text.h"

#include <QFile>

// Q_INIT_RESOURCE has to be called from the global namespace, so this helper sits outside
// namespace quarvel.
static void InitLanguageResources() {
    Q_INIT_RESOURCE(language);
}

namespace quarvel {

namespace {

const QString kStringSection = QStringLiteral("string");

} // namespace

std::optional<QString> StringSection::value(QStringView key) const {
    // This is a linear scan in file order, so if a key appears twice, its first line wins.
    for (const auto& [k, v] : entries)
        if (key.compare(k, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

std::optional<StringSection> ReadStringSection(const TQvCustomIni& ini) {
    if (!ini.hasSection(kStringSection)) return std::nullopt;
    StringSection section;
    // Lines with an empty key are dropped, and every other line keeps its file order.
    for (auto& [key, value] : ini.entries(kStringSection))
        if (!key.isEmpty()) section.entries.append({key, value});
    return section;
}

std::optional<StringSection> ReadStringSection(const QByteArray& fileBytes) {
    return ReadStringSection(TQvCustomIni::fromBytes(fileBytes));
}

namespace {

template <typename Lookup> StringSectionResult ApplyTexts(MessageTexts& texts, Lookup&& lookup) {
    StringSectionResult result;
    for (int i = 0; i < kMessageTextCount; ++i) {
        const auto id = static_cast<MessageTextId>(i);
        // Ids without a key are never looked up, so no language file can change them.
        if (!MessageTexts::isKeyed(id)) continue;
        // A missing key leaves the text exactly as it is: it is not decoded a second time.
        const std::optional<QString> value = lookup(MessageTexts::name(id));
        if (!value) continue;
        QString text = DecodeIniText(*value);
        const bool cut = CutLanguageText(text);
        // A text that set() refuses is not counted as applied and is never listed as shortened,
        // even if it was cut.
        if (texts.set(id, text)) {
            ++result.applied;
            if (cut) result.shortened.append(MessageTexts::name(id));
        } else {
            result.refused.append(MessageTexts::name(id));
        }
    }
    // This runs after the loop, so strLangPreView already holds the loaded language's code; "ru"
    // also counts as Russian. The result of set() is ignored here.
    const bool russian = texts.text(MessageTextId::strLangPreView).compare(u"RU", Qt::CaseInsensitive) == 0;
    texts.set(MessageTextId::strNoFindRecentFile,
              russian ? MessageTexts::defaultText(MessageTextId::strNoFindRecentFile)
                      : MessageTexts::englishNoFindRecentFile());
    return result;
}

} // namespace

StringSectionResult ApplyStringSection(MessageTexts& texts, const StringSection& section) {
    return ApplyTexts(texts, [&section](const QString& key) { return section.value(key); });
}

StringSectionResult ApplyStringSection(MessageTexts& texts, const TQvCustomIni& language) {
    return ApplyTexts(texts, [&language](const QString& key) { return language.value(kStringSection, key); });
}

std::optional<QByteArray> BuiltInLanguageFile(const QString& name) {
    // A function-local static is initialised only once, so the resources are registered on the
    // first call and never again.
    static const bool resourcesReady = (InitLanguageResources(), true);
    Q_UNUSED(resourcesReady);
    // For example, the name "English" opens ":/lang/English.ini".
    QFile file(QStringLiteral(":/lang/") + name + QStringLiteral(".ini"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

std::optional<TQvCustomIni> BuiltInLanguage(const QString& name) {
    const std::optional<QByteArray> bytes = BuiltInLanguageFile(name);
    if (!bytes) return std::nullopt;
    return TQvCustomIni::fromBytes(*bytes);
}

bool ApplyBuiltInEnglishTexts(MessageTexts& texts) {
    const std::optional<TQvCustomIni> english = BuiltInLanguage(QStringLiteral("English"));
    // A file that is missing, or that has no [string] section, gives false and leaves the texts
    // unchanged. The apply result is discarded.
    if (!english || !english->hasSection(kStringSection)) return false;
    ApplyStringSection(texts, *english);
    return true;
}

} // namespace quarvel
