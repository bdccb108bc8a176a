/*
 * Reads the compiled-in skins and applies them to the whole program. Each skin is an INI resource
 * under :/skins whose Colours section overrides palette roles on the Fusion style's standard
 * palette; a plain-text resource named skins lists the names in order. Applying a skin switches
 * the application to Fusion if needed and sets the palette. It also records the button face and
 * the asked-for name in the installed frame state, which ActiveSkinButtonFace and AppliedSkinName
 * read back. Resource registration runs once, before any lookup.
 */
#include "frame/skins.h"

#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/frame_state.h"
#include "platform/ini/ini_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the macro sits in this file-level helper
// that the namespaced wrapper calls.
static void InitSkinResourcesOnce() {
    Q_INIT_RESOURCE(skins);
}

namespace quarvel {

namespace {

SkinState& State() {
    return InstalledFrameState().skin;
}

void InitSkinResources() {
    // A function-local static initialised by a lambda runs the registration exactly once, even on
    // concurrent first calls; later calls only read the flag.
    static const bool done = [] {
        InitSkinResourcesOnce();
        return true;
    }();
    (void)done;
}

// The resource of a name, letter case ignored.
QString SkinResource(const QString& name) {
    InitSkinResources();
    const QDir dir(QStringLiteral(":/skins"));
    // The folder is scanned rather than the path built, so a name matches its file whatever its
    // letter case; the list file is excluded, so asking for "skins" finds nothing and yields an
    // empty path.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && entry != QLatin1String("skins"))
            return dir.filePath(entry);
    return {};
}

// Maps each key of the Colours section to the role it sets; a key that is absent or that QColor
// cannot parse leaves the role at the base palette's colour.
const struct {
    const char* key;
    QPalette::ColorRole role;
} kRoles[] = {
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
    {"Light", QPalette::Light},
    {"Mid", QPalette::Mid},
    {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},
    {"Link", QPalette::Link},
    {"PlaceholderText", QPalette::PlaceholderText},
};

QStyle* FusionStyle() {
    // Created on first use and kept for the program's life; when it is null, LoadSkin takes the
    // current style's palette as its base.
    static QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    return fusion;
}

} // namespace

QStringList SkinNames() {
    InitSkinResources();
    QFile file(QStringLiteral(":/skins/skins"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    // One name per line; surrounding whitespace, a trailing carriage return included, is trimmed
    // and blank lines are dropped. A list that cannot be opened gives no names.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString name = QString::fromLatin1(line).trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

std::optional<Skin> LoadSkin(const QString& name) {
    const QString path = SkinResource(name);
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    IniFile ini;
    ini.loadFromBytes(file.readAll());
    Skin skin;
    skin.name = name;
    QStyle* fusion = FusionStyle();
    skin.palette = fusion ? fusion->standardPalette() : QApplication::style()->standardPalette();
    for (const auto& r : kRoles) {
        const QColor c(ini.readString(u"Colours", QString::fromLatin1(r.key), QString()));
        if (!c.isValid()) continue;
        skin.palette.setColor(QPalette::All, r.role, c);
    }
    // Disabled text is a shade between the text and its background.
    const QColor text = skin.palette.color(QPalette::Active, QPalette::Text);
    const QColor base = skin.palette.color(QPalette::Active, QPalette::Window);
    // Each channel is the integer mean of text and window: black text (0,0,0) on a white window
    // (255,255,255) gives (127,127,127).
    const QColor grey((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                      (text.blue() + base.blue()) / 2);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        skin.palette.setColor(QPalette::Disabled, role, grey);
    const QColor face(ini.readString(QStringLiteral("Colours"), QStringLiteral("ButtonFace"), QString()));
    // A ButtonFace entry that is missing or unparseable falls back to the palette's active Button
    // colour, which already includes the file's own Button entry.
    skin.buttonFace = face.isValid() ? face : skin.palette.color(QPalette::Active, QPalette::Button);
    return skin;
}

bool ApplySkin(const QString& name, QWidget* knobsBelow) {
    const std::optional<Skin> skin = LoadSkin(name);
    if (!skin) return false;
    // The style is replaced only when it is not already Fusion, so applying another skin keeps the
    // existing style object.
    if (QStyle* fusion = FusionStyle(); fusion && QApplication::style()->name() != fusion->name())
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(skin->palette);
    // Reached only after a successful load; an unknown name leaves the previous skin, its recorded
    // state and the knobs as they were.
    State().buttonFace = skin->buttonFace;
    State().applied = name;
    if (knobsBelow) SetKnobColoursBelow(knobsBelow, skin->buttonFace);
    return true;
}

void LoadDefaultSkin(QWidget* knobsBelow) {
    ApplySkin(QString::fromLatin1(kDefaultSkinResource), knobsBelow);
}

QColor ActiveSkinButtonFace() {
    // Before any skin the optional is empty, and the application palette's active Button colour is
    // returned instead.
    return State().buttonFace.value_or(QApplication::palette().color(QPalette::Active, QPalette::Button));
}

QString AppliedSkinName() {
    return State().applied;
}

void SetKnobColoursBelow(QWidget* root, const QColor& colour) {
    const std::vector<TOscKnob*> knobs = KnobsBelow(root);
    // The knobs are coloured from the last one KnobsBelow lists to the first.
    for (auto it = knobs.rbegin(); it != knobs.rend(); ++it)
        (*it)->SetColor(colour);
}

} // namespace quarvel

namespace quarvel {

// The window passes itself as the root, so its own knobs take the default skin's button face.
void TfmMain::LoadDefaultSkin() {
    quarvel::LoadDefaultSkin(this);
}

} // namespace quarvel
