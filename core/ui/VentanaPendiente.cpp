#include "core/ui/VentanaPendiente.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPendiente::TfrmPendiente(const QString& componente, const QString& funcion, QWidget* parent)
    : QWidget(parent), funcion_(funcion)
{
    setObjectName(componente);
    // The item's own caption in the title; the whole menu path in the text.
    setWindowTitle(QStringLiteral("%1 (función aún no disponible)").arg(funcion.section(QStringLiteral(" › "), -1)));
    auto* texto = new QLabel(QStringLiteral("La función «%1» todavía no está disponible en esta versión de Velmora.").arg(funcion), this);
    texto->setObjectName(QStringLiteral("LblPendiente"));
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("BtnCerrar"));
    connect(cerrar, &QPushButton::clicked, this, [this] {
        // Inside the work area the sub-window is what closes.
        if (parentWidget()) parentWidget()->close();
        else close();
    });
    auto* l = new QVBoxLayout(this);
    l->addStretch();
    l->addWidget(texto);
    l->addWidget(cerrar, 0, Qt::AlignCenter);
    l->addStretch();
    resize(420, 200);
    setFocusProxy(cerrar);
}
