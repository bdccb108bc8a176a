#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quarvel {

// A skin is a look of the whole program: the Fusion style with a palette, and the button-face colour that
// the knob controls take. The skins are compiled in, one small INI file each, under the names of the list
// "skins"; "skin" is the built-in default (the same look as QuarvelSkin22).
struct Skin {
    QString name;
    QPalette palette;
    QColor buttonFace;
};

// The skin applied last, kept in the installed FrameState (frame_state.h): the button face the knobs take
// (none before any skin) and the name as asked for.
struct SkinState {
    std::optional<QColor> buttonFace;
    QString applied;
};

inline constexpr char kDefaultSkinResource[] = "skin";
inline constexpr char kDefaultSkinName[] = "QuarvelSkin22";

// The skin names, in list order.
QStringList SkinNames();
// The skin of a name, letter case ignored; nothing when there is none.
std::optional<Skin> LoadSkin(const QString& name);

// Applies a skin to the whole program and gives its button face to the knobs below knobsBelow (the main
// window; null: none). False (nothing changed) when no skin has that name.
bool ApplySkin(const QString& name, QWidget* knobsBelow);
// The built-in default skin.
void LoadDefaultSkin(QWidget* knobsBelow);
// The button face of the skin in use (the style's own before any skin).
QColor ActiveSkinButtonFace();
// The name of the skin applied last (as asked for), empty before any.
QString AppliedSkinName();

// Every knob control below root gets the colour.
void SetKnobColoursBelow(QWidget* root, const QColor& colour);

} // namespace quarvel
