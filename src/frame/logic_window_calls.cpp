#include "frame/logic_window_calls.h"

#include "frame/TfmMain.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QWidget>

namespace quarvel {

namespace {

bool HasMethod(QObject* target, const char* signature) {
    return target && target->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
}

} // namespace

void InitTerminalGrids() {
    QWidget* terminal = FindProgramWindow(QStringLiteral("fmTerminal"));
    if (HasMethod(terminal, "InitBufferGrids()"))
        QMetaObject::invokeMethod(terminal, "InitBufferGrids", Qt::DirectConnection);
}

void ApplyGeneratorOffAll() {
    QWidget* generator = FindProgramWindow(QStringLiteral("fmConfigPCA"));
    if (!generator || !HasMethod(generator, "btApplyClick(QObject*)")) return;
    auto* offAll = generator->findChild<QAbstractButton*>(QStringLiteral("cbOffAllCh"));
    if (!offAll || !offAll->isChecked()) return;
    QMetaObject::invokeMethod(generator, "btApplyClick", Qt::DirectConnection,
                              Q_ARG(QObject*, static_cast<QObject*>(nullptr)));
}

void AbortTerminalTransaction() {
    QWidget* terminal = FindProgramWindow(QStringLiteral("fmTerminal"));
    if (HasMethod(terminal, "AbortTransaction()"))
        QMetaObject::invokeMethod(terminal, "AbortTransaction", Qt::DirectConnection);
}

} // namespace quarvel
