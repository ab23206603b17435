// The received-invoices module's datasets and the rules bound to their fields: numbering, the
// number and duplicate-invoice checks, the issuer's defaults, the chain of dates with the
// year question, the SII period and the operation date, lines and brackets, due items.
#include "treasury/DModFacturasAjenas.h"

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "core/AvisoTransportistaFactura.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaCampos.h"
#include "sales/FacturaTotales.h"
#include "sales/PeriodoSII.h"
#include "treasury/FacturasRecibidasReglas.h"

using namespace facturas;

namespace {

// The line fields that enter the amount calculation. configuraLineas binds the same recalculation
// to each of them, so a field added here is bound as well. The static list is built on the first
// call and handed out by reference afterwards.
const QStringList& camposImporteLinea()
{
    static const QStringList campos{"UNIDADES", "PRECIO", "DESCUENTO", "TIPOUNIDADES"};
    return campos;
}

} // namespace

// ---------------------------------------------------------------- configuration

void TDMFacturasAjenas::configuraFactura()
{
    factura_.setSelectSql(QStringLiteral("SELECT F.* FROM FACTURASAJENAS F WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO "
                                         "AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO"));
    factura_.setUpdateTable(QStringLiteral("FACTURASAJENAS"), {kEmpresa, kAno, kSerie, kNumero},
                            columnasTabla(sesion_->Conexion(), QStringLiteral("FACTURASAJENAS"),
                                          {"VIAJES", "VIAJESINCIDENCIAS", "VIAJESINCIDENCIASPDTES", "VIAJESREFERENCIAS",
                                           "VEHICULOS", "REMOLQUES", "VEHICULOSVIAJES"}));
    // Entry numbers, payment and filing states are the program's own: no conflict unless changed here.
    db::checkWholeRecord(factura_, {QStringLiteral("ASIENTO"), QStringLiteral("ASIENTOEFECTO"), QStringLiteral("ASIENTOPAGO"), QStringLiteral("ASIENTOPAGOEJERCICIO"), QStringLiteral("PAGADO"), QStringLiteral("FECHAPAGO"), QStringLiteral("CHEQUEANO"), QStringLiteral("CHEQUECODIGO"), QStringLiteral("SIIMENSAJE"), QStringLiteral("SIIESTADOREGISTRO"), QStringLiteral("SIIENVIO"), QStringLiteral("SIICSV")});
    factura_.setCachedUpdates(true);
    factura_.setFetchBatch(0);
    // Shown read only by the single-payment panel: the payment limit and the paying cheque.
    factura_.addCalculatedField({QStringLiteral("FECHALIMITEPAGO"), db::FieldType::Date, 0},
                                {QStringLiteral("FORMAPAGO"), QStringLiteral("FECHASERVICIO")}, [](const db::RecordSet& f) {
                                    const QDate d = TDMPrincipal::CalculaFechaLimitePago(int(f.asInt(QStringLiteral("FORMAPAGO"))),
                                                                                         f.asDate(QStringLiteral("FECHASERVICIO")));
                                    return d.isValid() ? QVariant(d) : QVariant();
                                });
    // Year and number of the paying cheque joined with a slash, for example 2024 and 15 give
    // "2024/15". Without a cheque number the text is empty, so a lone year does not show as
    // "2024/".
    factura_.addCalculatedField({QStringLiteral("CHEQUECODIGOCOMPLETO"), db::FieldType::String, 20},
                                {QStringLiteral("CHEQUEANO"), QStringLiteral("CHEQUECODIGO")}, [](const db::RecordSet& f) {
                                    if (f.isNull(QStringLiteral("CHEQUECODIGO"))) return QVariant(QString());
                                    return QVariant(f.asString(QStringLiteral("CHEQUEANO")).trimmed() + QLatin1Char('/')
                                                    + f.asString(QStringLiteral("CHEQUECODIGO")));
                                });

    factura_.onNewRecord([this](db::RecordSet& f) { valoresNuevaFactura(f); });
    // Year and series share one rule because a number belongs to its year and series: moving
    // either one calls for a new number or, on the way back, the stored one. Writing the number
    // then runs its own validation and renumera.
    factura_.onChange(kAno, [this](db::RecordSet&) { numera(); });
    factura_.onChange(kSerie, [this](db::RecordSet&) { numera(); });
    // An invoice with an accounting entry or a payment entry keeps its year. The message comes
    // first and the db::Refused exception then abandons the change; the other field rules here
    // refuse in the same way. The year set by preguntaAno goes through this check too.
    factura_.onValidate(kAno, [](db::RecordSet& f, const QVariant&) {
        if (!f.isNull(QStringLiteral("ASIENTO")) || !f.isNull(QStringLiteral("ASIENTOPAGO"))) {
            MensajeAviso(QStringLiteral("La factura tiene asientos generados que deben ser eliminados antes de cambiar de ejercicio."));
            throw db::Refused();
        }
    });
    factura_.onValidate(kNumero, [this](db::RecordSet&, const QVariant& v) { compruebaNumero(v); });
    factura_.onChange(kNumero, [this](db::RecordSet&) { renumera(); });
    // Marking an expense without invoice moves a newly inserted row to the series reserved for
    // them, and through the series rule it is numbered there. A stored invoice keeps its series,
    // and clearing the mark does not bring the earlier series back.
    factura_.onChange(QStringLiteral("GASTOSINFACTURA"), [this](db::RecordSet& f) {
        if (f.asInt(QStringLiteral("GASTOSINFACTURA")) == 1 && f.rowStatus(f.currentRow()) == db::RecordSet::RowStatus::Inserted)
            f.setValue(kSerie, Empresa().EmpresaSerieGastoSinFactura);
    });
    // The four fields that together identify the issuer's own invoice; whichever is filled in last
    // completes the set and sets off the duplicate search. Capturing the bare pointer is sound
    // because string literals live as long as the program.
    for (const char* campo : {"FECHA", "ACREPROVCODIGO", "FACTURANUMERO", "TIPOPROVEEDOR"})
        factura_.onValidate(QString::fromLatin1(campo), [this, campo](db::RecordSet&, const QVariant& v) {
            avisoFacturaRepetida(QString::fromLatin1(campo), v);
        });
    // A carrier whose invoices are blocked is refused, whichever of kind and code names it.
    factura_.onValidate(QStringLiteral("ACREPROVCODIGO"), [this](db::RecordSet& f, const QVariant& v) {
        if (f.asString(QStringLiteral("TIPOPROVEEDOR")) != QLatin1String("Transportista") || nulo(v)) return;
        if (AvisoTransportistaFactura(*sesion_, v.toInt())) throw db::Refused();
    });
    factura_.onValidate(QStringLiteral("TIPOPROVEEDOR"), [this](db::RecordSet& f, const QVariant& v) {
        // The carrier check is needed here just when the kind really turns into carrier and a code
        // is already present. With no code yet, the rule on ACREPROVCODIGO does the check once the
        // code arrives.
        if (v.toString() != QLatin1String("Transportista") || f.asString(QStringLiteral("TIPOPROVEEDOR")) == v.toString()
            || f.isNull(QStringLiteral("ACREPROVCODIGO")))
            return;
        if (AvisoTransportistaFactura(*sesion_, int(f.asInt(QStringLiteral("ACREPROVCODIGO"))))) throw db::Refused();
    });
    // Kind and code together select the issuer, so a change in either reloads the defaults taken
    // from it.
    for (const char* campo : {"TIPOPROVEEDOR", "ACREPROVCODIGO"})
        factura_.onChange(QString::fromLatin1(campo), [this](db::RecordSet&) { emisorCambiado(); });
    factura_.onChange(QStringLiteral("FECHA"), [this](db::RecordSet&) { fechaCambiada(); });
    // Reception on the invoice date itself is accepted, and an empty reception or invoice date
    // skips the comparison. fechaCambiada relies on this when it moves the reception date up to
    // exactly the invoice date.
    factura_.onValidate(QStringLiteral("FECHARECEPCION"), [this](db::RecordSet& f, const QVariant& v) {
        const QDate fecha = comoFecha(f.value(QStringLiteral("FECHA")));
        if (!nulo(v) && fecha.isValid() && comoFecha(v) < fecha) {
            MensajeAviso(QStringLiteral("La fecha de recepción no puede ser inferior a la de emisión de la factura."));
            throw db::Refused();
        }
    });
    factura_.onChange(QStringLiteral("FECHARECEPCION"), [this](db::RecordSet&) { fechaRecepcionCambiada(); });
    // Registration must not precede reception unless the company setting allows it. The comparison
    // uses the reception date already in the record, so fechaRecepcionCambiada can copy the new
    // reception date here and pass.
    factura_.onValidate(QStringLiteral("SIIFECHAREGISTROCONTABLE"), [this](db::RecordSet& f, const QVariant& v) {
        const QDate recepcion = comoFecha(f.value(QStringLiteral("FECHARECEPCION")));
        if (!Empresa().EmpresaFacturaFechaRegistroAntRecepcion && !nulo(v) && recepcion.isValid() && comoFecha(v) < recepcion) {
            MensajeAviso(QStringLiteral("La fecha de registro contable no puede ser inferior a la de recepción de la factura."));
            throw db::Refused();
        }
    });
    factura_.onChange(QStringLiteral("SIIFECHAREGISTROCONTABLE"), [this](db::RecordSet&) { fechaRegistroCambiada(); });
    factura_.onChange(QStringLiteral("FECHAOPERACION"), [this](db::RecordSet&) { fechaOperacionCambiada(); });
    // Both fields lead to the same adjustment because exercise and period are limited as a pair.
    // ponPeriodoSII holds the rule back while it writes the first of the two.
    for (const char* campo : {"SIIEJERCICIO", "SIIPERIODO"})
        factura_.onChange(QString::fromLatin1(campo), [this](db::RecordSet&) { ajustaPeriodoSII(); });
    for (const char* campo : {"DESCUENTO", "INVERSIONSUJETOPASIVO"})
        factura_.onChange(QString::fromLatin1(campo), [this](db::RecordSet& f) {
            if (editando(f)) RecalculaImpuestos();
        });
    for (const char* campo : {"RE", "RETENCION", "RETENCIONIMPUESTOSINCLUIDOS"})
        factura_.onChange(QString::fromLatin1(campo), [this](db::RecordSet&) { RecalculaImpuestos(); });
    factura_.onChange(QStringLiteral("FORMAPAGO"), [this](db::RecordSet&) { formaPagoCambiada(); });
    // Carries a new due date to the automatic due item. The argument false leaves out the check of
    // the sum, since the amounts may well be incomplete while the invoice is still being typed.
    factura_.onChange(QStringLiteral("FECHAVENCIMIENTO"), [this](db::RecordSet&) { SincronizaVencimientos(false); });
    // Text made of blanks alone is stored as null. Clearing the field may run this rule again, and
    // the null test ends it there.
    factura_.onChange(QStringLiteral("OBSERVACIONES"), [](db::RecordSet& f) {
        if (!f.isNull(QStringLiteral("OBSERVACIONES")) && f.asString(QStringLiteral("OBSERVACIONES")).trimmed().isEmpty())
            f.clear(QStringLiteral("OBSERVACIONES"));
    });
    factura_.onBeforePost([this](db::RecordSet&) { antesDePostFactura(); });
    // The visible key of the invoice, year, series and number, for example "2024/A/15".
    factura_.addCalculatedField({QStringLiteral("CODIGO"), db::FieldType::String, 40}, {kAno, kSerie, kNumero},
                                [](const db::RecordSet& f) {
                                    return QVariant(f.asString(kAno) + QLatin1Char('/') + f.asString(kSerie) + QLatin1Char('/')
                                                    + f.asString(kNumero));
                                });
    factura_.addCalculatedField({QStringLiteral("DESCUENTOIMPORTE"), db::FieldType::Currency, 0, 4},
                                {QStringLiteral("SUBTOTAL"), QStringLiteral("BASE1"), QStringLiteral("BASE2"), QStringLiteral("BASE3"),
                                 QStringLiteral("BASE4")},
                                [](const db::RecordSet& f) {
                                    Currency d = f.asCurrency(QStringLiteral("SUBTOTAL"));
                                    for (int n = 1; n <= 4; ++n) d -= f.asCurrency(QStringLiteral("BASE%1").arg(n));
                                    return dinero(d);
                                });
}

// Sets up the invoice lines: their query and key, the amounts that follow the entered fields, the
// article lookup and the posting rules. The lines carry the header's key columns under the same
// names, and CODIGOLINEA tells them apart and gives their order.
void TDMFacturasAjenas::configuraLineas()
{
    lineas_.setSelectSql(QStringLiteral("SELECT L.* FROM FACTURASAJENASLINEAS L WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO "
                                        "AND L.SERIE = :SERIE AND L.NUMERO = :NUMERO "
                                        "ORDER BY L.EMPRESA, L.ANO, L.SERIE, L.NUMERO, L.CODIGOLINEA"));
    lineas_.setUpdateTable(QStringLiteral("FACTURASAJENASLINEAS"), {kEmpresa, kAno, kSerie, kNumero, QStringLiteral("CODIGOLINEA")},
                           columnasTabla(sesion_->Conexion(), QStringLiteral("FACTURASAJENASLINEAS")));
    lineas_.setCachedUpdates(true);
    lineas_.setFetchBatch(0);
    lineas_.onNewRecord([this](db::RecordSet& l) { lineaNueva(l); });
    for (const QString& campo : camposImporteLinea())
        lineas_.onChange(campo, [this](db::RecordSet& l) {
            // Amounts are worked out while the line is being edited; a change made outside an edit
            // leaves the stored SUBTOTAL and IMPORTE as they are. All four inputs are read afresh
            // each time, so the order in which the user fills them does not matter.
            if (!editando(l)) return;
            const TImportesLinea r = CalculaImportesLinea(l.value(QStringLiteral("UNIDADES")), l.asString(QStringLiteral("TIPOUNIDADES")),
                                                          l.value(QStringLiteral("PRECIO")), l.asCurrency(QStringLiteral("DESCUENTO")),
                                                          Currency(), TAjustesFactura::DeEmpresa(Empresa()));
            l.setValue(QStringLiteral("SUBTOTAL"), dinero(r.subtotal));
            l.setValue(QStringLiteral("IMPORTE"), dinero(r.importe));
        });
    // A line charged to vehicles in general cannot also name one, so setting the mark to 1 empties
    // the vehicle and its kilometres. Clearing the mark does not restore them.
    lineas_.onChange(QStringLiteral("GASTOVEHICULOS"), [](db::RecordSet& l) {
        if (l.asInt(QStringLiteral("GASTOVEHICULOS")) != 1) return;
        l.clear(QStringLiteral("VEHICULO"));
        l.clear(QStringLiteral("KILOMETROS"));
    });
    lineas_.onBeforePost([this](db::RecordSet& l) { antesDePostLinea(l); });
    lineas_.onAfterPost([this](db::RecordSet& l) { despuesDePostLinea(l); });
    // An article can be entered by any of three fields. The name of the one that changed is passed
    // on, so that articuloCambiado knows which value to start from.
    for (const char* campo : {"REFERENCIA", "BARCODE", "ARTCODIGO"})
        lineas_.onChange(QString::fromLatin1(campo), [this, campo](db::RecordSet& l) {
            if (editando(l)) articuloCambiado(QString::fromLatin1(campo));
        });
    lineas_.addCalculatedField({QStringLiteral("ALBTIPOSTR"), db::FieldType::String, 25}, {QStringLiteral("ALBTIPO")},
                               [](const db::RecordSet& l) { return QVariant(TipoStr(int(l.asInt(QStringLiteral("ALBTIPO"))))); });
}

// Name of a payment instrument for the calculated fields of the due items, which ask for it row by
// row; the map spares a query each time. A null code or one that is not in the catalogue gives an
// empty name. Instruments added later are not seen while the map stays filled.
QString TDMFacturasAjenas::nombreMedioPago(const QVariant& codigo)
{
    if (codigo.isNull() || !codigo.isValid()) return {};
    if (mediosPago_.isEmpty()) {
        // The instruments are read once per module: a short catalogue.
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM MEDIOPAGO"));
        q.execute();
        while (q.next()) mediosPago_.insert(int(q.field(0).asInt()), q.field(1).asString());
        mediosPago_.insert(-1, QString());   // read, even when empty
    }
    return mediosPago_.value(codigo.toInt());
}

// Sets up the due items. Their invoice key has its own column names (FACRECANO, FACRECSERIE,
// FACRECNUMERO), which is why new rows and key changes map the columns explicitly. COBROS is cut
// to its first 255 characters, so a long list of movements appears truncated.
void TDMFacturasAjenas::configuraVencimientos()
{
    // COBROS: the treasury movements that cover the item (read only).
    vencimientos_.setSelectSql(QStringLiteral(
        "SELECT V.*, CAST(SUBSTRING((SELECT LIST(DISTINCT CV.COBCODIGO, ', ') FROM COBROVENCIMIENTO CV "
        "WHERE CV.EMPRESA = V.EMPRESA AND CV.VTOFACTIPO = 'REC' AND CV.VTOFACANO = V.FACRECANO AND CV.VTOFACSERIE = V.FACRECSERIE "
        "AND CV.VTOFACNUMERO = V.FACRECNUMERO AND CV.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO) FROM 1 FOR 255) AS VARCHAR(255)) AS COBROS "
        "FROM FACRECVENCIMIENTO V WHERE V.EMPRESA = :EMPRESA AND V.FACRECANO = :ANO "
        "AND V.FACRECSERIE = :SERIE AND V.FACRECNUMERO = :NUMERO "
        "ORDER BY V.EMPRESA, V.FACRECANO, V.FACRECSERIE, V.FACRECNUMERO, V.CODIGOVENCIMIENTO"));
    vencimientos_.setUpdateTable(QStringLiteral("FACRECVENCIMIENTO"),
                                 {kEmpresa, QStringLiteral("FACRECANO"), QStringLiteral("FACRECSERIE"), QStringLiteral("FACRECNUMERO"),
                                  QStringLiteral("CODIGOVENCIMIENTO")},
                                 columnasTabla(sesion_->Conexion(), QStringLiteral("FACRECVENCIMIENTO")));
    vencimientos_.setCachedUpdates(true);
    vencimientos_.setFetchBatch(0);
    vencimientos_.addCalculatedField({QStringLiteral("MEDIOPAGONOMBRE"), db::FieldType::String, 50}, {QStringLiteral("FORMAPAGO")},
                                     [this](const db::RecordSet& v) { return QVariant(nombreMedioPago(v.value(QStringLiteral("FORMAPAGO")))); });
    vencimientos_.addCalculatedField({QStringLiteral("STRFORMAPAGO"), db::FieldType::String, 100},
                                     {QStringLiteral("FORMAPAGO"), QStringLiteral("PLAZOPAGO")}, [this](const db::RecordSet& v) {
                                         return QVariant(TextoFormaPago(nombreMedioPago(v.value(QStringLiteral("FORMAPAGO"))),
                                                                        int(v.asInt(QStringLiteral("PLAZOPAGO")))));
                                     });
    vencimientos_.addCalculatedField({QStringLiteral("VTODEMORA"), db::FieldType::Integer, 0},
                                     {QStringLiteral("VTOTEORICO"), QStringLiteral("VTOREAL")}, [](const db::RecordSet& v) {
                                         // Days from the theoretical due date to the real one: due
                                         // on 10 March and settled on 15 March gives 5, settled on
                                         // 7 March gives -3. While either date is missing the
                                         // delay is null, not 0, which would read as paid on the
                                         // day.
                                         const QDate teorico = v.asDate(QStringLiteral("VTOTEORICO")), real = v.asDate(QStringLiteral("VTOREAL"));
                                         return teorico.isValid() && real.isValid() ? QVariant(int(teorico.daysTo(real))) : QVariant();
                                     });
    // The same for every item: the payment limit of the header's term and service date.
    vencimientos_.addCalculatedField({QStringLiteral("FECHALIMITEPAGO"), db::FieldType::Date, 0}, {}, [this](const db::RecordSet&) {
        // The dependency list is empty because the value comes from the header and not from the
        // item's own fields. With no header row there is nothing to read, so the limit is null.
        if (!factura_.isOpen() || factura_.isEmpty()) return QVariant();
        const QDate limite = TDMPrincipal::CalculaFechaLimitePago(int(factura_.asInt(QStringLiteral("FORMAPAGO"))),
                                                                 factura_.asDate(QStringLiteral("FECHASERVICIO")));
        return limite.isValid() ? QVariant(limite) : QVariant();
    });
    // A new item takes the invoice key from the header as it stands at this moment; if the number
    // changes later, cambiaClaveHijos moves the item. It starts with MODIFICADO at 0, which lets
    // SincronizaVencimientos go on refreshing it while it is the sole item.
    vencimientos_.onNewRecord([this](db::RecordSet& v) {
        v.setValue(kEmpresa, factura_.value(kEmpresa));
        v.setValue(QStringLiteral("FACRECANO"), factura_.value(kAno));
        v.setValue(QStringLiteral("FACRECSERIE"), factura_.value(kSerie));
        v.setValue(QStringLiteral("FACRECNUMERO"), factura_.value(kNumero));
        // The counter gives the code and then advances, so consecutive new items get 1, 2, 3 and
        // so on. It has to stay above the codes already in use, because the code is part of the
        // row's key.
        v.setValue(QStringLiteral("CODIGOVENCIMIENTO"), CodigoVencimiento++);
        v.setValue(QStringLiteral("VTOTEORICO"), comoVariante(comoFecha(factura_.value(QStringLiteral("FECHAVENCIMIENTO")))));
        v.setValue(QStringLiteral("COMPROBADO"), 0);
        v.setValue(QStringLiteral("MODIFICADO"), 0);
    });
    // The item's values when editing or inserting began.
    connect(&vencimientos_, &db::RecordSet::stateChanged, this, [this](db::RecordSet::State s) {
        if (s == db::RecordSet::State::Edit || s == db::RecordSet::State::Insert) valoresVencimiento_ = vencimientos_.snapshot();
    });
    vencimientos_.onBeforePost([this](db::RecordSet& v) { antesDePostVencimiento(v); });
    vencimientos_.onAfterPost([this](db::RecordSet&) { despuesDePostVencimiento(); });
}

// ---------------------------------------------------------------- new invoice and numbering

void TDMFacturasAjenas::valoresNuevaFactura(db::RecordSet& f)
{
    const TAjustesEmpresa& e = Empresa();
    ViajesInsertados.clear();
    ViajesEliminados.clear();
    CodigoLinea = 1;
    CodigoVencimiento = 1;
    {
        RecalculoActivo = false;
        // Sets the flag back to true when the block ends, also when one of the writes is refused
        // with an exception. Without it a refused default could leave recalculation switched off
        // for the rest of the module's life.
        struct Vuelve {
            bool& b;
            ~Vuelve() { b = true; }
        } vuelve{RecalculoActivo};
        const QDate d = hoy();
        f.setValue(kEmpresa, sesion_->EmpresaCodigo());
        // The series goes in before the year: numera returns while the year is still null, so the
        // number is looked for once, when the year completes the pair.
        f.setValue(kSerie, e.EmpresaSerieFacturaAjena);
        f.setValue(kAno, d.year());
        f.setValue(QStringLiteral("TIPOPROVEEDOR"), e.EmpresaFacRecTipoEmisor.isEmpty() ? QVariant() : QVariant(e.EmpresaFacRecTipoEmisor));
        f.setValue(QStringLiteral("FECHA"), QDateTime(d, QTime(0, 0)));
        f.setValue(QStringLiteral("PAGADO"), QStringLiteral("F"));
        for (const char* c : {"DESCUENTO", "RE", "RETENCION"}) f.setValue(QString::fromLatin1(c), dinero(Currency()));
        f.setValue(QStringLiteral("SIITIPOFACTURA"), e.EmpresaSIIRecibidaTipoFactura);
        f.setValue(QStringLiteral("SIICLAVEREGIMENESPECIAL"), e.EmpresaSIIRecibidaClaveRegimenEspecial);
        f.setValue(QStringLiteral("INVERSIONSUJETOPASIVO"), 0);
        f.setValue(QStringLiteral("FECHARECEPCION"), d);
        f.setValue(QStringLiteral("SIIFECHAREGISTROCONTABLE"), d);
        for (const char* c : {"DOCUMENTACIONCOMPLETA", "RETENCIONIMPUESTOSINCLUIDOS", "GASTOSINFACTURA"}) f.setValue(QString::fromLatin1(c), 0);
        f.setValue(QStringLiteral("SIIINFORMAR"), 1);
        if (sesion_->Delegacion > 0) f.setValue(QStringLiteral("DELEGACION"), sesion_->Delegacion);
    }
    RecalculaImpuestos();
    // Taken after the defaults, the number and the taxes are in place, so that comparing with it
    // later shows what was changed after the record was created.
    valoresFactura_ = f.snapshot();
}

// Chooses the number after a change of year or series. Say 2023/A/40 is stored: moving it to 2024
// takes the next free number there, and moving it back to 2023 gives 40 again instead of using up
// a new one. The two flags keep it out while the key is being changed by other code.
void TDMFacturasAjenas::numera()
{
    if (CambiandoNumero || ControlandoClave) return;
    if (factura_.isNull(kAno) || factura_.asString(kSerie).isEmpty()) return;
    const bool mismoAno = db::sameValue(factura_.value(kAno), factura_.oldValue(kAno));
    const bool mismaSerie = db::sameValue(factura_.value(kSerie), factura_.oldValue(kSerie));
    // An inserted row has no stored key to go back to, so it is left to the normal numbering below
    // even when the values look unchanged.
    if (mismoAno && mismaSerie && factura_.rowStatus(factura_.currentRow()) != db::RecordSet::RowStatus::Inserted) {
        // Back to the stored year and series: the stored number, the lines and due items with it.
        if (NumeroFacOrig > 0 && factura_.asInt(kNumero) != NumeroFacOrig) factura_.setValue(kNumero, NumeroFacOrig);
        else renumera();
        return;
    }
    const int numero = SiguienteNumeroFactura();
    // The same number in another series or year: the key moved all the same.
    if (!factura_.isNull(kNumero) && factura_.asInt(kNumero) == numero) renumera();
    else factura_.setValue(kNumero, numero);
}

// Refuses an empty number or one already taken under the current year and series. The value under
// test arrives as the argument, because the field still holds the previous one during validation.
void TDMFacturasAjenas::compruebaNumero(const QVariant& nuevo)
{
    if (!editando(factura_) || ControlandoClave) return;
    if (nulo(nuevo)) {
        MensajeAviso(QStringLiteral("El número de factura no debe estar en blanco."));
        throw db::Refused();
    }
    const int cuenta = escalar(QStringLiteral("SELECT COUNT(NUMERO) FROM FACTURASAJENAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"),
                               {{"E", factura_.value(kEmpresa)}, {"A", factura_.value(kAno)}, {"S", factura_.value(kSerie)}, {"N", nuevo}})
                           .toInt();
    const bool nuevaFactura = factura_.rowStatus(factura_.currentRow()) == db::RecordSet::RowStatus::Inserted;
    // For a new invoice a single match already belongs to another invoice. For a stored one a
    // single match may be the invoice itself, and that case is sorted out next.
    bool usado = cuenta > 1 || (cuenta == 1 && nuevaFactura);
    // The match is this same invoice when number, year and series all equal the stored ones. If
    // 2023/A/40 is open and the user types 40, it is accepted; with the year already moved to
    // 2024, an existing 2024/A/40 is somebody else's and is refused.
    if (!usado && cuenta == 1)
        usado = nuevo.toInt() != NumeroFacOrig || !db::sameValue(factura_.value(kAno), factura_.oldValue(kAno))
            || !db::sameValue(factura_.value(kSerie), factura_.oldValue(kSerie));
    if (usado) {
        MensajeAviso(QStringLiteral("El número de factura indicado ya está siendo utilizado."));
        throw db::Refused();
    }
}

// Moves lines and due items to the given key, so that they stay attached to their header. The two
// sets name the year, series and number columns differently, hence the explicit names.
void TDMFacturasAjenas::cambiaClaveHijos(int ano, const QString& serie, int numero)
{
    cambiaClaveFilas(lineas_, kAno, kSerie, kNumero, ano, serie, numero);
    Bandera b(EdicionVencimientoInterna);
    cambiaClaveFilas(vencimientos_, QStringLiteral("FACRECANO"), QStringLiteral("FACRECSERIE"), QStringLiteral("FACRECNUMERO"), ano, serie, numero);
}

// Takes the lines and due items along after the header's number has changed, and then announces
// the new number. With no rows below the header there is nothing to move and no signal is sent.
void TDMFacturasAjenas::renumera()
{
    if (CambiandoNumero || ControlandoClave || factura_.isNull(kNumero)) return;
    if (lineas_.isEmpty() && vencimientos_.isEmpty()) return;
    // While this flag is set numera, preguntaAno and despuesDePostVencimiento return early, so
    // posting the moved rows neither asks for another number nor writes due item data back into
    // the header.
    Bandera b(CambiandoNumero);
    try {
        cambiaClaveHijos(int(factura_.asInt(kAno)), factura_.asString(kSerie), int(factura_.asInt(kNumero)));
        emit CambiaClave(int(factura_.asInt(kNumero)));
    } catch (const std::exception&) {
        MensajeAviso(QStringLiteral("Ha ocurrido un error cambiando el número de factura. Compruebe que no se esté "
                                    "utilizando un número existente."));
    }
}

// Warns that the issuer's invoice seems to be entered already. It informs and does not refuse, so
// the user can carry on. Nothing is searched until date, kind, code and invoice number are all
// filled in.
void TDMFacturasAjenas::avisoFacturaRepetida(const QString& campo, const QVariant& nuevo)
{
    if (!editando(factura_)) return;
    QVariantMap v{{"FECHA", factura_.value(QStringLiteral("FECHA"))}, {"ACREPROVCODIGO", factura_.value(QStringLiteral("ACREPROVCODIGO"))},
                  {"FACTURANUMERO", factura_.value(QStringLiteral("FACTURANUMERO"))}, {"TIPOPROVEEDOR", factura_.value(QStringLiteral("TIPOPROVEEDOR"))}};
    // This runs during validation, when the record still holds the old value of the field. The new
    // one is laid over it so that the search uses the combination about to exist.
    v[campo] = nuevo;
    for (const QVariant& x : v)
        if (nulo(x) || x.toString().isEmpty()) return;
    const int ano = comoFecha(v.value("FECHA")).year();
    const QList<QVariantMap> f = filas(
        QStringLiteral("SELECT ANO, SERIE, NUMERO FROM FACTURASAJENAS WHERE EMPRESA = :E AND TIPOPROVEEDOR = :T AND ACREPROVCODIGO = :C "
                       "AND FACTURANUMERO = :F AND FECHA >= :DESDE AND FECHA < :HASTA ORDER BY ANO, SERIE, NUMERO"),
        {{"E", sesion_->EmpresaCodigo()}, {"T", v.value("TIPOPROVEEDOR")}, {"C", v.value("ACREPROVCODIGO")}, {"F", v.value("FACTURANUMERO")},
         {"DESDE", QDateTime(QDate(ano, 1, 1), QTime(0, 0))}, {"HASTA", QDateTime(QDate(ano + 1, 1, 1), QTime(0, 0))}});
    if (f.isEmpty()) return;
    const bool nueva = factura_.rowStatus(factura_.currentRow()) == db::RecordSet::RowStatus::Inserted;
    const QVariantMap& p = f.first();
    // A stored invoice finds itself in the search. A single match with the current key is
    // therefore no duplicate, while a match under another key is. A new invoice, or two or more
    // matches, needs no such comparison.
    const bool otra = p.value("ANO").toInt() != factura_.asInt(kAno) || p.value("SERIE").toString() != factura_.asString(kSerie)
        || p.value("NUMERO").toInt() != factura_.asInt(kNumero);
    if (nueva || f.size() >= 2 || otra)
        MensajeInformacion(QStringLiteral("La factura ") + v.value("FACTURANUMERO").toString() + QStringLiteral(" del ")
                           + v.value("TIPOPROVEEDOR").toString() + QLatin1Char(' ') + v.value("ACREPROVCODIGO").toString()
                           + QStringLiteral(" ya ha sido introducida como ") + p.value("ANO").toString() + QLatin1Char('/')
                           + p.value("SERIE").toString() + QLatin1Char('/') + p.value("NUMERO").toString() + QLatin1Char('.'));
}

// ---------------------------------------------------------------- issuer

QVariantMap TDMFacturasAjenas::emisor()
{
    const QString tipo = factura_.asString(QStringLiteral("TIPOPROVEEDOR"));
    if (factura_.isNull(QStringLiteral("ACREPROVCODIGO"))) return {};
    QString sql;
    if (tipo == QLatin1String("Transportista"))
        sql = QStringLiteral("SELECT TIPOIRPF, FORMAPAGO, CLASEIVA, TIPOIVA, TIPOIMPUESTO, DESCUENTO, BANCOPREFERIDO, "
                             "CAST(NULL AS INTEGER) AS BANCOPROPIO, CAST(NULL AS VARCHAR(250)) AS CONCEPTOFACTURAS "
                             "FROM TRANSPORTISTAS WHERE EMPRESA = :E AND CODIGO = :C");
    else if (tipo == QLatin1String("Acreedor") || tipo == QLatin1String("Proveedor"))
        sql = QStringLiteral("SELECT TIPOIRPF, FORMAPAGO, CLASEIVA, TIPOIVA, TIPOIMPUESTO, CAST(NULL AS NUMERIC(18,4)) AS DESCUENTO, "
                             "BANCOPREFERIDO, BANCOPROPIO, CONCEPTOFACTURAS FROM PROVEEDORES WHERE EMPRESA = :E AND CODIGO = :C "
                             "AND ESACREEDOR = :A");
    else
        return {};
    const QList<QVariantMap> f = filas(sql, {{"E", sesion_->EmpresaCodigo()}, {"C", factura_.value(QStringLiteral("ACREPROVCODIGO"))},
                                             {"A", tipo == QLatin1String("Acreedor") ? 1 : 0}});
    return f.isEmpty() ? QVariantMap() : f.first();
}

// Applies the issuer's defaults to the invoice: concept, withholding, discount, payment term,
// banks, reverse charge and expense account. Values from the previous issuer are overwritten or
// cleared for the most part, so they do not linger. The dependent calculations come at the end,
// once the fields agree with each other.
void TDMFacturasAjenas::emisorCambiado()
{
    if (CambiandoEmisor) return;
    Bandera b(CambiandoEmisor);
    const TAjustesEmpresa& e = Empresa();
    const QString tipo = factura_.asString(QStringLiteral("TIPOPROVEEDOR"));
    const QVariantMap m = emisor();
    {
        // Several of the fields written below recalculate the taxes when they change.
        // Recalculation is switched off for the block and done once after it, on the complete set
        // of values.
        RecalculoActivo = false;
        struct Vuelve {
            bool& b;
            ~Vuelve() { b = true; }
        } vuelve{RecalculoActivo};
        QVariant concepto = tipo == QLatin1String("Transportista") ? QVariant(e.EmpresaSIIRecibidaDescripcionOperacion)
                                                                    : m.value(QStringLiteral("CONCEPTOFACTURAS"));
        // A missing or empty concept is stored as null, which also removes the previous issuer's
        // text.
        factura_.setValue(QStringLiteral("CONCEPTOGENERAL"), nulo(concepto) || concepto.toString().isEmpty() ? QVariant() : concepto);
        const QVariant irpf = m.value(QStringLiteral("TIPOIRPF"));
        factura_.setValue(QStringLiteral("RETENCION"), dinero(ImporteDe(irpf)));
        // The kind of withholding is filled in just when the issuer has a rate and the field is
        // still empty, so an existing choice survives a change of issuer.
        if (!nulo(irpf) && factura_.isNull(QStringLiteral("TIPORETENCION"))) factura_.setValue(QStringLiteral("TIPORETENCION"), 2);
        // The discount goes in before the payment term on purpose: a changed term runs
        // formaPagoCambiada, and if the term has its own discount for received invoices, that one
        // replaces the issuer's.
        factura_.setValue(QStringLiteral("DESCUENTO"), dinero(ImporteDe(m.value(QStringLiteral("DESCUENTO")))));
        // The issuer's payment term comes first, then whatever the invoice already has, and last
        // the company's default. A term of 0 counts as none at both ends.
        if (!nulo(m.value(QStringLiteral("FORMAPAGO"))) && m.value(QStringLiteral("FORMAPAGO")).toInt() != 0)
            factura_.setValue(QStringLiteral("FORMAPAGO"), m.value(QStringLiteral("FORMAPAGO")));
        else if (factura_.isNull(QStringLiteral("FORMAPAGO")) && e.EmpresaFormaPago != 0)
            factura_.setValue(QStringLiteral("FORMAPAGO"), e.EmpresaFormaPago);
        factura_.clear(QStringLiteral("CODIGOBANCOPROVEEDOR"));
        // Written after the payment term, whose rule may also set CODIGOBANCO; in this order the
        // bank given by the issuer prevails over the bank of the term.
        if (!nulo(m.value(QStringLiteral("BANCOPROPIO")))) factura_.setValue(QStringLiteral("CODIGOBANCO"), m.value(QStringLiteral("BANCOPROPIO")));
        if (!nulo(m.value(QStringLiteral("BANCOPREFERIDO"))))
            factura_.setValue(QStringLiteral("CODIGOBANCOPROVEEDOR"), m.value(QStringLiteral("BANCOPREFERIDO")));
        const QString clase = m.value(QStringLiteral("CLASEIVA")).toString();
        // A missing TIPOIVA does not count as zero: the rate has to be present and equal to 0. So
        // an EXP issuer with rate 0 gets the reverse charge, while one with an empty rate follows
        // the ordinary branch.
        const bool sinIva = !nulo(m.value(QStringLiteral("TIPOIVA"))) && ImporteDe(m.value(QStringLiteral("TIPOIVA"))).isZero();
        if (clase == QLatin1String("INT") || (clase == QLatin1String("EXP") && sinIva)) {
            factura_.setValue(QStringLiteral("INVERSIONSUJETOPASIVO"), 1);
            if (clase == QLatin1String("INT")) factura_.setValue(QStringLiteral("SIICLAVEREGIMENESPECIAL"), QStringLiteral("09"));
        } else {
            factura_.setValue(QStringLiteral("INVERSIONSUJETOPASIVO"), 0);
            factura_.setValue(QStringLiteral("SIICLAVEREGIMENESPECIAL"), e.EmpresaSIIRecibidaClaveRegimenEspecial);
        }
        // A creditor's single expense sub-account (a supplier's too when the company says so).
        FiltrarCuentasProveedor();
        factura_.clear(QStringLiteral("CUENTACONTABLE"));
        const bool propia = tipo == QLatin1String("Acreedor") || (tipo == QLatin1String("Proveedor") && e.EmpresaFacturaCtaGastoProv == 1);
        // The account is proposed when there is exactly one, because with several the choice is
        // the user's. The test for an open set covers the kinds and missing codes for which
        // FiltrarCuentasProveedor leaves it closed.
        if (propia && cuentas_.isOpen() && cuentas_.rowCount() == 1)
            factura_.setValue(QStringLiteral("CUENTACONTABLE"), cuentas_.valueAt(0, cuentas_.fieldIndex(QStringLiteral("CUENTA"))));
    }
    RecalculaImpuestos();
    CambiarBancosProveedor();
    // Must follow the block above, since the due date depends on issuer and payment term alike.
    CalculaVencimientos();
}

namespace {

// The issuer's rows of a detail table: of PROVEEDORES for suppliers and creditors, of
// TRANSPORTISTAS for carriers; empty for any other kind.
QString sqlDetalleEmisor(const QString& tipo, const QString& columnas, const QString& deProveedor, const QString& deTransportista)
{
    if (tipo == QLatin1String("Acreedor") || tipo == QLatin1String("Proveedor"))
        return QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = :EMPRESA AND PROVEEDOR = :CODIGO ORDER BY CODIGO").arg(columnas, deProveedor);
    if (tipo == QLatin1String("Transportista"))
        return QStringLiteral("SELECT %1 FROM %2 WHERE EMPRESA = :EMPRESA AND TRANSPORTISTA = :CODIGO ORDER BY CODIGO")
            .arg(columnas, deTransportista);
    return {};
}

} // namespace

// Reloads the list of the issuer's bank accounts. The old list is closed first, so a kind without
// a table leaves it closed instead of showing the previous issuer's banks.
void TDMFacturasAjenas::CambiarBancosProveedor()
{
    bancos_.close();
    const QString sql = sqlDetalleEmisor(factura_.asString(QStringLiteral("TIPOPROVEEDOR")), QStringLiteral("EMPRESA, CODIGO, ENTIDAD"),
                                         QStringLiteral("PROVEEDORESBANCOS"), QStringLiteral("TRANSPORTISTASBANCOS"));
    if (sql.isEmpty()) return;
    bancos_.setSelectSql(sql);
    bancos_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    bancos_.setParam(QStringLiteral("CODIGO"), factura_.value(QStringLiteral("ACREPROVCODIGO")));
    bancos_.setFetchBatch(0);
    bancos_.open(sesion_->Conexion());
}

// Reloads the issuer's accounting accounts. Without an issuer code the set stays closed, and
// emisorCambiado reads that as having no account to propose.
void TDMFacturasAjenas::FiltrarCuentasProveedor()
{
    cuentas_.close();
    if (factura_.isNull(QStringLiteral("ACREPROVCODIGO"))) return;
    const QString sql = sqlDetalleEmisor(factura_.asString(QStringLiteral("TIPOPROVEEDOR")), QStringLiteral("*"),
                                         QStringLiteral("PROVEEDORESCUENTASCONTABLES"), QStringLiteral("TRANSPORTISTASCUENTASCONTABLES"));
    if (sql.isEmpty()) return;
    cuentas_.setSelectSql(sql);
    cuentas_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    cuentas_.setParam(QStringLiteral("CODIGO"), factura_.value(QStringLiteral("ACREPROVCODIGO")));
    cuentas_.setFetchBatch(0);
    cuentas_.open(sesion_->Conexion());
}

// ---------------------------------------------------------------- dates

void TDMFacturasAjenas::preguntaAno(int ajuste, const QDate& fecha)
{
    if (CambiandoNumero || Empresa().EmpresaFacturaFechaAsientoRecibidas != ajuste || !fecha.isValid()) return;
    if (fecha.year() <= 1 || fecha.year() == factura_.asInt(kAno)) return;
    static const char* nombres[] = {"emisión", "operación", "recepción", "registro contable"};
    if (MensajePregunta(QStringLiteral("El año de la factura no coincide con el año de la fecha de ") + QString::fromUtf8(nombres[ajuste])
                            + QStringLiteral(".\r\n¿Desea cambiar el año de la factura y por lo tanto el número asignado?"), 1, true))
        factura_.setValue(kAno, fecha.year());
}

void TDMFacturasAjenas::ponPeriodoSII(const QDate& fecha)
{
    {
        // Exercise and period make sense as a pair. Writing the exercise with the adjustment
        // active would test the new year against the old period and might warn about a combination
        // nobody entered. The period is written with it active again, so the finished pair is
        // checked.
        AjustePeriodoSIIActivo = false;
        struct Vuelve {
            bool& b;
            ~Vuelve() { b = true; }
        } vuelve{AjustePeriodoSIIActivo};
        factura_.setValue(QStringLiteral("SIIEJERCICIO"), fecha.year());
    }
    // The month as two digits: a date of 15 March 2024 gives exercise 2024 and period "03".
    factura_.setValue(QStringLiteral("SIIPERIODO"), QStringLiteral("%1").arg(fecha.month(), 2, 10, QLatin1Char('0')));
}

// First link in the chain of dates: issue date, then reception, then accounting registration, then
// SII period. With the issue date moved to 10 March and reception on 5 March, reception becomes 10
// March and its own rule carries that to the registration date. An empty issue date changes
// nothing.
void TDMFacturasAjenas::fechaCambiada()
{
    const QDate fecha = comoFecha(factura_.value(QStringLiteral("FECHA")));
    if (!fecha.isValid()) return;
    preguntaAno(0, fecha);
    const QDate recepcion = comoFecha(factura_.value(QStringLiteral("FECHARECEPCION")));
    if (!recepcion.isValid() || fecha > recepcion) factura_.setValue(QStringLiteral("FECHARECEPCION"), fecha);
    // With a registration date present the period belongs to that date, and fechaRegistroCambiada
    // sets it. The issue date decides while there is none.
    if (factura_.isNull(QStringLiteral("SIIFECHAREGISTROCONTABLE"))) ponPeriodoSII(fecha);
    CalculaVencimientos();
}

void TDMFacturasAjenas::fechaRecepcionCambiada()
{
    const QDate recepcion = comoFecha(factura_.value(QStringLiteral("FECHARECEPCION")));
    // Registration follows reception even when reception is emptied. The comparison avoids writing
    // an equal value.
    if (!db::sameValue(factura_.value(QStringLiteral("SIIFECHAREGISTROCONTABLE")), factura_.value(QStringLiteral("FECHARECEPCION"))))
        factura_.setValue(QStringLiteral("SIIFECHAREGISTROCONTABLE"), comoVariante(recepcion));
    // Reception is the starting point of VTOSEGUNDOCUMENTACION, so the due dates are worked out
    // again even though the issue date is the same.
    CalculaVencimientos();
    preguntaAno(2, recepcion);
}

// Passes the registration date on to the SII period and, when the company setting is 5, to the
// operation date too. The latter then goes through its own limits, so it may end up different from
// the registration date.
void TDMFacturasAjenas::fechaRegistroCambiada()
{
    const QDate registro = comoFecha(factura_.value(QStringLiteral("SIIFECHAREGISTROCONTABLE")));
    if (!registro.isValid()) return;
    if (Empresa().EmpresaFacturaFechaOperacion == 5) factura_.setValue(QStringLiteral("FECHAOPERACION"), registro);
    ponPeriodoSII(registro);
    preguntaAno(3, registro);
}

// The operation date kept within the company's limits and, for an intra-community issuer, not
// before the first day the 349 return still takes; each change is told with a deferred warning.
QDate TDMFacturasAjenas::limitaFechaOperacion(QDate p, bool intracomunitario) const
{
    const TAjustesEmpresa& e = Empresa();
    // A limit that is not configured is replaced by an extreme date, which leaves that side open
    // and lets a single comparison serve every case.
    const QDate minimo = e.EmpresaFacturaFechaOperacionMin.isValid() ? e.EmpresaFacturaFechaOperacionMin : QDate(1, 1, 1);
    const QDate maximo = e.EmpresaFacturaFechaOperacionMax.isValid() ? e.EmpresaFacturaFechaOperacionMax : QDate(9999, 12, 31);
    if (p < minimo || p > maximo) {
        // With a maximum of 31 March 2024, a date of 5 April 2024 becomes 31 March 2024. A date
        // equal to either limit is kept.
        p = p < minimo ? minimo : maximo;
        MensajeAviso(QStringLiteral("La fecha de operación ha sido cambiada a ") + fechaCorta(p)
                     + QStringLiteral(" ya que no estaba entre los límites permitidos."));
    }
    // Applied to the date already brought within the company's limits, so one edit can produce
    // both warnings. A limit day of 0 turns this part off.
    if (e.EmpresaFacturaFechaOperacionLimite349 > 0 && intracomunitario) {
        const QDate inicio = InicioPeriodo349(hoy(), e.EmpresaFacturaFechaOperacionLimite349);
        if (inicio > p) {
            p = inicio;
            MensajeAviso(QStringLiteral("La fecha de operación ha sido cambiada a ") + fechaCorta(p)
                         + QStringLiteral(" ya que el emisor es intracomunitario y el día límite para incluir facturas en el 349 es el ")
                         + QString::number(e.EmpresaFacturaFechaOperacionLimite349) + QLatin1Char('.'));
        }
    }
    return p;
}

// Brings a newly entered operation date within its limits and tells listeners through the signal
// if it had to move. An emptied date is left alone.
void TDMFacturasAjenas::fechaOperacionCambiada()
{
    if (AjustandoFechas || factura_.isNull(QStringLiteral("FECHAOPERACION"))) return;
    const QDate antes = comoFecha(factura_.value(QStringLiteral("FECHAOPERACION")));
    QDate p = antes;
    {
        // Writing the corrected date would call this same rule again; the flag stops that.
        // ajustaPeriodoSII honours it as well.
        Bandera b(AjustandoFechas);
        // The setting is tested first so that the issuer is queried just when the 349 limit is in
        // use.
        const bool intracomunitario = Empresa().EmpresaFacturaFechaOperacionLimite349 > 0
            && emisor().value(QStringLiteral("CLASEIVA")).toString() == QLatin1String("INT");
        p = limitaFechaOperacion(p, intracomunitario);
        if (p != antes) {
            factura_.setValue(QStringLiteral("FECHAOPERACION"), p);
            emit FechaOperacionAjustada(p);
        }
    }
    // Asked with the final date, after any correction, so the question refers to the year the
    // invoice will really carry.
    preguntaAno(1, p);
}

// The list's operation date edited in place: the same limits, with the row's issuer.
void TDMFacturasAjenas::fechaOperacionListaCambiada()
{
    if (AjustandoFechasLista || grid_.isNull(QStringLiteral("FECHAOPERACION"))) return;
    const QDate antes = comoFecha(grid_.value(QStringLiteral("FECHAOPERACION")));
    bool intracomunitario = false;
    if (Empresa().EmpresaFacturaFechaOperacionLimite349 > 0) {
        const QString tipo = grid_.asString(QStringLiteral("TIPOPROVEEDOR"));
        const QString tabla = tipo == QLatin1String("Transportista") ? QStringLiteral("TRANSPORTISTAS")
            : (tipo == QLatin1String("Acreedor") || tipo == QLatin1String("Proveedor")) ? QStringLiteral("PROVEEDORES")
                                                                                       : QString();
        if (!tabla.isEmpty() && !grid_.isNull(QStringLiteral("ACREPROVCODIGO"))) {
            db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
            db::Query q(t, QStringLiteral("SELECT CLASEIVA FROM %1 WHERE EMPRESA = :E AND CODIGO = :C").arg(tabla));
            q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("C"), grid_.asInt(QStringLiteral("ACREPROVCODIGO")));
            q.execute();
            intracomunitario = q.next() && q.field(0).asString().trimmed() == QLatin1String("INT");
            q.close();
            t.commit();
        }
    }
    const QDate p = limitaFechaOperacion(antes, intracomunitario);
    if (p == antes) return;
    Bandera b(AjustandoFechasLista);
    grid_.setValue(QStringLiteral("FECHAOPERACION"), p);
}

// Keeps the pair of exercise and period within the company's minimum and maximum. It waits until
// both are filled in, because half a pair cannot be compared with the limits.
void TDMFacturasAjenas::ajustaPeriodoSII()
{
    if (AjustandoFechas || !AjustePeriodoSIIActivo) return;
    if (factura_.isNull(QStringLiteral("SIIEJERCICIO")) || factura_.isNull(QStringLiteral("SIIPERIODO"))) return;
    const TAjustesEmpresa& e = Empresa();
    int ejercicio = int(factura_.asInt(QStringLiteral("SIIEJERCICIO")));
    QString periodo = factura_.asString(QStringLiteral("SIIPERIODO"));
    // The local copies are adjusted in place, and the result says whether anything had to change;
    // if not, the record is left untouched.
    if (!LimitaPeriodoSII(ejercicio, periodo, {e.EmpresaSIIEjercicioMin, e.EmpresaSIIEjercicioMax, e.EmpresaSIIPeriodoMin, e.EmpresaSIIPeriodoMax}))
        return;
    {
        // Both writes happen under the flag, otherwise the first would start this rule again with
        // the new exercise and the old period.
        Bandera b(AjustandoFechas);
        factura_.setValue(QStringLiteral("SIIEJERCICIO"), ejercicio);
        factura_.setValue(QStringLiteral("SIIPERIODO"), periodo);
    }
    MensajeAviso(avisoPeriodoSIIAjustado(e));
    emit PeriodoSIIAjustado(ejercicio, periodo);
}

// Last checks before the header is posted. Posts made while the accounting entry is being saved or
// the key is being handled skip them. The due items are brought up to date here once more, and a
// sum that differs from the total stops the post.
void TDMFacturasAjenas::antesDePostFactura()
{
    if (GuardandoAsiento || ControlandoClave) return;
    if (Empresa().EmpresaFacturaDelegacionObligatoria && factura_.asInt(QStringLiteral("DELEGACION")) == 0) {
        MensajeAviso(QStringLiteral("No se puede aceptar una factura recibida sin delegación especificada."));
        throw db::Refused();
    }
    SincronizaVencimientos(true);
}

// ---------------------------------------------------------------- due dates

QVariantMap TDMFacturasAjenas::formaPago(int codigo)
{
    QVariantMap m;
    if (codigo == 0) return m;
    const QList<QVariantMap> f = filas(QStringLiteral("SELECT BANCO, PORCENTAJEDTORECIBIDAS, MEDIOPAGO, DIASVENCIMIENTO "
                                                      "FROM FORMAPAGO WHERE EMPRESA = :E AND CODIGO = :C"),
                                       {{"E", sesion_->EmpresaCodigo()}, {"C", codigo}});
    return f.isEmpty() ? m : f.first();
}

// A payment term brings its bank and its discount for received invoices, each replacing the
// invoice's value when the term defines it. The due dates are recalculated even if the term is
// missing, since the earlier ones belonged to another term.
void TDMFacturasAjenas::formaPagoCambiada()
{
    const QVariantMap fp = formaPago(int(factura_.asInt(QStringLiteral("FORMAPAGO"))));
    if (!fp.isEmpty()) {
        if (!nulo(fp.value(QStringLiteral("BANCO")))) factura_.setValue(QStringLiteral("CODIGOBANCO"), fp.value(QStringLiteral("BANCO")));
        if (!nulo(fp.value(QStringLiteral("PORCENTAJEDTORECIBIDAS"))))
            factura_.setValue(QStringLiteral("DESCUENTO"), dinero(ImporteDe(fp.value(QStringLiteral("PORCENTAJEDTORECIBIDAS")))));
    }
    CalculaVencimientos();
}

// Works out three dates with one rule: the effective due date and the one according to the invoice
// start from the issue date, the one according to the documentation from reception. An empty
// starting date gives a null due date. Writing FECHAVENCIMIENTO also refreshes the automatic due
// item through its change rule.
void TDMFacturasAjenas::CalculaVencimientos()
{
    const QString tipo = factura_.asString(QStringLiteral("TIPOPROVEEDOR"));
    const int codigo = int(factura_.asInt(QStringLiteral("ACREPROVCODIGO")));
    const int fp = int(factura_.asInt(QStringLiteral("FORMAPAGO")));
    auto vence = [&](const QDate& desde) -> QVariant {
        if (!desde.isValid()) return {};
        if (TDMPrincipal* dm = DMPrincipal()) return dm->CalculaVencimientoRecibida(tipo, codigo, fp, desde);
        // Without the shared lookups: the payment term's days from the date.
        return desde.addDays(formaPago(fp).value(QStringLiteral("DIASVENCIMIENTO")).toInt());
    };
    const QDate fecha = comoFecha(factura_.value(QStringLiteral("FECHA")));
    const QDate recepcion = comoFecha(factura_.value(QStringLiteral("FECHARECEPCION")));
    factura_.setValue(QStringLiteral("FECHAVENCIMIENTO"), vence(fecha));
    factura_.setValue(QStringLiteral("VTOSEGUNFACTURA"), vence(fecha));
    factura_.setValue(QStringLiteral("VTOSEGUNDOCUMENTACION"), recepcion.isValid() ? vence(recepcion) : QVariant());
}

// Keeps a single automatic due item equal to the header. With no items one is created; a sole item
// with MODIFICADO at 0 is rewritten; one edited by the user, or several, are left as they are.
// Nothing happens without an invoice number or while an item is being edited.
void TDMFacturasAjenas::SincronizaVencimientos(bool mostrarError)
{
    if (SincronizandoVencimientos || !vencimientos_.isOpen() || factura_.isNull(kNumero)
        || vencimientos_.state() != db::RecordSet::State::Browse)
        return;
    // Posting the item can write the header's due date, whose rule calls this method again; the
    // flag cuts that loop.
    Bandera b(SincronizandoVencimientos);
    bool automatico = false;
    if (vencimientos_.isEmpty()) {
        CodigoVencimiento = 1;
        vencimientos_.append();
        automatico = true;
    } else if (vencimientos_.rowCount() == 1) {
        vencimientos_.moveTo(0);
        if (vencimientos_.asInt(QStringLiteral("MODIFICADO")) == 0) {
            // Marks the edit as the program's own, so that antesDePostVencimiento does not set
            // MODIFICADO. Were it set, the item would count as the user's and stop following the
            // header. The flag is cleared by that same method when the item is posted.
            EdicionVencimientoInterna = true;
            vencimientos_.edit();
            automatico = true;
        }
    }
    if (automatico) {
        const QVariantMap fp = formaPago(int(factura_.asInt(QStringLiteral("FORMAPAGO"))));
        vencimientos_.setValue(QStringLiteral("VTOTEORICO"), comoVariante(comoFecha(factura_.value(QStringLiteral("FECHAVENCIMIENTO")))));
        vencimientos_.setValue(QStringLiteral("VTOREAL"), comoVariante(comoFecha(factura_.value(QStringLiteral("FECHAPAGO")))));
        vencimientos_.setValue(QStringLiteral("IMPORTE"), dinero(factura_.asCurrency(QStringLiteral("TOTAL"))));
        // Despite the shared name, the item's FORMAPAGO holds the payment instrument of the term,
        // while the header's holds the term itself. The calculated names of the item rely on this.
        if (!nulo(fp.value(QStringLiteral("MEDIOPAGO")))) vencimientos_.setValue(QStringLiteral("FORMAPAGO"), fp.value(QStringLiteral("MEDIOPAGO")));
        if (!nulo(fp.value(QStringLiteral("DIASVENCIMIENTO"))))
            vencimientos_.setValue(QStringLiteral("PLAZOPAGO"), fp.value(QStringLiteral("DIASVENCIMIENTO")));
        vencimientos_.setValue(QStringLiteral("BANCO"), factura_.value(QStringLiteral("CODIGOBANCO")));
        vencimientos_.post();
    }
    // Adds up all the items, automatic or not. The comparison is exact: with a total of 121.00,
    // items of 60.50 and 60.00 add up to 120.50 and the post is refused.
    Currency suma;
    const int cImporte = vencimientos_.fieldIndex(QStringLiteral("IMPORTE"));
    for (int i = 0; i < vencimientos_.rowCount(); ++i) suma += ImporteDe(vencimientos_.valueAt(i, cImporte));
    if (mostrarError && suma != factura_.asCurrency(QStringLiteral("TOTAL"))) {
        MensajeAviso(QStringLiteral("La suma de los vencimientos no coincide con el total.\r\nRevise los importes de los vencimientos."));
        throw db::Refused();
    }
}

// Marks an item as modified when the user has really changed one of its values; an edit posted
// with nothing changed leaves it automatic. Newly inserted items are not marked here.
void TDMFacturasAjenas::antesDePostVencimiento(db::RecordSet& v)
{
    struct Limpia {
        bool& b;
        // The flag covers one post. Clearing it in a destructor makes that hold on every way out,
        // so the user's next edit is recognised as such.
        ~Limpia() { b = false; }
    } limpia{EdicionVencimientoInterna};
    if (v.state() == db::RecordSet::State::Edit && !EdicionVencimientoInterna && !v.changedFields(valoresVencimiento_).isEmpty())
        v.setValue(QStringLiteral("MODIFICADO"), 1);
}

// Carries the summary of the due items back to the header: due date, payment date and bank.
// Missing values are passed over, so emptying a date in an item does not empty the header's. Equal
// values are not written, which spares the header's change rules.
void TDMFacturasAjenas::despuesDePostVencimiento()
{
    valoresVencimiento_.clear();
    if (!editando(factura_) || CambiandoNumero) return;
    const auto [teorico, real, banco] = resumenVencimientos(vencimientos_);
    if (teorico.isValid() && teorico != comoFecha(factura_.value(QStringLiteral("FECHAVENCIMIENTO"))))
        factura_.setValue(QStringLiteral("FECHAVENCIMIENTO"), teorico);
    if (real.isValid() && real != comoFecha(factura_.value(QStringLiteral("FECHAPAGO")))) factura_.setValue(QStringLiteral("FECHAPAGO"), real);
    if (banco > 0 && banco != factura_.asInt(QStringLiteral("CODIGOBANCO"))) factura_.setValue(QStringLiteral("CODIGOBANCO"), banco);
}

void TDMFacturasAjenas::NuevoVencimiento()
{
    // The new-record rule fills in the invoice key and the next code. The row is left in insertion
    // for the user to complete, and SincronizaVencimientos stays out until it is posted or
    // cancelled.
    vencimientos_.append();
}

bool TDMFacturasAjenas::EliminaVencimiento()
{
    return eliminaVencimiento(vencimientos_);
}
