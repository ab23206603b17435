/*
 * Plays the user in tests by answering the program's dialogs from queues filled beforehand, and
 * records what each box, picker or question was given. A call records first and then takes the
 * front of its queue. An empty queue gives the default button, an unticked box or a cancelled
 * picker or question. Progress steps use a threshold instead of a queue.
 */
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
    // 0x200 wins over 0x100. A mbYesNo box with 0x100 gives 2 and answers idNo; with 0x200 it
    // gives 3, which no case tests, so it answers idYes.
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

bool ScriptedDialogs::progressStep(int value, const QString& text)
{
    progressSteps.append(value);
    progressStepTexts.append(text);
    // With cancelAtStep 5, value 4 goes on and value 5 cancels; a negative threshold never
    // cancels.
    return cancelAtStep < 0 || value < cancelAtStep;
}

namespace {
QString next(std::deque<QString>& q)
{
    if (q.empty()) return {};
    QString v = q.front();
    q.pop_front();
    return v;
}
}

QString ScriptedDialogs::openFileName(const QString& caption, const QString&, const QString&)
{
    asked.append(caption);
    return next(files);
}

QString ScriptedDialogs::saveFileName(const QString& caption, const QString& path, const QString&)
{
    asked.append(caption);
    proposed.append(path);
    return next(files);
}

QString ScriptedDialogs::folderName(const QString& caption, const QString&)
{
    asked.append(caption);
    return next(files);
}

bool ScriptedDialogs::inputText(const QString&, const QString& label, QString& value)
{
    asked.append(label);
    // Cancelling leaves value untouched, while a queued empty string counts as an accepted answer.
    if (textInputs.empty()) return false;
    value = next(textInputs);
    return true;
}

bool ScriptedDialogs::inputNumber(const QString&, const QString& label, double& value, double minimum, double maximum, int)
{
    asked.append(label);
    if (numberInputs.empty()) return false;
    const double v = numberInputs.front();
    numberInputs.pop_front();
    // An answer out of range is used up and acts as a cancel; both limits are accepted.
    if (v < minimum || v > maximum) return false;
    value = v;
    return true;
}
