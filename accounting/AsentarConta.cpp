/*
 * Posts issued invoices, received invoices, their payments and treasury movements to the
 * accounting library, and writes the resulting entry codes back into the transport database. Each
 * posting method reads its document, builds the accounting record and fills a set of callbacks
 * (post, search, write, undo) that AsientaDocumento runs in a fixed order around a row of
 * ASIENTOSENCURSO. That row is committed before the library is called and deleted in the
 * transaction that stores the code, so an interrupted posting can be finished by searching for its
 * entry. TDMConta lists unposted documents, and AsientaFilas repairs old intents first, then posts
 * row by row. The posting methods of one TAsentadorFacturas share its record sets, so each call
 * closes and refills what the previous one read.
 */
#include "accounting/AsentarConta.h"

#include <algorithm>

#include <QLoggingCategory>
#include <QStringList>
#include <QThread>
#include <cstring>
#include <optional>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "accounting/AsentarTesoreria.h"
#include "accounting/HechoContable.h"

namespace {

Q_LOGGING_CATEGORY(lcConta, "velmora.conta")

// Write-backs of a document another user is writing: how many, and the pause between them.
constexpr int kIntentosEscritura = 5;
// Blocks the calling thread. Five attempts have four pauses between them, so a write-back that
// never gets through adds about 400 ms before it fails, besides whatever each attempt itself waits
// for a lock.
constexpr unsigned long kPausaEscrituraMs = 100;

// One hook for the whole process, returned by reference so that EstableceInterrupcion can replace
// it. It starts empty, and asientaDocumento takes it for a document that brings no hook of its
// own.
std::function<void()>& interrupcion()
{
    static std::function<void()> f;
    return f;
}


// The company whose clients are joined to an invoice, which can differ from the one that issued
// it. With EmpresaCodigo 3, a setting of 7 reads the clients of company 7, while 0 or less reads
// those of 3. Invoices themselves are still looked up under EmpresaCodigo.
int EmpresaClientes(const TAjustesEmpresa& e) { return e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : e.EmpresaCodigo; }

// Accepts whatever a record set or a window puts in a QVariant. An invalid or null value gives a
// default Currency and a Currency passes unchanged. Anything else is parsed from its text first,
// so that a decimal such as 10.15 need not go through a double; the double conversion is the
// fallback for text the parser rejects.
Currency ImporteDeValor(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    const std::optional<Currency> c = Currency::parse(v.toString().trimmed().toStdString());
    return c ? *c : Currency::fromDouble(v.toDouble());
}

// The fields a payment is built from, of the stored invoice.
QVariantMap CamposPago(const db::RecordSet& r)
{
    // The names are upper case because asienta lays the window's values over this map under
    // upper-cased keys. A field that ConstruyePagoRecibida or asienta comes to need must be added
    // here too: a missing key reads as an invalid QVariant, that is 0, an empty text or an invalid
    // date, without any error.
    QVariantMap m;
    for (const char* c : {"ANO", "SERIE", "NUMERO", "FECHA", "TOTAL", "FACTURANUMERO", "TIPOPROVEEDOR", "ACREPROVCODIGO",
                          "FECHAPAGO", "CODIGOBANCO", "ASIENTOPAGO"})
        m.insert(QString::fromLatin1(c), r.value(QString::fromLatin1(c)));
    return m;
}

} // namespace

// Builds the payment record from the merged fields. It returns nullptr when TIPOPROVEEDOR, once
// trimmed, is none of the three known texts (the comparison is case-sensitive); asienta then
// returns 0 before an intent exists. The subaccounts may be empty.
std::unique_ptr<HechoPagoRecibida> ConstruyePagoRecibida(const QVariantMap& f, const QString& subcuentaEmisor,
                                                         const QString& subcuentaBanco, int primeraSubcta400Prov)
{
    const QString tipo = f.value(QStringLiteral("TIPOPROVEEDOR")).toString().trimmed();
    // A Transportista shares the supplier's record and kind, so EsAcreedor is false for it and
    // asienta posts it as PP. It differs from a Proveedor just in how its code is numbered below.
    const bool acreedor = tipo == u"Acreedor";
    if (!acreedor && tipo != u"Proveedor" && tipo != u"Transportista") return nullptr;
    auto h = std::make_unique<HechoPagoRecibida>();
    h->EsAcreedor = acreedor;
    TPagoFacProv p;
    InicializaHecho(p, acreedor ? hcPagoFacAcre : hcPagoFacProv);
    EscribeTexto255(p.FacSerie, f.value(QStringLiteral("SERIE")).toString());
    p.FacAno = f.value(QStringLiteral("ANO")).toInt();
    p.FacNumero = f.value(QStringLiteral("NUMERO")).toInt();
    p.FacFecha = DiaHecho(f.value(QStringLiteral("FECHA")).toDate());
    const Currency total = ImporteDeValor(f.value(QStringLiteral("TOTAL")));
    p.FacTotal = total.raw();
    EscribeTexto255(p.FacNumFacProv, f.value(QStringLiteral("FACTURANUMERO")).toString());
    const int codigo = f.value(QStringLiteral("ACREPROVCODIGO")).toInt();
    // Supplier codes are shifted by the company's base number; the other two kinds go in as
    // stored. With a base of 1000, code 25 becomes 1025 for a Proveedor and stays 25 for an
    // Acreedor or a Transportista.
    p.Proveedor = tipo == u"Proveedor" ? codigo + primeraSubcta400Prov : codigo;
    EscribeTexto255(p.ProveedorSubcuenta, subcuentaEmisor);
    // A received invoice is paid in one go: payment number 1, with Importe equal to the invoice's
    // total. ASIENTOPAGO holds a single code, and asienta refuses a payment while that code is
    // set.
    p.NumPago = 1;
    // One of the two origin fields is filled, never both: the bank's subaccount when it has one,
    // otherwise the bank's code as text.
    if (!subcuentaBanco.trimmed().isEmpty()) EscribeTexto255(p.OrigenCuenta, subcuentaBanco);
    else EscribeTexto255(p.Origen, f.value(QStringLiteral("CODIGOBANCO")).toString());
    p.Fecha = DiaHecho(f.value(QStringLiteral("FECHAPAGO")).toDate());
    p.Importe = total.raw();
    // One layout for both kinds (the static assertions of the records).
    if (acreedor) {
        // The record was filled as a TPagoFacProv and is copied byte by byte into the other type.
        // The assertion stops the build if the sizes part; a field changed in one struct has to be
        // changed in the other at the same place.
        static_assert(sizeof(TPagoFacAcre) == sizeof(TPagoFacProv));
        std::memcpy(&h->Acreedor, &p, sizeof p);
    } else {
        h->Proveedor = p;
    }
    return h;
}

// Replaces the hook for every TAsentadorFacturas of the process until the next call. Passing an
// empty function removes it.
void TAsentadorFacturas::EstableceInterrupcion(std::function<void()> f) { interrupcion() = std::move(f); }

QString TAsentadorFacturas::SqlEmitida()
{
    // The client is joined with a LEFT JOIN so that an invoice whose client is not found is still
    // read, with CLICLASEIVA null. EMPCLI is a parameter apart from EMPRESA because the clients
    // may belong to another company (see EmpresaClientes).
    return QStringLiteral("SELECT F.*, C.CLASEIVA AS CLICLASEIVA FROM FACTURAS F "
                          "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPCLI AND C.CODIGO = F.CLICODIGO "
                          "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO");
}
QString TAsentadorFacturas::SqlRecibida()
{
    return QStringLiteral("SELECT F.* FROM FACTURASAJENAS F "
                          "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :ANO AND F.SERIE = :SERIE AND F.NUMERO = :NUMERO");
}
QString TAsentadorFacturas::SqlRecibidaLineas()
{
    return QStringLiteral("SELECT * FROM FACTURASAJENASLINEAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE "
                          "AND NUMERO = :NUMERO ORDER BY CODIGOLINEA");
}
QString TAsentadorFacturas::SqlEmisores()
{
    // Reads the issuers of the whole company rather than one. The builder of received invoices
    // gets the full set, and the payment branch of asienta walks it looking for the type and code.
    return QStringLiteral("SELECT EMPRESA, TIPOPROVEEDOR, ACREPROVCODIGO, DESCRIPCION, NIFCIF, SUBCUENTA, TIPOIVA, TIPORE, "
                          "CLASEIVA, PAISCODIGO, TIPOIMPUESTO FROM ACREPROVTRANS WHERE EMPRESA = :EMPRESA");
}
QString TAsentadorFacturas::SqlTiposGasto()
{
    return QStringLiteral("SELECT EMPRESA, CODIGO, ANALNIVEL1 FROM TIPOGASTO WHERE EMPRESA = :EMPRESA");
}

TAsentadorFacturas::TAsentadorFacturas(db::Connection& conexion, const TAjustesEmpresa& empresa)
    : conexion_(conexion), empresa_(empresa)
{
}

// Starts a new snapshot for reading the document. The invoice and line sets are closed first
// because they may still be open on the transaction that the assignment to lectura_ destroys. The
// new one is kept as a member so that it lives as long as the sets opened on it.
db::Transaction& TAsentadorFacturas::lecturaNueva()
{
    for (db::RecordSet* r : {&factura_, &lineas_}) r->close();
    lectura_ = std::make_unique<db::Transaction>(conexion_, db::TransactionOptions{db::Isolation::Snapshot, true});
    return *lectura_;
}

// Used for received invoices and for their payments. Header and lines are opened on the same
// snapshot, so a save by another user between the two reads cannot pair an old header with new
// lines. Issuers and expense types are opened on the connection instead, outside that snapshot,
// and are read again for each document.
void TAsentadorFacturas::abreRecibida(int ano, const QString& serie, int numero)
{
    db::Transaction& lectura = lecturaNueva();
    for (db::RecordSet* r : {&factura_, &lineas_}) {
        r->close();
        r->setSelectSql(r == &factura_ ? SqlRecibida() : SqlRecibidaLineas());
        r->setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        r->setParam(QStringLiteral("ANO"), ano);
        r->setParam(QStringLiteral("SERIE"), serie);
        r->setParam(QStringLiteral("NUMERO"), numero);
        r->open(lectura);
        r->fetchAll();
    }
    for (db::RecordSet* r : {&emisores_, &tiposGasto_}) {
        r->close();
        r->setSelectSql(r == &emisores_ ? SqlEmisores() : SqlTiposGasto());
        r->setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        r->open(conexion_);
        r->fetchAll();
    }
}

// Returns the entry's code. With soloNueva, an invoice that already has an entry is refused with
// EYaContabilizado, as the batch runs need; without it, the stored code is handed to the library
// so that the same entry is written again.
int TAsentadorFacturas::AsientaEmitida(int ano, const QString& serie, int numero, TFechaFiscal fechaFiscal, bool soloNueva)
{
    Intento in{{QStringLiteral("FAC"), ano, serie, numero, ffFactura, fechaFiscal}};
    in.soloNueva = soloNueva;
    return asienta(in, false);
}

// Values passed in `valores` win over the stored ones, so a payment can be posted with data the
// window has not saved yet. When `documento` is given, the code and the removal of the intent go
// into that transaction and are not committed here. If the caller rolls back, the intent,
// committed earlier on its own, is still there for ReparaPendientes to find the entry.
int TAsentadorFacturas::AsientaPagoRecibida(int ano, const QString& serie, int numero, const QVariantMap& valores,
                                            db::Transaction* documento)
{
    Intento in{{QStringLiteral("PAG"), ano, serie, numero}};
    in.valores = valores;
    in.transaccion = documento;
    return asienta(in, false);
}

// Translates the entry's code stored in ASIENTO into its number in the ledger. The invoice does
// not hold the entry's year, so two are tried: that of the accounting date under the company's
// setting, then ANO. An invoice of 2024 accounted in January 2025 is looked for in 2025 and then
// in 2024; when both agree there is one lookup. It gives 0 for a closed or empty set, a null or
// non-positive code, no accounting program, or no entry found.
int NumeroAsientoFacturaRecibida(const TAjustesEmpresa& empresa, const db::RecordSet& factura)
{
    if (!factura.isOpen() || factura.isEmpty() || factura.isNull(QStringLiteral("ASIENTO"))) return 0;
    const int codigo = int(factura.asInt(QStringLiteral("ASIENTO")));
    if (codigo <= 0) return 0;
    const int ajuste = empresa.EmpresaFacturaFechaAsientoRecibidas;
    QList<int> ejercicios;
    try {
        // A setting outside 0 to 3 is read as 0 rather than cast to a value the enumeration lacks.
        // If the date cannot be worked out, the EVelmora is swallowed and the search goes on with
        // ANO alone.
        const QDate fecha = FechaAsientoRecibida(factura, TFechaFiscal(ajuste >= 0 && ajuste <= 3 ? ajuste : 0));
        if (fecha.isValid()) ejercicios << fecha.year();
    } catch (const EVelmora&) {
    }
    if (!factura.isNull(QStringLiteral("ANO")) && !ejercicios.contains(int(factura.asInt(QStringLiteral("ANO")))))
        ejercicios << int(factura.asInt(QStringLiteral("ANO")));
    TLedgrid l;
    if (!l.Instalado()) return 0;
    l.Empresa = empresa.EmpresaAbreviatura;
    for (const int ejercicio : ejercicios) {
        l.Ejercicio = ejercicio;
        try {
            if (const int numero = l.NumeroAsiento(codigo); numero > 0) return numero;
        } catch (const EVelmora&) {
            // Not an entry of that year.
        }
    }
    return 0;
}

// The two date settings are stored in the intent, so a repair can rebuild the same record later.
// The result is 0, with no intent written, when the builder decides that the invoice makes no
// entry.
int TAsentadorFacturas::AsientaRecibida(int ano, const QString& serie, int numero, TFechaFiscal fechaAsiento,
                                        TFechaFiscal fechaFiscal, bool soloNueva)
{
    Intento in{{QStringLiteral("REC"), ano, serie, numero, fechaAsiento, fechaFiscal}};
    in.soloNueva = soloNueva;
    return asienta(in, false);
}

// Posts the document (reparar false) or finishes its interrupted posting (reparar true: the
// entry is looked for, never posted). Returns the entry's code written, 0 for none.
int TAsentadorFacturas::asienta(const Intento& in, bool reparar)
{
    const bool emitida = in.documento == u"FAC";
    // These locals must live until asientaDocumento returns: `hecho` points into the record held
    // by one of the unique_ptr, and the callbacks capture everything by reference.
    TAsentarFacCli cli;
    TAsentarFacAcreProv rec;
    std::unique_ptr<HechoFacturaCliente> hCli;
    std::unique_ptr<HechoFacturaRecibida> hRec;
    const QString tabla = emitida ? QStringLiteral("FACTURAS") : QStringLiteral("FACTURASAJENAS");
    if (emitida) {
        factura_.close();
        factura_.setSelectSql(SqlEmitida());
        factura_.setParam(QStringLiteral("EMPCLI"), EmpresaClientes(empresa_));
        factura_.setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        factura_.setParam(QStringLiteral("ANO"), in.ano);
        factura_.setParam(QStringLiteral("SERIE"), in.serie);
        factura_.setParam(QStringLiteral("NUMERO"), in.numero);
        factura_.open(lecturaNueva());
    } else {
        abreRecibida(in.ano, in.serie, in.numero);
    }
    factura_.first();
    if (factura_.eof()) {
        // -1 sets a missing invoice apart from 0, no entry found, so whoever calls this for a
        // repair has to treat both. No intent has been touched at this point; the intent of a
        // missing invoice is still in the table.
        if (reparar) return -1;
        throw EVelmora(QStringLiteral("No se encuentra la factura %1/%2 del año %3.").arg(in.serie).arg(in.numero).arg(in.ano));
    }
    const bool pago = in.documento == u"PAG";
    QVariantMap campos;
    if (pago) {
        campos = CamposPago(factura_);
        // The window's values replace the stored ones, nulls included: a null ASIENTOPAGO from the
        // window makes `previo` 0 even if the stored row has a code. Keys are upper-cased to match
        // those of CamposPago.
        for (auto it = in.valores.begin(); it != in.valores.end(); ++it) campos.insert(it.key().toUpper(), it.value());
    }
    const QString columna = pago ? QStringLiteral("ASIENTOPAGO") : QStringLiteral("ASIENTO");
    const QVariant asientoGuardado = pago ? campos.value(columna) : factura_.value(columna);
    const int previo = asientoGuardado.isNull() ? 0 : asientoGuardado.toInt();
    // Checked before anything is built, so a batch run does not write an entry again.
    // AsientaDocumento looks at the stored code once more just before it writes the intent, for a
    // posting made in between.
    if (in.soloNueva && previo > 0 && !reparar)
        throw EYaContabilizado(TextoYaContabilizado(QStringLiteral("la factura"), previo));
    THechoContable* hecho = nullptr;
    double fecha = 0;
    QString tipo;
    std::unique_ptr<HechoPagoRecibida> hPago;
    if (pago) {
        // Unlike an invoice, a payment is never rewritten: any existing code refuses it, whatever
        // soloNueva says. The checks on date and bank are skipped in a repair, which posts nothing
        // and only needs the record to search by.
        if (previo > 0 && !reparar) throw EVelmora(QStringLiteral("La factura ya tiene un asiento de pago."));
        const QVariant fechaPago = campos.value(QStringLiteral("FECHAPAGO")), banco = campos.value(QStringLiteral("CODIGOBANCO"));
        if (!reparar && (fechaPago.isNull() || !fechaPago.toDate().isValid()))
            throw EVelmora(QStringLiteral("No se puede pagar la factura sin especificar fecha de pago."));
        if (!reparar && (banco.isNull() || banco.toString().trimmed().isEmpty()))
            throw EVelmora(QStringLiteral("No se puede pagar la factura sin especificar el origen del pago."));
        QString subcuentaEmisor, subcuentaBanco;
        const QString tipoEmisor = campos.value(QStringLiteral("TIPOPROVEEDOR")).toString().trimmed();
        // A plain walk over the issuers already in memory, matching trimmed type and code. When
        // none matches, the subaccount stays empty and goes into the record like that.
        emisores_.first();
        for (; !emisores_.eof(); emisores_.next())
            if (emisores_.asString(QStringLiteral("TIPOPROVEEDOR")).trimmed() == tipoEmisor
                && emisores_.asInt(QStringLiteral("ACREPROVCODIGO")) == campos.value(QStringLiteral("ACREPROVCODIGO")).toInt()) {
                subcuentaEmisor = emisores_.asString(QStringLiteral("SUBCUENTA")).trimmed();
                break;
            }
        {
            // The block ends this transaction before the posting starts. A bank that is not found
            // or has a null subaccount leaves the text empty, and ConstruyePagoRecibida then sends
            // the bank's code instead.
            db::Transaction t(conexion_);
            db::Query b(t, QStringLiteral("SELECT SUBCUENTACONTABLE FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :E AND CODIGO = :C"));
            b.bind(QStringLiteral("E"), empresa_.EmpresaCodigo)
                .bind(QStringLiteral("C"), campos.value(QStringLiteral("CODIGOBANCO")).toInt())
                .execute();
            if (b.next() && !b.field(0).isNull()) subcuentaBanco = b.field(0).asString().trimmed();
        }
        hPago = ConstruyePagoRecibida(campos, subcuentaEmisor, subcuentaBanco, PrimeraSubcta400Prov(conexion_, empresa_.EmpresaCodigo));
        if (!hPago) return 0;
        hecho = hPago->Hecho();
        fecha = hPago->Fecha();
        tipo = hPago->EsAcreedor ? QStringLiteral("PA") : QStringLiteral("PP");
    } else if (emitida) {
        cli.DataSet = &factura_;
        cli.Decimales = empresa_.DecMostrar;
        cli.Empresa = empresa_.EmpresaAbreviatura;
        cli.Ejercicio = in.ano;
        // A code above 0 tells the library which entry to write again; 0 asks for a new one. The
        // received branch below does the same.
        cli.Asiento = previo;
        hCli = cli.Construye(in.fechaFiscal);
        hecho = &hCli->Factura.Hecho;
        fecha = hCli->Factura.Fecha;
        tipo = QStringLiteral("FC");
    } else {
        rec.DataSet = &factura_;
        rec.DataSetLineas = &lineas_;
        rec.DataSetAcreProvTrans = &emisores_;
        rec.DataSetTiposGasto = &tiposGasto_;
        rec.Decimales = empresa_.DecMostrar;
        rec.Empresa = empresa_.EmpresaAbreviatura;
        rec.Ejercicio = in.ano;
        rec.Asiento = previo;
        rec.PrimeraSubcta400Prov = PrimeraSubcta400Prov(conexion_, empresa_.EmpresaCodigo);
        rec.FacturaCtaGastoProv = empresa_.EmpresaFacturaCtaGastoProv;
        rec.FacRecDescuentoPP = empresa_.EmpresaContaFacRecDescuentoPP;
        hRec = rec.Construye(in.fechaAsiento, in.fechaFiscal);
        if (!hRec) return 0;
        hecho = hRec->Hecho();
        fecha = hRec->Fecha();
        tipo = hRec->EsAcreedor ? QStringLiteral("FA") : QStringLiteral("FP");
    }
    // The year of the record's own date, not the invoice's ANO: an invoice of 2024 whose entry is
    // dated 10 January 2025 gives 2025. It is saved in the intent, and `busca` falls back on it
    // when the intent brings no year.
    const int ejercicio = FechaHecho(fecha).year();
    const QByteArray tipoAsiento = tipo.toLatin1();

    const QString nombre = pago ? QStringLiteral("el pago de la factura") : QStringLiteral("la factura");
    Documento doc;
    doc.tipo = tipo;
    doc.nombre = QStringLiteral("la factura");
    // Two names because the messages differ: the one about an entry already stored says that it is
    // the payment's, while doc.nombre stays the invoice in the others.
    doc.contabilizado = nombre;
    doc.ejercicio = ejercicio;
    doc.previo = previo;
    // A payment posted from the window goes into the window's transaction, committed with the invoice.
    doc.enDocumento = pago ? in.transaccion : nullptr;
    doc.contabiliza = [&] {
        TAsientosDocumento a;
        a.ejercicio1 = ejercicio;
        if (pago) {
            TLedgrid l;
            l.Empresa = empresa_.EmpresaAbreviatura;
            l.Ejercicio = ejercicio;
            // A success without a code counts as a failure, since there would be nothing to write
            // in the invoice. The exception takes AsientaDocumento to its search for an entry
            // already in the ledger.
            if (!l.Contabiliza(hecho) || l.Asiento < 1) throw EVelmora(QStringLiteral("No se ha devuelto código de asiento generado."));
            a.asiento1 = l.Asiento;
        } else if (emitida) {
            cli.Contabiliza(in.fechaFiscal);
            a.asiento1 = cli.Asiento;
        } else {
            rec.Contabiliza(in.fechaAsiento, in.fechaFiscal);
            a.asiento1 = rec.Asiento;
        }
        return a;
    };
    doc.busca = [&] {
        TLedgrid l;
        // An intent read back from the table names the accounting company and year it was posted
        // to, and these win over the present settings, which may have changed since. A new
        // posting, or an invoice listed by Reenlaza, has neither and uses the current values.
        l.Empresa = in.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : in.empresaContable;
        l.Ejercicio = in.ejercicio > 0 ? in.ejercicio : ejercicio;
        TAsientosDocumento a;
        a.ejercicio1 = l.Ejercicio;
        a.asiento1 = l.AsientoDelDocumento(tipoAsiento.constData(), hecho);
        return a;
    };
    const QString clave = QStringLiteral(" WHERE EMPRESA = :E AND ANO = :ANO AND SERIE = :S AND NUMERO = :N");
    const auto bindClave = [&](db::Query& q) -> db::Query& {
        return q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("ANO"), in.ano)
            .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero);
    };
    // Reads the code in the transaction it is given: before the intent is written, to notice
    // another run's entry, and again inside `escribe`, to explain an update that touched no row. A
    // null code and a missing invoice both give 0.
    const auto guardado = [&](db::Transaction& t) {
        db::Query f(t, QStringLiteral("SELECT %1 FROM %2").arg(columna, tabla) + clave);
        bindClave(f).execute();
        return f.next() && !f.field(0).isNull() ? int(f.field(0).asInt()) : 0;
    };
    // The WHERE condition is what prevents overwriting. With `previo` 150 the update takes a row
    // holding null or 150; if another run has stored 151 meanwhile, no row changes and the error
    // names 151.
    doc.escribe = [&](db::Transaction& t, const TAsientosDocumento& a) {
        const QString ejercicioPago = pago ? QStringLiteral(", ASIENTOPAGOEJERCICIO = :EJ") : QString();
        // Never over an entry another run wrote meanwhile (a repair writes only where there is none).
        const QString condicion = reparar ? QStringLiteral(" AND %1 IS NULL").arg(columna)
                                          : QStringLiteral(" AND (%1 IS NULL OR %1 = :PREVIO)").arg(columna);
        db::Query q(t, QStringLiteral("UPDATE %1 SET %2 = :A%3").arg(tabla, columna, ejercicioPago) + clave + condicion);
        bindClave(q).bind(QStringLiteral("A"), a.asiento1);
        // PREVIO and EJ are bound under the same conditions that put them in the SQL text; the two
        // must change together.
        if (!reparar) q.bind(QStringLiteral("PREVIO"), previo);
        if (pago) q.bind(QStringLiteral("EJ"), a.ejercicio1);
        q.execute();
        // A repair accepts an update that touches no row: the invoice already has a code, or is
        // gone, and `cierra` still drops the intent. A posting cannot accept it, because its new
        // entry would be left without an invoice pointing to it; the exception starts the undo.
        if (!reparar && q.rowsAffected() != 1) {
            const int otro = guardado(t);
            if (otro > 0) throw EYaContabilizado(TextoYaContabilizado(nombre, otro));
            throw EVelmora(QStringLiteral("No se encuentra la factura %1/%2 del año %3.").arg(in.serie.trimmed()).arg(in.numero).arg(in.ano));
        }
    };
    // Undoes in the ledger the entry just made, when its code could not be stored. It works with
    // the same record and type used to post it.
    doc.anula = [&](const TAsientosDocumento& a) {
        // A rewritten entry is the document's entry already.
        if (previo >= 1) return;
        TLedgrid l;
        l.Empresa = empresa_.EmpresaAbreviatura;
        l.Ejercicio = ejercicio;
        l.AnulaAsiento(tipoAsiento.constData(), hecho, a.asiento1);
    };
    // Another run may have posted the document since it was read: it is refused, by name.
    doc.asientoGuardado = guardado;
    // In a repair this is the code found in the ledger, even when `escribe` left the invoice alone
    // because it already had one.
    return asientaDocumento(in, doc, reparar).asiento1;
}

QString TextoYaContabilizado(const QString& nombre, int asiento)
{
    return QStringLiteral("Otro usuario ha contabilizado ya %1 con el asiento %2; no se contabiliza de nuevo.").arg(nombre).arg(asiento);
}

// The steps every posted document goes through: the intent committed first, the posting, the
// write-back with the intent's removal in one transaction, the undo of new entries when that
// fails; or, repairing, the entries found in the accounting database written back.
TAsientosDocumento AsientaDocumento(db::Connection& conexion_, const TAjustesEmpresa& empresa_, const TIntentoAsiento& in,
                                    TDocumentoAsiento& doc, bool reparar)
{
    // The full key of an intent. A document has at most one intent of each kind, so an invoice
    // (REC) and its payment (PAG) can each have one at the same time.
    const auto clave = [&](db::Query& q) {
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), in.documento).bind(QStringLiteral("ANO"), in.ano)
            .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero);
    };
    // Writes the entries (when there are) and drops the intent, in one transaction. A document
    // row another user was writing meanwhile (waited for and committed, or held right now without
    // wait) is written again on a new transaction, a few times, before the write-back fails.
    const auto cierra = [&](const TAsientosDocumento& a, bool enDocumento = false) {
        // Both conditions are needed: the step must ask for the caller's transaction and the
        // document must have one. Steps that just drop the intent after a failure do not ask for
        // it, so that their deletion is committed at once and does not depend on the caller.
        const bool delLlamador = enDocumento && doc.enDocumento;
        for (int intento = 1;; ++intento) {
            db::TransactionOptions o;
            o.wait = !doc.sinEspera;
            std::optional<db::Transaction> propia;
            db::Transaction& t = delLlamador ? *doc.enDocumento : propia.emplace(conexion_, o);
            try {
                // With both codes at 0, as in cierra({}), nothing is written in the document and
                // just the intent is deleted.
                if (a.asiento1 > 0 || a.asiento2 > 0) doc.escribe(t, a);
                db::Query d(t, QStringLiteral("DELETE FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = :ANO "
                                              "AND SERIE = :S AND NUMERO = :N"));
                clave(d);
                d.execute();
                // A transaction of the caller is left open here. The code and the deletion then
                // take effect together when the caller commits, or not at all.
                if (propia) propia->commit();
                return;
            } catch (const db::Error& e) {
                // The retry covers lock conflicts alone; other errors would repeat. The caller's
                // transaction is never retried, since it holds other work and cannot be replaced
                // by a new one from here.
                if (delLlamador || !e.isLockConflict() || intento >= kIntentosEscritura) throw;
            }
            // The failed transaction ends before the pause, not after it, so that it holds no
            // locks while the other user finishes.
            propia.reset();
            QThread::msleep(kPausaEscrituraMs);
        }
    };

    if (reparar) {
        // If the search throws, the intent has not been touched and the next repair tries again.
        // If it ends without finding an entry, the posting never reached the ledger, and `cierra`
        // drops the intent so that the document can be posted normally.
        const TAsientosDocumento a = doc.busca();
        cierra(a);
        return a;
    }

    {
        // The checks, `prepara` and the intent share this transaction, which ends before the
        // library is called.
        db::TransactionOptions o;
        o.wait = !doc.sinEspera;
        db::Transaction t(conexion_, o);
        // An intent of this document refuses the posting: another run's under way (its connection
        // is attached), or one left behind that the repair could not finish.
        const auto rechazo = [&]() -> EVelmora {
            bool ajena = true;
            {
                // Gives 1 when the intent belongs to another connection that is still attached. A
                // null connection, this one, or one no longer attached gives 0, and the message
                // then speaks of an unfinished entry rather than of another user.
                db::Query r(t, QStringLiteral("SELECT IIF(I.CONEXION IS NOT NULL AND I.CONEXION <> CURRENT_CONNECTION AND EXISTS "
                                              "(SELECT 1 FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = I.CONEXION), 1, 0) "
                                              "FROM ASIENTOSENCURSO I WHERE I.EMPRESA = :E AND I.DOCUMENTO = :D AND I.ANO = :ANO "
                                              "AND I.SERIE = :S AND I.NUMERO = :N"));
                clave(r);
                r.execute();
                // None to be seen: another run's intent not committed yet.
                if (r.next()) ajena = r.field(0).asInt() == 1;
            }
            if (ajena)
                return EVelmora(QStringLiteral("Otro usuario está contabilizando %1 en este momento; no se contabiliza de nuevo.")
                                    .arg(doc.nombre));
            QString quien = doc.nombre;
            // Capitalises the name to open the sentence ("la factura" becomes "La factura"), so
            // doc.nombre must not be empty.
            quien[0] = quien[0].toUpper();
            return EVelmora(QStringLiteral("%1 tiene un asiento en curso sin completar; no se contabiliza de nuevo.").arg(quien));
        };
        db::Query c(t, QStringLiteral("SELECT COUNT(*) FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = :ANO "
                                      "AND SERIE = :S AND NUMERO = :N"));
        clave(c);
        c.execute();
        if (c.next() && c.field(0).asInt() > 0) throw rechazo();
        c.close();
        // After the check: another run's write-back commits its entry and drops its intent at
        // once, so a document without an intent here shows that run's entry.
        if (doc.asientoGuardado) {
            // The stored code is compared with the one read when the document was opened. A
            // rewrite with `previo` 150 goes on if the row still holds 150, and is refused if it
            // now holds 151. A row without a code also goes on.
            const int guardado = doc.asientoGuardado(t);
            if (guardado > 0 && guardado != doc.previo)
                throw EYaContabilizado(TextoYaContabilizado(doc.contabilizado.isEmpty() ? doc.nombre : doc.contabilizado, guardado));
        }
        // What `prepara` writes is committed with the intent, before the entry exists. A later
        // failure of the posting removes the intent but not these changes, so they must make sense
        // without the entry.
        if (doc.prepara) doc.prepara(t);
        // The intent is leased to this connection: no other one repairs it while it is attached.
        db::Query q(t, QStringLiteral("INSERT INTO ASIENTOSENCURSO (EMPRESA, DOCUMENTO, ANO, SERIE, NUMERO, TIPOASIENTO, "
                                      "EMPRESACONTABLE, EJERCICIO, ASIENTOPREVIO, FECHAASIENTO, FECHAFISCAL, CONEXION) "
                                      "VALUES (:E, :D, :ANO, :S, :N, :T, :EC, :EJ, :P, :FA, :FF, CURRENT_CONNECTION)"));
        clave(q);
        // ASIENTOPREVIO is null for a document without an entry. The accounting company and year
        // are saved because a repair has to search where the entry was posted, and the two date
        // settings go in as integers, the form in which IntentosPendientes reads them.
        q.bind(QStringLiteral("T"), doc.tipo).bind(QStringLiteral("EC"), empresa_.EmpresaAbreviatura).bind(QStringLiteral("EJ"), doc.ejercicio)
            .bind(QStringLiteral("P"), doc.previo > 0 ? db::Value(qint64(doc.previo)) : db::Value(db::Null{}))
            .bind(QStringLiteral("FA"), int(in.fechaAsiento)).bind(QStringLiteral("FF"), int(in.fechaFiscal));
        try {
            q.execute();
        } catch (const db::Error& e) {
            // Another run wrote its intent for this document since the check above.
            if (!e.isUniqueViolation() && !e.isLockConflict()) throw;
            throw rechazo();
        }
        // From this commit on, a crash leaves a row that tells the next run to search for the
        // entry. Calling the library before it could leave an entry in the ledger that nothing
        // here remembers.
        t.commit();
    }
    TAsientosDocumento asientos;
    try {
        asientos = doc.contabiliza();
    } catch (...) {
        // Filled by `contabiliza` itself when it fails halfway. The treasury posting can make a
        // first entry and then fail on the second; the invoice postings make one entry and leave
        // it empty.
        const TAsientosDocumento& p = doc.parcial;
        if (p.asiento1 <= 0 && p.asiento2 <= 0) {
            // Refused because the accounting database holds the document's entry already (the
            // transport database was put back from a copy made before it was posted): that entry
            // is the document's, and goes back into it.
            std::optional<TAsientosDocumento> existente;
            // Not tried for a rewrite, whose code the document already has, nor when the caller is
            // the one who saves the codes. A search that ends without an entry leaves `existente`
            // empty, and the posting's failure goes on to the caller.
            if (doc.previo <= 0 && !doc.escribeFuera && doc.busca) {
                try {
                    if (const TAsientosDocumento a = doc.busca(); a.asiento1 > 0) existente = a;
                } catch (const std::exception&) {
                    // Not found either: the posting's own failure is what the user is told.
                }
            }
            if (existente) {
                qCInfo(lcConta).noquote() << "El documento ya tenía el asiento" << existente->asiento1 << "en la contabilidad: se enlaza.";
                // From here the document counts as posted: the caller gets the code found as if
                // the entry were new. The code goes into the caller's transaction when there is
                // one, like that of a normal posting.
                cierra(*existente, true);
                return *existente;
            }
            // The library writes nothing of a posting that fails.
            cierra({});
        } else if (!doc.escribeFuera) {
            // Entries made before the failure are the document's: written back, not lost.
            try {
                // If this write-back fails too, the warning is all that happens here: the intent
                // stays in the table and a later repair can locate the entry. With escribeFuera
                // nothing is written and the intent stays as well.
                cierra(p);
            } catch (const std::exception& e) {
                qCWarning(lcConta).noquote() << "El asiento" << p.asiento1 << "queda pendiente de anotar:" << TextoErrorUsuario(e);
            }
        }
        // The inner handlers have ended, so this throws the original failure of the posting again.
        // The caller gets an error even when a partial entry was kept in the document.
        throw;
    }
    // At this point the entry exists and its code is not stored yet. An exception thrown by the
    // hook is not caught here, so it leaves ledger and intent as a crash would.
    if (doc.interrupcion) doc.interrupcion();
    // The caller's save writes the entries; the next repair drops the intent.
    if (doc.escribeFuera) return asientos;
    try {
        // For a document without a transaction of its own, success here means that the code is
        // committed. With the caller's transaction it is still pending until the caller commits.
        cierra(asientos, true);
    } catch (const std::exception& e) {
        const QString motivo = TextoErrorUsuario(e);
        qCWarning(lcConta).noquote() << "No se ha podido guardar el asiento" << asientos.asiento1 << "en" << doc.nombre << ":" << motivo;
        try {
            // The entry is undone first and the intent dropped after. In the opposite order, a
            // failed undo would leave an entry in the ledger with no intent to find it by; in this
            // one the intent survives and a repair can still link it.
            if (doc.anula) doc.anula(asientos);
            cierra({});
        } catch (const std::exception& e2) {
            // The intent stays: the next run writes the entry's code back.
            qCWarning(lcConta).noquote() << "El asiento" << asientos.asiento1 << "queda pendiente de anotar en" << doc.nombre << ":"
                                         << TextoErrorUsuario(e2);
        }
        const QString asientoEn = doc.asientoEn.isEmpty() ? QStringLiteral("el asiento en ") + doc.nombre : doc.asientoEn;
        // Thrown whether or not the undo worked. The cause is kept as text inside a plain
        // EVelmora, so an EYaContabilizado raised by `escribe` arrives at AsientaFilas as an
        // ordinary error and not as a document already posted.
        throw EVelmora(QStringLiteral("No se ha podido guardar %1: %2").arg(asientoEn, motivo));
    }
    return asientos;
}

// Bridge from the class to the free function, which other document kinds can call directly. A hook
// set in the document itself wins over the process-wide one.
TAsientosDocumento TAsentadorFacturas::asientaDocumento(const Intento& in, Documento& doc, bool reparar)
{
    if (!doc.interrupcion) doc.interrupcion = interrupcion();
    return AsientaDocumento(conexion_, empresa_, in, doc, reparar);
}

QList<TIntentoAsiento> IntentosPendientes(db::Connection& conexion, int empresa)
{
    QList<TIntentoAsiento> l;
    // Never waits: a window may hold an intent's row in its own transaction. An intent whose
    // connection is still attached belongs to a posting under way (or to this connection):
    // only this connection's own and those of connections gone are left behind.
    db::TransactionOptions o;
    o.wait = false;
    db::Transaction t(conexion, o);
    db::Query q(t, QStringLiteral("SELECT DOCUMENTO, ANO, SERIE, NUMERO, FECHAASIENTO, FECHAFISCAL, EMPRESACONTABLE, EJERCICIO "
                                  "FROM ASIENTOSENCURSO I WHERE I.EMPRESA = :E AND (I.CONEXION IS NULL "
                                  "OR I.CONEXION = CURRENT_CONNECTION OR NOT EXISTS (SELECT 1 FROM MON$ATTACHMENTS A "
                                  "WHERE A.MON$ATTACHMENT_ID = I.CONEXION)) ORDER BY I.INICIO"));
    q.bind(QStringLiteral("E"), empresa).execute();
    // The kind is trimmed because it is compared whole with texts such as "FAC"; the series is
    // left as stored. Null date settings become 0. The rows are copied to a list, so no query is
    // open on the table while the repairs delete from it.
    while (q.next())
        l.append({q.field(0).asString().trimmed(), int(q.field(1).asInt()), q.field(2).asString(), int(q.field(3).asInt()),
                  TFechaFiscal(q.field(4).isNull() ? 0 : q.field(4).asInt()), TFechaFiscal(q.field(5).isNull() ? 0 : q.field(5).asInt()),
                  q.field(6).asString(), int(q.field(7).asInt())});
    return l;
}

// ---- treasury movements ----

QString TAsentadorFacturas::SqlMovimiento()
{
    // The aliases for the payment method and the bank must match the field names that
    // ContabilizaMovimiento declares for its memory table, because asientaMovimiento hands either
    // set to the same posting class. LEFT JOIN keeps a movement without payment method or bank.
    return QStringLiteral("SELECT C.*, M.ASIENTOFECHA AS INSASIENTOFECHA, M.CARTERA AS INSCARTERA, M.SUBCUENTACARTERACOBRO, "
                          "M.SUBCUENTACARTERAPAGO, B.SUBCUENTACONTABLE AS BANCOSUBCUENTA FROM COBRO C "
                          "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
                          "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = C.EMPRESA AND B.CODIGO = C.BANCO "
                          "WHERE C.EMPRESA = :EMPRESA AND C.CODIGO = :CODIGO");
}
QString TAsentadorFacturas::SqlMovimientoVencimientos()
{
    return QStringLiteral("SELECT * FROM COBROVENCIMIENTO WHERE EMPRESA = :EMPRESA AND COBCODIGO = :CODIGO "
                          "ORDER BY VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO");
}
QString TAsentadorFacturas::SqlInfoFactura()
{
    // An empty series matches any, and FIRST 1 with the ORDER BY then settles which: invoice 12 of
    // 2024 existing in series A and B gives that of A. The CAST gives the parameter a type where
    // it is compared with a literal alone. SqlInfoFacRec follows the same rule.
    return QStringLiteral("SELECT FIRST 1 F.CLICODIGO, C.SUBCUENTA AS CLIENTESUBCUENTA FROM FACTURAS F "
                          "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPCLI AND C.CODIGO = F.CLICODIGO "
                          "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :FacAno AND (F.SERIE = :FacSerie OR CAST(:FacSerie AS VARCHAR(4)) = '') "
                          "AND F.NUMERO = :FacNumero ORDER BY F.SERIE");
}
QString TAsentadorFacturas::SqlInfoFacRec()
{
    return QStringLiteral("SELECT FIRST 1 F.TIPOPROVEEDOR AS CONTRAPARTETIPO, F.ACREPROVCODIGO, A.SUBCUENTA AS CONTRAPARTESUBCUENTA, "
                          "F.FACTURANUMERO AS FACTURASCONTRAPARTE FROM FACTURASAJENAS F "
                          "LEFT JOIN ACREPROVTRANS A ON A.EMPRESA = F.EMPRESA AND A.TIPOPROVEEDOR = F.TIPOPROVEEDOR "
                          "AND A.ACREPROVCODIGO = F.ACREPROVCODIGO "
                          "WHERE F.EMPRESA = :EMPRESA AND F.ANO = :FacRecAno "
                          "AND (F.SERIE = :FacRecSerie OR CAST(:FacRecSerie AS VARCHAR(4)) = '') AND F.NUMERO = :FacRecNumero "
                          "ORDER BY F.SERIE");
}

// clearFields is needed because the same two sets may still have the columns that
// CargaTablaMemoria gave them for a movement posted from its window. Both sets are read whole, and
// the caller checks whether the movement was found.
void TAsentadorFacturas::abreMovimiento(int codigo)
{
    for (db::RecordSet* r : {&cobro_, &vencimientos_}) {
        r->close();
        r->clearFields();
        r->setSelectSql(r == &cobro_ ? SqlMovimiento() : SqlMovimientoVencimientos());
        r->setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        r->setParam(QStringLiteral("CODIGO"), codigo);
        r->open(conexion_);
        r->fetchAll();
    }
    cobro_.first();
}

// Turns plain maps into an open record set without touching the database, so that a movement on
// screen can go through the code written for stored ones. Values are placed in the order of
// `campos` and looked up by exact name; a key missing from the map goes in as an invalid QVariant,
// and keys not declared are ignored.
void CargaTablaMemoria(db::RecordSet& r, const QList<db::FieldDef>& campos, const QList<QVariantMap>& filas)
{
    r.close();
    r.clearFields();
    r.setSelectSql(QString());
    for (const db::FieldDef& c : campos) r.addField(c);
    r.openEmpty();
    QList<QVariantList> valores;
    for (const QVariantMap& f : filas) {
        QVariantList v;
        for (const db::FieldDef& c : campos) {
            QVariant x = f.value(c.name);
            if (x.isValid() && !x.isNull()) {
                // Brings the value to the declared type: a date with time loses its time, and a
                // bank code given as the number 3 becomes the text "3", since BANCO is declared as
                // a string. Other types go in as they come.
                if (c.type == db::FieldType::Date && x.metaType().id() == QMetaType::QDateTime) x = x.toDateTime().date();
                else if (c.type == db::FieldType::String) x = x.toString();
            }
            v << x;
        }
        valores << v;
    }
    // Rows enter as Unchanged because they are loaded data, not edits waiting to be saved.
    r.appendRows(valores, db::RecordSet::RowStatus::Unchanged);
    r.first();
}

// Posts a movement already stored and writes its codes back here, in contrast with
// ContabilizaMovimiento. The codes it holds now travel as `actuales`, which decides later what is
// a rewrite and what may be undone.
TAsientosDocumento TAsentadorFacturas::AsientaMovimiento(int codigo, bool soloNueva)
{
    abreMovimiento(codigo);
    if (cobro_.eof()) throw EVelmora(QStringLiteral("No se encuentra el movimiento de tesorería %1.").arg(codigo));
    const auto entero = [&](const char* c) { return cobro_.isNull(QString::fromLatin1(c)) ? 0 : int(cobro_.asInt(QString::fromLatin1(c))); };
    // The order is year and code of the first entry, then year and code of the second. A null
    // column becomes 0, which here means no entry.
    const TAsientosDocumento actuales{entero("ASIENTOEJERCICIO"), entero("ASIENTO"), entero("ASIENTO2EJERCICIO"), entero("ASIENTO2CODIGO")};
    if (soloNueva && actuales.asiento1 > 0)
        throw EYaContabilizado(TextoYaContabilizado(QStringLiteral("el movimiento de tesorería"), actuales.asiento1));
    // Movements have no year or series, so their intents use 0, an empty series and the movement's
    // code as number. AsientaFilas compares these same fields to recognise a repaired movement, so
    // the form must be the same wherever one is built.
    Intento in{{QStringLiteral("MOV"), 0, QString(), codigo}};
    return asientaMovimiento(in, cobro_, vencimientos_, actuales, false, false);
}

// Posts a movement from the values on screen and returns the codes without storing them: that
// belongs to the caller's save. The intent stays in the table meanwhile. If the save happens, the
// next repair sees the stored code and drops the intent; if it does not, the repair finds the
// entry and writes it.
TAsientosDocumento TAsentadorFacturas::ContabilizaMovimiento(const QVariantMap& cobro, const QList<QVariantMap>& vencimientos,
                                                             const TAsientosDocumento& actuales)
{
    using db::FieldType;
    CargaTablaMemoria(cobro_,
                 {{QStringLiteral("CODIGO"), FieldType::Integer}, {QStringLiteral("VENCIMIENTO"), FieldType::Date},
                  {QStringLiteral("RECEPCION"), FieldType::Date}, {QStringLiteral("NEGOCIACION"), FieldType::Date},
                  {QStringLiteral("INSASIENTOFECHA"), FieldType::Integer}, {QStringLiteral("BANCO"), FieldType::String, 255},
                  {QStringLiteral("BANCOSUBCUENTA"), FieldType::String, 255}, {QStringLiteral("IMPORTE"), FieldType::Currency, 0, 2},
                  {QStringLiteral("INSCARTERA"), FieldType::Integer}, {QStringLiteral("SUBCUENTACARTERACOBRO"), FieldType::String, 255},
                  {QStringLiteral("SUBCUENTACARTERAPAGO"), FieldType::String, 255},
                  {QStringLiteral("PAGARENUMERO"), FieldType::String, 255}},
                 {cobro});
    CargaTablaMemoria(vencimientos_,
                 {{QStringLiteral("VTOFACTIPO"), FieldType::String, 3}, {QStringLiteral("VTOFACANO"), FieldType::Integer},
                  {QStringLiteral("VTOFACSERIE"), FieldType::String, 4}, {QStringLiteral("VTOFACNUMERO"), FieldType::Integer},
                  {QStringLiteral("VTOCODIGOVENCIMIENTO"), FieldType::Integer}, {QStringLiteral("IMPORTE"), FieldType::Currency, 0, 2}},
                 vencimientos);
    // The code is the intent's key, so a movement without one could not be found again after an
    // interruption.
    if (cobro_.eof() || cobro_.isNull(QStringLiteral("CODIGO")))
        throw EVelmora(QStringLiteral("El movimiento de tesorería no tiene código."));
    Intento in{{QStringLiteral("MOV"), 0, QString(), int(cobro_.asInt(QStringLiteral("CODIGO")))}};
    return asientaMovimiento(in, cobro_, vencimientos_, actuales, true, false);
}

TAsientosDocumento TAsentadorFacturas::asientaMovimiento(const Intento& in, db::RecordSet& cobro, db::RecordSet& vencimientos,
                                                         const TAsientosDocumento& actuales, bool escribeFuera, bool reparar)
{
    // Just the SQL and the company are set here; the year, series and number of each due date's
    // invoice, and the opening of these sets, are left to the posting class that receives them.
    for (db::RecordSet* r : {&infoFactura_, &infoFacRec_}) {
        r->close();
        r->setSelectSql(r == &infoFactura_ ? SqlInfoFactura() : SqlInfoFacRec());
        r->setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        r->setParam(QStringLiteral("EMPCLI"), EmpresaClientes(empresa_));
    }
    TAsentarTesoreria tes;
    tes.Empresa = empresa_.EmpresaAbreviatura;
    tes.DataSet = &cobro;
    tes.DataSetDetalle = &vencimientos;
    tes.ibqryInfoFactura = &infoFactura_;
    tes.ibqryInfoFacRec = &infoFacRec_;
    tes.Conexion = &conexion_;
    tes.PrimeraSubcta400Prov = PrimeraSubcta400Prov(conexion_, empresa_.EmpresaCodigo);
    // The codes the movement already has go in before posting; afterwards these same members hold
    // the resulting ones, which the callbacks below compare with `actuales`.
    tes.Asiento1Ejercicio = actuales.ejercicio1;
    tes.Asiento1Codigo = actuales.asiento1;
    tes.Asiento2Ejercicio = actuales.ejercicio2;
    tes.Asiento2Codigo = actuales.asiento2;
    TTesoreria hecho;
    // Fills the record without posting it. The same record serves to search for the entries and to
    // undo them, and the date returned gives the year of a movement that has no entry yet.
    const QDate primera = tes.Hecho(hecho);
    const QString empresaContable = in.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : in.empresaContable;

    Documento doc;
    doc.tipo = QStringLiteral("TE");
    doc.nombre = QStringLiteral("el movimiento de tesorería");
    doc.ejercicio = actuales.ejercicio1 > 0 ? actuales.ejercicio1 : primera.year();
    doc.previo = actuales.asiento1;
    doc.escribeFuera = escribeFuera;
    // Lock conflicts come back at once instead of waiting, since a movement window may be holding
    // the row in its own transaction. The write-back then relies on the retries of `cierra`.
    doc.sinEspera = true;
    doc.contabiliza = [&] {
        try {
            tes.Contabiliza();
        } catch (...) {
            // Tells a first entry made before the failure from the one the movement already had.
            // From no entry to code 310, 310 is new and is reported in `parcial` so that it gets
            // written back; a movement that had 310 and still has 310 reports nothing.
            if (tes.Asiento1Codigo > 0 && tes.Asiento1Codigo != actuales.asiento1)
                doc.parcial = {tes.Asiento1Ejercicio, tes.Asiento1Codigo, 0, 0};
            throw;
        }
        return TAsientosDocumento{tes.Asiento1Ejercicio, tes.Asiento1Codigo, tes.Asiento2Ejercicio, tes.Asiento2Codigo};
    };
    doc.busca = [&] {
        // Returned with all codes at 0, it makes `cierra` drop the intent and write nothing, which
        // is right when the movement already has its code.
        TAsientosDocumento a;
        // Written back already by the movement window's save.
        if (!cobro.eof() && !cobro.isNull(QStringLiteral("ASIENTO"))) return a;
        TLedgrid l;
        l.Empresa = empresaContable;
        l.Ejercicio = in.ejercicio > 0 ? in.ejercicio : doc.ejercicio;
        a.ejercicio1 = l.Ejercicio;
        a.asiento1 = l.AsientoDelDocumento("TE", &hecho.Hecho);
        const QDate ingreso = FechaHecho(hecho.Ingreso);
        // The second entry is looked for in the year of its own paying-in date, which may not be
        // that of the first: a movement entered on 20 December 2024 and paid in on 15 January 2025
        // has them in 2024 and 2025. The test on 1900 rules out an empty date in the record.
        if (a.asiento1 > 0 && hecho.Cartera && ingreso.isValid() && ingreso.year() > 1900) {
            // The paying-in entry of a portfolio movement, when the link file gives its key.
            try {
                TLedgrid l2;
                l2.Empresa = empresaContable;
                l2.Ejercicio = ingreso.year();
                a.ejercicio2 = l2.Ejercicio;
                a.asiento2 = l2.AsientoDelDocumento("TE2", &hecho.Hecho);
            } catch (const std::exception& e) {
                // Not finding the second entry does not spoil the first: both fields go back to 0
                // and the repair writes what it has. Otherwise the year assigned above would
                // remain with no code beside it.
                a.ejercicio2 = a.asiento2 = 0;
                qCWarning(lcConta).noquote() << "No se localiza el segundo asiento del movimiento" << in.numero << ":" << TextoErrorUsuario(e);
            }
        }
        return a;
    };
    // The first entry the stored movement holds (0 none).
    const auto guardado = [&](db::Transaction& t) {
        db::Query q(t, QStringLiteral("SELECT ASIENTO FROM COBRO WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("C"), in.numero).execute();
        return q.next() && !q.field(0).isNull() ? int(q.field(0).asInt()) : 0;
    };
    // Another run may have posted the movement since it was read (not the repair, which writes
    // only where there is no entry).
    if (!reparar) doc.asientoGuardado = guardado;
    // Each entry has its own year and code columns and its own previous code. Both updates run in
    // the same transaction, so if the second is refused the first is not committed either. A code
    // of 0 leaves its columns as they are.
    doc.escribe = [&](db::Transaction& t, const TAsientosDocumento& a) {
        // Never over an entry another run wrote meanwhile; a repair writes only where there is none.
        const auto actualiza = [&](const char* ejercicio, const char* asiento, int e, int n, int previo) {
            const QString columna = QString::fromLatin1(asiento);
            db::Query q(t, QStringLiteral("UPDATE COBRO SET %1 = :EJ, %2 = :A WHERE EMPRESA = :E AND CODIGO = :C")
                               .arg(QString::fromLatin1(ejercicio), columna)
                           + (reparar ? QStringLiteral(" AND %1 IS NULL").arg(columna)
                                      : QStringLiteral(" AND (%1 IS NULL OR %1 = :PREVIO)").arg(columna)));
            q.bind(QStringLiteral("EJ"), e).bind(QStringLiteral("A"), n).bind(QStringLiteral("E"), empresa_.EmpresaCodigo)
                .bind(QStringLiteral("C"), in.numero);
            if (!reparar) q.bind(QStringLiteral("PREVIO"), previo);
            q.execute();
            if (!reparar && q.rowsAffected() != 1) {
                if (const int otro = guardado(t); otro > 0)
                    throw EYaContabilizado(TextoYaContabilizado(QStringLiteral("el movimiento de tesorería"), otro));
                throw EVelmora(QStringLiteral("No se encuentra el movimiento de tesorería %1.").arg(in.numero));
            }
        };
        if (a.asiento1 > 0) actualiza("ASIENTOEJERCICIO", "ASIENTO", a.ejercicio1, a.asiento1, actuales.asiento1);
        if (a.asiento2 > 0) actualiza("ASIENTO2EJERCICIO", "ASIENTO2CODIGO", a.ejercicio2, a.asiento2, actuales.asiento2);
    };
    // Goes from the second entry back to the first, and touches just those this posting created.
    // If the movement already had entry 310 and the posting added 45 as the second, 45 is undone
    // and 310 stays.
    doc.anula = [&](const TAsientosDocumento& a) {
        // Rewritten entries are the movement's already.
        if (a.asiento2 > 0 && actuales.asiento2 < 1) {
            TLedgrid l;
            l.Empresa = empresaContable;
            l.Ejercicio = a.ejercicio2;
            l.AnulaAsiento("TE2", &hecho.Hecho, a.asiento2);
        }
        if (a.asiento1 > 0 && actuales.asiento1 < 1) {
            TLedgrid l;
            l.Empresa = empresaContable;
            l.Ejercicio = a.ejercicio1;
            l.AnulaAsiento("TE", &hecho.Hecho, a.asiento1);
        }
    };
    return asientaDocumento(in, doc, reparar);
}

namespace {

// "Factura A/12", "Cobro 12", ...: a document as the messages name it.
QString NombreDocumento(const TIntentoAsiento& p)
{
    if (p.documento == u"MOV") return QStringLiteral("Cobro %1").arg(p.numero);
    if (p.documento == u"REM") return QStringLiteral("Remesa %1").arg(p.numero);
    if (p.documento == u"COB") return QStringLiteral("Cobro de la factura %1/%2").arg(p.serie.trimmed()).arg(p.numero);
    return QStringLiteral("Factura %1/%2").arg(p.serie.trimmed()).arg(p.numero);
}

} // namespace

// TAsentadorFacturas::repara, which knows every kind of document, is in ReparaIntentos.cpp.

int TAsentadorFacturas::ReparaPendientes(QList<TIntentoAsiento>* hechos)
{
    // The list is read in full before the first repair. One failure does not stop the others: they
    // are gathered and thrown together at the end. When that happens the count is lost, but
    // `hechos` already holds the repaired documents, and AsientaFilas relies on that.
    const QList<TIntentoAsiento> pendientes = IntentosPendientes(conexion_, empresa_.EmpresaCodigo);
    int reparados = 0;
    QStringList fallos;
    for (const TIntentoAsiento& i : pendientes) {
        try {
            if (repara(i)) {
                ++reparados;
                if (hechos) hechos->append(i);
            }
        } catch (const std::exception& e) {
            fallos << NombreDocumento(i) + QStringLiteral(":  ") + TextoErrorUsuario(e);
        }
    }
    if (!fallos.isEmpty())
        throw EVelmora(QStringLiteral("No se han podido completar los asientos en curso:\r\n") + fallos.join(QStringLiteral("\r\n")));
    return reparados;
}

// Meant for when the codes are missing from this database but the entries may exist in the ledger.
// It hands each document without a code to `repara`, adds the failures to `fallos` instead of
// throwing them, and returns how many were linked.
int TAsentadorFacturas::Reenlaza(QStringList& fallos, const std::function<void(int, int)>& paso)
{
    // Every document that has no entry although its posting makes one, as a repair would see it.
    QList<TIntentoAsiento> documentos;
    {
        // The lists are read and this transaction closed before any repair begins. A document
        // posted by someone else meanwhile is not overwritten, because the invoice and movement
        // write-backs of a repair require a null code.
        db::Transaction t(conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // Year, series and number (or code) of each; a fourth column, the year of its entry when
        // the repair needs to be told it.
        const auto lee = [&](const char* documento, const QString& sql) {
            db::Query q(t, sql);
            q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
            while (q.next()) {
                TIntentoAsiento i{QString::fromLatin1(documento), int(q.field(0).asInt()), q.field(1).asString(), int(q.field(2).asInt())};
                // Of the queries below, just that of the collections brings this column. The
                // others leave the year at 0 and the search uses the one worked out from the
                // document.
                if (q.fieldCount() > 3 && !q.field(3).isNull()) i.ejercicio = int(q.field(3).asInt());
                documentos.append(i);
            }
        };
        lee("FAC", QStringLiteral("SELECT ANO, SERIE, NUMERO FROM FACTURAS WHERE EMPRESA = :E AND ASIENTO IS NULL ORDER BY ANO, SERIE, NUMERO"));
        lee("COB", QStringLiteral("SELECT ANO, SERIE, NUMERO, EXTRACT(YEAR FROM FECHACOBRO) FROM FACTURAS WHERE EMPRESA = :E "
                                  "AND ASIENTOCOBRO IS NULL AND FECHACOBRO IS NOT NULL ORDER BY ANO, SERIE, NUMERO"));
        lee("REC", QStringLiteral("SELECT ANO, SERIE, NUMERO FROM FACTURASAJENAS WHERE EMPRESA = :E AND ASIENTO IS NULL "
                                  "ORDER BY ANO, SERIE, NUMERO"));
        lee("PAG", QStringLiteral("SELECT ANO, SERIE, NUMERO FROM FACTURASAJENAS WHERE EMPRESA = :E AND ASIENTOPAGO IS NULL "
                                  "AND FECHAPAGO IS NOT NULL ORDER BY ANO, SERIE, NUMERO"));
        // The constants 0 and '' give movements and remittances the same key shape as their
        // intents. Movements that are cancelled or belong to a remittance are left out, as in
        // AbreCobros.
        lee("MOV", QStringLiteral("SELECT 0, '', CODIGO FROM COBRO WHERE EMPRESA = :E AND ASIENTO IS NULL AND REMESA IS NULL "
                                  "AND CANCELADO = 0 ORDER BY CODIGO"));
        lee("REM", QStringLiteral("SELECT 0, '', CODIGO FROM REMESA WHERE EMPRESA = :E AND ASIENTO IS NULL ORDER BY CODIGO"));
        t.commit();
    }
    int enlazados = 0;
    for (int n = 0; n < documentos.size(); ++n) {
        // Called before each document and once more at the end: three documents give 0, 1 and 2 of
        // 3, then 3 of 3. An empty list gives a single call with 0 of 0.
        if (paso) paso(n, int(documentos.size()));
        try {
            if (repara(documentos.at(n))) ++enlazados;
        } catch (const std::exception& e) {
            fallos << NombreDocumento(documentos.at(n)) + QStringLiteral(":  ") + TextoErrorUsuario(e);
        }
    }
    if (paso) paso(int(documentos.size()), int(documentos.size()));
    return enlazados;
}

// ---- TDMConta ----

TDMConta::TDMConta(db::Connection& conexion, const TAjustesEmpresa& empresa) : conexion_(conexion), empresa_(empresa) {}

namespace {

// Appends a clause with its parameters when the filter asks for it.
struct Filtro {
    // Text and parameters grow together, and every clause begins with AND, so the SELECT they are
    // added to must already have a WHERE and call the invoice table F.
    QString sql;
    QVariantMap params;
    // Without a valid lower date there is no clause at all, even if the upper one is valid; with
    // the lower one alone the range is open at the end. Both bounds are included. The name keeps
    // the parameters of several ranges apart: FEC gives :FECD and :FECH.
    void rango(const QString& expr, const QDate& desde, const QDate& hasta, const QString& nombre)
    {
        if (!desde.isValid()) return;
        sql += QStringLiteral(" AND %1 >= :%2D").arg(expr, nombre);
        params.insert(nombre + u'D', desde);
        if (hasta.isValid()) {
            sql += QStringLiteral(" AND %1 <= :%2H").arg(expr, nombre);
            params.insert(nombre + u'H', hasta);
        }
    }
    void comunes(const TFiltroConta& f)
    {
        rango(QStringLiteral("CAST(F.FECHA AS DATE)"), f.FechaDesde, f.FechaHasta, QStringLiteral("FEC"));
        rango(QStringLiteral("COALESCE(F.FECHAOPERACION, CAST(F.FECHA AS DATE))"), f.FechaOperacionDesde, f.FechaOperacionHasta,
              QStringLiteral("OPE"));
        // A year of 0 or a blank period means no filter, and then neither the clause nor its
        // parameter is added.
        if (f.Ejercicio != 0) {
            sql += QStringLiteral(" AND F.SIIEJERCICIO = :EJ");
            params.insert(QStringLiteral("EJ"), f.Ejercicio);
        }
        if (!f.Periodo.trimmed().isEmpty()) {
            sql += QStringLiteral(" AND F.SIIPERIODO = :PER");
            params.insert(QStringLiteral("PER"), f.Periodo);
        }
        if (f.InformadaSII) sql += QStringLiteral(" AND F.SIIESTADOREGISTRO IN (0, 1)");
    }
    // Adds the clauses to the SELECT and reads all the rows, so the batch can walk them while
    // invoices are being posted. EMPRESA is set here; any other parameter of the SELECT has to be
    // in `params` already.
    void abre(db::RecordSet& r, db::Connection& c, const QString& select, int empresa)
    {
        r.close();
        r.setSelectSql(select + sql + QStringLiteral(" ORDER BY F.EMPRESA, F.ANO, F.SERIE, F.NUMERO"));
        r.setParam(QStringLiteral("EMPRESA"), empresa);
        for (auto it = params.begin(); it != params.end(); ++it) r.setParam(it.key(), it.value());
        r.open(c);
        r.fetchAll();
    }
};

} // namespace

void TDMConta::AbreFacCli(const TFiltroConta& f)
{
    Filtro w;
    w.comunes(f);
    // Unlike the date ranges, the series filter is always applied, so the caller must give both
    // ends, for instance those returned by RangoFacCli.
    w.sql += QStringLiteral(" AND F.SERIE BETWEEN :SD AND :SH");
    w.params.insert(QStringLiteral("SD"), f.SerieDesde);
    w.params.insert(QStringLiteral("SH"), f.SerieHasta);
    w.params.insert(QStringLiteral("EMPCLI"), EmpresaClientes(empresa_));
    w.abre(facCli_, conexion_,
           QStringLiteral("SELECT F.EMPRESA, F.ANO, F.SERIE, F.NUMERO, F.FECHA, F.CLICODIGO, F.CLIRAZONSOCIAL, F.TOTAL, "
                          "C.CLASEIVA AS CLICLASEIVA FROM FACTURAS F "
                          "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPCLI AND C.CODIGO = F.CLICODIGO "
                          "WHERE F.EMPRESA = :EMPRESA AND F.ASIENTO IS NULL"),
           empresa_.EmpresaCodigo);
}

void TDMConta::AbreFacRec(const TFiltroConta& f)
{
    Filtro w;
    w.comunes(f);
    // When the specific date is null the invoice's date stands in for it, so an invoice without a
    // reception date is still reached by this filter. RangoFacRec uses the same substitutes.
    w.rango(QStringLiteral("COALESCE(F.FECHARECEPCION, CAST(F.FECHA AS DATE))"), f.RecepcionDesde, f.RecepcionHasta, QStringLiteral("REC"));
    w.rango(QStringLiteral("COALESCE(F.SIIFECHAREGISTROCONTABLE, CAST(F.FECHA AS DATE))"), f.RegContableDesde, f.RegContableHasta,
            QStringLiteral("REG"));
    if (!f.TipoEmisor.trimmed().isEmpty()) {
        w.sql += QStringLiteral(" AND F.TIPOPROVEEDOR = :TE");
        w.params.insert(QStringLiteral("TE"), f.TipoEmisor.trimmed());
    }
    w.abre(facRec_, conexion_,
           QStringLiteral("SELECT F.EMPRESA, F.ANO, F.SERIE, F.NUMERO, F.FECHA, F.TIPOPROVEEDOR, F.ACREPROVCODIGO, F.FACTURANUMERO, "
                          "F.TOTAL, A.CLASEIVA AS ACREPROVCLASEIVA, A.SUBCUENTA AS ACREPROVSUBCUENTA FROM FACTURASAJENAS F "
                          "LEFT JOIN ACREPROVTRANS A ON A.EMPRESA = F.EMPRESA AND A.TIPOPROVEEDOR = F.TIPOPROVEEDOR "
                          "AND A.ACREPROVCODIGO = F.ACREPROVCODIGO "
                          "WHERE F.EMPRESA = :EMPRESA AND F.ASIENTO IS NULL"),
           empresa_.EmpresaCodigo);
}

TDMConta::Rango TDMConta::RangoFacCli()
{
    Rango r;
    db::Transaction t(conexion_);
    db::Query q(t, QStringLiteral("SELECT MIN(CAST(FECHA AS DATE)), MAX(CAST(FECHA AS DATE)), MIN(SERIE), MAX(SERIE) FROM FACTURAS "
                                  "WHERE EMPRESA = :E AND ASIENTO IS NULL"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
    // An aggregate query returns a row even with no invoices, with its columns null, so the null
    // test is the one that detects the empty case. The range then keeps its default values.
    if (q.next() && !q.field(0).isNull()) {
        r.MinFecha = q.field(0).asDate();
        r.MaxFecha = q.field(1).asDate();
        r.MinSerie = q.field(2).asString().trimmed();
        r.MaxSerie = q.field(3).asString().trimmed();
    }
    return r;
}

TDMConta::Rango TDMConta::RangoFacRec()
{
    Rango r;
    db::Transaction t(conexion_);
    // One range has to serve the three date filters of AbreFacRec, so the three dates of each
    // invoice are put in one column. An invoice dated 28 March and received on 2 April stretches
    // the range to cover both days.
    db::Query q(t, QStringLiteral(
        "SELECT MIN(D), MAX(D) FROM (SELECT CAST(FECHA AS DATE) AS D FROM FACTURASAJENAS WHERE EMPRESA = :E AND ASIENTO IS NULL "
        "UNION ALL SELECT COALESCE(FECHARECEPCION, CAST(FECHA AS DATE)) FROM FACTURASAJENAS WHERE EMPRESA = :E AND ASIENTO IS NULL "
        "UNION ALL SELECT COALESCE(SIIFECHAREGISTROCONTABLE, CAST(FECHA AS DATE)) FROM FACTURASAJENAS WHERE EMPRESA = :E AND ASIENTO IS NULL)"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
    if (q.next() && !q.field(0).isNull()) {
        r.MinFecha = q.field(0).asDate();
        r.MaxFecha = q.field(1).asDate();
    }
    return r;
}

// Common loop of the batch postings. The callbacks read the current row of `filas`, so none of
// them may move or reopen it; the posting works on the record sets of its own TAsentadorFacturas.
// A row that fails is reported and the loop goes on. Returns how many rows `asienta` accepted; a
// false result is neither counted nor reported.
int AsientaFilas(db::Connection& conexion, const TAjustesEmpresa& empresa, db::RecordSet& filas,
                 const std::function<bool()>& asienta, const std::function<QString()>& etiqueta,
                 const std::function<TIntentoAsiento()>& documento, const std::function<void(const QString&)>& error,
                 const std::function<void()>& paso)
{
    QList<TIntentoAsiento> reparados;
    try {
        // Runs before the first row so that an intent left behind does not refuse its own
        // document. If some repair fails, the message is reported and the batch continues; the
        // list still has those that were completed.
        TAsentadorFacturas(conexion, empresa).ReparaPendientes(&reparados);
    } catch (const std::exception& e) {
        if (error) error(TextoErrorUsuario(e));
    }
    const auto reparado = [&] {
        // `filas` was read before the repair, so an invoice the repair has just completed is still
        // in it and its posting is refused as already done. Matching it against the repaired list
        // avoids reporting that as an error. Series are trimmed on both sides because the two come
        // from different reads.
        const TIntentoAsiento d = documento();
        return std::any_of(reparados.begin(), reparados.end(), [&](const TIntentoAsiento& r) {
            return r.documento == d.documento && r.ano == d.ano && r.serie.trimmed() == d.serie.trimmed() && r.numero == d.numero;
        });
    };
    int hechas = 0;
    for (filas.first(); !filas.eof(); filas.next()) {
        try {
            if (asienta()) ++hechas;
        } catch (const EYaContabilizado& e) {
            // What this run's own repair finished is no news; what another run posted is named.
            if (error && !reparado()) error(etiqueta() + QStringLiteral(":  ") + e.message());
        } catch (const std::exception& e) {
            if (error) error(etiqueta() + QStringLiteral(":  ") + TextoErrorUsuario(e));
        }
        if (paso) paso();
    }
    return hechas;
}

// Posts the rows that AbreFacCli left in facCli_, which must have been opened before. Each invoice
// is read again by its key and posted with soloNueva, so one that got an entry after the list was
// made is refused instead of rewritten.
int TDMConta::ContabilizaFacCli(TFechaFiscal fechaFiscal, const std::function<void(const QString&)>& error,
                                const std::function<void()>& paso)
{
    TAsentadorFacturas asentador(conexion_, empresa_);
    return AsientaFilas(
        conexion_, empresa_, facCli_,
        [&] {
            return asentador.AsientaEmitida(int(facCli_.asInt(QStringLiteral("ANO"))), facCli_.asString(QStringLiteral("SERIE")),
                                            int(facCli_.asInt(QStringLiteral("NUMERO"))), fechaFiscal, true) > 0;
        },
        [&] {
            return QStringLiteral("Factura %1/%2").arg(facCli_.asString(QStringLiteral("SERIE")).trimmed()).arg(facCli_.asInt(QStringLiteral("NUMERO")));
        },
        [&] {
            return TIntentoAsiento{QStringLiteral("FAC"), int(facCli_.asInt(QStringLiteral("ANO"))), facCli_.asString(QStringLiteral("SERIE")),
                                   int(facCli_.asInt(QStringLiteral("NUMERO")))};
        },
        error, paso);
}

// As ContabilizaFacCli, on the rows of AbreFacRec. An invoice that makes no entry returns 0: it is
// not counted and gives no message.
int TDMConta::ContabilizaFacRec(TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal,
                                const std::function<void(const QString&)>& error, const std::function<void()>& paso)
{
    TAsentadorFacturas asentador(conexion_, empresa_);
    return AsientaFilas(
        conexion_, empresa_, facRec_,
        [&] {
            return asentador.AsientaRecibida(int(facRec_.asInt(QStringLiteral("ANO"))), facRec_.asString(QStringLiteral("SERIE")),
                                             int(facRec_.asInt(QStringLiteral("NUMERO"))), fechaAsiento, fechaFiscal, true) > 0;
        },
        [&] { return QStringLiteral("Factura %1").arg(facRec_.asInt(QStringLiteral("NUMERO"))); },
        [&] {
            return TIntentoAsiento{QStringLiteral("REC"), int(facRec_.asInt(QStringLiteral("ANO"))), facRec_.asString(QStringLiteral("SERIE")),
                                   int(facRec_.asInt(QStringLiteral("NUMERO")))};
        },
        error, paso);
}

int AsentarFactura(db::Connection& conexion, const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero)
{
    // 0 selects the invoice date and 1 the operation date; any other value falls to the period.
    const TFechaFiscal fiscal = empresa.EmpresaFacturaFechaFiscalEmitidas == 0   ? ffFactura
                                : empresa.EmpresaFacturaFechaFiscalEmitidas == 1 ? ffOperacion
                                                                                 : ffPeriodo;
    try {
        TAsentadorFacturas asentador(conexion, empresa);
        // A failure of the repair, even on another document, ends in the warning below and the
        // invoice is not posted. AsentarMovimientoTesoreria, in contrast, logs it and goes on.
        asentador.ReparaPendientes();
        return asentador.AsientaEmitida(ano, serie, numero, fiscal);
    } catch (const std::exception& e) {
        MensajeAviso(QStringLiteral("Ha ocurrido un error generando el apunte de la factura:\r\n") + TextoErrorUsuario(e));
        return 0;
    }
}

// ---- treasury movements of TDMConta ----

void TDMConta::AbreCobros(const QDate& desde, const QDate& hasta)
{
    // The accounting date is worked out in an inner query so that the outer WHERE can filter by
    // it. The payment method chooses the date, and a null one falls back to the due date: with
    // ASIENTOFECHA 2 and no RECEPCION, a movement due on 5 May is listed under 5 May. A movement
    // without payment method takes the ELSE branch.
    QString sql = QStringLiteral(
        "SELECT * FROM (SELECT C.*, M.ASIENTOFECHA AS INSASIENTOFECHA, M.CARTERA AS INSCARTERA, M.SUBCUENTACARTERACOBRO, "
        "M.SUBCUENTACARTERAPAGO, CAST(CASE M.ASIENTOFECHA WHEN 1 THEN C.VENCIMIENTO "
        "WHEN 2 THEN COALESCE(C.RECEPCION, C.VENCIMIENTO) WHEN 3 THEN COALESCE(C.NEGOCIACION, C.VENCIMIENTO) "
        "ELSE COALESCE(C.NEGOCIACION, C.RECEPCION, C.VENCIMIENTO) END AS DATE) AS FECHAASIENTO FROM COBRO C "
        "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
        "WHERE C.EMPRESA = :EMPRESA AND C.ASIENTO IS NULL AND C.REMESA IS NULL AND C.CANCELADO = 0) X");
    cobros_.close();
    // Without a valid first date no date filter is applied, whatever `hasta` holds. With just the
    // first date, `hasta` takes its value and the list covers that single day.
    if (desde.isValid()) sql += QStringLiteral(" WHERE X.FECHAASIENTO >= :DESDE AND X.FECHAASIENTO <= :HASTA");
    cobros_.setSelectSql(sql + QStringLiteral(" ORDER BY X.CODIGO"));
    cobros_.setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
    cobros_.setParam(QStringLiteral("DESDE"), desde);
    cobros_.setParam(QStringLiteral("HASTA"), hasta.isValid() ? hasta : desde);
    cobros_.open(conexion_);
    cobros_.fetchAll();
}

TDMConta::Rango TDMConta::RangoCobros()
{
    Rango r;
    db::Transaction t(conexion_);
    db::Query q(t, QStringLiteral("SELECT MIN(CAST(VENCIMIENTO AS DATE)), MAX(CAST(VENCIMIENTO AS DATE)) FROM COBRO "
                                  "WHERE ASIENTO IS NULL AND EMPRESA = :E"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
    if (q.next()) {
        if (!q.field(0).isNull()) r.MinFecha = q.field(0).asDate();
        if (!q.field(1).isNull()) r.MaxFecha = q.field(1).asDate();
    }
    return r;
}

// Posts the rows of AbreCobros. cobros_ is the list being walked, and AsientaMovimiento reads each
// movement again by its code into its own sets, so the list does not move. A movement counts once
// its first entry has a code.
int TDMConta::ContabilizaCobros(const std::function<void(const QString&)>& error, const std::function<void()>& paso)
{
    TAsentadorFacturas asentador(conexion_, empresa_);
    return AsientaFilas(
        conexion_, empresa_, cobros_,
        [&] { return asentador.AsientaMovimiento(int(cobros_.asInt(QStringLiteral("CODIGO"))), true).asiento1 > 0; },
        [&] { return QStringLiteral("Cobro %1").arg(cobros_.asInt(QStringLiteral("CODIGO"))); },
        [&] { return TIntentoAsiento{QStringLiteral("MOV"), 0, QString(), int(cobros_.asInt(QStringLiteral("CODIGO")))}; }, error, paso);
}

TAsientosDocumento AsentarMovimientoTesoreria(db::Connection& conexion, const TAjustesEmpresa& empresa, const QVariantMap& cobro,
                                              const QList<QVariantMap>& vencimientos, const TAsientosDocumento& actuales)
{
    TAsentadorFacturas asentador(conexion, empresa);
    try {
        // Needed for more than old failures: a previous posting of this same movement leaves its
        // intent in place until the next repair, and ContabilizaMovimiento would be refused by it.
        // The repair drops it once the saved movement has its code. Exceptions of the posting
        // itself are not caught and reach the window.
        asentador.ReparaPendientes();
    } catch (const std::exception& e) {
        // The movement itself is refused below when its own intent is still open.
        qCWarning(lcConta).noquote() << TextoErrorUsuario(e);
    }
    return asentador.ContabilizaMovimiento(cobro, vencimientos, actuales);
}
