/*
 * Asks for the date of an invoice and the kind of invoicing before a forwarding file is invoiced.
 * The constructor builds the whole dialog, and the button handlers close it; the caller reads the
 * result from the public fields once the dialog has been accepted.
 */
#include "logistics/ui/TransitarioFacturar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

TfrmTransitarioFacturar::TfrmTransitarioFacturar(QWidget* parent)
    : QDialog(parent), tipoFacturacion(new QComboBox(this)), fecha(new widgets::DateBox(this))
{
    setObjectName(QStringLiteral("frmTransitarioFacturar"));
    setWindowTitle(QStringLiteral("Facturar transitario"));
    auto* l = new QVBoxLayout(this);

    auto* opciones = new QGroupBox(QStringLiteral("Opciones de facturación"), this);
    auto* fo = new QFormLayout(opciones);
    tipoFacturacion->setObjectName(QStringLiteral("cbTipoFacturacion"));
    tipoFacturacion->addItems({QStringLiteral("Detallada"), QStringLiteral("Sencilla")});
    tipoFacturacion->setCurrentIndex(0);
    // The list is disabled on its first entry, so the user cannot change it and accepting gives
    // TipoFacturacion 0 unless the caller sets the control itself.
    tipoFacturacion->setEnabled(false);
    fo->addRow(QStringLiteral("Tipo de facturación:"), tipoFacturacion);
    l->addWidget(opciones);

    auto* datos = new QGroupBox(QStringLiteral("Datos de la factura"), this);
    auto* fd = new QFormLayout(datos);
    fecha->setObjectName(QStringLiteral("deFecha"));
    fecha->setCalendarPopup(true);
    fecha->setDate(reloj::hoy());
    fd->addRow(QStringLiteral("Fecha de factura:"), fecha);
    l->addWidget(datos);

    auto* botones = new QDialogButtonBox(this);
    aceptar = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    aceptar->setDefault(true);
    cancelar = botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    l->addWidget(botones);
    // The fields are filled before accept(), because the caller goes on as soon as the dialog
    // closes. Cancelling skips this, which leaves Fecha a null date and TipoFacturacion 0.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        Fecha = fecha->date();
        TipoFacturacion = tipoFacturacion->currentIndex();
        accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace logistics
