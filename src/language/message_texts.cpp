/*
 * Keeps one QString per message id, filled from the compiled defaults. set replaces a text only
 * when its placeholders match the default's. Names come from the same X-macro list as the ids, so
 * kNames[i] is the name of id i. One table is installed globally, and Messages() reaches it.
 */
#include "language/message_texts.h"

#include "language/message_text_defaults.h"

namespace quarvel {

namespace {

// Stringizing each entry keeps the names in the enum's order; the static_assert catches a count
// mismatch.
constexpr const char* kNames[] = {
#define QUARVEL_MESSAGE_TEXT_NAME(name) #name,
    QUARVEL_MESSAGE_TEXTS(QUARVEL_MESSAGE_TEXT_NAME)
#undef QUARVEL_MESSAGE_TEXT_NAME
};
static_assert(std::size(kNames) == kMessageTextCount);

InstalledSlot<MessageTexts> installedTexts;

int IndexOf(MessageTextId id) {
    return static_cast<int>(id);
}

} // namespace

MessageTexts::MessageTexts() {
    resetToDefaults();
}

QString MessageTexts::format(MessageTextId id, text::FormatArgs args) const {
    return text::Format(text(id), args);
}

bool MessageTexts::set(MessageTextId id, const QString& value) {
    // A default with two placeholders refuses a translation that carries only one, and the old
    // text stays.
    if (text::PlaceholderSignature(value) != text::PlaceholderSignature(defaultText(id))) return false;
    texts_[IndexOf(id)] = value;
    return true;
}

void MessageTexts::resetToDefaults() {
    for (int i = 0; i < kMessageTextCount; ++i)
        texts_[i] = defaultText(static_cast<MessageTextId>(i));
}

QString MessageTexts::name(MessageTextId id) {
    return QString::fromLatin1(kNames[IndexOf(id)]);
}

std::optional<MessageTextId> MessageTexts::find(QStringView name) {
    // A linear scan with case ignored; the first match is returned.
    for (int i = 0; i < kMessageTextCount; ++i)
        if (name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<MessageTextId>(i);
    return std::nullopt;
}

bool MessageTexts::isKeyed(MessageTextId id) {
    return id != MessageTextId::strNoFindRecentFile && id != MessageTextId::strPCAFrecGen &&
           id != MessageTextId::strPCADutyPWM;
}

QString MessageTexts::defaultText(MessageTextId id) {
    return QString::fromUtf16(detail::kDefaultMessageTexts[IndexOf(id)].text);
}

QString MessageTexts::englishNoFindRecentFile() {
    return QString::fromUtf16(detail::kEnglishNoFindRecentFile);
}

MessageTexts& Messages() {
    // SetMessages or ScopedMessages must have installed a table before the first call; the assert
    // checks this only in debug builds.
    Q_ASSERT(installedTexts.get());
    return *installedTexts.get();
}

MessageTexts* SetMessages(MessageTexts* texts) {
    // The earlier table is returned so that the caller can restore it.
    return installedTexts.install(texts);
}

} // namespace quarvel
