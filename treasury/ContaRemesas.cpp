#include "treasury/ContaRemesas.h"

#include <QLoggingCategory>
#include <QStringList>

#include "accounting/AsentarTesoreria.h"
#include "accounting/HechoContable.h"
#include "accounting/RegistrosHechos.h"
#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

Q_LOGGING_CATEGORY(lcRemesas, "velmora.conta.remesas")

const QString kDocumento = QStringLiteral("REM");
constexpr const char* kTipoAsiento = "RE";

std::function<void()>& interrupcion()
{
    static std::function<void()> f;
    return f;
}


// The fact that names a remittance's entry in the accounting database (its origin key is the code).
struct HechoRemesa {
    explicit HechoRemesa(int codigo)
    {
        InicializaHecho(h, hcRemesa);
        h.Codigo = codigo;
    }
    TRemesa h{};
};

} // namespace

void TAsentadorRemesas::EstableceInterrupcion(std::function<void()> f) { interrupcion() = std::move(f); }

QString TAsentadorRemesas::SqlRemesa()
{
    return QStringLiteral("SELECT R.*, B.SUBCUENTACONTABLE AS DESTINOSUBCUENTA FROM REMESA R LEFT JOIN CUENTASBANCOSEMPRESA B "
                          "ON B.EMPRESA = R.EMPRESA AND B.CODIGO = R.DESTINO WHERE R.EMPRESA = :EMPRESA AND R.CODIGO = :CODIGO");
}

QString TAsentadorRemesas::SqlCobros()
{
    return QStringLiteral("SELECT CODIGO, CONTRATIPO, CLICODIGO, VENCIMIENTO, IMPORTE, VENCIMIENTOS, VENCIMIENTOSCONTRAPARTE "
                          "FROM COBRO WHERE EMPRESA = :EMPRESA AND REMESA = :CODIGO ORDER BY CODIGO");
}

TAsentadorRemesas::TAsentadorRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa)
    : conexion_(conexion), empresa_(empresa)
{
}

int TAsentadorRemesas::Asienta(int codigo, bool soloNueva) { return asienta(codigo, false, soloNueva, QString(), 0); }

int TAsentadorRemesas::asienta(int codigo, bool reparar, bool soloNueva, const QString& empresaContable, int ejercicioIntento)
{
    for (db::RecordSet* r : {&remesa_, &cobros_}) {
        r->close();
        r->setSelectSql(r == &remesa_ ? SqlRemesa() : SqlCobros());
        r->setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        r->setParam(QStringLiteral("CODIGO"), codigo);
        r->open(conexion_);
        r->fetchAll();
    }
    remesa_.first();
    auto escribe = [&](int asiento) {
        db::Transaction t(conexion_);
        if (asiento > 0) {
            db::Query q(t, QStringLiteral("UPDATE REMESA SET ASIENTO = :A WHERE EMPRESA = :E AND CODIGO = :C"));
            q.bind(QStringLiteral("A"), asiento).bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("C"), codigo).execute();
        }
        db::Query d(t, QStringLiteral("DELETE FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = 0 AND SERIE = '' "
                                      "AND NUMERO = :C"));
        d.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).bind(QStringLiteral("C"), codigo).execute();
        t.commit();
    };
    HechoRemesa hecho(codigo);

    if (reparar) {
        if (remesa_.eof()) {
            // The remittance is gone: nothing can carry the entry's code any more.
            escribe(0);
            return 0;
        }
        TLedgrid l;
        l.Empresa = empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : empresaContable;
        l.Ejercicio = ejercicioIntento > 0 ? ejercicioIntento : remesa_.value(QStringLiteral("FECHACARGO")).toDate().year();
        const int asiento = l.AsientoDelDocumento(kTipoAsiento, &hecho.h.Hecho);
        escribe(asiento);
        return asiento;
    }

    if (remesa_.eof()) throw EVelmora(QStringLiteral("No se encuentra la remesa %1.").arg(codigo));
    const QVariant cargo = remesa_.value(QStringLiteral("FECHACARGO"));
    if (cargo.isNull() || !cargo.isValid()) throw EVelmora(QStringLiteral("La remesa no tiene fecha de cargo."));
    const int ejercicio = (cargo.typeId() == QMetaType::QDateTime ? cargo.toDateTime().date() : cargo.toDate()).year();
    const int previo = remesa_.isNull(QStringLiteral("ASIENTO")) ? 0 : remesa_.value(QStringLiteral("ASIENTO")).toInt();
    if (soloNueva && previo > 0) throw EVelmora(QStringLiteral("La remesa ya está contabilizada con el asiento %1.").arg(previo));
    {
        db::Transaction t(conexion_);
        db::Query c(t, QStringLiteral("SELECT COUNT(*) FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = 0 "
                                      "AND SERIE = '' AND NUMERO = :C"));
        c.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).bind(QStringLiteral("C"), codigo).execute();
        if (c.next() && c.field(0).asInt() > 0)
            throw EVelmora(QStringLiteral("La remesa tiene un asiento en curso sin completar; no se contabiliza de nuevo."));
        c.close();
        db::Query q(t, QStringLiteral("INSERT INTO ASIENTOSENCURSO (EMPRESA, DOCUMENTO, ANO, SERIE, NUMERO, TIPOASIENTO, "
                                      "EMPRESACONTABLE, EJERCICIO, ASIENTOPREVIO) VALUES (:E, :D, 0, '', :C, :T, :EC, :EJ, :P)"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).bind(QStringLiteral("C"), codigo)
            .bind(QStringLiteral("T"), QString::fromLatin1(kTipoAsiento)).bind(QStringLiteral("EC"), empresa_.EmpresaAbreviatura)
            .bind(QStringLiteral("EJ"), ejercicio)
            .bind(QStringLiteral("P"), previo > 0 ? db::Value(qint64(previo)) : db::Value(db::Null{}))
            .execute();
        t.commit();
    }
    TAsentarRemesa rem;
    rem.DataSet = &remesa_;
    rem.DataSetDetalle = &cobros_;
    rem.Empresa = empresa_.EmpresaAbreviatura;
    rem.Ejercicio = ejercicio;
    rem.Asiento = previo;
    try {
        rem.Contabiliza();
    } catch (...) {
        // The library writes nothing of a posting that fails.
        escribe(0);
        throw;
    }
    const int asiento = rem.Asiento;
    if (interrupcion()) interrupcion()();
    try {
        escribe(asiento);
    } catch (const std::exception& e) {
        const QString motivo = TextoErrorUsuario(e);
        qCWarning(lcRemesas).noquote() << "No se ha podido guardar el asiento" << asiento << "en la remesa:" << motivo;
        try {
            if (previo < 1) {
                TLedgrid l;
                l.Empresa = empresa_.EmpresaAbreviatura;
                l.Ejercicio = rem.Ejercicio;
                l.AnulaAsiento(kTipoAsiento, &hecho.h.Hecho, asiento);
            }
            escribe(0);
        } catch (const std::exception& e2) {
            // The intent stays: the next run writes the entry's code back.
            qCWarning(lcRemesas).noquote() << "El asiento" << asiento << "queda pendiente de anotar en la remesa:" << TextoErrorUsuario(e2);
        }
        throw EVelmora(QStringLiteral("No se ha podido guardar el asiento en la remesa: %1").arg(motivo));
    }
    return asiento;
}

int TAsentadorRemesas::ReparaPendientes()
{
    struct Pendiente {
        int codigo, ejercicio;
        QString empresa;
    };
    std::vector<Pendiente> pendientes;
    {
        db::Transaction t(conexion_);
        db::Query q(t, QStringLiteral("SELECT NUMERO, EJERCICIO, EMPRESACONTABLE FROM ASIENTOSENCURSO WHERE EMPRESA = :E "
                                      "AND DOCUMENTO = :D ORDER BY INICIO"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).execute();
        while (q.next()) pendientes.push_back({int(q.field(0).asInt()), int(q.field(1).asInt()), q.field(2).asString()});
    }
    int reparados = 0;
    QStringList fallos;
    for (const Pendiente& p : pendientes) {
        try {
            if (asienta(p.codigo, true, false, p.empresa, p.ejercicio) > 0) ++reparados;
        } catch (const std::exception& e) {
            fallos << QStringLiteral("Remesa %1:  %2").arg(p.codigo).arg(TextoErrorUsuario(e));
        }
    }
    if (!fallos.isEmpty())
        throw EVelmora(QStringLiteral("No se han podido completar los asientos en curso:\r\n") + fallos.join(QStringLiteral("\r\n")));
    return reparados;
}

// ---- TDMContaRemesas ----

TDMContaRemesas::TDMContaRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa) : conexion_(conexion), empresa_(empresa) {}

TDMContaRemesas::Rango TDMContaRemesas::RangoPendientes()
{
    Rango r;
    db::Transaction t(conexion_);
    db::Query q(t, QStringLiteral("SELECT MIN(FECHACARGO) AS MINFECHA, MAX(FECHACARGO) AS MAXFECHA, COUNT(*) FROM REMESA "
                                  "WHERE EMPRESA = :E AND ASIENTO IS NULL"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
    if (q.next()) {
        if (!q.field(0).isNull()) r.MinFecha = q.field(0).asVariant().toDate();
        if (!q.field(1).isNull()) r.MaxFecha = q.field(1).asVariant().toDate();
        r.Pendientes = int(q.field(2).asInt());
    }
    return r;
}

void TDMContaRemesas::AbreRemesas(const QDate& desde, const QDate& hasta)
{
    QString sql = QStringLiteral("SELECT R.*, B.SUBCUENTACONTABLE AS DESTINOSUBCUENTA FROM REMESA R LEFT JOIN CUENTASBANCOSEMPRESA B "
                                 "ON B.EMPRESA = R.EMPRESA AND B.CODIGO = R.DESTINO "
                                 "WHERE R.EMPRESA = :EMPRESA AND R.ASIENTO IS NULL AND R.ESTADO = 2");
    remesas_.close();
    if (desde.isValid()) {
        sql += QStringLiteral(" AND CAST(R.FECHACARGO AS DATE) >= :FECHADESDE AND CAST(R.FECHACARGO AS DATE) <= :FECHAHASTA");
        remesas_.setParam(QStringLiteral("FECHADESDE"), desde);
        remesas_.setParam(QStringLiteral("FECHAHASTA"), hasta.isValid() ? hasta : QDate(9999, 12, 31));
    }
    remesas_.setSelectSql(sql + QStringLiteral(" ORDER BY R.EMPRESA, R.CODIGO"));
    remesas_.setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
    remesas_.open(conexion_);
    remesas_.fetchAll();
}

bool TDMContaRemesas::yaContabilizada(int codigo)
{
    db::Transaction t(conexion_);
    db::Query q(t, QStringLiteral("SELECT ASIENTO FROM REMESA WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("C"), codigo).execute();
    return q.next() && !q.field(0).isNull();
}

int TDMContaRemesas::Contabiliza(const std::function<void(const QString&)>& error, const std::function<void()>& paso)
{
    TAsentadorRemesas asentador(conexion_, empresa_);
    try {
        asentador.ReparaPendientes();
    } catch (const std::exception& e) {
        if (error) error(TextoErrorUsuario(e));
    }
    QList<int> codigos;
    for (remesas_.first(); !remesas_.eof(); remesas_.next()) codigos << remesas_.value(QStringLiteral("CODIGO")).toInt();
    int hechos = 0;
    for (int codigo : codigos) {
        // One repaired just now (or posted by someone else meanwhile) is left as it is.
        if (yaContabilizada(codigo)) {
            if (paso) paso();
            continue;
        }
        try {
            asentador.Asienta(codigo, true);
            ++hechos;
        } catch (const std::exception& e) {
            if (error) error(QStringLiteral("Remesa %1:  %2").arg(codigo).arg(TextoErrorUsuario(e)));
        }
        if (paso) paso();
    }
    return hechos;
}
