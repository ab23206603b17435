// The invoices data module's datasets and the rules bound to their fields: numbering and
// renumbering, the number check, the date, SII period, operation date and branch rules, the
// lines' amounts and tax type, totals, VAT rates, the currency pair and the due items.
#include "sales/DModFacturas.h"

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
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
#include "sales/PeriodoSII.h"
#include "base/UtilidadesTextos.h"

using namespace facturas;

namespace {

// Fields whose change makes configuraLineas recalculate the line's amount. The list is built on
// the first call and shared afterwards.
const QStringList& camposImporteLinea()
{
    static const QStringList campos{"UNIDADES", "PRECIO", "DESCUENTO", "SEGURO", "TIPOUNIDADES"};
    return campos;
}

} // namespace

// ---------------------------------------------------------------- configuration

// Read each time: a customer whose class changed since the invoice was made shows it.
QString TDMFacturas::claseIvaCliente(int cliente)
{
    // Runs in a short transaction of its own, apart from the one the module works in. A customer
    // that is not found gives an empty string, the same as one with no class.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT CLASEIVA FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bind(QStringLiteral("C"), cliente);
    q.execute();
    const QString clase = q.next() ? q.field(0).asString().trimmed() : QString();
    q.close();
    t.commit();
    return clase;
}

// Sets up the header and binds its rules, which set one another off: a new year or series asks for
// a number, the number proposes a date, and the date sets the SII period and the due dates. The
// boolean flags tested in the handlers cut these chains where they would loop, so check them
// before adding a setValue to a rule.
void TDMFacturas::configuraFactura()
{
    factura_.setSelectSql(QStringLiteral("SELECT * FROM FACTURAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE "
                                         "AND NUMERO = :NUMERO"));
    // The query's SELECT * still reads the excluded columns; they are just kept out of the list of
    // columns to write.
    factura_.setUpdateTable(QStringLiteral("FACTURAS"), {kEmpresa, kAno, kSerie, kNumero},
                            columnasTabla(sesion_->Conexion(), QStringLiteral("FACTURAS"),
                                          {"VIAJES", "VIAJESINCIDENCIAS", "VIAJESINCIDENCIASPDTES", "VIAJESREFERENCIAS",
                                           "VEHICULOSVIAJES", "REMOLQUES", "USUARIOPPALVIAJES", "USUARIOSVIAJES",
                                           facturas::kImporteCobrado}));
    // Entry numbers, payment and filing states are the program's own: no conflict unless changed
    // here; the collected amount is the database's (a collection saved meanwhile is no conflict).
    db::checkWholeRecord(factura_, {facturas::kImporteCobrado, QStringLiteral("ASIENTO"), QStringLiteral("ASIENTOCOBRO"), QStringLiteral("PAGADO"), QStringLiteral("FECHACOBRO"), QStringLiteral("CUENTABANCO"), QStringLiteral("FECHAENVIO"), QStringLiteral("SIIMENSAJE"), QStringLiteral("SIIESTADOREGISTRO"), QStringLiteral("SIIENVIO"), QStringLiteral("SIICSV")});
    // A post stays in memory until the cached changes are applied, so the whole invoice can be
    // edited and then written or dropped as one.
    factura_.setCachedUpdates(true);
    factura_.setFetchBatch(0);
    // The exchange rate lives only in memory.
    factura_.addField({QStringLiteral("CAMBIODIVISA"), db::FieldType::Currency, 0, 4});

    factura_.onNewRecord([this](db::RecordSet& f) { valoresNuevaFactura(f); });
    factura_.onChange(kAno, [this](db::RecordSet&) { numera(); });
    factura_.onChange(kSerie, [this](db::RecordSet&) { numera(); });
    factura_.onValidate(kNumero, [this](db::RecordSet&, const QVariant& v) { compruebaNumero(v); });
    factura_.onChange(kNumero, [this](db::RecordSet&) { renumera(); });
    // Entries already generated belong to the invoice's year. Refusing at validation stops the
    // change before numera would look for a number in the new year.
    factura_.onValidate(kAno, [](db::RecordSet& f, const QVariant&) {
        if (!f.isNull(QStringLiteral("ASIENTO")) || !f.isNull(QStringLiteral("ASIENTOCOBRO"))) {
            MensajeAviso(QStringLiteral("La factura tiene asientos generados que deben ser eliminados antes de cambiar de ejercicio."));
            throw db::Refused();
        }
    });
    factura_.onValidate(QStringLiteral("FECHA"), [this](db::RecordSet&, const QVariant& v) { compruebaCorrelacion(v); });
    factura_.onChange(QStringLiteral("FECHA"), [this](db::RecordSet&) { fechaCambiada(); });
    factura_.onChange(QStringLiteral("FECHAOPERACION"), [this](db::RecordSet&) { fechaOperacionCambiada(); });
    for (const char* campo : {"SIIEJERCICIO", "SIIPERIODO"})
        factura_.onChange(QString::fromLatin1(campo), [this, campo](db::RecordSet& f) {
            // AjustaPeriodoSII writes these same two fields, and the flag keeps its writes from
            // coming back in here. A field being emptied is left alone.
            if (CambiandoCampo || f.isNull(QString::fromLatin1(campo))) return;
            Bandera b(CambiandoCampo);
            AjustaPeriodoSII();
        });
    factura_.onChange(QStringLiteral("DESCUENTO"), [this](db::RecordSet& f) {
        if (f.state() != db::RecordSet::State::Browse) CalculaTotales();
    });
    for (const char* campo : {"RE", "IRPF"})
        factura_.onChange(QString::fromLatin1(campo), [this](db::RecordSet&) { CalculaTotales(); });
    for (const char* campo : {"FORMAPAGO", "ENVIODOCUMENTACION"})
        factura_.onChange(QString::fromLatin1(campo), [this](db::RecordSet&) { formaPagoCambiada(); });
    factura_.onChange(QStringLiteral("FECHAVENCIMIENTO"), [this](db::RecordSet&) { SincronizaVencimientos(false); });
    factura_.onChange(QStringLiteral("TOTALDIVISA"), [this](db::RecordSet&) { divisaCambiada(true); });
    factura_.onChange(QStringLiteral("CAMBIODIVISA"), [this](db::RecordSet&) { divisaCambiada(false); });
    factura_.onChange(QStringLiteral("OBSERVACIONES"), [](db::RecordSet& f) {
        // Text made of blanks only is stored as null. The null test also ends the rule once the
        // field has been cleared.
        if (!f.isNull(QStringLiteral("OBSERVACIONES")) && f.asString(QStringLiteral("OBSERVACIONES")).trimmed().isEmpty())
            f.clear(QStringLiteral("OBSERVACIONES"));
    });
    for (const char* campo : {"ANOFACTRELACIONADA", "SERIEFACTRELACIONADA", "NUMEROFACTRELACIONADA"})
        factura_.onChange(QString::fromLatin1(campo), [this](db::RecordSet& f) {
            // Both values start as null, so an incomplete key or an invoice that is not found
            // empties the related period instead of leaving that of a previous reference.
            QVariant ejercicio, periodo;
            // The key's three parts are typed one at a time, so the lookup waits until all of them
            // are present.
            if (!f.isNull(QStringLiteral("ANOFACTRELACIONADA")) && !f.isNull(QStringLiteral("SERIEFACTRELACIONADA"))
                && !f.isNull(QStringLiteral("NUMEROFACTRELACIONADA"))) {
                db::Query q(transaccion(), QStringLiteral("SELECT SIIEJERCICIO, SIIPERIODO FROM FACTURAS WHERE EMPRESA = :E "
                                                          "AND ANO = :A AND SERIE = :S AND NUMERO = :N"));
                q.bindVariant(QStringLiteral("E"), f.value(kEmpresa)).bindVariant(QStringLiteral("A"), f.value(QStringLiteral("ANOFACTRELACIONADA")))
                    .bindVariant(QStringLiteral("S"), f.value(QStringLiteral("SERIEFACTRELACIONADA")))
                    .bindVariant(QStringLiteral("N"), f.value(QStringLiteral("NUMEROFACTRELACIONADA")));
                q.execute();
                // A related invoice with no SII year gives no period either: the two are copied
                // together or not at all.
                if (q.next() && !q.field(0).isNull()) {
                    ejercicio = q.field(0).asVariant();
                    periodo = q.field(1).asVariant();
                }
                q.close();
            }
            Bandera b(CambiandoCampo);
            f.setValue(QStringLiteral("RELACIONADAEJERCICIO"), ejercicio);
            f.setValue(QStringLiteral("RELACIONADAPERIODO"), periodo);
        });
    factura_.onBeforePost([this](db::RecordSet&) { antesDePostFactura(); });
    factura_.onValidate(QStringLiteral("CLICODIGO"), [this](db::RecordSet&, const QVariant& v) {
        // A true answer from AvisoClienteFactura refuses the customer, and the field keeps its old
        // value. With the check switched off, no customer, or no main module available, the value
        // goes through.
        if (!ComprobarAvisoCliente || nulo(v)) return;
        bool autorizado = false;
        if (TDMPrincipal* dm = DMPrincipal(); dm && dm->AvisoClienteFactura(v.toInt(), autorizado, ComprobarRiesgoCliente))
            throw db::Refused();
    });
    factura_.onChange(QStringLiteral("CLICODIGO"), [this](db::RecordSet&) { clienteCambiado(); });
    factura_.onChange(QStringLiteral("DELEGACION"), [this](db::RecordSet&) { direccionEnvioCambiada(); });

    factura_.addCalculatedField({QStringLiteral("CODFACTURACOMPLETO"), db::FieldType::String, 40}, {kAno, kSerie, kNumero},
                                [this](const db::RecordSet& f) {
                                    // Without a number there is no code to show, so a new invoice
                                    // reads null until numera has run.
                                    if (f.isNull(kNumero)) return QVariant();
                                    return QVariant(CodigoFactura(Empresa(), int(f.asInt(kAno)), f.asString(kSerie), int(f.asInt(kNumero))));
                                });
    // The customer's VAT class: a field the accounting entry carries.
    factura_.addCalculatedField({QStringLiteral("CLICLASEIVA"), db::FieldType::String, 3}, {QStringLiteral("CLICODIGO")},
                                [this](const db::RecordSet& f) {
                                    if (f.isNull(QStringLiteral("CLICODIGO"))) return QVariant(QString());
                                    return QVariant(claseIvaCliente(int(f.asInt(QStringLiteral("CLICODIGO")))));
                                });
    factura_.addCalculatedField({QStringLiteral("CPPOBLACION"), db::FieldType::String, 200},
                                {QStringLiteral("CLICODIGOPOSTAL"), QStringLiteral("CLILOCALIDAD")}, [](const db::RecordSet& f) {
                                    return QVariant(f.asString(QStringLiteral("CLICODIGOPOSTAL")) + QLatin1Char(' ')
                                                    + f.asString(QStringLiteral("CLILOCALIDAD")));
                                });
    factura_.addCalculatedField({QStringLiteral("RELACIONADAPERIODOCOMPLETO"), db::FieldType::String, 7},
                                {QStringLiteral("RELACIONADAEJERCICIO"), QStringLiteral("RELACIONADAPERIODO")},
                                [](const db::RecordSet& f) {
                                    // Year 2024 and period "03" give "2024-03", which fills the
                                    // seven characters of the field. Half a period is not shown.
                                    if (f.isNull(QStringLiteral("RELACIONADAEJERCICIO")) || f.isNull(QStringLiteral("RELACIONADAPERIODO")))
                                        return QVariant();
                                    return QVariant(f.asString(QStringLiteral("RELACIONADAEJERCICIO")) + QLatin1Char('-')
                                                    + f.asString(QStringLiteral("RELACIONADAPERIODO")));
                                });
}

// Prepares the lines with their trip data, the defaults of a new line and the rules that carry a
// change from a line up to the header: an edited field recalculates the line's amount, and posting
// the line recalculates the invoice.
void TDMFacturas::configuraLineas()
{
    // The 'TRANSPORTE' test sits in the joins and not in the WHERE, so lines of other origins stay
    // in the result with null trip columns. Besides the invoice's key the query needs
    // CLIENTESEMPRESA, the company under which the customers are filed, which may not be the
    // invoice's.
    lineas_.setSelectSql(QStringLiteral(
        "SELECT L.*, %1 FROM FACTURASLINEAS L "
        "LEFT JOIN VIAJES V ON L.TIPOALBARAN = 'TRANSPORTE' AND V.EMPRESA = L.EMPRESA AND V.ANO = L.ALBANO AND V.CODIGO = L.ALBNUMERO "
        "LEFT JOIN VIAJESLINEAS VL ON L.TIPOALBARAN = 'TRANSPORTE' AND VL.EMPRESA = L.EMPRESA AND VL.ANO = L.ALBANO "
        "AND VL.CODVIAJE = L.ALBNUMERO AND VL.NUMEROLINEA = L.ALBNUMEROLINEA "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :CLIENTESEMPRESA AND C.CODIGO = V.CODCLIENTE "
        "WHERE L.EMPRESA = :EMPRESA AND L.ANO = :ANO AND L.SERIE = :SERIE AND L.NUMERO = :NUMERO "
        "ORDER BY L.EMPRESA, L.ANO, L.SERIE, L.NUMERO, L.CODIGOLINEA").arg(columnasViajeLinea()));
    // Only columns of FACTURASLINEAS are given for writing; the joined trip columns are there to
    // be read.
    lineas_.setUpdateTable(QStringLiteral("FACTURASLINEAS"), {kEmpresa, kAno, kSerie, kNumero, QStringLiteral("CODIGOLINEA")},
                           columnasTabla(sesion_->Conexion(), QStringLiteral("FACTURASLINEAS")));
    lineas_.setCachedUpdates(true);
    lineas_.setFetchBatch(0);
    lineas_.onNewRecord([this](db::RecordSet& l) {
        // The key is copied from the header as it stands now; if the header's key changes later,
        // cambiaClaveHijos brings the lines along.
        for (const QString& c : {kEmpresa, kAno, kSerie, kNumero}) l.setValue(c, factura_.value(c));
        l.setValue(QStringLiteral("UNIDADES"), 1);
        // The counter gives both the line's code and its place in the order, and moves on at once:
        // the first line of a new invoice gets 1 in both, the next gets 2.
        l.setValue(QStringLiteral("CODIGOLINEA"), CodigoLinea);
        l.setValue(QStringLiteral("IMPRIMIBLE"), 1);
        l.setValue(QStringLiteral("ORDEN"), CodigoLinea);
        l.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
        l.setValue(QStringLiteral("SEGURO"), dinero(Currency()));
        l.setValue(QStringLiteral("SUPLIDO"), 0);
        ++CodigoLinea;
        // The customer's tax, else the company's.
        QVariant tipoImpuesto, tipoIva;
        if (!factura_.isNull(QStringLiteral("CLICODIGO"))) {
            db::Query q(transaccion(), QStringLiteral("SELECT TIPOIMPUESTO, TIPOIVA FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
            q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bindVariant(QStringLiteral("C"), factura_.value(QStringLiteral("CLICODIGO")));
            q.execute();
            if (q.next()) {
                tipoImpuesto = q.field(0).asVariant();
                // Null and 0 mean different things. A customer with rate 0 keeps it, while a null
                // leaves tipoIva unset, so that the company's rate is used below.
                if (!q.field(1).isNull()) tipoIva = dinero(ImporteDe(q.field(1).asVariant()));
            }
            q.close();
        }
        l.setValue(QStringLiteral("TIPOIMPUESTO"), nulo(tipoImpuesto) ? QVariant(Empresa().TipoImpuesto) : tipoImpuesto);
        l.setValue(QStringLiteral("TIPOIVA"), nulo(tipoIva) ? dinero(Empresa().TipoIVA) : tipoIva);
    });
    for (const QString& campo : camposImporteLinea())
        lineas_.onChange(campo, [this](db::RecordSet& l) {
            // Values that change outside an edit are left as they are.
            if (l.state() != db::RecordSet::State::Browse) CalculaImporteLinea(l, TAjustesFactura::DeEmpresa(Empresa()));
        });
    lineas_.onBeforePost([this](db::RecordSet& l) {
        // The header's first tax type stands for the whole invoice. With two lines of type 1,
        // posting one as type 2 is refused; when there is a single line it may change type, since
        // no other line disagrees. A header with no type yet accepts any.
        const int tipo1 = int(factura_.asInt(QStringLiteral("TIPOIMPUESTO1")));
        if (tipo1 >= 1 && l.asInt(QStringLiteral("TIPOIMPUESTO")) != tipo1 && l.rowCount() > 1) {
            MensajeAviso(QStringLiteral("No se permite más de un tipo de impuesto por factura."));
            throw db::Refused();
        }
    });
    // Each posted line refreshes the header. Code that walks the lines without wanting this must
    // switch the rules off, as cambiaClaveFilas does.
    lineas_.onAfterPost([this](db::RecordSet&) { CalculaTotales(); });

    camposCalculadosLinea(lineas_, false);
}

// Due items follow the invoice in two directions: the header fills an item that nobody has edited
// by hand, and a posted item passes its dates and bank back to the header.
void TDMFacturas::configuraVencimientos()
{
    vencimientos_.setSelectSql(QStringLiteral("SELECT * FROM FACVENCIMIENTO WHERE EMPRESA = :EMPRESA AND FACANO = :ANO "
                                              "AND FACSERIE = :SERIE AND FACNUMERO = :NUMERO ORDER BY CODIGOVENCIMIENTO"));
    // The invoice's key has other names in this table, FACANO, FACSERIE and FACNUMERO, though the
    // query's parameters are the header's. Code that copies or compares keys has to map them.
    vencimientos_.setUpdateTable(QStringLiteral("FACVENCIMIENTO"), {kEmpresa, QStringLiteral("FACANO"), QStringLiteral("FACSERIE"),
                                                                   QStringLiteral("FACNUMERO"), QStringLiteral("CODIGOVENCIMIENTO")},
                                 columnasTabla(sesion_->Conexion(), QStringLiteral("FACVENCIMIENTO")));
    vencimientos_.setCachedUpdates(true);
    vencimientos_.setFetchBatch(0);
    vencimientos_.onNewRecord([this](db::RecordSet& v) {
        v.setValue(kEmpresa, factura_.value(kEmpresa));
        v.setValue(QStringLiteral("FACANO"), factura_.value(kAno));
        v.setValue(QStringLiteral("FACSERIE"), factura_.value(kSerie));
        v.setValue(QStringLiteral("FACNUMERO"), factura_.value(kNumero));
        // The item takes the counter's current value and the counter then advances, so codes do
        // not repeat within the session.
        v.setValue(QStringLiteral("CODIGOVENCIMIENTO"), CodigoVencimiento++);
        // A starting value only: SincronizaVencimientos writes it again for an item it manages.
        v.setValue(QStringLiteral("VTOTEORICO"), factura_.value(QStringLiteral("FECHAVENCIMIENTO")));
        for (const char* c : {"NONEGOCIADO", "COMPROBADO", "MODIFICADO", "INFORMARVENCIMIENTOCLIENTE"}) v.setValue(QString::fromLatin1(c), 0);
    });
    // The item's values when editing or inserting began.
    connect(&vencimientos_, &db::RecordSet::stateChanged, this, [this](db::RecordSet::State s) {
        // antesDePostVencimiento compares the row with this snapshot to know what changed, so it
        // has to be taken before the first value is altered.
        if (s == db::RecordSet::State::Edit || s == db::RecordSet::State::Insert) valoresVencimiento_ = vencimientos_.snapshot();
    });
    vencimientos_.onBeforePost([this](db::RecordSet& v) { antesDePostVencimiento(v); });
    vencimientos_.onAfterPost([this](db::RecordSet&) { despuesDePostVencimiento(); });
    // Counts days from the expected date to the real one: due on 10 March and paid on the 15th
    // gives 5, and an early payment gives a negative number. With either date missing there is no
    // delay to show, which is not the same as 0.
    vencimientos_.addCalculatedField({QStringLiteral("VTODEMORA"), db::FieldType::Integer},
                                     {QStringLiteral("VTOTEORICO"), QStringLiteral("VTOREAL")}, [](const db::RecordSet& v) {
                                         const QDate teorico = comoFecha(v.value(QStringLiteral("VTOTEORICO")));
                                         const QDate real = comoFecha(v.value(QStringLiteral("VTOREAL")));
                                         if (!teorico.isValid() || !real.isValid()) return QVariant();
                                         return QVariant(qint64(teorico.daysTo(real)));
                                     });
}

// ---------------------------------------------------------------- new invoice and numbering

void TDMFacturas::valoresNuevaFactura(db::RecordSet& f)
{
    // Fills the defaults of a new invoice. The order matters, because several of these assignments
    // fire header rules that read the values set before them.
    const TAjustesEmpresa& e = Empresa();
    ViajesInsertados.clear();
    ViajesEliminados.clear();
    // New lines and due items take their codes from these counters, so they restart with each
    // invoice.
    CodigoLinea = 1;
    CodigoVencimiento = 1;
    f.setValue(kEmpresa, sesion_->EmpresaCodigo());
    // The year goes before the series. numera does nothing while the series is empty, so the
    // number is asked for once, when both parts are known.
    f.setValue(kAno, EjercicioNuevaFactura());
    f.setValue(kSerie, e.EmpresaSerieTransporte);   // numbers the invoice, and the number dates it
    f.setValue(QStringLiteral("PAGADO"), QStringLiteral("F"));
    f.setValue(QStringLiteral("ENTREGADA"), 0);
    {
        Bandera b(FacturandoMultiples);   // no totals while the defaults go in
        // CalculaTotales returns at once while Recalcular is false; otherwise the discount, RE and
        // IRPF would each set off a calculation. The previous value is put back, not simply true,
        // in case the caller had already switched it off.
        const bool recalcular = Recalcular;
        Recalcular = false;
        f.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
        f.setValue(QStringLiteral("RE"), dinero(Currency()));
        f.setValue(QStringLiteral("IRPF"), dinero(e.EmpresaIRPF));
        Recalcular = recalcular;
    }
    // A company without a main bank has 0 here, and the field then stays as it was.
    if (e.EmpresaBancoPrincipal != 0) f.setValue(QStringLiteral("CUENTABANCO"), e.EmpresaBancoPrincipal);
    if (!e.EmpresaSIIEmitidaTipoFactura.isEmpty()) f.setValue(QStringLiteral("SIITIPOFACTURA"), e.EmpresaSIIEmitidaTipoFactura);
    if (!e.EmpresaSIIEmitidaClaveRegimenEspecial.isEmpty())
        f.setValue(QStringLiteral("SIICLAVEREGIMENESPECIAL"), e.EmpresaSIIEmitidaClaveRegimenEspecial);
    if (!e.EmpresaSIIEmitidaDescripcionOperacion.isEmpty())
        f.setValue(QStringLiteral("SIIDESCRIPCIONOPERACION"), e.EmpresaSIIEmitidaDescripcionOperacion);
    f.setValue(QStringLiteral("SIIINFORMAR"), 1);
    if (sesion_->Delegacion > 0) f.setValue(QStringLiteral("DELEGACIONPROPIA"), sesion_->Delegacion);
    // The number and series held from a previously opened invoice must not be taken for this
    // one's.
    NumeroFacOrig = 0;
    SerieFacOrig.clear();
    tomaValoresEdicion();
    // One calculation now covers the three percentages set above.
    CalculaTotales();
    // Read back from the record, not from the settings, because the number was filled in by the
    // rules.
    Ano = int(f.asInt(kAno));
    Serie = f.asString(kSerie);
    Numero = int(f.asInt(kNumero));
    AlbaranesFacturadosAhora.clear();
}

// Gives the invoice a number when its year or series has changed. Setting the number goes through
// compruebaNumero and then renumera, which moves the date and the child rows.
void TDMFacturas::numera()
{
    // The first flag is on while renumera is writing; the second while a duplicate key is being
    // dealt with. In both cases the key is already being handled.
    if (RenumerandoFactura || ControlandoClaveDuplicada) return;
    if (factura_.isNull(kAno) || factura_.asString(kSerie).isEmpty()) return;
    // Compared with the row's old values, so writing the same year or series again does not use up
    // a new number.
    const bool mismoAno = db::sameValue(factura_.value(kAno), factura_.oldValue(kAno));
    const bool mismaSerie = db::sameValue(factura_.value(kSerie), factura_.oldValue(kSerie));
    if (mismoAno && mismaSerie) return;
    const int numero = NuevoNumeroFactura();
    // The same number in another series or year: the key moved all the same.
    if (!factura_.isNull(kNumero) && factura_.asInt(kNumero) == numero) renumera();
    else factura_.setValue(kNumero, numero);
}

// Decides whether the number can be used by counting the stored invoices with that key. The count
// sees the database, not the edit in progress, so an invoice being edited is still there under its
// old key.
void TDMFacturas::compruebaNumero(const QVariant& nuevo)
{
    if (factura_.state() == db::RecordSet::State::Browse || ControlandoClaveDuplicada) return;
    if (nulo(nuevo)) {
        MensajeAviso(QStringLiteral("El número de factura no debe estar en blanco."));
        throw db::Refused();
    }
    const int cuenta = escalar(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N"),
                               {{"E", factura_.value(kEmpresa)}, {"A", factura_.value(kAno)}, {"S", factura_.value(kSerie)}, {"N", nuevo}})
                           .toInt();
    const bool insertando = factura_.rowStatus(factura_.currentRow()) == db::RecordSet::RowStatus::Inserted;
    // A new invoice has no stored row of its own, so a single match already belongs to another
    // one. For an existing invoice a single match may be itself, which the next test settles.
    bool usado = cuenta > 1 || (cuenta == 1 && insertando);
    // The match is the invoice itself only if number, series and year are all the original ones.
    // Editing invoice 120, typing 121 when 121 exists is refused, while going back to 120 is
    // accepted.
    if (!usado && cuenta == 1)
        usado = nuevo.toInt() != NumeroFacOrig || factura_.asString(kSerie) != SerieFacOrig
            || !db::sameValue(factura_.value(kAno), factura_.oldValue(kAno));
    // A run's new invoice keeps going: its save takes the next free number if this one is taken
    // by then (another run may be invoicing other trips at the same time).
    if (usado && insertando && NumeroLibreAlGuardar) return;
    if (usado) {
        MensajeAviso(QStringLiteral("El número de factura indicado ya está siendo utilizado."));
        throw db::Refused();
    }
}

// Lines and due items are changed in memory only; they reach the database with the rest of the
// invoice.
void TDMFacturas::cambiaClaveHijos(int ano, const QString& serie, int numero)
{
    cambiaClaveFilas(lineas_, kAno, kSerie, kNumero, ano, serie, numero);
    {
        // Marks the edits as the program's own. An item flagged MODIFICADO is no longer refreshed
        // from the header, and a change of key is no reason for that.
        Bandera b(EdicionAutomaticaVencimiento);
        cambiaClaveFilas(vencimientos_, QStringLiteral("FACANO"), QStringLiteral("FACSERIE"), QStringLiteral("FACNUMERO"), ano, serie, numero);
    }
}

// Follows a change of key: proposes the date that goes with the new number and then moves the
// children to the new key. It is called by the number's rule, and directly by numera when the
// number stays the same in another year or series.
void TDMFacturas::renumera()
{
    if (RenumerandoFactura || ControlandoClaveDuplicada || factura_.isNull(kNumero)) return;
    // Writing the date below runs fechaCambiada, which with this flag on does not ask whether to
    // change the invoice's year and so cannot start another renumbering.
    Bandera b(RenumerandoFactura);
    const int numero = int(factura_.asInt(kNumero));
    const int ano = int(factura_.asInt(kAno));
    const QString serie = factura_.asString(kSerie);
    factura_.setValue(QStringLiteral("FECHA"), QDateTime(FechaParaNumero(int(factura_.asInt(kEmpresa)), ano, serie, numero), QTime(0, 0)));
    // With no children there is no key to move, and CambiaClave is not emitted.
    if (lineas_.isEmpty() && vencimientos_.isEmpty()) return;
    try {
        // The rows take the new key before the signal goes out, so whoever listens finds them
        // already changed.
        cambiaClaveHijos(ano, serie, numero);
        emit CambiaClave(numero);
    } catch (const std::exception&) {
        MensajeAviso(QStringLiteral("Ha ocurrido un error cambiando el número de factura. Compruebe que no se esté "
                                    "utilizando un número existente."));
    }
}

// ---------------------------------------------------------------- header rules

void TDMFacturas::fechaCambiada()
{
    // A new date carries along the operation date, the SII year and period and the due dates, and
    // may lead to a new year and number for the invoice.
    if (factura_.isNull(QStringLiteral("FECHA"))) return;
    const QDate fecha = comoFecha(factura_.value(QStringLiteral("FECHA")));
    const TAjustesEmpresa& e = Empresa();
    // Under these two settings the operation date copies the invoice's. The assignment still
    // passes through fechaOperacionCambiada, so it is held within the company's limits.
    if (e.EmpresaFacturaFechaOperacion == 1 || e.EmpresaFacturaFechaOperacion == 5)
        factura_.setValue(QStringLiteral("FECHAOPERACION"), fecha);
    {
        // Year and period are written one after the other, and between the two writes the pair is
        // mixed: going from December 2023 to January 2024 it reads 2024-12 for a moment. The check
        // is off for the first write so that this pair is not adjusted; the small struct turns it
        // on again even if the write throws.
        ValidarPeriodoSII = false;
        struct Vuelve {
            bool& b;
            ~Vuelve() { b = true; }
        } vuelve{ValidarPeriodoSII};
        factura_.setValue(QStringLiteral("SIIEJERCICIO"), fecha.year());
    }
    // Padded to two digits, so March is "03". The check is on again here, and the pair now belongs
    // to the new date.
    factura_.setValue(QStringLiteral("SIIPERIODO"), QStringLiteral("%1").arg(fecha.month(), 2, 10, QLatin1Char('0')));
    // During a renumbering the date was proposed by the program for the number it has just
    // assigned, so there is nothing to ask.
    if (!RenumerandoFactura) {
        const int ano = int(factura_.asInt(kAno));
        if (ano != 0 && fecha.year() != ano
            && MensajePregunta(QStringLiteral("El año de la factura no coincide con el año de la fecha introducida.\r\n"
                                              "¿Desea cambiar el año de la factura y por lo tanto el número asignado?"), 1, true)) {
            // This sets off the whole chain: numera finds a number for the new year and renumera
            // moves the children and replaces the date.
            factura_.setValue(kAno, fecha.year());
            // The new number proposes a date of its own; the one typed stays.
            Bandera b(RenumerandoFactura);
            // The date's rule runs once more and brings the SII period and due dates back to the
            // typed date, this time without the question.
            factura_.setValue(QStringLiteral("FECHA"), QDateTime(fecha, QTime(0, 0)));
        }
    }
    // Left to the end so that the due dates start from the date that finally stands.
    CalculaFechasVencimiento();
}

// Warns about a date out of sequence but does not refuse it: there is no throw here, so the user
// may keep the value.
void TDMFacturas::compruebaCorrelacion(const QVariant& nueva)
{
    if (factura_.state() == db::RecordSet::State::Browse || Importando || nulo(nueva)) return;
    if (factura_.isNull(kAno) || factura_.isNull(kSerie) || factura_.isNull(kNumero)) return;
    const QDate fecha = comoFecha(nueva);
    if (!fecha.isValid()) return;
    const QVariantMap p{{"E", factura_.value(kEmpresa)}, {"A", factura_.value(kAno)}, {"S", factura_.value(kSerie)},
                        {"N", factura_.value(kNumero)}};
    // Looks at every lower number of the same year and series, not just the one before, and takes
    // the latest date; the query after it does the reverse for higher numbers.
    const QDate maxAnterior = comoFecha(escalar(QStringLiteral("SELECT MAX(FECHA) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A "
                                                               "AND SERIE = :S AND NUMERO < :N"), p));
    const QDate minSiguiente = comoFecha(escalar(QStringLiteral("SELECT MIN(FECHA) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A "
                                                                "AND SERIE = :S AND NUMERO > :N"), p));
    // The hint depends on which neighbours exist. With 10/03 before and 15/03 after, it gives that
    // range; with 10/03 on both sides, it asks for exactly that day. With no neighbours it stays
    // empty, and neither warning below can appear.
    QString pista;
    if (maxAnterior.isValid() && !minSiguiente.isValid())
        pista = QStringLiteral("La fecha debe ser igual o superior a ") + fechaCorta(maxAnterior) + QLatin1Char('.');
    else if (!maxAnterior.isValid() && minSiguiente.isValid())
        pista = QStringLiteral("La fecha debe ser igual o inferior a ") + fechaCorta(minSiguiente) + QLatin1Char('.');
    else if (maxAnterior.isValid() && maxAnterior != minSiguiente)
        pista = QStringLiteral("La fecha debe estar comprendida entre ") + fechaCorta(maxAnterior) + QStringLiteral(" y ")
            + fechaCorta(minSiguiente) + QLatin1Char('.');
    else if (maxAnterior.isValid())
        pista = QStringLiteral("La fecha debe ser exactamente ") + fechaCorta(maxAnterior) + QLatin1Char('.');
    // Strict comparison: a date equal to a neighbour's is in order.
    if (maxAnterior.isValid() && fecha < maxAnterior)
        MensajeAviso(QStringLiteral("La fecha de factura introducida no guarda la correlación con las anteriores.\r\n") + pista);
    if (minSiguiente.isValid() && fecha > minSiguiente)
        MensajeAviso(QStringLiteral("La fecha de factura introducida no guarda la correlación con las siguientes.\r\n") + pista);
}

// Brings the SII year and period within the company's limits. They are treated as a pair, because
// a period can only be judged together with its year.
void TDMFacturas::AjustaPeriodoSII()
{
    if (factura_.isNull(QStringLiteral("SIIEJERCICIO")) || factura_.isNull(QStringLiteral("SIIPERIODO")) || !ValidarPeriodoSII) return;
    const TAjustesEmpresa& e = Empresa();
    const int antesEjercicio = int(factura_.asInt(QStringLiteral("SIIEJERCICIO")));
    const QString antesPeriodo = factura_.asString(QStringLiteral("SIIPERIODO"));
    int ejercicio = antesEjercicio;
    QString periodo = antesPeriodo;
    // Both variables are passed to be changed in place; a false result means the pair was already
    // within limits and nothing is written.
    if (!LimitaPeriodoSII(ejercicio, periodo, {e.EmpresaSIIEjercicioMin, e.EmpresaSIIEjercicioMax, e.EmpresaSIIPeriodoMin, e.EmpresaSIIPeriodoMax}))
        return;
    {
        // Without the flag, the first of these writes would call this method again with one new
        // value and one old one.
        Bandera b(CambiandoCampo);
        factura_.setValue(QStringLiteral("SIIEJERCICIO"), ejercicio);
        factura_.setValue(QStringLiteral("SIIPERIODO"), periodo);
    }
    MensajeAviso(avisoPeriodoSIIAjustado(e));
    // Sent once both fields hold their final values.
    emit PeriodoSIIAjustado(ejercicio, periodo);
}

// Holds the operation date between the company's minimum and maximum. The flag keeps the corrected
// date, written below, from running the rule again.
void TDMFacturas::fechaOperacionCambiada()
{
    if (CambiandoCampo || factura_.isNull(QStringLiteral("FECHAOPERACION"))) return;
    Bandera b(CambiandoCampo);
    const TAjustesEmpresa& e = Empresa();
    const QDate fecha = comoFecha(factura_.value(QStringLiteral("FECHAOPERACION")));
    QDate ajustada = fecha;
    // A limit that is not a valid date is an open end. With limits of 1 January and 31 March, 5
    // April becomes 31 March. The minimum is applied last, so it prevails if the two ever cross.
    if (e.EmpresaFacturaFechaOperacionMax.isValid() && ajustada > e.EmpresaFacturaFechaOperacionMax) ajustada = e.EmpresaFacturaFechaOperacionMax;
    if (e.EmpresaFacturaFechaOperacionMin.isValid() && ajustada < e.EmpresaFacturaFechaOperacionMin) ajustada = e.EmpresaFacturaFechaOperacionMin;
    if (ajustada == fecha) return;
    factura_.setValue(QStringLiteral("FECHAOPERACION"), ajustada);
    emit FechaOperacionAjustada(ajustada);
    MensajeAviso(QStringLiteral("La fecha de operación ha sido cambiada a ") + fechaCorta(ajustada)
                 + QStringLiteral(" ya que no estaba entre los límites permitidos."));
}

// Last checks before the header is posted; a db::Refused thrown from here, or from the methods it
// calls, stops the post.
void TDMFacturas::antesDePostFactura()
{
    // These flags mean that the program itself is posting halfway through some work, when the
    // invoice need not be complete yet.
    if (CreandoRegistro || RenumerandoFactura || ControlandoClaveDuplicada || GuardandoFactura) return;
    if (Empresa().EmpresaFacturaDelegacionObligatoria && factura_.asInt(QStringLiteral("DELEGACIONPROPIA")) == 0) {
        MensajeAviso(QStringLiteral("No se puede aceptar una factura sin delegación especificada."), true);
        throw db::Refused();
    }
    Bandera b(FacturandoMultiples);
    // The VAT check goes first because converting rates changes the lines and with them the total.
    // The due items are then compared with the final amount.
    ComprobarIVAs();
    SincronizaVencimientos(true);
}

// Returns the payment term's row keyed by column name. Code 0 or a term that is not found gives an
// empty map, whose values read as null, so callers test each value or the map itself.
QVariantMap TDMFacturas::formaPago(int codigo)
{
    QVariantMap m;
    if (codigo == 0) return m;
    db::Query q(transaccion(), QStringLiteral("SELECT BANCO, PORCENTAJEDTOEMITIDAS, MEDIOPAGO, DIASVENCIMIENTO, INFORMECLIENTE "
                                              "FROM FORMAPAGO WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("C"), codigo);
    q.execute();
    if (q.next())
        for (const char* c : {"BANCO", "PORCENTAJEDTOEMITIDAS", "MEDIOPAGO", "DIASVENCIMIENTO", "INFORMECLIENTE"})
            m.insert(QString::fromLatin1(c), q.field(QString::fromLatin1(c)).asVariant());
    q.close();
    return m;
}

// Applies the bank and discount of the payment term, then recalculates the due dates. It also runs
// when the documentation's date changes, so in that case the term's bank and discount are applied
// again.
void TDMFacturas::formaPagoCambiada()
{
    const QVariantMap fp = formaPago(int(factura_.asInt(QStringLiteral("FORMAPAGO"))));
    // A term with no bank or no discount leaves what the invoice already had.
    if (!nulo(fp.value(QStringLiteral("BANCO")))) factura_.setValue(QStringLiteral("CUENTABANCO"), fp.value(QStringLiteral("BANCO")));
    // Writing the discount recalculates the totals through that field's own rule.
    if (!nulo(fp.value(QStringLiteral("PORCENTAJEDTOEMITIDAS"))))
        factura_.setValue(QStringLiteral("DESCUENTO"), fp.value(QStringLiteral("PORCENTAJEDTOEMITIDAS")));
    CalculaFechasVencimiento();
}

// Works out three dates: the due date in force, the one counted from the invoice's date and the
// one counted from the documentation's.
void TDMFacturas::CalculaFechasVencimiento()
{
    const int cliente = int(factura_.asInt(QStringLiteral("CLICODIGO")));
    const int fp = int(factura_.asInt(QStringLiteral("FORMAPAGO")));
    const QDate fecha = comoFecha(factura_.value(QStringLiteral("FECHA")));
    const QDate envio = comoFecha(factura_.value(QStringLiteral("ENVIODOCUMENTACION")));
    // An invalid starting date gives null, which empties the field. The documentation's date is
    // passed on only when there is one.
    auto vence = [&](const QDate& desde, const QDate& doc) -> QVariant {
        if (!desde.isValid()) return {};
        if (TDMPrincipal* dm = DMPrincipal())
            return doc.isValid() ? dm->CalculaVencimientoEmitida(cliente, fp, desde, doc) : dm->CalculaVencimientoEmitida(cliente, fp, desde);
        // Without the shared lookups: the payment term's days from the date.
        const QDate d = doc.isValid() ? doc : desde;
        // With a term of 30 days, an invoice of 1 March falls due on the 31st; if its
        // documentation was sent on 10 March, on 9 April. A term that is not found adds 0 days.
        return d.addDays(formaPago(fp).value(QStringLiteral("DIASVENCIMIENTO")).toInt());
    };
    // A change here runs SincronizaVencimientos, which carries the date to an invoice's single
    // automatic due item.
    factura_.setValue(QStringLiteral("FECHAVENCIMIENTO"), vence(fecha, envio));
    factura_.setValue(QStringLiteral("VTOSEGUNFACTURA"), vence(fecha, QDate()));
    // Emptied when no documentation has been sent, so that an earlier date does not linger.
    factura_.setValue(QStringLiteral("VTOSEGUNDOCUMENTACION"), envio.isValid() ? vence(envio, QDate()) : QVariant());
}

// Keeps the foreign total and the exchange rate in step: the one the user changes is taken as
// given and the other is derived from TOTAL.
void TDMFacturas::divisaCambiada(bool desdeTotal)
{
    // Without the flag, deriving one would fire the other's rule, and the value just typed could
    // be replaced by a rounded one.
    if (CambiandoDivisa || !factura_.isOpen() || factura_.isEmpty()) return;
    Bandera b(CambiandoDivisa);
    const Currency total = factura_.asCurrency(QStringLiteral("TOTAL"));
    if (desdeTotal) {
        const Currency cambio = CambioDivisa(total, factura_.asCurrency(QStringLiteral("TOTALDIVISA")));
        // Written only when it really differs, so that the field is not touched for nothing.
        if (!db::sameValue(factura_.value(QStringLiteral("CAMBIODIVISA")), dinero(cambio)))
            factura_.setValue(QStringLiteral("CAMBIODIVISA"), dinero(cambio));
        return;
    }
    // A rate of 0 or none leaves the foreign total as it is.
    const Currency cambio = factura_.asCurrency(QStringLiteral("CAMBIODIVISA"));
    if (!cambio.isZero()) factura_.setValue(QStringLiteral("TOTALDIVISA"), dinero(TotalDivisa(total, cambio)));
}

// ---------------------------------------------------------------- totals and VAT rates

QList<int> TDMFacturas::tiposImpuestoActivos()
{
    // The list is read once and then served from memory. A separate flag records this, because an
    // empty list is a valid answer and would otherwise be queried on every calculation.
    if (!tiposLeidos_) {
        db::Query q(transaccion(), QStringLiteral("SELECT CODIGO FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY NOMBRE"));
        q.execute();
        while (q.next()) tiposActivos_ << q.field(0).asInt();
        q.close();
        tiposLeidos_ = true;
    }
    return tiposActivos_;
}

// Recalculates the header from the lines. It can be called with the invoice being edited or at
// rest, and leaves it in the state it was in.
void TDMFacturas::CalculaTotales()
{
    if (!Recalcular || !lineas_.isOpen() || !factura_.isOpen() || factura_.isEmpty()) return;
    // True when the header was at rest and this method opens the edit itself. Only then may it
    // post or cancel; an edit the user has open stays open, with the new totals in it.
    const bool editado = factura_.state() == db::RecordSet::State::Browse;
    if (editado) factura_.edit();
    const Currency antes = factura_.asCurrency(QStringLiteral("TOTAL"));
    const bool habiaTotal = !factura_.isNull(QStringLiteral("TOTAL"));
    // A failed calculation undoes the edit opened here, so no half-written totals remain, and the
    // error goes on to the caller.
    try {
        CalculaTotalesFactura(factura_, lineas_, tiposImpuestoActivos());
    } catch (...) {
        if (editado) factura_.cancel();
        throw;
    }
    // The due items are refreshed if the total is new or different, or if there are none yet. An
    // unchanged total leaves them alone.
    if (!habiaTotal || factura_.asCurrency(QStringLiteral("TOTAL")) != antes || vencimientos_.isEmpty()) SincronizaVencimientos(false);
    // Posted after the due items are refreshed, because posting the header checks that their sum
    // matches the total.
    if (editado) factura_.post();
}

// Offers to replace VAT rates that are not in force on the invoice's date. It looks at the
// header's four rates to decide whether to ask, and makes the changes line by line.
void TDMFacturas::ComprobarIVAs()
{
    const QDate fecha = comoFecha(factura_.value(QStringLiteral("FECHA")));
    if (!fecha.isValid()) return;
    const QList<int> vigentes = TiposIVAVigentes(fecha);
    bool alDia = true;
    for (int n = 1; n <= 4; ++n) {
        const Currency tipo = factura_.asCurrency(QStringLiteral("TIPOIVA%1").arg(n));
        // The rates in force are whole numbers, so a fractional rate counts as out of date: 5.2
        // rounds to 5, and the difference gives it away even if 5 is in the list.
        if (tipo != Currency::fromInt(RedondeaEntero(tipo)) || !vigentes.contains(int(RedondeaEntero(tipo)))) alDia = false;
    }
    if (alDia) return;
    // If the user declines, the rates stay as they are and saving continues.
    if (!MensajePregunta(QStringLiteral("La factura tiene porcentajes de IVA no actualizados.\r\n¿Desea convertirlos automáticamente?"), 1, true))
        return;
    // The loop moves from row to row, so a line still being edited is posted first.
    if (lineas_.state() != db::RecordSet::State::Browse) lineas_.post();
    MantieneFila fila(lineas_);
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        lineas_.moveTo(i);
        const int tipo = int(RedondeaEntero(lineas_.asCurrency(QStringLiteral("TIPOIVA"))));
        // No value means that the rate has no known equivalent at that date. The line is left for
        // the user to correct, with a warning, and the others are still converted.
        const std::optional<int> nuevo = TipoIVAConvertido(fecha, tipo);
        if (!nuevo) {
            MensajeAviso(QStringLiteral("Algunas líneas no se han convertido porque no se reconoce el tipo impositivo ")
                         + QString::number(tipo) + QStringLiteral("%.\rRevise la factura y corríjalas manualmente."));
            continue;
        }
        // A rate that stays the same needs no edit, which also spares a recalculation of the
        // totals.
        if (*nuevo == tipo) continue;
        lineas_.edit();
        lineas_.setValue(QStringLiteral("TIPOIVA"), dinero(Currency::fromInt(*nuevo)));
        // Posting runs the line's rules, so the header's totals are up to date when the loop ends.
        lineas_.post();
    }
}

// ---------------------------------------------------------------- due items

void TDMFacturas::SincronizaVencimientos(bool validar)
{
    // Keeps the due items in line with the header. Posting an item may change the header's due
    // date, whose rule calls this method again; the first flag stops that loop. An item the user
    // is editing is not disturbed, and without an invoice number there is no key to give a new
    // item.
    if (SincronizandoVencimientos || !vencimientos_.isOpen() || factura_.isNull(kNumero)
        || vencimientos_.state() != db::RecordSet::State::Browse)
        return;
    Bandera b(SincronizandoVencimientos);
    // Tells whether the program manages the current item. That is the case for one created here,
    // or for a single item never edited by hand; with two or more the user has split the payment,
    // and none is rewritten.
    bool propio = false;
    if (vencimientos_.isEmpty()) {
        // With no items left, codes start again from 1.
        CodigoVencimiento = 1;
        vencimientos_.append();
        propio = true;
    } else if (vencimientos_.rowCount() == 1) {
        vencimientos_.moveTo(0);
        if (vencimientos_.asInt(QStringLiteral("MODIFICADO")) == 0) {
            // Tells antesDePostVencimiento that this edit is not the user's, so the item is not
            // marked as MODIFICADO and can be refreshed again next time. That method switches the
            // flag off.
            EdicionAutomaticaVencimiento = true;
            vencimientos_.edit();
            propio = true;
        }
    }
    if (propio) {
        const QVariantMap fp = formaPago(int(factura_.asInt(QStringLiteral("FORMAPAGO"))));
        // Invalid dates are turned into null, so an invoice not yet collected leaves the real date
        // empty.
        vencimientos_.setValue(QStringLiteral("VTOTEORICO"), comoVariante(comoFecha(factura_.value(QStringLiteral("FECHAVENCIMIENTO")))));
        vencimientos_.setValue(QStringLiteral("VTOREAL"), comoVariante(comoFecha(factura_.value(QStringLiteral("FECHACOBRO")))));
        vencimientos_.setValue(QStringLiteral("IMPORTE"), factura_.value(QStringLiteral("TOTAL")));
        // Without a payment term these two fields keep their values. The item's FORMAPAGO receives
        // the term's MEDIOPAGO and not the term's code, so the two fields called FORMAPAGO cannot
        // be compared.
        if (!fp.isEmpty()) {
            vencimientos_.setValue(QStringLiteral("FORMAPAGO"), fp.value(QStringLiteral("MEDIOPAGO")));
            vencimientos_.setValue(QStringLiteral("PLAZOPAGO"), fp.value(QStringLiteral("DIASVENCIMIENTO")));
        }
        vencimientos_.setValue(QStringLiteral("BANCO"), factura_.value(QStringLiteral("CUENTABANCO")));
        vencimientos_.post();
    }
    Currency suma;
    const int cImporte = vencimientos_.fieldIndex(QStringLiteral("IMPORTE"));
    for (int i = 0; i < vencimientos_.rowCount(); ++i) suma += ImporteDe(vencimientos_.valueAt(i, cImporte));
    // Checked when the header is about to be posted; other callers let the sum differ while the
    // user is still splitting it. For a total of 121, items of 60 and 61 pass, and two of 60 are
    // refused.
    if (validar && suma != factura_.asCurrency(QStringLiteral("TOTAL"))) {
        MensajeAviso(QStringLiteral("La suma de los vencimientos no coincide con el total.\r\nRevise los importes de los vencimientos."));
        throw db::Refused();
    }
}

// Completes an item just before it is posted: decides whether the customer is to be told of the
// due date and whether the item counts as edited by hand.
void TDMFacturas::antesDePostVencimiento(db::RecordSet& v)
{
    // Switches the automatic mark off however the method ends, even by an exception, so it covers
    // one post and the user's next edit is not mistaken for the program's.
    struct Limpia {
        bool& b;
        ~Limpia() { b = false; }
    } limpia{EdicionAutomaticaVencimiento};
    // Taken before any value is set below, so the method's own changes do not count as the user's.
    const QStringList cambiosItem = v.changedFields(valoresVencimiento_);
    const QStringList cambiosFactura = factura_.changedFields(valoresFactura_);
    const bool relevante = cambiosItem.contains(QStringLiteral("FORMAPAGO")) || cambiosItem.contains(QStringLiteral("VTOTEORICO"))
        || cambiosFactura.contains(QStringLiteral("FORMAPAGO"));
    // The payment term is read from the open header, so it can only be applied to an item that
    // carries that header's key.
    const bool deLaFactura = db::sameValue(v.value(kEmpresa), factura_.value(kEmpresa))
        && db::sameValue(v.value(QStringLiteral("FACANO")), factura_.value(kAno))
        && db::sameValue(v.value(QStringLiteral("FACSERIE")), factura_.value(kSerie))
        && db::sameValue(v.value(QStringLiteral("FACNUMERO")), factura_.value(kNumero));
    // Moves the mark from 0 to 1 and does not take it away. It needs a change in the payment or
    // the due date, and a payment term that asks for the customer to be informed.
    if (deLaFactura && relevante && v.asInt(QStringLiteral("INFORMARVENCIMIENTOCLIENTE")) == 0
        && formaPago(int(factura_.asInt(QStringLiteral("FORMAPAGO")))).value(QStringLiteral("INFORMECLIENTE")).toInt() == 1)
        v.setValue(QStringLiteral("INFORMARVENCIMIENTOCLIENTE"), 1);
    // A new item is not marked, since only Edit counts. From the moment a single item is marked,
    // SincronizaVencimientos stops rewriting it.
    if (v.state() == db::RecordSet::State::Edit && !cambiosItem.isEmpty() && !EdicionAutomaticaVencimiento)
        v.setValue(QStringLiteral("MODIFICADO"), 1);
}

// Passes the items' latest dates and highest bank up to the header. With items due on 10 March and
// 10 April, the invoice shows 10 April.
void TDMFacturas::despuesDePostVencimiento()
{
    // The snapshot belongs to the edit that has just ended; the next one takes its own.
    valoresVencimiento_.clear();
    // A header at rest is not reopened for this.
    if (factura_.state() == db::RecordSet::State::Browse) return;
    const auto [teorico, real, banco] = resumenVencimientos(vencimientos_);
    // Each value is written only when it exists and differs, so items without a date do not empty
    // the header, and equal values do not fire its rules again.
    if (teorico.isValid() && teorico != comoFecha(factura_.value(QStringLiteral("FECHAVENCIMIENTO"))))
        factura_.setValue(QStringLiteral("FECHAVENCIMIENTO"), teorico);
    if (real.isValid() && real != comoFecha(factura_.value(QStringLiteral("FECHACOBRO"))))
        factura_.setValue(QStringLiteral("FECHACOBRO"), QDateTime(real, QTime(0, 0)));
    if (banco > 0 && banco != factura_.asInt(QStringLiteral("CUENTABANCO"))) factura_.setValue(QStringLiteral("CUENTABANCO"), banco);
}

// ---------------------------------------------------------------- customer

void TDMFacturas::LimpiaDatosCliente()
{
    // Empties the customer's copied details and returns to the company's payment term. The bank is
    // cleared before the term is set, because that term's rule may fill in a bank of its own.
    for (const char* c : {"CLINIFCIF", "CLIRAZONSOCIAL", "CLIDIRECCION", "CLICODIGOPOSTAL", "CLILOCALIDAD", "CLIPROVINCIA",
                          "CLIPAIS", "CUENTABANCO"})
        factura_.clear(QString::fromLatin1(c));
    factura_.setValue(QStringLiteral("RE"), dinero(Currency()));
    factura_.setValue(QStringLiteral("FORMAPAGO"), Empresa().EmpresaFormaPago);
}

// Copies the customer's details into the invoice, which keeps its own text from then on, and
// applies the customer's tax, payment, series and shipping defaults. The order of the assignments
// decides which default prevails.
void TDMFacturas::clienteCambiado()
{
    if (CambiandoCampo) return;
    if (factura_.isNull(QStringLiteral("CLICODIGO"))) {
        Bandera b(CambiandoCampo);
        LimpiaDatosCliente();
        return;
    }
    QVariantMap c;
    {
        // The country is a left join, so a customer without one is still found.
        db::Query q(transaccion(), QStringLiteral(
            "SELECT C.NIF, C.RAZONSOCIAL, C.TIPOVIA, C.DIRECCION, C.NUMERO, C.ESCALERA, C.PUERTA, C.CODPOSTAL, C.LOCALIDAD, "
            "C.PROVINCIA, P.NOMBRE AS PAISNOMBRE, C.TIPORE, C.CODFORMAPAGO, C.CUENTABANCO, C.BANCOPREFERIDO, C.TIPOIVA, "
            "C.CLASEIVA, C.SERIEFACTURA, C.DIRECCIONENVIOFACTURA FROM CLIENTES C LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
            "WHERE C.EMPRESA = :E AND C.CODIGO = :C"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bindVariant(QStringLiteral("C"), factura_.value(QStringLiteral("CLICODIGO")));
        q.execute();
        // An empty map afterwards means that the customer does not exist. The names are put in
        // upper case to match the keys used below.
        if (q.next())
            for (int i = 0; i < q.fieldCount(); ++i) c.insert(q.field(i).name().toUpper(), q.field(i).asVariant());
        q.close();
    }
    {
        Bandera b(CambiandoCampo);
        if (c.isEmpty()) {
            // The code of an unknown customer is removed. The flag is on, so this does not come
            // back here as a customer change.
            factura_.clear(QStringLiteral("CLICODIGO"));
        } else {
            // A null column reads as empty text. The cuts to 150 and 50 characters below shorten
            // longer values before they reach the invoice's fields.
            auto t = [&c](const char* n) { return c.value(QString::fromLatin1(n)).toString(); };
            factura_.setValue(QStringLiteral("CLINIFCIF"), t("NIF"));
            factura_.setValue(QStringLiteral("CLIRAZONSOCIAL"), t("RAZONSOCIAL").left(150));
            factura_.setValue(QStringLiteral("CLIDIRECCION"),
                              ComponeDireccion(t("TIPOVIA"), t("DIRECCION"), t("NUMERO"), t("ESCALERA"), t("PUERTA")).left(150));
            factura_.setValue(QStringLiteral("CLICODIGOPOSTAL"), t("CODPOSTAL"));
            factura_.setValue(QStringLiteral("CLILOCALIDAD"), t("LOCALIDAD").left(50));
            factura_.setValue(QStringLiteral("CLIPROVINCIA"), t("PROVINCIA").left(50));
            factura_.setValue(QStringLiteral("CLIPAIS"), t("PAISNOMBRE").left(150));
            factura_.setValue(QStringLiteral("RE"), dinero(ImporteDe(c.value(QStringLiteral("TIPORE")))));
            const int formaPagoCliente = c.value(QStringLiteral("CODFORMAPAGO")).toInt();
            // A customer without a payment term gets the company's. This runs formaPagoCambiada,
            // which may set the bank, so the customer's own account is written afterwards in order
            // to prevail.
            factura_.setValue(QStringLiteral("FORMAPAGO"), formaPagoCliente != 0 ? formaPagoCliente : Empresa().EmpresaFormaPago);
            if (!nulo(c.value(QStringLiteral("CUENTABANCO")))) factura_.setValue(QStringLiteral("CUENTABANCO"), c.value(QStringLiteral("CUENTABANCO")));
            if (!nulo(c.value(QStringLiteral("BANCOPREFERIDO"))))
                factura_.setValue(QStringLiteral("BANCOCLIENTE"), c.value(QStringLiteral("BANCOPREFERIDO")));
            // The rate has to be an explicit 0; a customer with no rate falls back to the
            // company's and is not without VAT.
            const bool sinIva = !nulo(c.value(QStringLiteral("TIPOIVA"))) && ImporteDe(c.value(QStringLiteral("TIPOIVA"))).isZero();
            if (sinIva && t("CLASEIVA") == QLatin1String("EXP")) {
                factura_.setValue(QStringLiteral("SIICLAVEREGIMENESPECIAL"), QStringLiteral("02"));
                factura_.setValue(QStringLiteral("SIICAUSAEXENCION"), QStringLiteral("E2"));
            } else if (sinIva && t("CLASEIVA") == QLatin1String("CAN")) {
                factura_.setValue(QStringLiteral("SIICLAVEREGIMENESPECIAL"), QStringLiteral("08"));
                factura_.clear(QStringLiteral("SIICAUSAEXENCION"));
            } else {
                // Only the exemption cause is cleared; the special regime keeps whatever value it
                // had.
                factura_.clear(QStringLiteral("SIICAUSAEXENCION"));
            }
            const QString serie = t("SERIEFACTURA");
            // The customer's series is considered if it exists and differs, except during an
            // import or when the invoice is in the corrective series, which must not be lost by
            // choosing a customer.
            if (!Importando && !serie.isEmpty() && serie != factura_.asString(kSerie)
                && factura_.asString(kSerie) != Empresa().EmpresaSerieTransporteRectificativa) {
                // An invoice already stored has its number, so the user is told and decides; only
                // a new one changes series by itself.
                if (factura_.rowStatus(factura_.currentRow()) == db::RecordSet::RowStatus::Inserted) {
                    factura_.setValue(kSerie, serie);   // and with it the next number of that series
                } else {
                    MensajeAviso(QStringLiteral("El cliente tiene como serie por defecto la ") + serie
                                 + QStringLiteral(".\r\nRevise si debe realizar el cambio manualmente."));
                }
            }
        }
        // The calculation takes the customer and the payment term into account, so it waits until
        // both are set.
        CalculaFechasVencimiento();
    }
    emit CambiaCliente();
    // The shipping address starts again from the customer's invoice address.
    for (const char* e : {"ENVIONUMERO", "ENVIOPUERTA", "ENVIOESCALERA", "ENVIOLOCALIDAD", "ENVIOPROVINCIA", "ENVIOCODPOSTAL",
                          "ENVIOTIPOVIA", "ENVIODIRECCION", "ENVIOPAIS"})
        factura_.clear(QString::fromLatin1(e));
    // Set with the flag already released, so that direccionEnvioCambiada can run and fill in the
    // address. The old address is cleared first, because a code with no stored address fills in
    // nothing.
    factura_.setValue(QStringLiteral("DELEGACION"), c.value(QStringLiteral("DIRECCIONENVIOFACTURA")).toInt());
}

// Copies the chosen delivery address of the customer into the invoice's shipping fields. If that
// address does not exist, the fields keep what they had.
void TDMFacturas::direccionEnvioCambiada()
{
    if (CambiandoCampo || factura_.isNull(QStringLiteral("DELEGACION"))) return;
    Bandera b(CambiandoCampo);
    db::Query q(transaccion(), QStringLiteral("SELECT NUMERO, PUERTA, ESCALERA, LOCALIDAD, PROVINCIA, CODPOSTAL, TIPOVIA, DIRECCION, PAIS "
                                              "FROM CLIENTESDIRECCIONES WHERE EMPRESA = :E AND CLIENTE = :C AND CODIGO = :D"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bindVariant(QStringLiteral("C"), factura_.value(QStringLiteral("CLICODIGO")))
        .bindVariant(QStringLiteral("D"), factura_.value(QStringLiteral("DELEGACION")));
    q.execute();
    if (q.next()) {
        // Matched by position with the columns of the SELECT above: the first, NUMERO, goes to
        // ENVIONUMERO, and the last, PAIS, to ENVIOPAIS. A change in one list needs the same
        // change in the other, and in the loop's count of 9.
        const char* destinos[] = {"ENVIONUMERO", "ENVIOPUERTA", "ENVIOESCALERA", "ENVIOLOCALIDAD", "ENVIOPROVINCIA",
                                  "ENVIOCODPOSTAL", "ENVIOTIPOVIA", "ENVIODIRECCION", "ENVIOPAIS"};
        for (int i = 0; i < 9; ++i) {
            const QVariant v = q.field(i).asVariant();
            // A null stays null instead of becoming empty text.
            factura_.setValue(QString::fromLatin1(destinos[i]), nulo(v) ? QVariant() : QVariant(v.toString()));
        }
    }
    q.close();
}
