/*
 * Drives the program's progress window through Dialogos(), tracking position and cancel request;
 * until MostrarProgreso runs, Tarea and StepIt show nothing.
 */
#include "treasury/ui/Progreso.h"

#include "core/IDialogs.h"

TProgreso::TProgreso(QWidget* AOwner) : caller_(AOwner) {}

TProgreso::~TProgreso()
{
    if (!mostrado_) return;
    Dialogos().progressEnd();
    if (caller_) caller_->setEnabled(callerEnabled_);
}

void TProgreso::MostrarProgreso(const QString& Titulo, int MaxProgreso)
{
    if (mostrado_) Dialogos().progressEnd();
    maximo_ = qMax(0, MaxProgreso);
    posicion_ = 0;
    Dialogos().progressBegin(Titulo, maximo_);
    // On a second call the caller is already disabled, so its first saved state is kept.
    if (caller_ && !mostrado_) {
        callerEnabled_ = caller_->isEnabled();
        caller_->setEnabled(false);
    }
    mostrado_ = true;
}

void TProgreso::avanza(const QString& texto)
{
    if (!mostrado_) return;
    if (!Dialogos().progressStep(posicion_, texto)) cancelado_ = true;
}

void TProgreso::Tarea(const QString& Texto) { avanza(Texto); }

void TProgreso::StepIt()
{
    // With a maximum of 3, a fourth step stays at 3; with 0 it counts on.
    if (maximo_ == 0 || posicion_ < maximo_) ++posicion_;
    avanza(QString());
}
