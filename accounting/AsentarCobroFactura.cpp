#include "accounting/AsentarCobroFactura.h"

#include <QLoggingCategory>
#include <QStringList>
#include <vector>

#include "accounting/AsentarTesoreria.h"
#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace {

Q_LOGGING_CATEGORY(lcCobro, "velmora.conta.cobro")

const QString kDocumento = QStringLiteral("COB");
constexpr const char* kTipo = "CC";

std::function<void()>& interrupcion()
{
    static std::function<void()> f;
    return f;
}


// The stored invoice with its own bank's sub-account as the destination of the collection.
void AbreFactura(db::RecordSet& r, db::Connection& c, int empresa, int ano, const QString& serie, int numero)
{
    r.setSelectSql(QStringLiteral("SELECT F.*, B.SUBCUENTACONTABLE AS DESTINOSUBCUENTA FROM FACTURAS F "
                                  "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = F.EMPRESA AND B.CODIGO = F.CUENTABANCO "
                                  "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO"));
    r.setParam(QStringLiteral("EMPRESA"), empresa);
    r.setParam(QStringLiteral("ANO"), ano);
    r.setParam(QStringLiteral("SERIE"), serie);
    r.setParam(QStringLiteral("NUMERO"), numero);
    r.open(c);
    r.first();
}

// The invoice window may hold the row in its own transaction on this connection: never wait.
db::TransactionOptions SinEspera() { return {db::Isolation::ReadCommitted, false, false}; }

db::Query& Clave(db::Query& q, int empresa, int ano, const QString& serie, int numero)
{
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("S"), serie).bind(QStringLiteral("N"), numero);
    return q;
}

const QString kWhere = QStringLiteral(" WHERE EMPRESA = :E AND ANO = :ANO AND SERIE = :S AND NUMERO = :N");

} // namespace

void TAsentadorCobroFactura::EstableceInterrupcion(std::function<void()> f) { interrupcion() = std::move(f); }

TAsentadorCobroFactura::TAsentadorCobroFactura(db::Connection& conexion, const TAjustesEmpresa& empresa)
    : conexion_(conexion), empresa_(empresa)
{
}

// ASIENTOCOBRO = asiento (when above 0) and the intent deleted, in one transaction.
int TAsentadorCobroFactura::escribe(int ano, const QString& serie, int numero, int asiento)
{
    db::Transaction t(conexion_, SinEspera());
    if (asiento > 0) {
        db::Query q(t, QStringLiteral("UPDATE FACTURAS SET ASIENTOCOBRO = :A") + kWhere);
        q.bind(QStringLiteral("A"), asiento);
        Clave(q, empresa_.EmpresaCodigo, ano, serie, numero).execute();
    }
    db::Query d(t, QStringLiteral("DELETE FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = :ANO "
                                  "AND SERIE = :S AND NUMERO = :N"));
    d.bind(QStringLiteral("D"), kDocumento);
    Clave(d, empresa_.EmpresaCodigo, ano, serie, numero).execute();
    t.commit();
    return asiento;
}

int TAsentadorCobroFactura::Asienta(int ano, const QString& serie, int numero, const QDate& fechaCobro, int cuentaBanco)
{
    if (!fechaCobro.isValid() || cuentaBanco <= 0)
        throw EVelmora(QStringLiteral("No se puede cobrar la factura sin especificar destino y fecha de cobro."));
    const QString codigo = QStringLiteral("%1/%2").arg(serie.trimmed()).arg(numero);
    {
        // The date and bank the entry is built from are the invoice's, stored with the intent.
        db::Transaction t(conexion_, SinEspera());
        db::Query f(t, QStringLiteral("SELECT ASIENTOCOBRO FROM FACTURAS") + kWhere);
        Clave(f, empresa_.EmpresaCodigo, ano, serie, numero).execute();
        if (!f.next())
            throw EVelmora(QStringLiteral("La factura %1 del año %2 no está guardada; guárdela antes de contabilizar su cobro.").arg(codigo).arg(ano));
        if (!f.field(0).isNull() && f.field(0).asInt() > 0)
            throw EVelmora(QStringLiteral("El cobro de la factura ya está contabilizado en el asiento %1; no se contabiliza de nuevo.")
                               .arg(f.field(0).asInt()));
        f.close();
        db::Query c(t, QStringLiteral("SELECT COUNT(*) FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = :ANO "
                                      "AND SERIE = :S AND NUMERO = :N"));
        c.bind(QStringLiteral("D"), kDocumento);
        Clave(c, empresa_.EmpresaCodigo, ano, serie, numero).execute();
        if (c.next() && c.field(0).asInt() > 0)
            throw EVelmora(QStringLiteral("El cobro de la factura tiene un asiento en curso sin completar; no se contabiliza de nuevo."));
        c.close();
        db::Query u(t, QStringLiteral("UPDATE FACTURAS SET FECHACOBRO = :F, CUENTABANCO = :B") + kWhere);
        u.bind(QStringLiteral("F"), fechaCobro).bind(QStringLiteral("B"), cuentaBanco);
        Clave(u, empresa_.EmpresaCodigo, ano, serie, numero).execute();
        db::Query i(t, QStringLiteral("INSERT INTO ASIENTOSENCURSO (EMPRESA, DOCUMENTO, ANO, SERIE, NUMERO, TIPOASIENTO, "
                                      "EMPRESACONTABLE, EJERCICIO) VALUES (:E, :D, :ANO, :S, :N, :T, :EC, :EJ)"));
        i.bind(QStringLiteral("D"), kDocumento).bind(QStringLiteral("T"), QString::fromLatin1(kTipo))
            .bind(QStringLiteral("EC"), empresa_.EmpresaAbreviatura).bind(QStringLiteral("EJ"), fechaCobro.year());
        Clave(i, empresa_.EmpresaCodigo, ano, serie, numero).execute();
        t.commit();
    }

    db::RecordSet factura;
    TAsentarCobro cobro;
    std::unique_ptr<TCobroFacCli> hecho;
    try {
        AbreFactura(factura, conexion_, empresa_.EmpresaCodigo, ano, serie, numero);
        cobro.DataSet = &factura;
        cobro.Empresa = empresa_.EmpresaAbreviatura;
        cobro.Ejercicio = fechaCobro.year();
        cobro.Decimales = empresa_.DecMostrar;
        hecho = cobro.Construye();
        cobro.Contabiliza();
    } catch (...) {
        // The library writes nothing of a posting that fails.
        escribe(ano, serie, numero, 0);
        throw;
    }
    const int asiento = cobro.Asiento;
    if (interrupcion()) interrupcion()();
    try {
        return escribe(ano, serie, numero, asiento);
    } catch (const std::exception& e) {
        const QString motivo = TextoErrorUsuario(e);
        qCWarning(lcCobro).noquote() << "No se ha podido guardar el asiento de cobro" << asiento << "en la factura" << codigo << ":" << motivo;
        try {
            TLedgrid l;
            l.Empresa = empresa_.EmpresaAbreviatura;
            l.Ejercicio = fechaCobro.year();
            l.AnulaAsiento(kTipo, &hecho->Hecho, asiento);
            escribe(ano, serie, numero, 0);
        } catch (const std::exception& e2) {
            // The intent stays: the next run writes the entry's code back.
            qCWarning(lcCobro).noquote() << "El asiento de cobro" << asiento << "queda pendiente de anotar en la factura:" << TextoErrorUsuario(e2);
        }
        throw EVelmora(QStringLiteral("No se ha podido guardar el asiento de cobro en la factura: %1").arg(motivo));
    }
}

int TAsentadorCobroFactura::ReparaPendientes()
{
    struct Pendiente {
        int ano;
        QString serie;
        int numero;
        QString empresaContable;
        int ejercicio;
    };
    std::vector<Pendiente> pendientes;
    {
        db::Transaction t(conexion_, SinEspera());
        db::Query q(t, QStringLiteral("SELECT ANO, SERIE, NUMERO, EMPRESACONTABLE, EJERCICIO FROM ASIENTOSENCURSO "
                                      "WHERE EMPRESA = :E AND DOCUMENTO = :D ORDER BY INICIO"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).execute();
        while (q.next())
            pendientes.push_back({q.field(0).asInt(), q.field(1).asString(), q.field(2).asInt(), q.field(3).asString(), q.field(4).asInt()});
    }
    int reparados = 0;
    QStringList fallos;
    for (const Pendiente& p : pendientes) {
        try {
            db::RecordSet factura;
            AbreFactura(factura, conexion_, empresa_.EmpresaCodigo, p.ano, p.serie, p.numero);
            if (factura.eof()) {
                // The invoice is gone: nothing to write the entry into.
                escribe(p.ano, p.serie, p.numero, 0);
                continue;
            }
            TAsentarCobro cobro;
            cobro.DataSet = &factura;
            cobro.Decimales = empresa_.DecMostrar;
            const std::unique_ptr<TCobroFacCli> hecho = cobro.Construye();
            TLedgrid l;
            l.Empresa = p.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : p.empresaContable;
            l.Ejercicio = p.ejercicio;
            if (escribe(p.ano, p.serie, p.numero, l.AsientoDelDocumento(kTipo, &hecho->Hecho)) > 0) ++reparados;
        } catch (const std::exception& e) {
            fallos << QStringLiteral("Cobro de la factura %1/%2:  %3").arg(p.serie.trimmed()).arg(p.numero).arg(TextoErrorUsuario(e));
        }
    }
    if (!fallos.isEmpty())
        throw EVelmora(QStringLiteral("No se han podido completar los asientos de cobro en curso:\r\n") + fallos.join(QStringLiteral("\r\n")));
    return reparados;
}

int AsentarCobroFactura(db::Connection& conexion, const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero,
                        const QDate& fechaCobro, int cuentaBanco)
{
    try {
        TAsentadorCobroFactura asentador(conexion, empresa);
        asentador.ReparaPendientes();
        return asentador.Asienta(ano, serie, numero, fechaCobro, cuentaBanco);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error creando el apunte de cobro:\r\n") + TextoErrorUsuario(e), true);
        return 0;
    }
}
