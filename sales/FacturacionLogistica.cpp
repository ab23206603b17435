/*
 * Turns warehouse entries into invoices built on a shared TDMFacturas, and fills the list of
 * entries still pending. An invoicing call opens an invoice, reads its entries inside that
 * invoice's own transaction, appends lines through one helper and notes per entry what was billed.
 * Those notes go to the saving step, which hangs a check on the hook run just before the commit,
 * so stamps and storage days are settled together with the invoice or not at all. The outer
 * routine splits the selection into runs of one customer and makes an invoice for each run. The
 * steps share the data module's transaction, current invoice, lines and hook, and the hook is put
 * back after the save.
 */
#include "sales/FacturacionLogistica.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturaCampos.h"

using namespace facturas;

namespace {

// These marks are written to TIPOALBARAN on the invoice lines, and the queries below look for the
// same texts as literals. Changing one here without the SQL would make billed entries look
// unbilled.
const QString kEntrada = QStringLiteral("LOGISTICAENTRADA");
const QString kSalida = QStringLiteral("LOGISTICASALIDA");
const QString kBultos = QStringLiteral("LOGISTICABULTOS");

// Starts the invoice's transaction when nothing has done so yet. Reads made through it share the
// transaction in which the invoice is later saved, instead of opening one of their own.
db::Transaction& transaccionDe(TDMFacturas& dm)
{
    db::Transaction& t = dm.TransacFactura();
    if (!t.isActive()) t.start();
    return t;
}

// An entry as the invoice needs it, read in the invoice's transaction.
struct Entrada {
    int ano = 0, codigo = 0;
    QVariant cliente;
    QDate fechaEntrada, fechaSalida;
    Currency precioEntrada, precioSalida, precioDia;
    int diasFacturados = 0;
    bool entradaFacturada = false, salidaFacturada = false;
    QString referencia;
};

// Null becomes zero, so an entry without packages, whose joined TOTAL is null, gets a daily price
// of zero instead of failing.
Currency importe(db::Query& q, int i)
{
    return q.field(i).isNull() ? Currency() : q.field(i).asVariant().value<Currency>();
}

// Reads one entry by year and code, and returns false with `e` untouched when it does not exist.
// Entry and exit count as invoiced when the entry carries the stamp or when some invoice line
// points at it, so either trace is enough to keep them from being billed again. The package join
// takes just the lowest LINEA, which keeps the result to one row however many packages there are.
bool leeEntrada(TDMFacturas& dm, int ano, int codigo, Entrada& e)
{
    db::Query q(transaccionDe(dm), QStringLiteral(
        "SELECT L.CLIENTE, L.FECHAENTRADA, L.FECHASALIDA, L.PRECIOENTRADATOTAL, L.PRECIOSALIDATOTAL, L.DIASFACTURADOS, "
        "CASE WHEN L.FACTURAENTRADANUMERO IS NOT NULL OR EXISTS (SELECT 1 FROM FACTURASLINEAS FL WHERE FL.EMPRESA = L.EMPRESA "
        "AND FL.TIPOALBARAN = 'LOGISTICAENTRADA' AND FL.ALBANO = L.ANO AND FL.ALBNUMERO = L.CODIGO) THEN 1 ELSE 0 END, "
        "CASE WHEN L.FACTURASALIDANUMERO IS NOT NULL OR EXISTS (SELECT 1 FROM FACTURASLINEAS FL WHERE FL.EMPRESA = L.EMPRESA "
        "AND FL.TIPOALBARAN = 'LOGISTICASALIDA' AND FL.ALBANO = L.ANO AND FL.ALBNUMERO = L.CODIGO) THEN 1 ELSE 0 END, "
        "B.REFCLIENTE, B.TOTAL "
        "FROM LOGISTICA L LEFT JOIN LOGISTICABULTOS B ON B.EMPRESA = L.EMPRESA AND B.ANO = L.ANO AND B.CODIGO = L.CODIGO "
        "AND B.LINEA = (SELECT MIN(B2.LINEA) FROM LOGISTICABULTOS B2 WHERE B2.EMPRESA = L.EMPRESA AND B2.ANO = L.ANO "
        "AND B2.CODIGO = L.CODIGO) "
        "WHERE L.EMPRESA = :E AND L.ANO = :A AND L.CODIGO = :C"));
    q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo);
    q.execute();
    if (!q.next()) return false;
    e.ano = ano;
    e.codigo = codigo;
    // Fields are read by position, so this block must follow the order of the SELECT list: 6 and 7
    // are the two invoiced flags, 8 and 9 come from the first package.
    e.cliente = q.field(0).asVariant();
    e.fechaEntrada = comoFecha(q.field(1).asVariant());
    e.fechaSalida = comoFecha(q.field(2).asVariant());
    e.precioEntrada = importe(q, 3);
    e.precioSalida = importe(q, 4);
    // A null day count is read as 0. The update in confirmaEntradas applies the same COALESCE, so
    // the value read here still matches the stored null.
    e.diasFacturados = q.field(5).isNull() ? 0 : q.field(5).asInt();
    e.entradaFacturada = q.field(6).asInt() == 1;
    e.salidaFacturada = q.field(7).asInt() == 1;
    e.referencia = q.field(8).asString();
    e.precioDia = importe(q, 9);
    q.close();
    return true;
}

// Appends and posts one invoice line. `tipo` and `e` together tie the line to its entry: the year
// and code written here are what leeEntrada later searches for. A null `e` gives a line that
// belongs to no single entry, as the period totals do, and an empty `tipo` leaves TIPOALBARAN
// unset.
void linea(TDMFacturas& dm, const QString& tipo, const Entrada* e, const QString& concepto, Currency unidades, Currency precio,
           bool imprimible = true)
{
    db::RecordSet& l = dm.Lineas();
    dm.NuevaLinea();
    if (!tipo.isEmpty()) l.setValue(QStringLiteral("TIPOALBARAN"), tipo);
    if (e) {
        l.setValue(QStringLiteral("ALBANO"), e->ano);
        l.setValue(QStringLiteral("ALBNUMERO"), e->codigo);
        if (e->fechaEntrada.isValid()) l.setValue(QStringLiteral("ALBFECHA"), QDateTime(e->fechaEntrada, QTime(0, 0)));
    }
    l.setValue(QStringLiteral("CONCEPTO"), concepto);
    l.setValue(QStringLiteral("TIPOIVA"), dinero(dm.Empresa().TipoIVA));
    l.setValue(QStringLiteral("DESCUENTO"), dinero(Currency()));
    l.setValue(QStringLiteral("UNIDADES"), dinero(unidades));
    l.setValue(QStringLiteral("PRECIO"), dinero(precio));
    if (!imprimible) l.setValue(QStringLiteral("IMPRIMIBLE"), 0);
    l.post();
}

QString textoEntrada(const Entrada& e)
{
    return QStringLiteral("Entrada bulto ") + e.referencia + QStringLiteral(" con fecha ") + fechaCorta(e.fechaEntrada);
}

QString textoSalida(const Entrada& e)
{
    return QStringLiteral("Salida bulto ") + e.referencia + QStringLiteral(" con fecha ") + fechaCorta(e.fechaSalida);
}

// What the invoice takes of an entry, checked and written just before the invoice commits.
struct Facturado {
    // One record per billed entry. `entrada` and `salida` are true only when this invoice took
    // that part, and only those parts have their stamp checked at the end.
    int ano = 0, codigo = 0;
    bool entrada = false, salida = false;
    // Both counts are needed: with 4 days read and 6 more billed, the record holds 4 and 10, and
    // the update goes from 4 to 10 only if the stored value is still 4.
    int diasLeidos = 0, diasNuevos = -1;   // -1: storage days left alone
};

QString codigoEntrada(int ano, int codigo)
{
    return QString::number(ano) + QLatin1Char('/') + QString::number(codigo);
}

// Storage days raised only from the value read (else another invoice raised them meanwhile);
// entry and exit stamped with this invoice by its lines (else another invoice holds them).
void confirmaEntradas(db::Transaction& t, TDMFacturas& dm, const QList<Facturado>& facturados)
{
    const db::RecordSet& f = dm.Factura();
    const int empresa = dm.Sesion().EmpresaCodigo();
    for (const Facturado& x : facturados) {
        const QString otra = QStringLiteral("La entrada de logística ") + codigoEntrada(x.ano, x.codigo)
                             + QStringLiteral(" ha sido facturada en otra factura.");
        // The WHERE clause compares the stored days with those read when the line was built. If
        // another invoice raised them from 4 to 7 in between, no row matches, rowsAffected is 0
        // and the save is refused, so the same days are not billed twice.
        if (x.diasNuevos >= 0) {
            db::Query u(t, QStringLiteral("UPDATE LOGISTICA SET DIASFACTURADOS = :NUEVOS WHERE EMPRESA = :E AND ANO = :A "
                                          "AND CODIGO = :C AND COALESCE(DIASFACTURADOS, 0) = :LEIDOS"));
            u.bind(QStringLiteral("NUEVOS"), x.diasNuevos).bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), x.ano)
                .bind(QStringLiteral("C"), x.codigo).bind(QStringLiteral("LEIDOS"), x.diasLeidos);
            u.execute();
            if (u.rowsAffected() != 1) throw db::Refused(otra);
        }
        // An entry billed only for storage days has no stamp to look for; the update above was its
        // whole check.
        if (!x.entrada && !x.salida) continue;
        db::Query q(t, QStringLiteral("SELECT FACTURAENTRADASERIE, FACTURAENTRADAANO, FACTURAENTRADANUMERO, FACTURASALIDASERIE, "
                                      "FACTURASALIDAANO, FACTURASALIDANUMERO FROM LOGISTICA WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), x.ano).bind(QStringLiteral("C"), x.codigo);
        q.execute();
        if (!q.next()) throw db::Refused(otra);
        // Compares series, year and number at columns i, i+1 and i+2 with the invoice being saved:
        // 0 is the entry's stamp and 3 the exit's. The SELECT must keep the two groups of three in
        // that order.
        auto nuestra = [&](int i) {
            return q.field(i).asString() == f.asString(kSerie) && q.field(i + 1).asInt() == f.asInt(kAno)
                   && q.field(i + 2).asInt() == f.asInt(kNumero);
        };
        const bool bien = (!x.entrada || nuestra(0)) && (!x.salida || nuestra(3));
        // `bien` is worked out before the query is closed, because `nuestra` reads the current
        // row.
        q.close();
        if (!bien) throw db::Refused(otra);
    }
}

// Saves the new invoice with the entries' checks and storage days in its transaction.
bool guarda(TDMFacturas& dm, const QList<Facturado>& facturados)
{
    // Without lines the invoice is cancelled and the user told; false tells the caller that there
    // is no invoice to report.
    if (dm.Lineas().isEmpty()) {
        dm.CancelaFactura();
        MensajeAviso(QStringLiteral("No se ha creado factura porque no hay líneas facturables."), true);
        return false;
    }
    // The hook in place is kept and called after this file's own check, so a refused entry throws
    // before the earlier hook runs. The lambda copies the list and the previous hook and holds
    // only `dm` by reference.
    auto previo = dm.AntesDeConfirmar;
    dm.AntesDeConfirmar = [&dm, facturados, previo](db::Transaction& t) {
        confirmaEntradas(t, dm, facturados);
        if (previo) previo(t);
    };
    bool guardada = false;
    try {
        guardada = GuardaFacturaGenerada(dm);
    } catch (...) {
        // The hook must come off on failure too. Left in place, it would test these entries again
        // when the next invoice of the same module is saved.
        dm.AntesDeConfirmar = previo;
        throw;
    }
    dm.AntesDeConfirmar = previo;
    return guardada;
}

TFacturaCreada creada(TDMFacturas& dm)
{
    // Reads the key from the module, so it is called only after guarda has returned true.
    return {true, dm.Ano, dm.Serie, dm.Numero};
}

TCabeceraFactura cabeceraLogistica(const QDate& fecha, int formaPago, int cuenta, const QDate& vencimiento)
{
    // The values are given by position, and the due date goes second here although it is the last
    // parameter.
    return {QStringLiteral("L"), fecha, vencimiento, formaPago, cuenta, 0};
}

// Storage rate of the session's company. A null rate becomes 1.4 in the SQL, and a missing company
// row gives the same figure: raw 14000 is 1.4 with four implied decimals.
Currency precioEstancia(TDMFacturas& dm)
{
    db::Query q(transaccionDe(dm), QStringLiteral("SELECT COALESCE(LOGISTICAPRECIOESTANCIA, 1.4) FROM EMPRESAS WHERE CODIGO = :E"));
    q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo());
    q.execute();
    const Currency r = q.next() ? importe(q, 0) : Currency::fromRaw(14000);
    q.close();
    return r;
}

} // namespace

void LogisticaSinFactura(db::RecordSet& seleccion, TContextoSesion& sesion, int codigoCliente, const QDate& desde,
                         const QDate& hasta, bool filtrarFecha, const QString& entradaSalida)
{
    // The three key subqueries return series, year and number joined by bars, for example
    // "L|2024|15", or null when no line bills that part. Storage can be billed by several
    // invoices, so its subquery sorts by year and number downwards and shows the latest one.
    const TAjustesEmpresa& e = sesion.Empresa();
    QString sql = QStringLiteral(
        "SELECT L.ANO, L.CODIGO, L.FECHAENTRADA, L.FECHASALIDA, L.PRECIOENTRADATOTAL, L.PRECIOSALIDATOTAL, L.CLIENTE, "
        "C.NOMBRE, B.REFCLIENTE, L.DIASFACTURADOS, "
        "(SELECT FIRST 1 FL.SERIE || '|' || FL.ANO || '|' || FL.NUMERO FROM FACTURASLINEAS FL WHERE FL.EMPRESA = L.EMPRESA "
        "AND FL.TIPOALBARAN = 'LOGISTICAENTRADA' AND FL.ALBANO = L.ANO AND FL.ALBNUMERO = L.CODIGO) AS CLAVEENTRADA, "
        "(SELECT FIRST 1 FL.SERIE || '|' || FL.ANO || '|' || FL.NUMERO FROM FACTURASLINEAS FL WHERE FL.EMPRESA = L.EMPRESA "
        "AND FL.TIPOALBARAN = 'LOGISTICASALIDA' AND FL.ALBANO = L.ANO AND FL.ALBNUMERO = L.CODIGO) AS CLAVESALIDA, "
        "(SELECT FIRST 1 FL.SERIE || '|' || FL.ANO || '|' || FL.NUMERO FROM FACTURASLINEAS FL WHERE FL.EMPRESA = L.EMPRESA "
        "AND FL.TIPOALBARAN = 'LOGISTICABULTOS' AND FL.ALBANO = L.ANO AND FL.ALBNUMERO = L.CODIGO "
        "ORDER BY FL.ANO DESC, FL.NUMERO DESC) AS CLAVEBULTOS "
        "FROM LOGISTICA L LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = L.CLIENTE "
        "LEFT JOIN LOGISTICABULTOS B ON B.EMPRESA = L.EMPRESA AND B.ANO = L.ANO AND B.CODIGO = L.CODIGO AND B.LINEA = 1 "
        "WHERE L.EMPRESA = :EMPRESA AND EXISTS (SELECT 1 FROM LOGISTICASINFACTURAR S WHERE S.EMPRESA = L.EMPRESA "
        "AND S.ANO = L.ANO AND S.CODIGO = L.CODIGO)");
    // Each optional condition is added here and its parameter set further down under the same
    // test. The two tests must stay equal, or a parameter would be set that the SQL does not have,
    // or the other way round.
    if (codigoCliente > 0) sql += QStringLiteral(" AND L.CLIENTE = :CLIENTE");
    if (filtrarFecha) {
        // Any text other than "Entrada" filters by exit date. Goods still in stock have a null
        // exit date, which satisfies neither comparison, so they drop out of that filter.
        const QString campo = entradaSalida == QLatin1String("Entrada") ? QStringLiteral("L.FECHAENTRADA") : QStringLiteral("L.FECHASALIDA");
        // Both %1 marks are replaced by the single arg call, so the lower and upper bound test the
        // same column.
        sql += QStringLiteral(" AND %1 >= :DESDE AND %1 <= :HASTA").arg(campo);
    }
    sql += QStringLiteral(" ORDER BY L.CLIENTE, L.ANO, L.CODIGO");
    // The record set may come from an earlier search, so it is closed and its fields dropped
    // before the new SQL and the calculated fields are added.
    seleccion.close();
    seleccion.clearFields();
    seleccion.setSelectSql(sql);
    seleccion.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    seleccion.setParam(QStringLiteral("EMPRESACLIENTES"), sesion.EmpresaClientesEmpresa());
    if (codigoCliente > 0) seleccion.setParam(QStringLiteral("CLIENTE"), codigoCliente);
    if (filtrarFecha) {
        seleccion.setParam(QStringLiteral("DESDE"), desde);
        seleccion.setParam(QStringLiteral("HASTA"), hasta);
    }
    for (const auto& [campo, clave] : {std::pair{"FACTURAENTRADA", "CLAVEENTRADA"}, std::pair{"FACTURASALIDA", "CLAVESALIDA"},
                                       std::pair{"FACTURABULTOS", "CLAVEBULTOS"}}) {
        const QString c = QString::fromLatin1(clave);
        // The lambda runs when rows are read, after this function has returned, so it takes copies
        // of the key's name and of the company settings instead of references.
        seleccion.addCalculatedField({QString::fromLatin1(campo), db::FieldType::String, 40}, {c}, [c, e](const db::RecordSet& r) {
            const QStringList p = r.asString(c).split(QLatin1Char('|'));
            // A key that does not split into exactly three parts, such as an empty one, gives a
            // null code, so the column stays blank for a part not yet invoiced.
            if (p.size() != 3) return QVariant();
            return QVariant(CodigoFactura(e, p[1].toInt(), p[0], p[2].toInt()));
        });
    }
    seleccion.open(sesion.Conexion());
}

Currency PesoMedioLogistica(TContextoSesion& sesion, int cliente, const QDate& desde, const QDate& hasta)
{
    // Uses a transaction of its own on the session's connection, so it works without any invoice
    // open.
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT SUM(B.PESO) FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA "
                                  "AND L.ANO = B.ANO AND L.CODIGO = B.CODIGO WHERE L.EMPRESA = :E AND L.CLIENTE = :C "
                                  "AND L.FECHAENTRADA <= :DIA AND (L.FECHASALIDA > :DIA OR L.FECHASALIDA IS NULL)"));
    Currency total;
    int dias = 0;
    // Runs the query once per day, rebinding only the parameters. The entry day counts and the
    // exit day does not. A day without stock sums to null, which adds zero but is still counted:
    // 100, 100 and 0 over three days average 66.67.
    for (QDate d = desde; d.isValid() && d <= hasta; d = d.addDays(1)) {
        q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).bind(QStringLiteral("C"), cliente).bind(QStringLiteral("DIA"), d);
        q.execute();
        if (q.next()) total += importe(q, 0);
        q.close();
        ++dias;
    }
    t.commit();
    // With `desde` after `hasta` the loop does not run; dividing by at least 1 then gives zero
    // instead of a division by zero.
    return total / Currency::fromInt(std::max(dias, 1));
}

// Works entry by entry in the order given. Lines are added only for what is still unbilled, and
// `x` records each of them, so the check before the commit covers exactly the parts this invoice
// took. On a failure a new invoice is cancelled, while an existing one is left to its owner.
TFacturaCreada FacturaMultiplesLogisticasMismaFactura(TDMFacturas& dm, const QList<TIdLogistica>& logistica, bool enFacturaExistente,
                                                      const QDate& fechaFactura, int formaPago, int cuenta,
                                                      const QDate& fechaVencimiento)
{
    Bandera multiples(dm.FacturandoMultiples);
    const TCabeceraFactura cabecera = cabeceraLogistica(fechaFactura, formaPago, cuenta, fechaVencimiento);
    QList<Facturado> facturados;
    try {
        if (!enFacturaExistente) NuevaFacturaAutomatica(dm, cabecera);
        for (const TIdLogistica& id : logistica) {
            Entrada e;
            if (!leeEntrada(dm, id.Ano, id.Codigo, e)) continue;
            // The customer is taken from the stored entry, not from the selection's Cliente, and
            // is set before that entry's lines are added.
            if (!enFacturaExistente) PonClienteFactura(dm, e.cliente, cabecera);
            Facturado x{e.ano, e.codigo, false, false, e.diasFacturados, -1};
            if (!e.entradaFacturada) {
                linea(dm, kEntrada, &e, textoEntrada(e), Currency::fromInt(1), e.precioEntrada);
                x.entrada = true;
            }
            const QDate hasta = e.fechaSalida.isValid() ? e.fechaSalida : comoFecha(dm.Factura().value(QStringLiteral("FECHA")));
            // Nights from the entry date to the exit, less those already billed. In on 1 March and
            // out on 11 March is 10 days; with 4 billed before, 6 go on this line and the new
            // count is 10. A missing date gives 0, and a zero or negative result adds no line.
            const int dias = e.fechaEntrada.isValid() && hasta.isValid() ? int(e.fechaEntrada.daysTo(hasta)) - e.diasFacturados : 0;
            if (dias > 0) {
                linea(dm, kBultos, &e,
                      QString::number(dias) + QStringLiteral(" estancia bulto ") + e.referencia + QStringLiteral(" con fecha entrada")
                          + fechaCorta(e.fechaEntrada),
                      Currency::fromInt(dias), e.precioDia);
                x.diasNuevos = e.diasFacturados + dias;
            }
            // The exit needs a date as well as being unbilled, so goods still in stock get their
            // entry and storage now and their exit on a later invoice.
            if (!e.salidaFacturada && e.fechaSalida.isValid()) {
                linea(dm, kSalida, &e, textoSalida(e), Currency::fromInt(1), e.precioSalida);
                x.salida = true;
            }
            // Entries that gave no line are left out, so they cannot cause a refusal when the
            // invoice is saved.
            if (x.entrada || x.salida || x.diasNuevos >= 0) facturados << x;
        }
    } catch (...) {
        if (!enFacturaExistente) dm.CancelaFactura();
        throw;
    }
    if (enFacturaExistente) return {};
    if (!guarda(dm, facturados)) return {};
    return creada(dm);
}

// Unlike the entry-by-entry routine, the prices go on two summary lines. The lines per entry carry
// zero and are not printed; they exist to tie each entry to the invoice, so that it reads as
// billed next time. Storage is charged by weight, so diasNuevos stays at -1 and the entries' day
// counts are not touched.
TFacturaCreada FacturaMultiplesLogisticasPeriodoMismaFactura(TDMFacturas& dm, bool enFacturaExistente, const QDate& fechaFactura,
                                                             int formaPago, int cuenta, const QDate& fechaVencimiento,
                                                             const QDate& desde, const QDate& hasta, int cliente)
{
    Bandera multiples(dm.FacturandoMultiples);
    const TCabeceraFactura cabecera = cabeceraLogistica(fechaFactura, formaPago, cuenta, fechaVencimiento);
    QList<Facturado> facturados;
    try {
        if (!enFacturaExistente) {
            NuevaFacturaAutomatica(dm, cabecera);
            PonClienteFactura(dm, cliente, cabecera);
        }
        // The customer's entries gone out in the period and not yet fully invoiced.
        QList<std::pair<int, int>> salidas;
        {
            db::Query q(transaccionDe(dm), QStringLiteral(
                "SELECT S.ANO, S.CODIGO FROM LOGISTICASINFACTURAR S WHERE S.EMPRESA = :E AND S.CLIENTE = :C "
                "AND S.FECHASALIDA >= :DESDE AND S.FECHASALIDA <= :HASTA ORDER BY S.FECHASALIDA, S.ANO, S.CODIGO"));
            q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), cliente)
                .bind(QStringLiteral("DESDE"), desde).bind(QStringLiteral("HASTA"), hasta);
            // The pairs are collected and the query closed before any line is added, so no cursor
            // stays open while leeEntrada runs its own queries.
            q.execute();
            while (q.next()) salidas << std::pair<int, int>(int(q.field(0).asInt()), int(q.field(1).asInt()));
            q.close();
        }
        Currency importeSalidas;
        int cuantas = 0;
        for (const auto& [ano, codigo] : salidas) {
            Entrada e;
            if (!leeEntrada(dm, ano, codigo, e)) continue;
            Facturado x{e.ano, e.codigo, false, false, e.diasFacturados, -1};
            if (!e.entradaFacturada) {
                linea(dm, kEntrada, &e, textoEntrada(e), Currency(), Currency(), false);
                // The amount left off the hidden line is added here, so the summary line carries
                // it. An entry already billed elsewhere adds nothing.
                importeSalidas += e.precioEntrada;
                x.entrada = true;
            }
            if (!e.salidaFacturada) {
                linea(dm, kSalida, &e, textoSalida(e), Currency(), Currency(), false);
                importeSalidas += e.precioSalida;
                x.salida = true;
                // Only exits billed now are counted, so the total in the text can be lower than
                // the number of entries found.
                ++cuantas;
            }
            if (x.entrada || x.salida) facturados << x;
        }
        const QString periodo = fechaCorta(desde) + QStringLiteral(" hasta ") + fechaCorta(hasta);
        // One unit at the summed price: two entries at 10 in and 12 out, none billed before, give
        // a line of 44 and a text with 2 exits.
        linea(dm, QString(), nullptr,
              QStringLiteral("Salida bultos entre ") + periodo + QStringLiteral(". Total salidas en el periodo ") + QString::number(cuantas),
              Currency::fromInt(1), importeSalidas);
        const Currency medio = PesoMedioLogistica(dm.Sesion(), cliente, desde, hasta);
        // An average of 500 at a rate of 1.4 gives 700 on one unit. The text shows the weight with
        // two decimals while the price uses the value before that rounding.
        linea(dm, kBultos, nullptr,
              QStringLiteral("Estancia bultos entre ") + periodo + QStringLiteral(". Peso medio en el periodo ")
                  + QString::fromStdString(medio.toString(2)),
              Currency::fromInt(1), medio * precioEstancia(dm));
    } catch (...) {
        if (!enFacturaExistente) dm.CancelaFactura();
        throw;
    }
    if (enFacturaExistente) return {};
    if (!guarda(dm, facturados)) return {};
    return creada(dm);
}

QList<TFacturaCreada> FacturaMultiplesLogisticas(TDMFacturas& dm, const QList<TIdLogistica>& logistica, int enLaMismaFactura,
                                                 const QDate& fechaFactura, int formaPago, int cuenta, const QDate& fechaVencimiento,
                                                 const QDate& desde, const QDate& hasta, int modoEstancia)
{
    QList<TFacturaCreada> hechas;
    // Any other combination returns an empty list before an invoice is opened.
    if (enLaMismaFactura != 0 || (modoEstancia != 0 && modoEstancia != 1)) return hechas;
    // `fin` moves to the first entry of another customer. Only neighbours are joined: customers 7,
    // 7, 9, 7 make three groups, so the caller must sort by customer to get one group each.
    for (qsizetype i = 0; i < logistica.size();) {
        qsizetype fin = i + 1;
        while (fin < logistica.size() && logistica[fin].Cliente == logistica[i].Cliente) ++fin;
        const TFacturaCreada f = modoEstancia == 0
            ? FacturaMultiplesLogisticasMismaFactura(dm, logistica.mid(i, fin - i), false, fechaFactura, formaPago, cuenta, fechaVencimiento)
            : FacturaMultiplesLogisticasPeriodoMismaFactura(dm, false, fechaFactura, formaPago, cuenta, fechaVencimiento, desde, hasta,
                                                            logistica[i].Cliente);
        // An invoice that was not made is skipped, so the list holds only the keys of saved ones.
        if (f.creada) hechas << f;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        i = fin;
    }
    return hechas;
}
