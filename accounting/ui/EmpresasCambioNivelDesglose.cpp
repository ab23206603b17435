/*
 * Shows a small progress window while TDMEmpresas changes the level in the same call. There is no
 * exec: Ejecuta shows the window, pumps events itself and closes it, so the caller must set the
 * three public fields first.
 */
#include "accounting/ui/EmpresasCambioNivelDesglose.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ledgrid/DModEmpresas.h"

TFrmEmpresasCambioNivelDesglose::TFrmEmpresasCambioNivelDesglose(TDMGeneral& general, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), progreso(new QProgressBar(this)),
      general_(general)
{
    setObjectName(QStringLiteral("FrmEmpresasCambioNivelDesglose"));
    setWindowTitle(QStringLiteral("Cambio de nivel de desglose"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(progreso);
    resize(420, 60);
}

void TFrmEmpresasCambioNivelDesglose::Ejecuta()
{
    // Closing from a destructor covers both the normal end and an exception, which still travels
    // on to the caller.
    struct Cierra {
        QDialog& w;
        ~Cierra() { w.close(); }
    } cierra{*this};
    setModal(true);
    show();
    // Lets the window be drawn before the long call starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TDMEmpresas(general_).CambiaNivelDesglose(Empresa, Ejercicio, NuevoNivelDesglose, [this](int hecho, int total) {
        progreso->setMaximum(total);
        progreso->setValue(hecho);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}
