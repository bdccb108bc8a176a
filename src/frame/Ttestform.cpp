/*
 * A dialog whose button loads the built-in English language as an ini. One memo shows its raw
 * lines; the other shows the fmMain section, then every section name, then one fmMain value.
 */
#include "frame/Ttestform.h"

#include "language/language_ini.h"
#include "language/language_list.h"
#include "ui_Ttestform.h"

namespace quarvel {

Ttestform::Ttestform(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Ttestform>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("testform"));
    connect(ui_->Button1, &QPushButton::clicked, this, &Ttestform::Button1Click);
}

Ttestform::~Ttestform() = default;

void Ttestform::Button1Click() {
    // If no English language is built in, empty bytes are parsed instead, so the memos show
    // whatever an empty ini yields.
    const TQvCustomIni ini =
        TQvCustomIni::fromBytes(BuiltInLanguageBytes(QStringLiteral("English")).value_or(QByteArray()));
    ui_->TntMemo1->setPlainText(ini.lines().join(u'\n'));
    QStringList lines = ini.ReadSection(u"fmMain");
    lines += ini.ReadSections();
    lines.append(ini.ReadString(u"fmMain", u"odOpenSetup.Filter", QStringLiteral("prazno")));
    ui_->TntMemo2->setPlainText(lines.join(u'\n'));
}

} // namespace quarvel
