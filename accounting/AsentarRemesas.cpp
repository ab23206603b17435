/*
 * Posts a remittance to the accounting database from its stored row, from values handed over by
 * the window, or as the repair of an intent left behind. The first and third load remesa_ and
 * cobros_ by query, while the second fills the same two sets from memory. All three meet in
 * asienta, which wraps the TAsentarRemesa builder in callbacks (post, find, write back, undo) and
 * hands them to AsientaDocumento. Because the sets are shared, an entry point must load them
 * before it calls asienta.
 */
#include "accounting/AsentarRemesas.h"

#include "accounting/AsentarConta.h"
#include "accounting/AsentarTesoreria.h"
#include "accounting/HechoContable.h"
#include "accounting/RegistrosHechos.h"
#include "base/Excepciones.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

// Keys the intent rows in ASIENTOSENCURSO; kTipoAsiento is the separate kind under which the
// ledger link finds and undoes the entry.
const QString kDocumento = QStringLiteral("REM");
constexpr const char* kTipoAsiento = "RE";

// A function-local static, so the hook exists from its first use and is shared by all postings in
// the process; it stays empty until EstableceInterrupcion sets it.
std::function<void()>& interrupcion()
{
    static std::function<void()> f;
    return f;
}

// The fact that names a remittance's entry in the accounting database (its origin key is the code).
struct HechoRemesa {
    explicit HechoRemesa(int codigo)
    {
        // Only the kind and the code are set, which is what the lookup and undo calls work from;
        // the fact that gets posted is built in full by TAsentarRemesa.
        InicializaHecho(h, hcRemesa);
        h.Codigo = codigo;
    }
    TRemesa h{};
};

// The value may hold a timestamp or a plain date; a timestamp loses its time part. A null value
// gives an invalid QDate, which asienta tests before a normal posting.
QDate ComoFecha(const QVariant& v) { return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate(); }

} // namespace

void TAsentadorRemesas::EstableceInterrupcion(std::function<void()> f) { interrupcion() = std::move(f); }

QString TAsentadorRemesas::SqlRemesa()
{
    // The LEFT JOIN keeps the remittance when its bank has no row: DESTINOSUBCUENTA is then null,
    // and eof still means that the remittance itself does not exist.
    return QStringLiteral("SELECT R.*, B.SUBCUENTACONTABLE AS DESTINOSUBCUENTA FROM REMESA R LEFT JOIN CUENTASBANCOSEMPRESA B "
                          "ON B.EMPRESA = R.EMPRESA AND B.CODIGO = R.DESTINO WHERE R.EMPRESA = :EMPRESA AND R.CODIGO = :CODIGO");
}

QString TAsentadorRemesas::SqlCobros()
{
    // The fixed order gives a rewritten entry its lines in the same sequence as before.
    return QStringLiteral("SELECT CODIGO, CONTRATIPO, CLICODIGO, VENCIMIENTO, IMPORTE, VENCIMIENTOS, VENCIMIENTOSCONTRAPARTE "
                          "FROM COBRO WHERE EMPRESA = :EMPRESA AND REMESA = :CODIGO ORDER BY CODIGO");
}

TAsentadorRemesas::TAsentadorRemesas(db::Connection& conexion, const TAjustesEmpresa& empresa)
    : conexion_(conexion), empresa_(empresa)
{
}

void TAsentadorRemesas::abre(int codigo)
{
    // Both sets are closed and cleared first because ContabilizaRemesa may have filled them from
    // memory with its own field list. An unknown code raises nothing here; callers test
    // remesa_.eof().
    for (db::RecordSet* r : {&remesa_, &cobros_}) {
        r->close();
        r->clearFields();
        r->setSelectSql(r == &remesa_ ? SqlRemesa() : SqlCobros());
        r->setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        r->setParam(QStringLiteral("CODIGO"), codigo);
        r->open(conexion_);
        r->fetchAll();
    }
    remesa_.first();
}

int TAsentadorRemesas::Asienta(int codigo, bool soloNueva)
{
    abre(codigo);
    if (remesa_.eof()) throw EVelmora(QStringLiteral("No se encuentra la remesa %1.").arg(codigo));
    // A null ASIENTO becomes 0, which asks for a new entry; a positive one is the entry to
    // rewrite, unless soloNueva refuses it.
    const int previo = remesa_.isNull(QStringLiteral("ASIENTO")) ? 0 : remesa_.value(QStringLiteral("ASIENTO")).toInt();
    if (soloNueva && previo > 0) throw EYaContabilizado(TextoYaContabilizado(QStringLiteral("la remesa"), previo));
    return asienta({kDocumento, 0, QString(), codigo}, previo, false, false);
}

int TAsentadorRemesas::ContabilizaRemesa(const QVariantMap& remesa, const QList<QVariantMap>& movimientos, int actual)
{
    using db::FieldType;
    const int codigo = remesa.value(QStringLiteral("CODIGO")).toInt();
    if (codigo <= 0) throw EVelmora(QStringLiteral("La remesa no tiene código."));
    QVariantMap cabecera = remesa;
    // The entry's total is that of the lines it is made of.
    Currency total;
    // Amounts may arrive as Currency or as a plain number, so both are brought to Currency before
    // adding: 100.25 and 50.50 give a TOTAL of 150.75, whatever TOTAL the window passed.
    for (const QVariantMap& m : movimientos) {
        const QVariant v = m.value(QStringLiteral("IMPORTE"));
        total += v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>() : Currency::fromDouble(v.toDouble());
    }
    cabecera.insert(QStringLiteral("TOTAL"), QVariant::fromValue(total));
    {
        db::Transaction t(conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true, false});
        // The bank's sub-account as stored, whatever lookup the window shows.
        db::Query q(t, QStringLiteral("SELECT SUBCUENTACONTABLE FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bindVariant(QStringLiteral("C"), cabecera.value(QStringLiteral("DESTINO"))).execute();
        // A bank without a row or without a sub-account gives an empty text, not an error; the
        // builder still receives the bank's code from DESTINO.
        cabecera.insert(QStringLiteral("DESTINOSUBCUENTA"), q.next() && !q.field(0).isNull() ? q.field(0).asString() : QString());
        q.close();
        // An entry the stored remittance got meanwhile (a repair wrote it back) is rewritten, never doubled.
        if (actual <= 0) {
            db::Query r(t, QStringLiteral("SELECT ASIENTO FROM REMESA WHERE EMPRESA = :E AND CODIGO = :C"));
            r.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("C"), codigo).execute();
            // Only a stored, non-null entry replaces `actual`; a remittance not saved yet leaves
            // it as it was, and a new entry is posted.
            if (r.next() && !r.field(0).isNull()) actual = r.field(0).asInt();
        }
    }
    // These fields, and those of cobros_ below, are the ones TAsentarRemesa::Contabiliza reads, so
    // a column added to the builder must be added here as well as to the queries.
    CargaTablaMemoria(remesa_,
                      {{QStringLiteral("CODIGO"), FieldType::Integer}, {QStringLiteral("FECHACARGO"), FieldType::Date},
                       {QStringLiteral("DESTINO"), FieldType::Integer}, {QStringLiteral("DESTINOSUBCUENTA"), FieldType::String, 255},
                       {QStringLiteral("TOTAL"), FieldType::Currency, 0, 2}, {QStringLiteral("GASTOS"), FieldType::Currency, 0, 2}},
                      {cabecera});
    CargaTablaMemoria(cobros_,
                      {{QStringLiteral("CONTRATIPO"), FieldType::String, 20}, {QStringLiteral("CLICODIGO"), FieldType::Integer},
                       {QStringLiteral("VENCIMIENTOS"), FieldType::String, 8190},
                       {QStringLiteral("VENCIMIENTOSCONTRAPARTE"), FieldType::String, 32000},
                       {QStringLiteral("IMPORTE"), FieldType::Currency, 0, 2}},
                      movimientos);
    if (actual > 0) {
        // The window holds this entry already (an earlier posting of the same edit, or one left
        // behind): its intent is closed and the entry rewritten.
        db::TransactionOptions o;
        o.wait = false;
        db::Transaction t(conexion_, o);
        db::Query d(t, QStringLiteral("DELETE FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = 0 AND SERIE = '' "
                                      "AND NUMERO = :C"));
        d.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).bind(QStringLiteral("C"), codigo).execute();
        // Committed before asienta starts, so the old intent is gone when the posting for the same
        // key begins.
        t.commit();
    }
    // The third argument marks the write-back as done outside: the window's own save stores the
    // code.
    return asienta({kDocumento, 0, QString(), codigo}, actual, true, false);
}

// An intent whose remittance is stored goes straight to asienta. When the row is missing, the
// entry is looked up first: if found, 0 is returned and the intent is kept; if not, or if the
// intent has no year to search in, asienta continues with a `busca` that reports no entry.
int TAsentadorRemesas::Repara(const TIntentoAsiento& intento)
{
    abre(intento.numero);
    if (remesa_.eof()) {
        // Not stored (a remittance window may still hold it): the intent stays while its entry exists.
        HechoRemesa hecho(intento.numero);
        TLedgrid l;
        l.Empresa = intento.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : intento.empresaContable;
        l.Ejercicio = intento.ejercicio;
        if (intento.ejercicio > 0 && l.AsientoDelDocumento(kTipoAsiento, &hecho.h.Hecho) > 0) return 0;
    }
    return asienta(intento, 0, false, true);
}

void TAsentadorRemesas::AnulaNoGuardada(int codigo, int asiento)
{
    abre(codigo);
    // Reading the row again is what tells a cancelled remittance from one saved in the meantime,
    // whose entry must survive.
    if (!remesa_.eof() || asiento <= 0) return;
    db::TransactionOptions o;
    o.wait = false;
    db::Transaction t(conexion_, o);
    // Shared by the SELECT and the DELETE, so the intent that is read and the one removed match on
    // the same key.
    const QString clave = QStringLiteral(" FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = 0 AND SERIE = '' "
                                         "AND NUMERO = :C");
    db::Query q(t, QStringLiteral("SELECT EJERCICIO, EMPRESACONTABLE") + clave);
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).bind(QStringLiteral("C"), codigo).execute();
    // Without an intent nothing is undone, since the accounting company and year of the entry come
    // from it.
    if (!q.next()) return;
    HechoRemesa hecho(codigo);
    TLedgrid l;
    l.Empresa = q.field(1).isNull() || q.field(1).asString().isEmpty() ? empresa_.EmpresaAbreviatura : q.field(1).asString();
    l.Ejercicio = q.field(0).asInt();
    q.close();
    // Undone before the intent is deleted: if this throws, the commit is not reached and the
    // intent remains as the trace of the entry.
    l.AnulaAsiento(kTipoAsiento, &hecho.h.Hecho, asiento);
    db::Query d(t, QStringLiteral("DELETE") + clave);
    d.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), kDocumento).bind(QStringLiteral("C"), codigo).execute();
    t.commit();
}

int TAsentadorRemesas::ReparaPendientes() { return TAsentadorFacturas(conexion_, empresa_).ReparaPendientes(); }

// Common end of the three paths. The callbacks capture locals by reference, so they are valid only
// while this call runs; AsientaDocumento must be called before it returns.
int TAsentadorRemesas::asienta(const TIntentoAsiento& in, int previo, bool escribeFuera, bool reparar)
{
    const int codigo = in.numero;
    HechoRemesa hecho(codigo);
    int ejercicio = in.ejercicio;
    // A normal posting needs a valid charge date and takes its year, so 15 March 2024 gives 2024.
    // A repair trusts the year in the intent, where the entry was posted, and falls back to the
    // stored date only when that year is missing.
    if (!reparar) {
        const QVariant cargo = remesa_.value(QStringLiteral("FECHACARGO"));
        if (cargo.isNull() || !cargo.isValid() || !ComoFecha(cargo).isValid())
            throw EVelmora(QStringLiteral("La remesa no tiene fecha de cargo."));
        ejercicio = ComoFecha(cargo).year();
    } else if (ejercicio <= 0 && !remesa_.eof()) {
        ejercicio = ComoFecha(remesa_.value(QStringLiteral("FECHACARGO"))).year();
    }
    TAsentarRemesa rem;
    rem.DataSet = &remesa_;
    rem.DataSetDetalle = &cobros_;
    rem.Empresa = empresa_.EmpresaAbreviatura;
    rem.Ejercicio = ejercicio;
    rem.Asiento = previo;
    // Read here in a transaction of its own, before any callback runs.
    rem.PrimeraSubcta400Prov = PrimeraSubcta400Prov(conexion_, empresa_.EmpresaCodigo);

    TDocumentoAsiento doc;
    doc.tipo = QString::fromLatin1(kTipoAsiento);
    doc.nombre = QStringLiteral("la remesa");
    doc.ejercicio = ejercicio;
    doc.previo = previo;
    doc.escribeFuera = escribeFuera;
    // The remittance window may hold the row in its own transaction on this connection.
    doc.sinEspera = true;
    doc.interrupcion = interrupcion();
    doc.contabiliza = [&] {
        rem.Contabiliza();
        // The builder has replaced Ejercicio and Asiento with those of the entry written. The
        // second pair is zero because a remittance makes a single entry.
        return TAsientosDocumento{rem.Ejercicio, rem.Asiento, 0, 0};
    };
    doc.busca = [&] {
        // Gone, or written back already by the remittance window's save.
        if (remesa_.eof() || !remesa_.isNull(QStringLiteral("ASIENTO"))) return TAsientosDocumento{};
        // Searches the accounting company named in the intent, which may differ from the current
        // abbreviation; an empty name means the current one.
        TLedgrid l;
        l.Empresa = in.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : in.empresaContable;
        l.Ejercicio = ejercicio;
        return TAsientosDocumento{ejercicio, l.AsientoDelDocumento(kTipoAsiento, &hecho.h.Hecho), 0, 0};
    };
    // The entry the stored remittance holds (0 none).
    const auto guardado = [&](db::Transaction& t) {
        db::Query q(t, QStringLiteral("SELECT ASIENTO FROM REMESA WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("C"), codigo).execute();
        // A missing row and a null ASIENTO both give 0.
        return q.next() && !q.field(0).isNull() ? int(q.field(0).asInt()) : 0;
    };
    // Another run may have posted the remittance since it was read.
    if (!reparar) doc.asientoGuardado = guardado;
    doc.escribe = [&](db::Transaction& t, const TAsientosDocumento& a) {
        // Never over an entry another run wrote meanwhile; a repair writes only where there is none.
        db::Query q(t, QStringLiteral("UPDATE REMESA SET ASIENTO = :A WHERE EMPRESA = :E AND CODIGO = :C")
                           + (reparar ? QStringLiteral(" AND ASIENTO IS NULL") : QStringLiteral(" AND (ASIENTO IS NULL OR ASIENTO = :PREVIO)")));
        // With previo 57 the row is updated if it holds null or 57; if it holds 58, no row changes
        // and the check below reports entry 58. PREVIO is bound only when not repairing, because
        // the other text lacks that parameter.
        q.bind(QStringLiteral("A"), a.asiento1).bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("C"), codigo);
        if (!reparar) q.bind(QStringLiteral("PREVIO"), previo);
        q.execute();
        // A repair accepts zero rows, as the code may have been written already. Otherwise zero
        // rows means another entry is there or the row is gone, and a second read tells which
        // message to give.
        if (!reparar && q.rowsAffected() != 1) {
            if (const int otro = guardado(t); otro > 0) throw EYaContabilizado(TextoYaContabilizado(QStringLiteral("la remesa"), otro));
            throw EVelmora(QStringLiteral("No se encuentra la remesa %1.").arg(codigo));
        }
    };
    doc.anula = [&](const TAsientosDocumento& a) {
        // A rewritten entry is the remittance's already.
        if (previo >= 1) return;
        // Reached only for a new entry, undone in the year the posting returned.
        TLedgrid l;
        l.Empresa = empresa_.EmpresaAbreviatura;
        l.Ejercicio = a.ejercicio1;
        l.AnulaAsiento(kTipoAsiento, &hecho.h.Hecho, a.asiento1);
    };
    return AsientaDocumento(conexion_, empresa_, in, doc, reparar).asiento1;
}
