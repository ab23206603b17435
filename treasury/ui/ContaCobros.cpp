/*
 * Proposes a date range taken from the unposted treasury movements and posts those it covers
 * through the accounting module. The dialog takes its controls from a shared layout object;
 * accepting opens the rows, hands the count, the texts and the posting call to that object, and
 * closes the rows once it returns. Installing the window also gives the movement window's module a
 * function that posts one single movement without this dialog.
 */
#include "treasury/ui/ContaCobros.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>

#include "accounting/ui/DisenoConta.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "treasury/DModCobro.h"
#include "widgets/WindowRegistry.h"


TFrmContaCobros::TFrmContaCobros(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(sesion)
{
    TEsperaConta espera;
    setObjectName(QStringLiteral("FrmContaCobros"));
    setWindowTitle(QStringLiteral("Enlace contable de movimientos de tesorería"));
    conta_ = std::make_unique<TDMConta>(sesion.Conexion(), sesion.Empresa());
    // The layout object is built on this dialog and owns the choice of controls; the public
    // pointers below are copies taken from it, so they stay null until these lines have run.
    diseno_ = std::make_unique<TDisenoConta>(*this);
    desde = diseno_->Fecha(QStringLiteral("Fecha desde:"));
    hasta = diseno_->Fecha(QStringLiteral("Fecha hasta:"));
    memo = diseno_->memo;
    progreso = diseno_->progreso;
    aceptar = diseno_->aceptar;
    cancelar = diseno_->cancelar;
    setFixedSize(460, 380);
    connect(aceptar, &QPushButton::clicked, this, [this] { contabiliza(); });

    // The due dates of every unposted movement; today when there is none.
    const TDMConta::Rango r = conta_->RangoCobros();
    TDisenoConta::Propone(desde, hasta, r.MinFecha, r.MaxFecha);
    // An invalid lowest date is how the range says that nothing is unposted. The user is told and
    // the dialog is still usable.
    if (!r.MinFecha.isValid()) MensajeInformacion(QStringLiteral("No hay cobros pendientes de contabilizar."));
}

// Defined here because the header only forward-declares TDisenoConta, and a unique_ptr needs the
// complete type to delete it.
TFrmContaCobros::~TFrmContaCobros() = default;

void TFrmContaCobros::contabiliza()
{
    conta_->AbreCobros(desde->date(), hasta->date());
    db::RecordSet& filas = conta_->Cobros();
    // The count is read after AbreCobros, so the question names what the chosen dates cover: 12
    // rows ask about 12 movements. The third text serves a count of 0.
    diseno_->Ejecuta(filas.rowCount(),
                     QStringLiteral("¿Está seguro de que desea contabilizar %1 movimientos de tesorería?").arg(filas.rowCount()),
                     QStringLiteral("No hay movimientos de tesorería pendientes de contabilizar entre esas fechas."),
                     [this](const TDisenoConta::TError& error, const TDisenoConta::TPaso& paso) { conta_->ContabilizaCobros(error, paso); });
    filas.close();
}

void InstalaVentanaContaCobros()
{
    // The dialog lives on the stack and exec() blocks until it closes, so there is no window left
    // to return and null is the normal result, as it is when there is no main module to take the
    // session from.
    widgets::registerOpener(QStringLiteral("FrmContaCobros"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        TFrmContaCobros w(dm->Contexto(), QApplication::activeWindow());
        w.exec();
        return nullptr;
    });
    TDMCobCobro::InstalaAsientoTesoreria([](TContextoSesion& sesion, const QVariantMap& cobro, const QList<QVariantMap>& vencimientos,
                                            const TDMCobCobro::TAsientos& actuales) {
        // Both sides have their own struct for the same two year and entry pairs. The braces fill
        // by position, so the order year, entry, year, entry must be kept.
        const TAsientosDocumento a = AsentarMovimientoTesoreria(
            sesion.Conexion(), sesion.Empresa(), cobro, vencimientos,
            {actuales.ejercicio1, actuales.asiento1, actuales.ejercicio2, actuales.asiento2});
        TDMCobCobro::TAsientos r;
        r.ejercicio1 = a.ejercicio1;
        r.asiento1 = a.asiento1;
        r.ejercicio2 = a.ejercicio2;
        r.asiento2 = a.asiento2;
        return r;
    });
}
