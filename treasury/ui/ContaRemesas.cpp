/*
 * Proposes the charge dates of the unposted remittances and posts the ones in the chosen range
 * through the remittance accounting module. It works like the movements dialog, with a shared
 * layout object that supplies the controls and runs the posting. The difference is an empty range,
 * which is handled before the run so that the user learns whether unconfirmed remittances are the
 * reason. Each path through an accepted run ends by closing the module's rows.
 */
#include "treasury/ui/ContaRemesas.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>

#include "accounting/ui/DisenoConta.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"

TFrmContaRemesas::TFrmContaRemesas(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(sesion)
{
    TEsperaConta espera;
    setObjectName(QStringLiteral("FrmContaRemesas"));
    setWindowTitle(QStringLiteral("Enlace contable de remesas"));
    conta_ = std::make_unique<TDMContaRemesas>(sesion.Conexion(), sesion.Empresa());
    // Must exist before the date fields are asked for, and it has to outlive the control pointers
    // copied from it below.
    diseno_ = std::make_unique<TDisenoConta>(*this);
    desde = diseno_->Fecha(QStringLiteral("Fecha cargo desde:"));
    hasta = diseno_->Fecha(QStringLiteral("Fecha cargo hasta:"));
    memo = diseno_->memo;
    progreso = diseno_->progreso;
    aceptar = diseno_->aceptar;
    cancelar = diseno_->cancelar;
    setFixedSize(460, 420);
    connect(aceptar, &QPushButton::clicked, this, [this] { contabiliza(); });

    const TDMContaRemesas::Rango r = conta_->RangoPendientes();
    TDisenoConta::Propone(desde, hasta, r.MinFecha, r.MaxFecha);
    // Here a count decides, not the dates, whether anything is pending; the dialog stays usable
    // after the message.
    if (r.Pendientes == 0) MensajeInformacion(QStringLiteral("No hay remesas pendientes de contabilizar."));
}

// Out of line because TDisenoConta is complete in this file and only forward-declared in the
// header.
TFrmContaRemesas::~TFrmContaRemesas() = default;

void TFrmContaRemesas::contabiliza()
{
    conta_->AbreRemesas(desde->date(), hasta->date());
    db::RecordSet& filas = conta_->Remesas();
    if (filas.rowCount() == 0) {
        // Nothing the run would post: say why instead of asking about none.
        const int sinConfirmar = conta_->SinConfirmar(desde->date(), hasta->date());
        conta_->Cierra();
        // With no row to post but 3 unconfirmed remittances between the dates, the text says that
        // those 3 can be posted once confirmed; with 0 it only says that nothing is pending.
        MensajeInformacion(sinConfirmar > 0
                               ? QStringLiteral("No hay remesas confirmadas pendientes de contabilizar entre esas fechas.\r\n"
                                                "Hay %1 remesas generadas o pendientes sin confirmar: se contabilizan una vez confirmadas.")
                                     .arg(sinConfirmar)
                               : QStringLiteral("No hay remesas pendientes de contabilizar entre esas fechas."));
        return;
    }
    // The posting call is passed as a function, so it runs on the rows opened above; they must
    // stay open until Ejecuta returns.
    diseno_->Ejecuta(
        filas.rowCount(), QStringLiteral("¿Está seguro de que desea contabilizar %1 remesas?").arg(filas.rowCount()),
        QStringLiteral("No hay remesas pendientes de contabilizar entre esas fechas."),
        [this](const TDisenoConta::TError& error, const TDisenoConta::TPaso& paso) { conta_->Contabiliza(error, paso); }, true);
    conta_->Cierra();
}
