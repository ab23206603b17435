/*
 * Maintains the rows of RUTA and generates dated trips from a route's template trip. The reading
 * methods each open their own short transaction, and rows with route columns go through one shared
 * reader. GuardarRuta and EliminarRuta write in a transaction of their own, report failures to the
 * user and return 0 or false. Gastos needs the number of routes before its own query, because
 * shared invoice lines are divided by it. GeneraViajes walks a date range and leaves each copy to
 * TDMViajes, so it writes nothing itself.
 */
#include "trips/Rutas.h"

#include <QCoreApplication>
#include <QLocale>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "trips/CopiaViaje.h"
#include "trips/DModViajes.h"
#include "base/Reloj.h"

namespace {

// Transaction options shared by the reading methods; the two writing methods pass only the
// isolation level.
db::TransactionOptions lectura() { return db::TransactionOptions{db::Isolation::ReadCommitted, true}; }

// Lista and Ruta both select these columns, and leeRuta fetches them by name, so a column dropped
// here breaks both. The cast hands the remarks over as plain text of at most 2048 characters under
// their old name.
const QString kColumnas = QStringLiteral(
    "EMPRESA, CODIGO, NOMBRE, CANCELADA, CAST(SUBSTRING(OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES, "
    "DIA1, DIA2, DIA3, DIA4, DIA5, DIA6, DIA7, VIAJEANO, VIAJECODIGO");

// Expects the query to stand on a row already: the callers run next() first.
TRuta leeRuta(db::Query& q)
{
    TRuta r;
    r.Empresa = q.field(QStringLiteral("EMPRESA")).asInt();
    r.Codigo = q.field(QStringLiteral("CODIGO")).asInt();
    r.Nombre = q.field(QStringLiteral("NOMBRE")).asString();
    r.Cancelada = q.field(QStringLiteral("CANCELADA")).asInt() != 0;
    r.Observaciones = q.field(QStringLiteral("OBSERVACIONES")).asString();
    // DIA1 to DIA7 fill positions 0 to 6, Monday first. Only the value 1 switches a day on.
    for (int d = 0; d < 7; ++d) r.Dias[d] = q.field(QStringLiteral("DIA%1").arg(d + 1)).asInt() == 1;
    // The template counts only when both columns have a value; otherwise year and code keep their
    // default 0, which StrViaje and GuardarRuta read as "no template".
    const db::Field ano = q.field(QStringLiteral("VIAJEANO")), codigo = q.field(QStringLiteral("VIAJECODIGO"));
    if (!ano.isNull() && !codigo.isNull()) {
        r.ViajeAno = ano.asInt();
        r.ViajeCodigo = codigo.asInt();
    }
    return r;
}

// An invalid date becomes SQL NULL, which the query in Gastos takes as "no limit on this side".
db::Value fechaOpcional(const QDate& d) { return d.isValid() ? db::Value(d) : db::Value(db::Null{}); }

} // namespace

QString TRuta::StrViaje() const
{
    // Year 2025 with code 14 gives "2025/14"; only when both are 0 is the text empty.
    if (ViajeAno == 0 && ViajeCodigo == 0) return {};
    return QString::number(ViajeAno) + u'/' + QString::number(ViajeCodigo);
}

// Keeps a pointer to the session without owning it, so the session has to outlive this object.
TDMRuta::TDMRuta(TContextoSesion& sesion) : sesion_(&sesion) {}

QList<TRuta> TDMRuta::Lista() const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT ") + kColumnas + QStringLiteral(" FROM RUTA ORDER BY EMPRESA, CODIGO"));
    q.execute();
    QList<TRuta> rutas;
    while (q.next()) rutas << leeRuta(q);
    return rutas;
}

// Searches by code alone, whatever the company. When nothing is found the default TRuta comes
// back, and its Codigo 0 is what EliminarRuta tests.
TRuta TDMRuta::Ruta(int codigo) const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT ") + kColumnas + QStringLiteral(" FROM RUTA WHERE CODIGO = :C"));
    q.bind(QStringLiteral("C"), codigo);
    q.execute();
    return q.next() ? leeRuta(q) : TRuta{};
}

TRuta TDMRuta::NuevaRuta() const
{
    // Weekdays and flags come from the defaults of TRuta. Codigo stays 0, which makes GuardarRuta
    // insert instead of update.
    TRuta r;
    r.Empresa = sesion_->EmpresaCodigo();
    return r;
}

int TDMRuta::GuardarRuta(const TRuta& ruta)
{
    // Trimming serves only this test: a name of blanks is refused, but an accepted name is stored
    // as it was typed.
    if (ruta.Nombre.trimmed().isEmpty()) {
        MensajeAviso(QStringLiteral("Debe indicar el nombre de la ruta."), true);
        return 0;
    }
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    try {
        const bool nueva = ruta.Codigo == 0;
        // Both statements use the same parameter names from NOMBRE on, so the binds below serve
        // either one. The update leaves EMPRESA alone, which is why a route never changes company
        // here.
        db::Query q(t, nueva ? QStringLiteral("INSERT INTO RUTA (EMPRESA, NOMBRE, CANCELADA, OBSERVACIONES, DIA1, DIA2, DIA3, DIA4, DIA5, "
                                              "DIA6, DIA7, VIAJEANO, VIAJECODIGO) VALUES (:EMPRESA, :NOMBRE, :CANCELADA, :OBS, :D1, :D2, "
                                              ":D3, :D4, :D5, :D6, :D7, :VA, :VC) RETURNING CODIGO")
                             : QStringLiteral("UPDATE RUTA SET NOMBRE = :NOMBRE, CANCELADA = :CANCELADA, OBSERVACIONES = :OBS, DIA1 = :D1, "
                                              "DIA2 = :D2, DIA3 = :D3, DIA4 = :D4, DIA5 = :D5, DIA6 = :D6, DIA7 = :D7, VIAJEANO = :VA, "
                                              "VIAJECODIGO = :VC WHERE CODIGO = :CODIGO"));
        // A new route without a company goes to the session's company.
        if (nueva) q.bind(QStringLiteral("EMPRESA"), ruta.Empresa ? ruta.Empresa : sesion_->EmpresaCodigo());
        else q.bind(QStringLiteral("CODIGO"), ruta.Codigo);
        q.bind(QStringLiteral("NOMBRE"), ruta.Nombre);
        q.bind(QStringLiteral("CANCELADA"), ruta.Cancelada ? 1 : 0);
        q.bind(QStringLiteral("OBS"), ruta.Observaciones.isEmpty() ? db::Value(db::Null{}) : db::Value(ruta.Observaciones));
        for (int d = 0; d < 7; ++d) q.bind(QStringLiteral("D%1").arg(d + 1), ruta.Dias[d] ? 1 : 0);
        // Template columns are written as a pair, either both filled or both NULL, to match the
        // test in leeRuta.
        const bool plantilla = ruta.ViajeAno != 0 || ruta.ViajeCodigo != 0;
        q.bind(QStringLiteral("VA"), plantilla ? db::Value(qint64(ruta.ViajeAno)) : db::Value(db::Null{}));
        q.bind(QStringLiteral("VC"), plantilla ? db::Value(qint64(ruta.ViajeCodigo)) : db::Value(db::Null{}));
        q.execute();
        // The code given by the database arrives as the RETURNING row, so it has to be read before
        // the query is closed.
        const int codigo = nueva ? (q.next() ? q.field(0).asInt() : 0) : ruta.Codigo;
        q.close();
        t.commit();
        return codigo;
    } catch (const db::Error& e) {
        // The error may come from the commit as well as from the statement, so the transaction is
        // rolled back only while it is still active.
        if (t.isActive()) t.rollback();
        if (db::isDuplicateKey(e)) MensajeAviso(QStringLiteral("Ya tiene una ruta con ese código."), true);
        else MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
        return 0;
    }
}

bool TDMRuta::EliminarRuta(int codigo)
{
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar esta ruta?"), 2)) return false;
    // Read again to learn the route's company, which the trip count needs. A route that has gone
    // in the meantime ends here with false and no message.
    const TRuta ruta = Ruta(codigo);
    if (ruta.Codigo == 0) return false;
    if (ViajesConRuta(ruta.Empresa, ruta.Codigo) > 0) {
        MensajeAviso(QStringLiteral("La ruta no puede ser eliminada porque está siendo utilizada en transportes."), true);
        return false;
    }
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    try {
        db::Query q(t, QStringLiteral("DELETE FROM RUTA WHERE CODIGO = :C"));
        q.bind(QStringLiteral("C"), codigo);
        q.execute();
        q.close();
        t.commit();
        return true;
    } catch (const db::Error& e) {
        if (t.isActive()) t.rollback();
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
        return false;
    }
}

int TDMRuta::ViajesConRuta(int empresa, int ruta) const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = :E AND RUTA = :R"));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("R"), ruta);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

// Cancelled routes count too. Gastos uses this number as the divisor for shared lines.
int TDMRuta::RutasEmpresa(int empresa) const
{
    db::Transaction t(sesion_->Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM RUTA WHERE EMPRESA = :E"));
    q.bind(QStringLiteral("E"), empresa);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

int TDMRuta::ViajesGenerados(int empresa, int ruta, const QDate& desde, const QDate& hasta) const
{
    // The cast drops the time of day, so a loading at 18:00 on the last day is still inside the
    // range. Trips without an estimated loading date are not counted.
    db::Transaction t(sesion_->Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = :E AND RUTA = :R "
                                  "AND CAST(FECHAESTIMADACARGA AS DATE) BETWEEN :D AND :H"));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("R"), ruta);
    q.bind(QStringLiteral("D"), desde).bind(QStringLiteral("H"), hasta);
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

QList<TGastoRuta> TDMRuta::Gastos(const TRuta& ruta, const QDate& desde, const QDate& hasta) const
{
    // Read once, because the same number must decide whether shared lines are selected and what
    // they are divided by.
    const int rutas = RutasEmpresa(sesion_->EmpresaCodigo());
    db::Transaction t(sesion_->Conexion(), lectura());
    // A line enters either as the route's own (not shared, null flag included) or as a shared one,
    // so it cannot appear twice. The outer joins keep lines whose supplier or expense type is not
    // found.
    db::Query q(t, QStringLiteral(
        "SELECT L.EMPRESA, L.ANO, L.NUMERO, L.CODIGOLINEA, L.SERIE, L.CONCEPTO, L.SUBTOTAL, L.GASTOCOMUNRUTAS, F.FECHA, "
        "A.DESCRIPCION, G.NOMBRE AS TIPOGASTONOMBRE "
        "FROM FACTURASAJENASLINEAS L "
        "JOIN FACTURASAJENAS F ON F.EMPRESA = L.EMPRESA AND F.ANO = L.ANO AND F.SERIE = L.SERIE AND F.NUMERO = L.NUMERO "
        "LEFT JOIN ACREPROVTRANS A ON A.EMPRESA = F.EMPRESA AND A.TIPOPROVEEDOR = F.TIPOPROVEEDOR AND A.ACREPROVCODIGO = F.ACREPROVCODIGO "
        "LEFT JOIN TIPOGASTO G ON G.EMPRESA = F.EMPRESA AND G.CODIGO = F.TIPOGASTO "
        "WHERE L.EMPRESA = :E AND ((L.RUTA = :R AND COALESCE(L.GASTOCOMUNRUTAS, 0) = 0) OR (L.GASTOCOMUNRUTAS = 1 AND :N > 0)) "
        "AND (CAST(:D AS DATE) IS NULL OR CAST(F.FECHA AS DATE) >= :D) AND (CAST(:H AS DATE) IS NULL OR CAST(F.FECHA AS DATE) <= :H) "
        "ORDER BY L.EMPRESA, L.ANO, L.NUMERO, L.SERIE, L.CODIGOLINEA"));
    q.bind(QStringLiteral("E"), ruta.Empresa).bind(QStringLiteral("R"), ruta.Codigo).bind(QStringLiteral("N"), rutas);
    q.bind(QStringLiteral("D"), fechaOpcional(desde)).bind(QStringLiteral("H"), fechaOpcional(hasta));
    q.execute();
    QList<TGastoRuta> gastos;
    // Fields are read by position, so this list has to follow the order of the SELECT.
    while (q.next()) {
        TGastoRuta g;
        g.Empresa = q.field(0).asInt();
        g.Ano = q.field(1).asInt();
        g.Numero = q.field(2).asInt();
        g.CodigoLinea = q.field(3).asInt();
        g.Serie = q.field(4).asString();
        g.Concepto = q.field(5).asString();
        g.Importe = q.field(6).asCurrency();
        // A shared line of 300.00 in a company with 4 routes gives 75.00. The divisor cannot be 0
        // here, since the query returns shared lines only when :N is above 0.
        if (q.field(7).asInt() == 1) g.Importe = g.Importe / Currency::fromInt(rutas);
        g.Fecha = q.field(8).asDate();
        g.Proveedor = q.field(9).asString();
        g.TipoGasto = q.field(10).asString();
        gastos << g;
    }
    return gastos;
}

bool TDMRuta::GeneraViajes(TDMViajes& viajes, const TRuta& ruta, const QDate& desde, const QDate& hasta, const Progreso& progreso,
                           bool preguntar)
{
    const int empresa = sesion_->EmpresaCodigo();
    if (preguntar && ViajesGenerados(empresa, ruta.Codigo, desde, hasta) > 0
        && !MensajePregunta(QStringLiteral("Existen transportes asignados a la ruta entre las fechas indicadas.\r\n"
                                           "¿Está seguro de que desea continuar?"), 2))
        return false;

    // Both ends count: Monday to the following Sunday is 6 days apart, so 7 days. A reversed range
    // gives 0, the loop is skipped and only the closing notice appears.
    const int dias = desde <= hasta ? int(desde.daysTo(hasta)) + 1 : 0;
    // Taken once, so all trips of a run get the same unloading date even if it passes midnight.
    const QDate hoy = reloj::hoy();
    for (int i = 0; i < dias; ++i) {
        const QDate dia = desde.addDays(i);
        // Reported for unscheduled days too, so the position runs evenly up to the total.
        if (progreso) progreso(QStringLiteral("Generando transporte del día ") + QLocale().toString(dia, QLocale::ShortFormat), i + 1, dias);
        // Lets the window repaint and react during a long run. Other handlers can run at this
        // point, so callers must allow for user actions in between.
        QCoreApplication::processEvents();
        // Qt numbers weekdays from Monday 1 to Sunday 7, so Wednesday (3) reads Dias[2].
        if (ruta.Dias[dia.dayOfWeek() - 1]) {
            // Built afresh for each day, so no value is carried over from the previous copy.
            TParametrosCopiaViaje p;
            p.AnoViaje = ruta.ViajeAno;
            p.CodigoViaje = ruta.ViajeCodigo;
            p.EmpresaDestino = empresa;
            p.Copias = 1;
            p.FechaViaje = dia.startOfDay();
            p.UsarFechaViaje = false;
            p.CopiarHoras = p.CopiarReferencias = p.CopiarObservaciones = true;
            p.Ruta = ruta.Codigo;
            p.FechaDescarga = hoy.startOfDay();
            // A failed day has been reported by the copy itself; the other days go on.
            viajes.DuplicaViaje(p);
        }
        QCoreApplication::processEvents();
    }
    MensajeInformacion(QStringLiteral("Proceso de generación de transportes terminado."));
    return true;
}
