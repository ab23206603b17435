/*
 * Carries out the IDialogs interface with Qt dialogs, holding one progress dialog between calls
 * while the other requests finish within their own call.
 */
#pragma once
// Message boxes of the desktop program.
#include "core/IDialogs.h"

class QProgressDialog;

class QtDialogs : public IDialogs {
public:
    int messageBox(const QString& text, quint16 style) override;
    void errorBeep() override;
    bool messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption) override;
    ~QtDialogs() override;
    void progressBegin(const QString& text, int maximum) override;
    // A false result means the user cancelled; an empty text keeps the label already shown.
    bool progressStep(int value, const QString& text = QString()) override;
    void progressEnd() override;
    QString openFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& proposed, const QString& filter) override;
    QString folderName(const QString& caption, const QString& folder) override;
    bool inputText(const QString& caption, const QString& label, QString& value) override;
    bool inputNumber(const QString& caption, const QString& label, double& value, double minimum, double maximum, int decimals) override;

private:
    // Owned here. Null means no progress is under way, so progressEnd must reset it: progressBegin
    // and the destructor delete whatever it points to.
    QProgressDialog* progress_ = nullptr;
};
