#pragma once
// Window utilities: one window of a kind in the work area, the redraw lock, centring dialogs.
#include <QList>
#include <QRect>
#include <QWidget>

#include "core/ui/Principal.h"

void BloqueaRedibujoMDI();
void DesbloqueaRedibujoMDI();

// Brings the window of that name to the front, or creates it (type T, child of the work area).
template <class T>
void MuestraFormularioMDI(const QString& nombre, T*& variable)
{
    BloqueaRedibujoMDI();
    struct Desbloquea { ~Desbloquea() { DesbloqueaRedibujoMDI(); } } desbloquea;
    TfrmPrincipal* p = FrmPrincipal();
    if (p) {
        if (auto* w = qobject_cast<T*>(p->BuscarChildren(nombre))) {
            variable = w;
            return;
        }
    }
    variable = new T();
    variable->setObjectName(nombre);
    if (p) p->MuestraChild(variable);
    else variable->show();
}

// The rectangle a form of `form`'s size takes when centred on `centro`, clamped to the work area
// that holds the centre (else the one holding the form's centre, else the primary one).
QRect RectanguloCentrado(const QRect& form, const QPoint& centro, const QList<QRect>& areas, const QRect& principal);
// Centres the form over the reference (the main window by default) inside its monitor.
void CentraFormulario(QWidget* form, QWidget* referencia = nullptr);
