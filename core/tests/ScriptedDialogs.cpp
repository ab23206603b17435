#include "core/tests/ScriptedDialogs.h"

#include <QCoreApplication>

int ScriptedDialogs::messageBox(const QString& text, quint16 style)
{
    shown.append({text, style});
    // A modal box runs its own loop: events posted meanwhile are taken there.
    QCoreApplication::processEvents();
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    const int def = (style & 0x200) ? 3 : (style & 0x100) ? 2 : 1;
    switch (style & 0x0F) {
    case mbYesNo: return def == 2 ? idNo : idYes;
    case mbOKCancel: return def == 2 ? idCancel : idOK;
    case mbRetryCancel: return def == 2 ? idCancel : idRetry;
    default: return idOK;
    }
}

bool ScriptedDialogs::messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption)
{
    checkBoxes.append({kind, text, details, checkCaption});
    if (checks.empty()) return false;
    const bool v = checks.front();
    checks.pop_front();
    return v;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown& s : shown) out.append(s.text);
    return out;
}
