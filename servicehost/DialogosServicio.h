#pragma once
// The dialogs of a service: nobody is there to answer, so every box is written to the service's
// log (error icon: error, warning icon: warning, else information) and answered with its
// default button, except retry/cancel, which cancels (a retry loop would never end). Checks,
// pickers and questions give what a program without a user gets.
#include "core/IDialogs.h"
#include "servicehost/RegistroServicio.h"

namespace servicehost {

class DialogosServicio : public IDialogs {
public:
    explicit DialogosServicio(RegistroServicio& registro) : registro_(registro) {}
    int messageBox(const QString& text, quint16 style) override;
    void errorBeep() override {}
    bool messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption) override;
    void progressBegin(const QString& text, int maximum) override;

private:
    RegistroServicio& registro_;
};

} // namespace servicehost
