/*
 * Checks a received invoice's payment, posts payments and stored invoices to accounting, and
 * reports invoices to the SII in batches. Both posting functions build a TAsentadorFacturas and
 * call ReparaPendientes before the new posting. They differ in where failures go: the payment
 * function and the batch show them and return a number, while AsientoFacturaRecibida lets the
 * exception reach its caller.
 */
#include "treasury/PagoFacturaAjena.h"

#include <QApplication>
#include <QCursor>

#include "accounting/AsentarConta.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "treasury/DModFacturasAjenas.h"

namespace treasury {

namespace {


// The hourglass while it lives (none without a GUI).
struct Reloj {
    // The cast gives null both without an application object and with a plain QCoreApplication.
    // The result is kept so that the destructor restores the cursor exactly when the constructor
    // set it.
    const bool activo = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    Reloj()
    {
        if (activo) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Reloj()
    {
        if (activo) QApplication::restoreOverrideCursor();
    }
};

} // namespace

// Works on the current row of FacRec and leaves the saving to the caller: on success the row stays
// in edit with the entry's code and year filled in.
int AsientoPagoFacturaAjena(TDMFacturasAjenas& dm, QWidget*)
{
    db::RecordSet& f = dm.FacRec();
    if (!f.isOpen() || f.rowCount() == 0) return 0;
    if (f.isNull(QStringLiteral("FECHAPAGO"))) {
        MensajeAviso(QStringLiteral("No se puede pagar la factura sin especificar fecha de pago."));
        return 0;
    }
    if (f.isNull(QStringLiteral("CODIGOBANCO"))) {
        MensajeAviso(QStringLiteral("No se puede pagar la factura sin especificar el origen del pago."));
        return 0;
    }
    QVariantMap valores;
    for (const char* c : {"ANO", "SERIE", "NUMERO", "FECHA", "TOTAL", "FACTURANUMERO", "TIPOPROVEEDOR", "ACREPROVCODIGO",
                          "FECHAPAGO", "CODIGOBANCO", "ASIENTOPAGO"})
        valores.insert(QString::fromLatin1(c), f.value(QString::fromLatin1(c)));
    // Created after the checks, so the two warnings above are raised without the hourglass.
    Reloj reloj;
    try {
        db::Transaction& t = dm.TransacFacRec();
        TAsentadorFacturas asentador(t.connection(), dm.Empresa());
        asentador.ReparaPendientes();
        const int asiento = asentador.AsientaPagoRecibida(valores.value(QStringLiteral("ANO")).toInt(),
                                                          valores.value(QStringLiteral("SERIE")).toString(),
                                                          valores.value(QStringLiteral("NUMERO")).toInt(), valores, &t);
        if (asiento > 0) {
            // A row already being edited or inserted keeps its state; only a browsed one has to be
            // opened for the two assignments.
            if (f.state() == db::RecordSet::State::Browse) f.edit();
            f.setValueIgnoringReadOnly(QStringLiteral("ASIENTOPAGO"), asiento);
            // The year comes from the payment date, not from ANO: an invoice of 2023 paid on
            // 10/01/2024 stores 2024.
            f.setValueIgnoringReadOnly(QStringLiteral("ASIENTOPAGOEJERCICIO"), f.asDate(QStringLiteral("FECHAPAGO")).year());
        }
        return asiento;
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error creando el apunte de pago:\r\n") + TextoErrorUsuario(e));
    }
    return 0;
}

int AsientoFacturaRecibida(TContextoSesion& sesion, int empresa, int ano, const QString& serie, int numero, int)
{
    // The session's settings serve only its own company; for another one they are read from the
    // database, so the entry follows the rules of the invoice's company.
    TAjustesEmpresa ajustes = sesion.Empresa();
    if (ajustes.EmpresaCodigo != empresa) ajustes = LeeAjustesEmpresa(sesion.Conexion(), empresa);
    // A setting outside 0..maximo falls back to 0. The limits differ: 4 is kept for the fiscal
    // date but becomes 0 for the entry date, whose maximum is 3.
    const auto fecha = [](int ajuste, int maximo) { return TFechaFiscal(ajuste >= 0 && ajuste <= maximo ? ajuste : 0); };
    Reloj reloj;
    TAsentadorFacturas asentador(sesion.Conexion(), ajustes);
    asentador.ReparaPendientes();
    // The stored invoice is posted; an entry it already has is rewritten.
    return asentador.AsientaRecibida(ano, serie, numero, fecha(ajustes.EmpresaFacturaFechaAsientoRecibidas, 3),
                                     fecha(ajustes.EmpresaFacturaFechaFiscalRecibidas, 4));
}

int InformarSIIFacturasRecibidas(TContextoSesion& sesion, const QList<QVariantMap>& facturas,
                                 const accounting::TOpcionesSII& opciones)
{
    Reloj reloj;
    int enviadas = 0;
    // The try sits inside the loop so that one failure costs one invoice: with three invoices and
    // the second failing, the result is at most 2.
    for (const QVariantMap& id : facturas) {
        try {
            if (accounting::InformaSIIFacturaRecibida(sesion, sesion.EmpresaCodigo(), id.value(QStringLiteral("ANO")).toInt(),
                                                      id.value(QStringLiteral("SERIE")).toString(),
                                                      id.value(QStringLiteral("NUMERO")).toInt(), opciones))
                ++enviadas;
        } catch (const std::exception& e) {
            // The invoice keeps its stored SII state; the next one is still reported.
            const QString motivo = TextoErrorUsuario(e);
            // A reason that already starts with this prefix is shown as it is, so the heading does
            // not appear twice.
            const QString prefijo = QStringLiteral("Ha ocurrido un error informando la factura: ");
            MensajeError(motivo.startsWith(prefijo) ? motivo : prefijo + QStringLiteral("\r\n") + motivo);
        }
    }
    return enviadas;
}

} // namespace treasury
