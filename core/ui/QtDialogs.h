#pragma once
// Message boxes of the desktop program.
#include "core/IDialogs.h"

class QtDialogs : public IDialogs {
public:
    int messageBox(const QString& text, quint16 style) override;
    void errorBeep() override;
    bool messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption) override;
};
