#pragma once
// What logic asks of the user interface. The program installs the Qt implementation,
// services a logging one, tests a scripted one.
#include <QString>
#include <QtGlobal>

// Button identifiers returned by message boxes.
enum : int { idOK = 1, idCancel = 2, idRetry = 4, idYes = 6, idNo = 7 };
// Button sets, default-button flags and icons: one type, so a style combines them freely.
enum : quint16 {
    mbOK = 0, mbOKCancel = 1, mbYesNo = 4, mbRetryCancel = 5, mbDefButton2 = 0x100, mbDefButton3 = 0x200,
    mbIconNone = 0, mbIconError = 16, mbIconQuestion = 32, mbIconWarning = 48, mbIconInformation = 64
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // A modal message box with the application title; style = buttons + default flag + icon.
    // Returns the button pressed.
    virtual int messageBox(const QString& text, quint16 style) = 0;
    virtual void errorBeep() = 0;
    // kind 1 warning, 2 error, else information; returns the check box state.
    virtual bool messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption) = 0;

    // The calls below default to what a program without a user gets: nobody cancels, nothing
    // is picked, no question is answered.
    // Progress of a long task: begin shows it (maximum 0: no known end), step moves it and
    // returns false once the user asked to cancel, end hides it.
    virtual void progressBegin(const QString& /*text*/, int /*maximum*/) {}
    virtual bool progressStep(int /*value*/, const QString& /*text*/ = QString()) { return true; }
    virtual void progressEnd() {}
    // File and folder pickers; empty when cancelled. filter as "Informes (*.vlr);;Todos (*)".
    virtual QString openFileName(const QString& /*caption*/, const QString& /*folder*/, const QString& /*filter*/) { return {}; }
    virtual QString saveFileName(const QString& /*caption*/, const QString& /*proposed*/, const QString& /*filter*/) { return {}; }
    virtual QString folderName(const QString& /*caption*/, const QString& /*folder*/) { return {}; }
    // Input questions; false when cancelled (value then unchanged).
    virtual bool inputText(const QString& /*caption*/, const QString& /*label*/, QString& /*value*/) { return false; }
    virtual bool inputNumber(const QString& /*caption*/, const QString& /*label*/, double& /*value*/, double /*minimum*/,
                             double /*maximum*/, int /*decimals*/)
    {
        return false;
    }
};

// The dialogs in use (never null: a logging implementation until one is installed).
IDialogs& Dialogos();
// Installs an implementation (not owned); nullptr restores the logging one.
void InstalaDialogos(IDialogs* dialogs);

// Answers every box with its first button and writes it to the log (services, batch runs).
class LogDialogs : public IDialogs {
public:
    int messageBox(const QString& text, quint16 style) override;
    void errorBeep() override {}
    bool messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption) override;
    // Progress goes to the log; nobody cancels, nothing is picked, no question is answered.
    void progressBegin(const QString& text, int maximum) override;
};
