// Invoicing of forwarding files: one new invoice for several files, their lines and the stamps
// of the files and their declarations written with the invoice.
#include "sales/DModFacturas.h"

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturacionViajes.h"
#include "sales/FacturasOrigen.h"

using namespace facturas;


// The one place where lines of repairs, forwarding files and declarations are built, so the three
// agree on their fields. Each call appends and posts one line of the open invoice; nothing is
// written to the source document here.
void TDMFacturas::lineaOrigen(const QString& tipo, const QString& ano, int codigo, const QVariant& fecha, const QString& concepto,
                              Currency precio, Currency tipoIva, bool suplido, Currency unidades)
{
    lineas_.append();
    // These three fields tie the line to its source document. They stay on the line even when
    // agrupaPorTramos later sets its units to zero.
    lineas_.setValue(QStringLiteral("TIPOALBARAN"), tipo);
    lineas_.setValue(QStringLiteral("ALBANO"), ano.toInt());
    lineas_.setValue(QStringLiteral("ALBNUMERO"), codigo);
    // A document without a date leaves ALBFECHA as the new line had it.
    if (!nulo(fecha)) lineas_.setValue(QStringLiteral("ALBFECHA"), fecha);
    lineas_.setValue(QStringLiteral("CONCEPTO"), concepto);
    lineas_.setValue(QStringLiteral("UNIDADES"), dinero(unidades));
    lineas_.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
    lineas_.setValue(QStringLiteral("TIPOIVA"), dinero(tipoIva));
    // Written only for disbursements. agrupaPorTramos compares the field with 1, and an unset
    // value converts to 0, so every other line counts as taxed.
    if (suplido) lineas_.setValue(QStringLiteral("SUPLIDO"), 1);
    lineas_.setValue(QStringLiteral("PRECIO"), dinero(precio));
    lineas_.post();
}

// Lines go in a fixed order: freight, the four expenses, sundries, declarations and finally trips.
// A file that is not found adds nothing at all, not even its declarations or trips.
void TDMFacturas::AnadeLineasTransitario(const QString& ano, int codigo)
{
    db::Query q(transaccion(), QStringLiteral(
        "SELECT FECHA, FLETE, FLETEENDOLARES, FLETECAMBIO, THC, THCIVA, DOCS, DOCSIVA, LIMPIEZA, LIMPIEZAIVA, "
        "CONTROLPRECINTO, CONTROLPRECINTOIVA FROM TRANSITARIO WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo);
    const QList<QVariantMap> fichero = filas(q);
    if (fichero.size() != 1) return;
    const QVariantMap& t = fichero.front();
    const QVariant fecha = t.value(QStringLiteral("FECHA"));
    // File 15 of 2024 gives "T2024/15". The texts added to it begin with their own blank, so the
    // freight line reads "T2024/15 Flete ".
    const QString prefijo = QStringLiteral("T") + ano + QLatin1Char('/') + QString::number(codigo);
    auto linea = [&](const QString& concepto, Currency precio, Currency iva) {
        lineaOrigen(QStringLiteral("TRANSITARIO"), ano, codigo, fecha, prefijo + concepto, precio, iva);
    };

    const Currency flete = importeDe(t, "FLETE");
    // A freight of zero or less gives no line.
    if (flete > Currency()) {
        // The flag is stored as text and compared without regard to case. A freight in dollars is
        // multiplied by the rate: 1000 at 0.92 is invoiced as 920. The freight line goes at a VAT
        // rate of zero in either case.
        const bool dolares = t.value(QStringLiteral("FLETEENDOLARES")).toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        linea(QStringLiteral(" Flete "), dolares ? flete * importeDe(t, "FLETECAMBIO") : flete, Currency());
    }
    // Each entry joins an amount column, its VAT rate column and the text of the line. A new
    // expense also needs both columns in the SELECT above: a column missing from the map gives an
    // empty value, not an error. The names must be in upper case, as filas stores them.
    const struct { const char* columna; const char* iva; const char* texto; } gastos[] = {
        {"THC", "THCIVA", " THC "},
        {"DOCS", "DOCSIVA", " Docs "},
        {"LIMPIEZA", "LIMPIEZAIVA", " Limpieza "},
        {"CONTROLPRECINTO", "CONTROLPRECINTOIVA", " Control Precinto "},
    };
    for (const auto& g : gastos) {
        const Currency importe = importeDe(t, g.columna);
        if (importe > Currency()) linea(QString::fromLatin1(g.texto), importe, importeDe(t, g.iva));
    }

    // Sundries are not filtered by amount, unlike the expenses above: one of zero or a negative
    // one also becomes a line.
    db::Query varios(transaccion(), QStringLiteral(
        "SELECT VARIOSTEXTO, VARIOSIMPORTE, TIPOIVA FROM TRANSITARIOVARIOS WHERE EMPRESA = :E AND TRANSITARIOANO = :A "
        "AND TRANSITARIOCODIGO = :C ORDER BY CODIGO"));
    varios.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo);
    for (const QVariantMap& v : filas(varios))
        linea(QLatin1Char(' ') + v.value(QStringLiteral("VARIOSTEXTO")).toString(), importeDe(v, "VARIOSIMPORTE"), importeDe(v, "TIPOIVA"));

    // The join with DUAS leaves out links to a declaration that does not exist, and supplies the
    // key that AnadeLineasDUA searches by.
    db::Query duas(transaccion(), QStringLiteral(
        "SELECT D.ANO, D.CODIGO FROM TRANSITARIODUAS TD JOIN DUAS D ON D.EMPRESA = TD.EMPRESA AND D.ANO = TD.DUAANO "
        "AND D.CODIGO = TD.DUACODIGO WHERE TD.EMPRESA = :E AND TD.TRANSITARIOANO = :A AND TD.TRANSITARIOCODIGO = :C "
        "ORDER BY D.ANO, D.CODIGO"));
    duas.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo);
    // filas has read all the rows and closed the query before the loop starts, so the queries run
    // for each declaration do not overlap with this one.
    for (const QVariantMap& d : filas(duas))
        AnadeLineasDUA(d.value(QStringLiteral("ANO")).toString(), d.value(QStringLiteral("CODIGO")).toInt());
    anadeViajesTransitario(ano, codigo);
}

// Works on the open invoice like AnadeLineasTransitario, which calls it for each declaration of a
// file. The lines carry the declaration's own type, year, number and date, not those of the file.
void TDMFacturas::AnadeLineasDUA(const QString& ano, int codigo)
{
    // The three statements below name their parameters E, A and C alike, so one map serves them
    // all. A statement added here has to use the same three names.
    const QVariantMap clave{{QStringLiteral("E"), sesion_->EmpresaCodigo()}, {QStringLiteral("A"), ano}, {QStringLiteral("C"), codigo}};
    auto consulta = [&](const char* sql) {
        db::Query q(transaccion(), QString::fromLatin1(sql));
        for (auto it = clave.begin(); it != clave.end(); ++it) q.bindVariant(it.key(), it.value());
        return filas(q);
    };
    const QList<QVariantMap> dua = consulta(
        "SELECT FECHA, ARANCEL, SOLICITO, SOLICITOIVA, RECONOCIMIENTO, RECONOCIMIENTOIVA, IMPORTE, IMPORTEIVA, IMPUESTOIVA "
        "FROM DUAS WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C");
    if (dua.size() != 1) return;
    const QVariantMap& d = dua.front();
    const QVariant fecha = d.value(QStringLiteral("FECHA"));
    // Declaration 7 of 2024 gives "D2024/7", which tells its lines from those of the file, which
    // begin with T.
    const QString prefijo = QStringLiteral("D") + ano + QLatin1Char('/') + QString::number(codigo);
    auto linea = [&](const QString& concepto, Currency precio, Currency iva, bool suplido = false) {
        lineaOrigen(QStringLiteral("DUAS"), ano, codigo, fecha, prefijo + concepto, precio, iva, suplido);
    };
    // Duties and import VAT are paid on the customer's behalf.
    if (importeDe(d, "ARANCEL") > Currency()) linea(QStringLiteral(" Arancel DUA "), importeDe(d, "ARANCEL"), Currency(), true);
    // The declaration's own services are taxed, each at the rate of its own column, and are not
    // disbursements. As with the other amounts of this row, zero or less gives no line.
    if (importeDe(d, "SOLICITO") > Currency()) linea(QStringLiteral(" Solicito "), importeDe(d, "SOLICITO"), importeDe(d, "SOLICITOIVA"));
    if (importeDe(d, "RECONOCIMIENTO") > Currency())
        linea(QStringLiteral(" Reconocimiento "), importeDe(d, "RECONOCIMIENTO"), importeDe(d, "RECONOCIMIENTOIVA"));
    if (importeDe(d, "IMPORTE") > Currency()) linea(QStringLiteral(" Comisión DUA "), importeDe(d, "IMPORTE"), importeDe(d, "IMPORTEIVA"));
    // The amount is itself the import VAT, so the line goes at rate zero: no VAT is charged on it
    // again.
    if (importeDe(d, "IMPUESTOIVA") > Currency()) linea(QStringLiteral(" IVA DUA "), importeDe(d, "IMPUESTOIVA"), Currency(), true);

    // Inspections, and the sundries after them, go in whatever their amount, each at its own rate.
    for (const QVariantMap& i : consulta("SELECT INSPECCIONNOMBRE, IMPORTE, TIPOIVA FROM INSPECCIONES WHERE EMPRESA = :E "
                                         "AND DUAANO = :A AND DUACODIGO = :C ORDER BY CODIGO"))
        linea(QLatin1Char(' ') + i.value(QStringLiteral("INSPECCIONNOMBRE")).toString(), importeDe(i, "IMPORTE"), importeDe(i, "TIPOIVA"));
    for (const QVariantMap& v : consulta("SELECT VARIOSTEXTO, VARIOSIMPORTE, TIPOIVA FROM DUASVARIOS WHERE EMPRESA = :E "
                                         "AND DUAANO = :A AND DUACODIGO = :C ORDER BY CODIGO"))
        linea(QLatin1Char(' ') + v.value(QStringLiteral("VARIOSTEXTO")).toString(), importeDe(v, "VARIOSIMPORTE"), importeDe(v, "TIPOIVA"));
}

// The taxed lines kept at zero units and not printed, and one "Servicios ofrecidos" line per
// tax bracket in their place. Disbursements lie outside the brackets and stay as they are. With
// `tramosFijos`, that many summary lines: slots past the last bracket give 0 at rate 0.
void TDMFacturas::agrupaPorTramos(int tramosFijos)
{
    // The totals must be computed while the lines still have their units. Once the loop below sets
    // them to zero, the subtotals per bracket could no longer be obtained from the lines.
    CalculaTotales();
    struct Tramo { Currency subtotal, tipoIva; QVariant tipoImpuesto; };
    QList<Tramo> tramos;
    // The invoice holds up to four brackets in numbered fields. The first null subtotal ends the
    // reading, so a bracket after a gap would not be seen; a subtotal of zero is not null and does
    // count.
    for (int n = 1; n <= 4; ++n) {
        const QString subtotal = QStringLiteral("SUBTOTAL%1").arg(n);
        if (factura_.isNull(subtotal)) break;
        tramos << Tramo{factura_.asCurrency(subtotal), factura_.asCurrency(QStringLiteral("TIPOIVA%1").arg(n)),
                        factura_.value(QStringLiteral("TIPOIMPUESTO%1").arg(n))};
    }
    while (tramos.size() < tramosFijos) tramos << Tramo{};
    const int cSuplido = lineas_.fieldIndex(QStringLiteral("SUPLIDO"));
    // Only the original lines are present during this loop. The summary lines are appended
    // afterwards, so they keep their units.
    for (int i = 0; i < lineas_.rowCount(); ++i) {
        if (lineas_.valueAt(i, cSuplido).toInt() == 1) continue;
        lineas_.moveTo(i);
        lineas_.edit();
        lineas_.setValue(QStringLiteral("IMPRIMIBLE"), 0);
        // With zero units the line adds nothing, and the summary line takes over its amount. Two
        // lines of 100.00 and 50.00 at 21% end with no units, beside one new line of 1 x 150.00 at
        // 21%.
        lineas_.setValue(QStringLiteral("UNIDADES"), 0);
        lineas_.post();
    }
    for (const Tramo& t : tramos) {
        lineas_.append();
        lineas_.setValue(QStringLiteral("CONCEPTO"), QStringLiteral("Servicios ofrecidos"));
        lineas_.setValue(QStringLiteral("UNIDADES"), 1);
        // A slot that only fills up the fixed number has no tax type, so the field is left as the
        // new line had it.
        if (!nulo(t.tipoImpuesto)) lineas_.setValue(QStringLiteral("TIPOIMPUESTO"), t.tipoImpuesto);
        lineas_.setValue(QStringLiteral("TIPOIVA"), dinero(t.tipoIva));
        lineas_.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
        // The price is the whole bracket's subtotal. It goes with one unit and no discount, so
        // that the line's amount equals it.
        lineas_.setValue(QStringLiteral("PRECIO"), dinero(t.subtotal));
        lineas_.post();
    }
}

// Each file of the invoice stamped with it, and its declarations, only while still uninvoiced
// (the lines' own trigger does the same); a file that ends stamped with another invoice (another
// user invoiced it meanwhile) refuses the whole save.
void TDMFacturas::estampaTransitarios(db::Transaction& t, const QVariantMap& clave)
{
    // Mind the names: :A is the year of the invoice, while :TA and :TC are the year and code of
    // the file. The invoice's values come from clave, which has to supply :E, :S, :A and :N.
    db::Query fichero(t, QStringLiteral("UPDATE TRANSITARIO SET FACTURASERIE = :S, FACTURAANO = :A, FACTURANUMERO = :N "
                                        "WHERE EMPRESA = :E AND ANO = :TA AND CODIGO = :TC AND FACTURANUMERO IS NULL"));
    // Declarations are reached through their links to the file. One already on another invoice
    // keeps that stamp and does not stop the save, since only the file itself is checked below.
    db::Query duas(t, QStringLiteral("UPDATE DUAS D SET FACTURASERIE = :S, FACTURAANO = :A, FACTURANUMERO = :N "
                                     "WHERE D.EMPRESA = :E AND D.FACTURANUMERO IS NULL AND EXISTS (SELECT 1 FROM TRANSITARIODUAS TD "
                                     "WHERE TD.EMPRESA = D.EMPRESA AND TD.DUAANO = D.ANO AND TD.DUACODIGO = D.CODIGO "
                                     "AND TD.TRANSITARIOANO = :TA AND TD.TRANSITARIOCODIGO = :TC)"));
    db::Query sellado(t, QStringLiteral("SELECT COUNT(*) FROM TRANSITARIO WHERE EMPRESA = :E AND ANO = :TA AND CODIGO = :TC "
                                        "AND FACTURASERIE = :S AND FACTURAANO = :A AND FACTURANUMERO = :N"));
    // The list is filled just before the automatic save. When it is empty, as in a save outside
    // that run, nothing is stamped or checked.
    for (const TTransitario& id : TransitariosFacturadosAhora) {
        // The count comes last because it has to see the result of the first update.
        for (db::Query* q : {&fichero, &duas, &sellado}) {
            for (auto it = clave.begin(); it != clave.end(); ++it) q->bindVariant(it.key(), it.value());
            q->bind(QStringLiteral("TA"), id.Ano).bind(QStringLiteral("TC"), id.Codigo);
            q->execute();
        }
        // The count is 1 if the file bears this invoice's key, whether the update or the trigger
        // put it there. Any other result throws, which stops the save that called this method.
        const bool nuestro = sellado.next() && sellado.field(0).asInt() == 1;
        sellado.close();
        if (!nuestro)
            throw db::Refused(QStringLiteral("El Transitario ") + id.Ano + QLatin1Char('/') + codigoCinco(id.Codigo)
                              + QStringLiteral(" ya está completamente facturado"));
    }
    fichero.close();
    duas.close();
}

bool TDMFacturas::GuardarFacturaAutomaticaTransitario()
{
    if (lineas_.isEmpty()) {
        CancelaFactura();
        // The list goes with the cancelled invoice; otherwise a later save would stamp these files
        // with an invoice they are not on.
        TransitariosFacturadosAhora.clear();
        MensajeAviso(QStringLiteral("No se ha creado factura porque no hay líneas facturables."));
        return false;
    }
    GuardarFactura(false);
    return true;
}

// Steps shared by the invoicing of several documents: a new invoice in the series, with the
// date, bank account and due date given (each only when set).
void TDMFacturas::abreFacturaMultiple(const QString& serie, const QDate& fechaFactura, int cuenta, const QDate& fechaVencimiento)
{
    NuevaFactura();
    // An empty series keeps the one the new invoice came with, and an equal one is not assigned
    // again.
    if (!serie.isEmpty() && factura_.asString(kSerie) != serie) factura_.setValue(kSerie, serie);
    // The date is stored with the time at midnight, and so is the due date below.
    if (fechaFactura.isValid()) factura_.setValue(QStringLiteral("FECHA"), QDateTime(fechaFactura, QTime(0, 0)));
    // Any value below 1 means that no account was chosen.
    if (cuenta >= 1) factura_.setValue(QStringLiteral("CUENTABANCO"), cuenta);
    if (fechaVencimiento.isValid()) factura_.setValue(QStringLiteral("FECHAVENCIMIENTO"), QDateTime(fechaVencimiento, QTime(0, 0)));
}

// Runs the automatic save of a multiple invoice and tells the user how it failed: a number
// taken meanwhile renumbers and saves again; any failure leaves nothing written.
bool TDMFacturas::guardaFacturaMultiple(const std::function<bool()>& guarda)
{
    // The second argument lets GuardaGenerada discard the invoice itself. An exception that gets
    // past it is handled here: the invoice is cancelled and the exception goes on, so callers need
    // no handler of their own around the save.
    try {
        return GuardaGenerada(guarda, [this] { CancelaFactura(); });
    } catch (...) {
        CancelaFactura();
        throw;
    }
}

// Works in two stages: first the header and the lines of every pending file are built on one open
// invoice, then the whole is grouped if asked for and saved. Returns whether the invoice was
// saved. Files already invoiced are skipped with a warning and do not stop the others.
bool TDMFacturas::FacturaMultiplesTransitatiosMismaFactura(const QList<TTransitario>& transitarios, int tipoFacturacion,
                                                           bool conceptoUnico, const QDate& fechaFactura, int formaPago, int cuenta,
                                                           const QDate& fechaVencimiento)
{
    Bandera multiples(FacturandoMultiples);
    // Cleared at the start as well as at the end, because an exception from the save leaves the
    // method before the last clearing.
    TransitariosFacturadosAhora.clear();
    abreFacturaMultiple(Empresa().EmpresaSerieTransitario, fechaFactura, cuenta, fechaVencimiento);

    QList<TTransitario> lista;
    try {
        for (const TTransitario& t : transitarios) {
            db::Query q(transaccion(), QStringLiteral("SELECT CLIENTE FROM TRANSITARIO WHERE EMPRESA = :E AND ANO = :A "
                                                      "AND CODIGO = :C AND FACTURANUMERO IS NULL"));
            q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), t.Ano).bind(QStringLiteral("C"), t.Codigo);
            const QList<QVariantMap> pendiente = filas(q);
            if (pendiente.isEmpty()) {
                MensajeAviso(QStringLiteral("El Transitario ") + t.Ano + QLatin1Char('/') + codigoCinco(t.Codigo)
                                 + QStringLiteral(" ya está completamente facturado"), true);
                continue;
            }
            // From here on the file counts as part of the invoice. Only the files in this list are
            // stamped, so the skipped ones cannot refuse the save.
            lista << t;
            const QVariant cliente = pendiente.front().value(QStringLiteral("CLIENTE"));
            if (!db::sameValue(factura_.value(QStringLiteral("CLICODIGO")), cliente))
                factura_.setValue(QStringLiteral("CLICODIGO"), cliente);
            // A payment method given by the caller wins. Otherwise the customer's own is looked
            // up, and a file without a customer leaves the invoice's value alone.
            if (formaPago >= 1) {
                factura_.setValue(QStringLiteral("FORMAPAGO"), formaPago);
            } else if (!nulo(cliente)) {
                db::Query fp(transaccion(), QStringLiteral("SELECT CODFORMAPAGO FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
                // Customers are searched under the company that holds them for this session, which
                // is a different setting from the company of the documents.
                fp.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bindVariant(QStringLiteral("C"), cliente);
                const QList<QVariantMap> formas = filas(fp);
                // With no customer row, or none of its own set there, the invoice keeps the
                // payment method it already had.
                if (formas.size() == 1 && !nulo(formas.front().value(QStringLiteral("CODFORMAPAGO"))))
                    factura_.setValue(QStringLiteral("FORMAPAGO"), formas.front().value(QStringLiteral("CODFORMAPAGO")));
            }
            AnadeLineasTransitario(t.Ano, t.Codigo);
        }
    } catch (...) {
        CancelaFactura();
        throw;
    }

    const bool guardada = guardaFacturaMultiple([&] {
        // The simple type of invoicing groups the lines even when a single concept was not
        // requested. Without lines there is nothing to group, and the save below discards the
        // invoice.
        if ((conceptoUnico || tipoFacturacion == FacturacionSencilla) && !lineas_.isEmpty()) agrupaPorTramos();
        // Handed over only now, when the lines are complete, because the stamping inside the save
        // reads this member.
        TransitariosFacturadosAhora = lista;
        return GuardarFacturaAutomaticaTransitario();
    });
    TransitariosFacturadosAhora.clear();
    return guardada;
}

// The trips of a file go on the same invoice through the trip invoicing onto the open invoice,
// detailed, in the order of the file's list of trips (also none: the invoice's dates follow).
void TDMFacturas::anadeViajesTransitario(const QString& ano, int codigo)
{
    // Only trips that exist in VIAJES are returned, ordered by year and code.
    db::Query q(transaccion(), QStringLiteral(
        "SELECT V.ANO, V.CODIGO FROM TRANSITARIOVIAJES TV JOIN VIAJES V ON V.EMPRESA = TV.EMPRESA AND V.ANO = TV.VIAJEANO "
        "AND V.CODIGO = TV.VIAJECODIGO WHERE TV.EMPRESA = :E AND TV.TRANSITARIOANO = :A AND TV.TRANSITARIOCODIGO = :C "
        "ORDER BY V.ANO, V.CODIGO"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo);
    TViajesId viajes;
    for (const QVariantMap& v : filas(q)) {
        TIdViaje id;
        id.Ano = v.value(QStringLiteral("ANO")).toInt();
        id.Numero = v.value(QStringLiteral("CODIGO")).toInt();
        id.Empresa = sesion_->EmpresaCodigo();
        viajes << id;
    }
    TOpcionesFacturacionViajes o;
    o.Detalle = QStringLiteral("detallado");
    // Called for an empty list too. It receives this same module, so the trips join the lines
    // already on the open invoice instead of starting another one.
    FacturaMultiplesViajesMismaFactura(*this, viajes, o, true);
    // Raised again because the caller may still have files to add to this invoice.
    FacturandoMultiples = true;   // the trip invoicing lowers it when it ends
}
