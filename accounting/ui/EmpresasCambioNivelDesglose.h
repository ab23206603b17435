#pragma once
// "Cambio de nivel de desglose": the progress of raising a fiscal year's breakdown level (the
// sub-account codes and the entry lines that use them renumbered in one transaction). No close
// box: it closes itself when the change ends.
#include <QDialog>

class QProgressBar;
class TDMGeneral;

class TFrmEmpresasCambioNivelDesglose : public QDialog {
    Q_OBJECT
public:
    explicit TFrmEmpresasCambioNivelDesglose(TDMGeneral& general, QWidget* parent = nullptr);

    QString Empresa;
    int Ejercicio = 0;
    int NuevoNivelDesglose = 0;

    // Runs the change for Empresa, Ejercicio and NuevoNivelDesglose while the window shows its
    // progress, then closes it; a failure closes it too and reaches the caller, with nothing
    // changed.
    void Ejecuta();

    QProgressBar* progreso;

private:
    TDMGeneral& general_;
};
