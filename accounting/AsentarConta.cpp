#include "accounting/AsentarConta.h"

#include <QLoggingCategory>
#include <QStringList>
#include <cstring>
#include <optional>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "accounting/HechoContable.h"

namespace {

Q_LOGGING_CATEGORY(lcConta, "velmora.conta")

std::function<void()>& interrupcion()
{
    static std::function<void()> f;
    return f;
}

QString Motivo(const std::exception& e)
{
    if (auto v = dynamic_cast<const EVelmora*>(&e)) return v->message();
    if (auto d = dynamic_cast<const db::Error*>(&e)) return TextoErrorBaseDatos(*d);
    return TextoExcepcion(e);
}

int EmpresaClientes(const TAjustesEmpresa& e) { return e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : e.EmpresaCodigo; }

// CONTAPRIMERASUBCTA400PROV of the company, as a number (0 when empty or not a number).
int PrimeraSubcta400Prov(db::Connection& c, int empresa)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("SELECT CONTAPRIMERASUBCTA400PROV FROM EMPRESAS WHERE CODIGO = :E"));
    q.bind(QStringLiteral("E"), empresa).execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asString().trimmed().toInt() : 0;
}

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
    QVariantMap m;
    for (const char* c : {"ANO", "SERIE", "NUMERO", "FECHA", "TOTAL", "FACTURANUMERO", "TIPOPROVEEDOR", "ACREPROVCODIGO",
                          "FECHAPAGO", "CODIGOBANCO", "ASIENTOPAGO"})
        m.insert(QString::fromLatin1(c), r.value(QString::fromLatin1(c)));
    return m;
}

} // namespace

std::unique_ptr<HechoPagoRecibida> ConstruyePagoRecibida(const QVariantMap& f, const QString& subcuentaEmisor,
                                                         const QString& subcuentaBanco, int primeraSubcta400Prov)
{
    const QString tipo = f.value(QStringLiteral("TIPOPROVEEDOR")).toString().trimmed();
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
    p.Proveedor = tipo == u"Proveedor" ? codigo + primeraSubcta400Prov : codigo;
    EscribeTexto255(p.ProveedorSubcuenta, subcuentaEmisor);
    p.NumPago = 1;
    if (!subcuentaBanco.trimmed().isEmpty()) EscribeTexto255(p.OrigenCuenta, subcuentaBanco);
    else EscribeTexto255(p.Origen, f.value(QStringLiteral("CODIGOBANCO")).toString());
    p.Fecha = DiaHecho(f.value(QStringLiteral("FECHAPAGO")).toDate());
    p.Importe = total.raw();
    // One layout for both kinds (the static assertions of the records).
    if (acreedor) {
        static_assert(sizeof(TPagoFacAcre) == sizeof(TPagoFacProv));
        std::memcpy(&h->Acreedor, &p, sizeof p);
    } else {
        h->Proveedor = p;
    }
    return h;
}

struct TAsentadorFacturas::Intento {
    QString documento; // FAC or REC
    int ano = 0;
    QString serie;
    int numero = 0;
    TFechaFiscal fechaAsiento = ffFactura, fechaFiscal = ffFactura;
    // Of an intent left behind: where its entry was posted.
    QString empresaContable;
    int ejercicio = 0;
    // Of a payment: the window's header fields, and the transaction the code goes into.
    QVariantMap valores;
    db::Transaction* transaccion = nullptr;
};

void TAsentadorFacturas::EstableceInterrupcion(std::function<void()> f) { interrupcion() = std::move(f); }

QString TAsentadorFacturas::SqlEmitida()
{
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

void TAsentadorFacturas::abreRecibida(int ano, const QString& serie, int numero)
{
    for (db::RecordSet* r : {&factura_, &lineas_}) {
        r->close();
        r->setSelectSql(r == &factura_ ? SqlRecibida() : SqlRecibidaLineas());
        r->setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
        r->setParam(QStringLiteral("ANO"), ano);
        r->setParam(QStringLiteral("SERIE"), serie);
        r->setParam(QStringLiteral("NUMERO"), numero);
        r->open(conexion_);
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

int TAsentadorFacturas::AsientaEmitida(int ano, const QString& serie, int numero, TFechaFiscal fechaFiscal)
{
    return asienta({QStringLiteral("FAC"), ano, serie, numero, ffFactura, fechaFiscal}, false);
}

int TAsentadorFacturas::AsientaPagoRecibida(int ano, const QString& serie, int numero, const QVariantMap& valores,
                                            db::Transaction* documento)
{
    Intento in{QStringLiteral("PAG"), ano, serie, numero};
    in.valores = valores;
    in.transaccion = documento;
    return asienta(in, false);
}

int TAsentadorFacturas::AsientaRecibida(int ano, const QString& serie, int numero, TFechaFiscal fechaAsiento,
                                        TFechaFiscal fechaFiscal)
{
    return asienta({QStringLiteral("REC"), ano, serie, numero, fechaAsiento, fechaFiscal}, false);
}

// Posts the document (reparar false) or finishes its interrupted posting (reparar true: the
// entry is looked for, never posted). Returns the entry's code written, 0 for none.
int TAsentadorFacturas::asienta(const Intento& in, bool reparar)
{
    const bool emitida = in.documento == u"FAC";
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
        factura_.open(conexion_);
    } else {
        abreRecibida(in.ano, in.serie, in.numero);
    }
    factura_.first();
    if (factura_.eof()) {
        if (reparar) return -1;
        throw EVelmora(QStringLiteral("No se encuentra la factura %1/%2 del año %3.").arg(in.serie).arg(in.numero).arg(in.ano));
    }
    const bool pago = in.documento == u"PAG";
    QVariantMap campos;
    if (pago) {
        campos = CamposPago(factura_);
        for (auto it = in.valores.begin(); it != in.valores.end(); ++it) campos.insert(it.key().toUpper(), it.value());
    }
    const QString columna = pago ? QStringLiteral("ASIENTOPAGO") : QStringLiteral("ASIENTO");
    const QVariant asientoGuardado = pago ? campos.value(columna) : factura_.value(columna);
    const int previo = asientoGuardado.isNull() ? 0 : asientoGuardado.toInt();
    THechoContable* hecho = nullptr;
    double fecha = 0;
    QString tipo;
    std::unique_ptr<HechoPagoRecibida> hPago;
    if (pago) {
        if (previo > 0 && !reparar) throw EVelmora(QStringLiteral("La factura ya tiene un asiento de pago."));
        const QVariant fechaPago = campos.value(QStringLiteral("FECHAPAGO")), banco = campos.value(QStringLiteral("CODIGOBANCO"));
        if (!reparar && (fechaPago.isNull() || !fechaPago.toDate().isValid()))
            throw EVelmora(QStringLiteral("No se puede pagar la factura sin especificar fecha de pago."));
        if (!reparar && (banco.isNull() || banco.toString().trimmed().isEmpty()))
            throw EVelmora(QStringLiteral("No se puede pagar la factura sin especificar el origen del pago."));
        QString subcuentaEmisor, subcuentaBanco;
        const QString tipoEmisor = campos.value(QStringLiteral("TIPOPROVEEDOR")).toString().trimmed();
        emisores_.first();
        for (; !emisores_.eof(); emisores_.next())
            if (emisores_.asString(QStringLiteral("TIPOPROVEEDOR")).trimmed() == tipoEmisor
                && emisores_.asInt(QStringLiteral("ACREPROVCODIGO")) == campos.value(QStringLiteral("ACREPROVCODIGO")).toInt()) {
                subcuentaEmisor = emisores_.asString(QStringLiteral("SUBCUENTA")).trimmed();
                break;
            }
        {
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
    const int ejercicio = FechaHecho(fecha).year();
    const QByteArray tipoAsiento = tipo.toLatin1();

    // The code into the document and the intent dropped, together; a payment posted from the
    // window goes into the window's transaction, committed with the invoice.
    auto escribe = [&](int asiento, bool enDocumento) {
        std::optional<db::Transaction> propia;
        db::Transaction& t = enDocumento && in.transaccion ? *in.transaccion : propia.emplace(conexion_);
        if (asiento > 0) {
            const QString ejercicioPago = pago ? QStringLiteral(", ASIENTOPAGOEJERCICIO = :EJ") : QString();
            db::Query q(t, QStringLiteral("UPDATE %1 SET %2 = :A%3 WHERE EMPRESA = :E AND ANO = :ANO AND SERIE = :S AND NUMERO = :N")
                               .arg(tabla, columna, ejercicioPago));
            q.bind(QStringLiteral("A"), asiento).bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("ANO"), in.ano)
                .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero);
            if (pago) q.bind(QStringLiteral("EJ"), in.ejercicio > 0 ? in.ejercicio : ejercicio);
            q.execute();
        }
        db::Query d(t, QStringLiteral("DELETE FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = :ANO "
                                      "AND SERIE = :S AND NUMERO = :N"));
        d.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), in.documento).bind(QStringLiteral("ANO"), in.ano)
            .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero).execute();
        if (propia) propia->commit();
    };

    if (reparar) {
        TLedgrid l;
        l.Empresa = in.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : in.empresaContable;
        l.Ejercicio = in.ejercicio > 0 ? in.ejercicio : ejercicio;
        const int asiento = l.AsientoDelDocumento(tipoAsiento.constData(), hecho);
        escribe(asiento, false);
        return asiento;
    }

    {
        db::Transaction t(conexion_);
        db::Query c(t, QStringLiteral("SELECT COUNT(*) FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = :ANO "
                                      "AND SERIE = :S AND NUMERO = :N"));
        c.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), in.documento).bind(QStringLiteral("ANO"), in.ano)
            .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero).execute();
        if (c.next() && c.field(0).asInt() > 0)
            throw EVelmora(QStringLiteral("La factura tiene un asiento en curso sin completar; no se contabiliza de nuevo."));
        c.close();
        db::Query q(t, QStringLiteral("INSERT INTO ASIENTOSENCURSO (EMPRESA, DOCUMENTO, ANO, SERIE, NUMERO, TIPOASIENTO, "
                                      "EMPRESACONTABLE, EJERCICIO, ASIENTOPREVIO, FECHAASIENTO, FECHAFISCAL) "
                                      "VALUES (:E, :D, :ANO, :S, :N, :T, :EC, :EJ, :P, :FA, :FF)"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), in.documento).bind(QStringLiteral("ANO"), in.ano)
            .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero).bind(QStringLiteral("T"), tipo)
            .bind(QStringLiteral("EC"), empresa_.EmpresaAbreviatura).bind(QStringLiteral("EJ"), ejercicio)
            .bind(QStringLiteral("P"), previo > 0 ? db::Value(qint64(previo)) : db::Value(db::Null{}))
            .bind(QStringLiteral("FA"), int(in.fechaAsiento)).bind(QStringLiteral("FF"), int(in.fechaFiscal)).execute();
        t.commit();
    }
    int asiento = 0;
    try {
        if (pago) {
            TLedgrid l;
            l.Empresa = empresa_.EmpresaAbreviatura;
            l.Ejercicio = ejercicio;
            if (!l.Contabiliza(hecho) || l.Asiento < 1) throw EVelmora(QStringLiteral("No se ha devuelto código de asiento generado."));
            asiento = l.Asiento;
        } else if (emitida) {
            cli.Contabiliza(in.fechaFiscal);
            asiento = cli.Asiento;
        } else {
            rec.Contabiliza(in.fechaAsiento, in.fechaFiscal);
            asiento = rec.Asiento;
        }
    } catch (...) {
        // The library writes nothing of a posting that fails.
        escribe(0, false);
        throw;
    }
    if (interrupcion()) interrupcion()();
    try {
        escribe(asiento, true);
    } catch (const std::exception& e) {
        const QString motivo = Motivo(e);
        qCWarning(lcConta).noquote() << "No se ha podido guardar el asiento" << asiento << "en la factura:" << motivo;
        try {
            // A new entry is undone; a rewritten one is the document's entry already.
            if (previo < 1) {
                TLedgrid l;
                l.Empresa = empresa_.EmpresaAbreviatura;
                l.Ejercicio = ejercicio;
                l.AnulaAsiento(tipoAsiento.constData(), hecho, asiento);
            }
            escribe(0, false);
        } catch (const std::exception& e2) {
            // The intent stays: the next run writes the entry's code back.
            qCWarning(lcConta).noquote() << "El asiento" << asiento << "queda pendiente de anotar en la factura:" << Motivo(e2);
        }
        throw EVelmora(QStringLiteral("No se ha podido guardar el asiento en la factura: %1").arg(motivo));
    }
    return asiento;
}

int TAsentadorFacturas::ReparaPendientes()
{
    std::vector<Intento> pendientes;
    {
        db::Transaction t(conexion_);
        db::Query q(t, QStringLiteral("SELECT DOCUMENTO, ANO, SERIE, NUMERO, FECHAASIENTO, FECHAFISCAL, EMPRESACONTABLE, EJERCICIO "
                                      "FROM ASIENTOSENCURSO WHERE EMPRESA = :E ORDER BY INICIO"));
        q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
        while (q.next())
            pendientes.push_back({q.field(0).asString().trimmed(), q.field(1).asInt(), q.field(2).asString(), q.field(3).asInt(),
                                  TFechaFiscal(q.field(4).isNull() ? 0 : q.field(4).asInt()),
                                  TFechaFiscal(q.field(5).isNull() ? 0 : q.field(5).asInt()), q.field(6).asString(),
                                  q.field(7).asInt()});
    }
    int reparados = 0;
    QStringList fallos;
    for (const Intento& p : pendientes) {
        try {
            if (asienta(p, true) > 0) ++reparados;
        } catch (const std::exception& e) {
            fallos << QStringLiteral("Factura %1/%2:  %3").arg(p.serie.trimmed()).arg(p.numero).arg(Motivo(e));
        }
    }
    if (!fallos.isEmpty())
        throw EVelmora(QStringLiteral("No se han podido completar los asientos en curso:\r\n") + fallos.join(QStringLiteral("\r\n")));
    return reparados;
}

// ---- TDMConta ----

TDMConta::TDMConta(db::Connection& conexion, const TAjustesEmpresa& empresa) : conexion_(conexion), empresa_(empresa) {}

namespace {

// Appends a clause with its parameters when the filter asks for it.
struct Filtro {
    QString sql;
    QVariantMap params;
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

int TDMConta::ContabilizaFacCli(TFechaFiscal fechaFiscal, const std::function<void(const QString&)>& error,
                                const std::function<void()>& paso)
{
    TAsentadorFacturas asentador(conexion_, empresa_);
    try {
        asentador.ReparaPendientes();
    } catch (const std::exception& e) {
        if (error) error(Motivo(e));
    }
    int hechas = 0;
    for (facCli_.first(); !facCli_.eof(); facCli_.next()) {
        const int ano = int(facCli_.asInt(QStringLiteral("ANO")));
        const QString serie = facCli_.asString(QStringLiteral("SERIE"));
        const int numero = int(facCli_.asInt(QStringLiteral("NUMERO")));
        try {
            if (asentador.AsientaEmitida(ano, serie, numero, fechaFiscal) > 0) ++hechas;
        } catch (const std::exception& e) {
            if (error) error(QStringLiteral("Factura %1/%2:  %3").arg(serie.trimmed()).arg(numero).arg(Motivo(e)));
        }
        if (paso) paso();
    }
    return hechas;
}

int TDMConta::ContabilizaFacRec(TFechaFiscal fechaAsiento, TFechaFiscal fechaFiscal,
                                const std::function<void(const QString&)>& error, const std::function<void()>& paso)
{
    TAsentadorFacturas asentador(conexion_, empresa_);
    try {
        asentador.ReparaPendientes();
    } catch (const std::exception& e) {
        if (error) error(Motivo(e));
    }
    int hechas = 0;
    for (facRec_.first(); !facRec_.eof(); facRec_.next()) {
        const int ano = int(facRec_.asInt(QStringLiteral("ANO")));
        const QString serie = facRec_.asString(QStringLiteral("SERIE"));
        const int numero = int(facRec_.asInt(QStringLiteral("NUMERO")));
        try {
            if (asentador.AsientaRecibida(ano, serie, numero, fechaAsiento, fechaFiscal) > 0) ++hechas;
        } catch (const std::exception& e) {
            if (error) error(QStringLiteral("Factura %1:  %2").arg(numero).arg(Motivo(e)));
        }
        if (paso) paso();
    }
    return hechas;
}

int AsentarFactura(db::Connection& conexion, const TAjustesEmpresa& empresa, int ano, const QString& serie, int numero)
{
    const TFechaFiscal fiscal = empresa.EmpresaFacturaFechaFiscalEmitidas == 0   ? ffFactura
                                : empresa.EmpresaFacturaFechaFiscalEmitidas == 1 ? ffOperacion
                                                                                 : ffPeriodo;
    try {
        TAsentadorFacturas asentador(conexion, empresa);
        asentador.ReparaPendientes();
        return asentador.AsientaEmitida(ano, serie, numero, fiscal);
    } catch (const std::exception& e) {
        MensajeAviso(QStringLiteral("Ha ocurrido un error generando el apunte de la factura:\r\n") + Motivo(e));
        return 0;
    }
}
