/*
 * Posts one invoice's collection by filling a TDocumentoAsiento with callbacks and handing it to
 * AsientaDocumento, which decides when each one runs. The free function first finishes open
 * intents, then calls Asienta; Asienta and Repara meet in the private asienta, told apart by the
 * `reparar` flag. The callbacks share, by reference, the invoice record set, the collection object
 * and the built record. These are locals of asienta, so the callbacks are valid only while that
 * call runs. Posting and lookup both rebuild the record from the stored row, never from the
 * caller's arguments.
 */
#include "accounting/AsentarCobroFactura.h"

#include <QLoggingCategory>

#include "accounting/AsentarConta.h"
#include "accounting/AsentarTesoreria.h"
#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace {

Q_LOGGING_CATEGORY(lcCobro, "velmora.conta.cobro")

const QString kDocumento = QStringLiteral("COB");
constexpr const char* kTipo = "CC";

// A static inside a function is built on first use, so the setter can run at any moment without
// depending on the order in which globals are initialised.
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

// Binds the four names that kWhere uses, so a statement ending in kWhere goes through here.
// Returning the query lets the caller chain execute().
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

int TAsentadorCobroFactura::Asienta(int ano, const QString& serie, int numero, const QDate& fechaCobro, int cuentaBanco)
{
    // Checked before asienta is called, so a bad date or bank leaves neither an intent nor a
    // changed invoice.
    if (!fechaCobro.isValid() || cuentaBanco <= 0)
        throw EVelmora(QStringLiteral("No se puede cobrar la factura sin especificar destino y fecha de cobro."));
    TIntentoAsiento in{kDocumento, ano, serie, numero};
    // The entry belongs to the year of the collection, not of the invoice: invoice 2023 A/15
    // collected on 10 January 2024 keeps ano 2023 as its key and gets ejercicio 2024.
    in.ejercicio = fechaCobro.year();
    return asienta(in, fechaCobro, cuentaBanco, false);
}

// The null date and bank 0 are never stored: a repair does not run doc.prepara, the one callback
// that writes them.
int TAsentadorCobroFactura::Repara(const TIntentoAsiento& intento) { return asienta(intento, {}, 0, true); }

int TAsentadorCobroFactura::ReparaPendientes() { return TAsentadorFacturas(conexion_, empresa_).ReparaPendientes(); }

int TAsentadorCobroFactura::asienta(const TIntentoAsiento& in, const QDate& fechaCobro, int cuentaBanco, bool reparar)
{
    const int empresa = empresa_.EmpresaCodigo;
    const QString codigo = QStringLiteral("%1/%2").arg(in.serie.trimmed()).arg(in.numero);
    // A repair depends on the year carried by the intent, because the year of its null date is 0.
    const int ejercicio = in.ejercicio > 0 ? in.ejercicio : fechaCobro.year();
    db::RecordSet factura;
    TAsentarCobro cobro;
    std::unique_ptr<TCobroFacCli> hecho;
    // The invoice as stored (the intent's transaction wrote the date and bank the entry is built from).
    const auto construye = [&] {
        // This can run twice in one posting, when doc.busca follows a failed doc.contabiliza, so
        // the record set is closed before it is opened again.
        factura.close();
        AbreFactura(factura, conexion_, empresa, in.ano, in.serie, in.numero);
        cobro.DataSet = &factura;
        cobro.Empresa = empresa_.EmpresaAbreviatura;
        cobro.Ejercicio = ejercicio;
        cobro.Decimales = empresa_.DecMostrar;
        if (!factura.eof()) hecho = cobro.Construye();
    };

    TDocumentoAsiento doc;
    doc.tipo = QString::fromLatin1(kTipo);
    doc.nombre = QStringLiteral("el cobro de la factura");
    doc.asientoEn = QStringLiteral("el asiento de cobro en la factura");
    doc.ejercicio = ejercicio;
    // The invoice window may hold the row in its own transaction on this connection: never wait.
    doc.sinEspera = true;
    doc.interrupcion = interrupcion();
    // Runs inside the transaction that inserts the intent: date, bank and intent are committed
    // together or not at all. Both refusals are thrown before the UPDATE.
    doc.prepara = [&](db::Transaction& t) {
        db::Query f(t, QStringLiteral("SELECT ASIENTOCOBRO FROM FACTURAS") + kWhere);
        Clave(f, empresa, in.ano, in.serie, in.numero).execute();
        if (!f.next())
            throw EVelmora(QStringLiteral("La factura %1 del año %2 no está guardada; guárdela antes de contabilizar su cobro.")
                               .arg(codigo).arg(in.ano));
        if (!f.field(0).isNull() && f.field(0).asInt() > 0)
            throw EYaContabilizado(QStringLiteral("El cobro de la factura ya está contabilizado en el asiento %1; no se contabiliza de nuevo.")
                                       .arg(f.field(0).asInt()));
        f.close();
        db::Query u(t, QStringLiteral("UPDATE FACTURAS SET FECHACOBRO = :F, CUENTABANCO = :B") + kWhere);
        u.bind(QStringLiteral("F"), fechaCobro).bind(QStringLiteral("B"), cuentaBanco);
        Clave(u, empresa, in.ano, in.serie, in.numero).execute();
    };
    // Reads the invoice again after the intent's commit, so the entry is built from the date and
    // bank that prepara stored.
    doc.contabiliza = [&] {
        construye();
        if (!hecho) throw EVelmora(QStringLiteral("No se encuentra la factura %1 del año %2.").arg(codigo).arg(in.ano));
        cobro.Contabiliza();
        return TAsientosDocumento{ejercicio, cobro.Asiento, 0, 0};
    };
    doc.busca = [&] {
        construye();
        // The invoice is gone: nothing to write the entry into.
        if (!hecho) return TAsientosDocumento{};
        TLedgrid l;
        // The intent records the accounting company it was posted under; that one is searched even
        // if the company's setting has changed since. The current setting serves intents that
        // carry none.
        l.Empresa = in.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : in.empresaContable;
        l.Ejercicio = ejercicio;
        return TAsientosDocumento{ejercicio, l.AsientoDelDocumento(kTipo, &hecho->Hecho), 0, 0};
    };
    doc.escribe = [&](db::Transaction& t, const TAsientosDocumento& a) {
        // Never over a collection entry another run wrote meanwhile.
        db::Query q(t, QStringLiteral("UPDATE FACTURAS SET ASIENTOCOBRO = :A") + kWhere + QStringLiteral(" AND ASIENTOCOBRO IS NULL"));
        q.bind(QStringLiteral("A"), a.asiento1);
        Clave(q, empresa, in.ano, in.serie, in.numero).execute();
        // A posting must change exactly one row; the exception makes AsientaDocumento undo the new
        // entry. A repair accepts zero rows: the invoice holds a code already, and the intent can
        // go.
        if (!reparar && q.rowsAffected() != 1)
            throw EYaContabilizado(QStringLiteral("El cobro de la factura ya está contabilizado; no se contabiliza de nuevo."));
    };
    // Called only after doc.contabiliza succeeded, so `hecho` is set and is the record the entry
    // was made from.
    doc.anula = [&](const TAsientosDocumento& a) {
        TLedgrid l;
        l.Empresa = empresa_.EmpresaAbreviatura;
        l.Ejercicio = ejercicio;
        l.AnulaAsiento(kTipo, &hecho->Hecho, a.asiento1);
    };
    return AsientaDocumento(conexion_, empresa_, in, doc, reparar).asiento1;
}

int AsentarCobroFactura(db::Connection& conexion, const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero,
                        const QDate& fechaCobro, int cuentaBanco)
{
    try {
        TAsentadorCobroFactura asentador(conexion, empresa);
        try {
            asentador.ReparaPendientes();
        } catch (const std::exception& e) {
            // Another document's repair failing does not stop this one; its own open intent refuses it below.
            qCWarning(lcCobro).noquote() << TextoErrorUsuario(e);
        }
        return asentador.Asienta(ano, serie, numero, fechaCobro, cuentaBanco);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error creando el apunte de cobro:\r\n") + TextoErrorUsuario(e), true);
        return 0;
    }
}
