#pragma once
// Dialogs for tests: answers come from a queue, every box is recorded with its text and style.
#include <QList>
#include <QString>
#include <deque>

#include "core/IDialogs.h"

class ScriptedDialogs : public IDialogs {
public:
    struct Shown {
        QString text;
        quint16 style;
        quint16 icon() const { return style & 0xF0; }
        quint16 buttons() const { return style & 0x0F; }
        int defaultButton() const { return (style & 0x200) ? 3 : (style & 0x100) ? 2 : 1; }
    };

    ScriptedDialogs() { InstalaDialogos(this); }
    ~ScriptedDialogs() override { InstalaDialogos(nullptr); }

    // Next answers (button ids); when empty the default button answers, like pressing Enter.
    void answer(int id) { answers.push_back(id); }
    void checkNext(bool v) { checks.push_back(v); }

    int messageBox(const QString& text, quint16 style) override;
    void errorBeep() override { ++beeps; }
    bool messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption) override;

    // Progress: the steps seen; a step at or beyond cancelAtStep answers "cancel".
    void progressBegin(const QString& text, int maximum) override { progressTexts.append(text); progressMaximum = maximum; }
    bool progressStep(int value, const QString& text = QString()) override;
    void progressEnd() override { ++progressEnds; }
    // Pickers and questions take the next queued answer; an empty queue cancels.
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& proposed, const QString& filter) override;
    QString folderName(const QString& caption, const QString& folder) override;
    bool inputText(const QString& caption, const QString& label, QString& value) override;
    bool inputNumber(const QString& caption, const QString& label, double& value, double minimum, double maximum, int decimals) override;

    QStringList progressTexts;
    QList<int> progressSteps;
    QStringList progressStepTexts;
    int progressMaximum = 0;
    int progressEnds = 0;
    int cancelAtStep = -1;
    std::deque<QString> files;      // answers of the three pickers
    std::deque<QString> textInputs;
    std::deque<double> numberInputs;
    QStringList asked;              // captions of pickers and labels of questions, in order
    QStringList proposed;           // the paths the save picker proposed, in order

    QList<Shown> shown;
    QStringList texts() const;
    int beeps = 0;
    std::deque<int> answers;
    std::deque<bool> checks;
    struct CheckBox { int kind; QString text, details, caption; };
    QList<CheckBox> checkBoxes;
};
