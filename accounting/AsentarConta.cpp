#include "accounting/AsentarConta.h"

#include <QLoggingCategory>
#include <QStringList>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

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

} // namespace

struct TAsentadorFacturas::Intento {
    QString documento; // FAC or REC
    int ano = 0;
    QString serie;
    int numero = 0;
    TFechaFiscal fechaAsiento = ffFactura, fechaFiscal = ffFactura;
    // Of an intent left behind: where its entry was posted.
    QString empresaContable;
    int ejercicio = 0;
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
    const int previo = factura_.isNull(QStringLiteral("ASIENTO")) ? 0 : int(factura_.asInt(QStringLiteral("ASIENTO")));
    THechoContable* hecho = nullptr;
    double fecha = 0;
    QString tipo;
    if (emitida) {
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

    auto escribe = [&](int asiento) {
        db::Transaction t(conexion_);
        if (asiento > 0) {
            db::Query q(t, QStringLiteral("UPDATE %1 SET ASIENTO = :A WHERE EMPRESA = :E AND ANO = :ANO AND SERIE = :S AND NUMERO = :N").arg(tabla));
            q.bind(QStringLiteral("A"), asiento).bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("ANO"), in.ano)
                .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero).execute();
        }
        db::Query d(t, QStringLiteral("DELETE FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO = :D AND ANO = :ANO "
                                      "AND SERIE = :S AND NUMERO = :N"));
        d.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("D"), in.documento).bind(QStringLiteral("ANO"), in.ano)
            .bind(QStringLiteral("S"), in.serie).bind(QStringLiteral("N"), in.numero).execute();
        t.commit();
    };

    if (reparar) {
        TLedgrid l;
        l.Empresa = in.empresaContable.isEmpty() ? empresa_.EmpresaAbreviatura : in.empresaContable;
        l.Ejercicio = in.ejercicio > 0 ? in.ejercicio : ejercicio;
        const int asiento = l.AsientoDelDocumento(tipoAsiento.constData(), hecho);
        escribe(asiento);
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
        if (emitida) {
            cli.Contabiliza(in.fechaFiscal);
            asiento = cli.Asiento;
        } else {
            rec.Contabiliza(in.fechaAsiento, in.fechaFiscal);
            asiento = rec.Asiento;
        }
    } catch (...) {
        // The library writes nothing of a posting that fails.
        escribe(0);
        throw;
    }
    if (interrupcion()) interrupcion()();
    try {
        escribe(asiento);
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
            escribe(0);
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
                                      "FROM ASIENTOSENCURSO WHERE EMPRESA = :E AND DOCUMENTO IN ('FAC', 'REC') "
                                      "ORDER BY INICIO"));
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
