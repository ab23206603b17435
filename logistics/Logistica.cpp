#include "logistics/Logistica.h"

#include <QDateTime>

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"

namespace logistics {

namespace {

const Currency kMil = Currency::fromInt(1000);

db::Value nulo() { return db::Value(db::Null{}); }
db::Value fecha(const QDate& d) { return d.isValid() ? db::Value(d) : nulo(); }
db::Value hora(const QTime& h)
{
    return h.isValid() ? db::Value(h) : nulo();
}
db::Value codigoONulo(int codigo) { return codigo > 0 ? db::Value(qint64(codigo)) : nulo(); }

// Weight in tonnes x amount, exact to four places.
Currency toneladas(Currency peso, Currency importe)
{
    return Currency::mulDiv(peso, importe, kMil, Currency::Rounding::HalfAwayFromZero);
}

} // namespace

Currency TotalBulto(const TBultoLogistica& b, int decimales)
{
    switch (b.PrecioTipo) {
    case mpImporte: return RedondeaImporte(decimales, b.Cantidad * b.Importe);
    case mpTonelada: return RedondeaImporte(decimales, toneladas(b.Peso, b.Importe) * b.Cantidad);
    default: return b.Total;
    }
}

void TotalesFichero(TFicheroLogistica& f, int decimales)
{
    Currency peso;
    for (const auto& b : f.Bultos) peso += b.Peso;
    const auto total = [&](int tipo, Currency precio, Currency& destino) {
        if (tipo == mpImporte) destino = RedondeaImporte(decimales, precio);
        else if (tipo == mpTonelada) destino = RedondeaImporte(decimales, toneladas(peso, precio));
    };
    total(f.PrecioEntradaTipo, f.PrecioEntrada, f.PrecioEntradaTotal);
    total(f.PrecioSalidaTipo, f.PrecioSalida, f.PrecioSalidaTotal);
}

TDefectosLogistica LeeDefectosLogistica(db::Connection& conexion, int empresa)
{
    TDefectosLogistica d;
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT LOGISTICAPRECIOENTRADA, LOGISTICAPRECIOENTRADATIPO, LOGISTICAPRECIOSALIDA, "
                                  "LOGISTICAPRECIOSALIDATIPO, LOGISTICABULTOIMPORTE, LOGISTICACLIENTE FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    if (q.next()) {
        const auto modo = [&](const char* c, int& destino) {
            const db::Field f = q[QString::fromUtf8(c)];
            if (!f.isNull() && (f.asInt() == mpImporte || f.asInt() == mpTonelada)) destino = f.asInt();
        };
        const auto importe = [&](const char* c, Currency& destino) {
            const db::Field f = q[QString::fromUtf8(c)];
            if (!f.isNull()) destino = f.asCurrency();
        };
        importe("LOGISTICAPRECIOENTRADA", d.PrecioEntrada);
        modo("LOGISTICAPRECIOENTRADATIPO", d.PrecioEntradaTipo);
        importe("LOGISTICAPRECIOSALIDA", d.PrecioSalida);
        modo("LOGISTICAPRECIOSALIDATIPO", d.PrecioSalidaTipo);
        importe("LOGISTICABULTOIMPORTE", d.BultoImporte);
        const db::Field cliente = q[QStringLiteral("LOGISTICACLIENTE")];
        if (!cliente.isNull() && cliente.asInt() > 0) d.Cliente = cliente.asInt();
    }
    t.commit();
    return d;
}

TDMLogistica::TDMLogistica(db::Connection& conexion, const TAjustesEmpresa& ajustes, TDefectosLogistica defectos)
    : conexion_(&conexion),
      ajustes_(&ajustes),
      empresa_(ajustes.EmpresaCodigo),
      decimales_(ajustes.DecCalculosIntermedios),
      defectos_(std::move(defectos))
{
}

TDMLogistica::~TDMLogistica() = default;

int TDMLogistica::SiguienteCodigo(int ano)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) AS CODIGOMAX FROM LOGISTICA WHERE EMPRESA = :EMPRESA AND ANO = :ANO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano);
    q.execute();
    const int maximo = q.next() && !q["CODIGOMAX"].isNull() ? q["CODIGOMAX"].asInt() : 0;
    t.commit();
    return maximo + 1;
}

void TDMLogistica::Nuevo(const QDateTime& ahora)
{
    fichero_ = TFicheroLogistica();
    eliminados_.clear();
    leidos_.clear();
    filaLeida_.clear();
    ultimoBulto_ = 0;
    insertando_ = true;
    modificado_ = false;
    fichero_.FechaEntrada = ahora.date();
    fichero_.HoraEntrada = ahora.time();
    fichero_.PrecioEntradaTipo = defectos_.PrecioEntradaTipo;
    fichero_.PrecioEntrada = defectos_.PrecioEntrada;
    fichero_.PrecioSalidaTipo = defectos_.PrecioSalidaTipo;
    fichero_.PrecioSalida = defectos_.PrecioSalida;
    fichero_.Cliente = defectos_.Cliente;
    EstableceAno(ahora.date().year());
    RecalculaTotales();
}

void TDMLogistica::EstableceAno(int ano)
{
    fichero_.Ano = ano;
    if (insertando_) fichero_.Codigo = SiguienteCodigo(ano);
}

bool TDMLogistica::Modificar(int ano, int codigo)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT * FROM LOGISTICA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    if (!q.next()) return false;
    TFicheroLogistica f;
    f.Ano = ano;
    f.Codigo = codigo;
    f.FechaEntrada = q["FECHAENTRADA"].asDate();
    f.HoraEntrada = q["HORAENTRADA"].isNull() ? QTime() : q["HORAENTRADA"].asTime();
    f.FechaSalida = q["FECHASALIDA"].asDate();
    f.HoraSalida = q["HORASALIDA"].isNull() ? QTime() : q["HORASALIDA"].asTime();
    f.Cliente = q["CLIENTE"].isNull() ? 0 : q["CLIENTE"].asInt();
    f.Observaciones = q["OBSERVACIONES"].asString();
    f.PrecioEntrada = q["PRECIOENTRADA"].asCurrency();
    f.PrecioEntradaTipo = q["PRECIOENTRADATIPO"].asInt();
    f.PrecioEntradaTotal = q["PRECIOENTRADATOTAL"].asCurrency();
    f.PrecioSalida = q["PRECIOSALIDA"].asCurrency();
    f.PrecioSalidaTipo = int(RedondeaEntero(q["PRECIOSALIDATIPO"].asCurrency()));
    f.PrecioSalidaTotal = q["PRECIOSALIDATOTAL"].asCurrency();
    f.DiasFacturados = q["DIASFACTURADOS"].asInt();
    filaLeida_ = db::rowAsRead(q);
    q.close();

    db::Query b(t, QStringLiteral("SELECT * FROM LOGISTICABULTOS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO ORDER BY LINEA"));
    b.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    b.execute();
    leidos_.clear();
    int ultimo = 0;
    while (b.next()) {
        TBultoLogistica x;
        x.Linea = b["LINEA"].asInt();
        x.Descripcion = b["DESCRIPCION"].asString();
        x.Cantidad = b["CANTIDAD"].asCurrency();
        x.Importe = b["IMPORTE"].asCurrency();
        x.Volumen = b["VOLUMEN"].asCurrency();
        x.Peso = b["PESO"].asCurrency();
        x.Almacen = b["ALMACEN"].isNull() ? 0 : b["ALMACEN"].asInt();
        x.Sector = b["SECTOR"].asString();
        x.Calle = b["CALLE"].asString();
        x.Estanteria = b["ESTANTERIA"].asString();
        x.Fila = b["FILA"].asString();
        x.RefCliente = b["REFCLIENTE"].asString();
        x.Albaran = b["ALBARAN"].asString();
        x.Formato = b["FORMATO"].asString();
        x.PrecioTipo = b["PRECIOTIPO"].asInt();
        x.Total = b["TOTAL"].asCurrency();
        ultimo = std::max(ultimo, x.Linea);
        leidos_ << x.Linea;
        f.Bultos << x;
    }
    t.commit();
    fichero_ = f;
    eliminados_.clear();
    ultimoBulto_ = ultimo;
    insertando_ = false;
    modificado_ = false;
    return true;
}

TBultoLogistica TDMLogistica::NuevoBulto() const
{
    TBultoLogistica b;
    b.Linea = ultimoBulto_ + 1;
    b.Descripcion = defectos_.BultoDescripcion;
    b.PrecioTipo = defectos_.BultoPrecioTipo;
    b.Cantidad = defectos_.BultoCantidad;
    b.Importe = defectos_.BultoImporte;
    b.Total = TotalBulto(b, decimales_);
    return b;
}

void TDMLogistica::PostBulto(TBultoLogistica bulto)
{
    bulto.Total = TotalBulto(bulto, decimales_);
    bool hallado = false;
    for (auto& b : fichero_.Bultos)
        if (b.Linea == bulto.Linea) {
            b = bulto;
            hallado = true;
        }
    if (!hallado) {
        bulto.Linea = ++ultimoBulto_;
        fichero_.Bultos << bulto;
    }
    modificado_ = true;
    RecalculaTotales();
}

void TDMLogistica::EliminaBulto(int linea)
{
    for (qsizetype i = 0; i < fichero_.Bultos.size(); ++i)
        if (fichero_.Bultos[i].Linea == linea) {
            fichero_.Bultos.removeAt(i);
            if (leidos_.contains(linea) && !eliminados_.contains(linea)) eliminados_ << linea;
            modificado_ = true;
            RecalculaTotales();
            return;
        }
}

void TDMLogistica::CambiaPrecios(int entradaTipo, Currency entrada, int salidaTipo, Currency salida)
{
    fichero_.PrecioEntradaTipo = entradaTipo;
    fichero_.PrecioEntrada = entrada;
    fichero_.PrecioSalidaTipo = salidaTipo;
    fichero_.PrecioSalida = salida;
    modificado_ = true;
    RecalculaTotales();
}

void TDMLogistica::RecalculaTotales() { TotalesFichero(fichero_, decimales_); }

QVariantMap TDMLogistica::claveFichero() const
{
    return {{QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("ANO"), fichero_.Ano}, {QStringLiteral("CODIGO"), fichero_.Codigo}};
}

// The saved row, with what its triggers wrote, becomes the row as read.
void TDMLogistica::leeFila()
{
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT * FROM LOGISTICA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), fichero_.Ano).bind(QStringLiteral("CODIGO"), fichero_.Codigo);
    q.execute();
    filaLeida_ = q.next() ? db::rowAsRead(q) : QVariantMap();
    q.close();
    t.commit();
}

void TDMLogistica::escribe(db::Transaction& t)
{
    const TFicheroLogistica& f = fichero_;
    const QString clave = QStringLiteral(" WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO");
    const auto claveDe = [&](db::Query& q) {
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), f.Ano).bind(QStringLiteral("CODIGO"), f.Codigo);
    };
    const QString columnas = QStringLiteral(
        "FECHAENTRADA = :FECHAENTRADA, HORAENTRADA = :HORAENTRADA, FECHASALIDA = :FECHASALIDA, "
        "HORASALIDA = :HORASALIDA, CLIENTE = :CLIENTE, OBSERVACIONES = :OBSERVACIONES, "
        "PRECIOENTRADA = :PRECIOENTRADA, PRECIOENTRADATIPO = :PRECIOENTRADATIPO, "
        "PRECIOENTRADATOTAL = :PRECIOENTRADATOTAL, PRECIOSALIDA = :PRECIOSALIDA, "
        "PRECIOSALIDATIPO = :PRECIOSALIDATIPO, PRECIOSALIDATOTAL = :PRECIOSALIDATOTAL, "
        "DIASFACTURADOS = :DIASFACTURADOS");
    const QString sql = insertando_
        ? QStringLiteral("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, FECHAENTRADA, HORAENTRADA, FECHASALIDA, "
                         "HORASALIDA, CLIENTE, OBSERVACIONES, PRECIOENTRADA, PRECIOENTRADATIPO, PRECIOENTRADATOTAL, "
                         "PRECIOSALIDA, PRECIOSALIDATIPO, PRECIOSALIDATOTAL, DIASFACTURADOS) VALUES (:EMPRESA, :ANO, "
                         ":CODIGO, :FECHAENTRADA, :HORAENTRADA, :FECHASALIDA, :HORASALIDA, :CLIENTE, :OBSERVACIONES, "
                         ":PRECIOENTRADA, :PRECIOENTRADATIPO, :PRECIOENTRADATOTAL, :PRECIOSALIDA, :PRECIOSALIDATIPO, "
                         ":PRECIOSALIDATOTAL, :DIASFACTURADOS)")
        : QStringLiteral("UPDATE LOGISTICA SET ") + columnas + clave;
    // A file another user saved since it was read is refused, not overwritten; the invoice
    // stamps are the invoicing's own.
    if (!insertando_) {
        QStringList sellos;
        for (const char* c : {"ENTRADA", "SALIDA", "BULTOS"})
            for (const char* p : {"SERIE", "ANO", "NUMERO"}) sellos << QStringLiteral("FACTURA%1%2").arg(QLatin1String(c), QLatin1String(p));
        db::checkRowAsRead(t, QStringLiteral("LOGISTICA"), claveFichero(), filaLeida_, sellos);
    }
    db::Query q(t, sql);
    claveDe(q);
    q.bind(QStringLiteral("FECHAENTRADA"), fecha(f.FechaEntrada)).bind(QStringLiteral("HORAENTRADA"), hora(f.HoraEntrada));
    q.bind(QStringLiteral("FECHASALIDA"), fecha(f.FechaSalida)).bind(QStringLiteral("HORASALIDA"), hora(f.HoraSalida));
    q.bind(QStringLiteral("CLIENTE"), codigoONulo(f.Cliente));
    q.bind(QStringLiteral("OBSERVACIONES"), f.Observaciones.isEmpty() ? nulo() : db::Value(f.Observaciones));
    q.bind(QStringLiteral("PRECIOENTRADA"), f.PrecioEntrada).bind(QStringLiteral("PRECIOENTRADATIPO"), f.PrecioEntradaTipo);
    q.bind(QStringLiteral("PRECIOENTRADATOTAL"), f.PrecioEntradaTotal).bind(QStringLiteral("PRECIOSALIDA"), f.PrecioSalida);
    q.bind(QStringLiteral("PRECIOSALIDATIPO"), Currency::fromInt(f.PrecioSalidaTipo));
    q.bind(QStringLiteral("PRECIOSALIDATOTAL"), f.PrecioSalidaTotal).bind(QStringLiteral("DIASFACTURADOS"), f.DiasFacturados);
    q.execute();
    if (!insertando_ && q.rowsAffected() == 0)
        throw EVelmora(QStringLiteral("Otro usuario ha eliminado esta gestión logística."));

    for (int linea : eliminados_) {
        db::Query d(t, QStringLiteral("DELETE FROM LOGISTICABULTOS") + clave + QStringLiteral(" AND LINEA = :LINEA"));
        claveDe(d);
        d.bind(QStringLiteral("LINEA"), linea);
        d.execute();
    }
    for (const auto& b : f.Bultos) {
        const bool existe = !insertando_ && leidos_.contains(b.Linea);
        db::Query w(t, existe
            ? QStringLiteral("UPDATE LOGISTICABULTOS SET DESCRIPCION = :DESCRIPCION, CANTIDAD = :CANTIDAD, "
                             "IMPORTE = :IMPORTE, VOLUMEN = :VOLUMEN, PESO = :PESO, ALMACEN = :ALMACEN, SECTOR = :SECTOR, "
                             "CALLE = :CALLE, ESTANTERIA = :ESTANTERIA, FILA = :FILA, REFCLIENTE = :REFCLIENTE, "
                             "ALBARAN = :ALBARAN, FORMATO = :FORMATO, PRECIOTIPO = :PRECIOTIPO, TOTAL = :TOTAL")
                + clave + QStringLiteral(" AND LINEA = :LINEA")
            : QStringLiteral("INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, DESCRIPCION, CANTIDAD, IMPORTE, "
                             "VOLUMEN, PESO, ALMACEN, SECTOR, CALLE, ESTANTERIA, FILA, REFCLIENTE, ALBARAN, FORMATO, "
                             "PRECIOTIPO, TOTAL) VALUES (:EMPRESA, :ANO, :CODIGO, :LINEA, :DESCRIPCION, :CANTIDAD, "
                             ":IMPORTE, :VOLUMEN, :PESO, :ALMACEN, :SECTOR, :CALLE, :ESTANTERIA, :FILA, :REFCLIENTE, "
                             ":ALBARAN, :FORMATO, :PRECIOTIPO, :TOTAL)"));
        claveDe(w);
        const auto texto = [](const QString& s) { return s.isEmpty() ? nulo() : db::Value(s); };
        w.bind(QStringLiteral("LINEA"), b.Linea).bind(QStringLiteral("DESCRIPCION"), texto(b.Descripcion));
        w.bind(QStringLiteral("CANTIDAD"), b.Cantidad).bind(QStringLiteral("IMPORTE"), b.Importe);
        w.bind(QStringLiteral("VOLUMEN"), b.Volumen).bind(QStringLiteral("PESO"), b.Peso);
        w.bind(QStringLiteral("ALMACEN"), codigoONulo(b.Almacen));
        w.bind(QStringLiteral("SECTOR"), texto(b.Sector)).bind(QStringLiteral("CALLE"), texto(b.Calle));
        w.bind(QStringLiteral("ESTANTERIA"), texto(b.Estanteria)).bind(QStringLiteral("FILA"), texto(b.Fila));
        w.bind(QStringLiteral("REFCLIENTE"), texto(b.RefCliente)).bind(QStringLiteral("ALBARAN"), texto(b.Albaran));
        w.bind(QStringLiteral("FORMATO"), texto(b.Formato)).bind(QStringLiteral("PRECIOTIPO"), b.PrecioTipo);
        w.bind(QStringLiteral("TOTAL"), b.Total);
        w.execute();
    }
}

bool TDMLogistica::GuardarLogistica()
{
    if (fichero_.Bultos.isEmpty())
        throw EVelmora(QStringLiteral("No se pueden aceptar entradas sin como minimo un bulto.\r"
                                      "Cree un bulto o bien salga cancelando."));
    RecalculaTotales();
    const int codigoAntes = fichero_.Codigo;
    db::RenumberingInsert guardado;
    guardado.attempts = 3;   // the first save and two renumberings
    guardado.insert = [&] {
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        escribe(t);
        t.commit();
    };
    guardado.renumber = [&] {
        if (!insertando_) return false;
        fichero_.Codigo = SiguienteCodigo(fichero_.Ano);
        return true;
    };
    guardado.refusedRenumbered = [&](const db::Error&) {
        if (insertando_)
            MensajeError(QStringLiteral("En estos momentos existe algún problema que impide dar de alta una gestión logistica.\r\n"
                                        "Vuelva a intentarlo mas tarde."));
    };
    try {
        guardado.run();
    } catch (const db::Error& e) {
        if (db::isDuplicateKey(e) && insertando_) {
            fichero_.Codigo = codigoAntes;
            return false;
        }
        throw;
    }
    insertando_ = false;
    modificado_ = false;
    leeFila();
    leidos_.clear();
    for (const auto& b : fichero_.Bultos) leidos_ << b.Linea;
    eliminados_.clear();
    return true;
}

bool TDMLogistica::Eliminar(int ano, int codigo)
{
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de querer borrar esta Gestión Logistica?"))) return false;
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    for (const char* sql : {"DELETE FROM LOGISTICABULTOS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO",
                            "DELETE FROM LOGISTICA WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"}) {
        db::Query q(t, QString::fromUtf8(sql));
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
    }
    t.commit();
    return true;
}

TResumenDiario TDMLogistica::RefrescarStockDia(int cliente, const QDate& dia)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    const auto suma = [&](const QString& condicion, Currency& peso, Currency& bobinas) {
        db::Query q(t, QStringLiteral("SELECT COALESCE(SUM(B.PESO), 0) AS SUMAPESO, COUNT(*) AS TOTALBOBINAS "
                                      "FROM LOGISTICABULTOS B JOIN LOGISTICA L ON L.EMPRESA = B.EMPRESA AND "
                                      "L.ANO = B.ANO AND L.CODIGO = B.CODIGO WHERE B.EMPRESA = :EMPRESA AND "
                                      "L.CLIENTE = :CLIENTE AND ") + condicion);
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), cliente).bind(QStringLiteral("DIA"), dia);
        q.execute();
        q.next();
        peso = q["SUMAPESO"].asCurrency();
        bobinas = Currency::fromInt(q["TOTALBOBINAS"].asInt64());
    };
    TResumenDiario r;
    suma(QStringLiteral("L.FECHAENTRADA = :DIA"), r.PesoEntrada, r.BobinasEntrada);
    suma(QStringLiteral("L.FECHASALIDA = :DIA"), r.PesoSalida, r.BobinasSalida);
    suma(QStringLiteral("L.FECHAENTRADA <= :DIA AND (L.FECHASALIDA IS NULL OR L.FECHASALIDA > :DIA)"), r.PesoStock, r.BobinasStock);

    const QString valores = QStringLiteral(
        "BOBINASSTOCK = :BOBINASSTOCK, BOBINASENTRADA = :BOBINASENTRADA, BOBINASSALIDA = :BOBINASSALIDA, "
        "PESOSTOCK = :PESOSTOCK, PESOENTRADA = :PESOENTRADA, PESOSALIDA = :PESOSALIDA");
    const auto liga = [&](db::Query& q) {
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), cliente).bind(QStringLiteral("FECHA"), dia);
        q.bind(QStringLiteral("BOBINASSTOCK"), r.BobinasStock).bind(QStringLiteral("BOBINASENTRADA"), r.BobinasEntrada);
        q.bind(QStringLiteral("BOBINASSALIDA"), r.BobinasSalida).bind(QStringLiteral("PESOSTOCK"), r.PesoStock);
        q.bind(QStringLiteral("PESOENTRADA"), r.PesoEntrada).bind(QStringLiteral("PESOSALIDA"), r.PesoSalida);
    };
    db::Query u(t, QStringLiteral("UPDATE LOGISTICARESUMENDIARIO SET ") + valores +
                       QStringLiteral(" WHERE EMPRESA = :EMPRESA AND CLIENTE = :CLIENTE AND FECHA = :FECHA"));
    liga(u);
    u.execute();
    if (u.rowsAffected() == 0) {
        db::Query i(t, QStringLiteral("INSERT INTO LOGISTICARESUMENDIARIO (EMPRESA, CLIENTE, FECHA, BOBINASSTOCK, "
                                      "BOBINASENTRADA, BOBINASSALIDA, PESOSTOCK, PESOENTRADA, PESOSALIDA) VALUES "
                                      "(:EMPRESA, :CLIENTE, :FECHA, :BOBINASSTOCK, :BOBINASENTRADA, :BOBINASSALIDA, "
                                      ":PESOSTOCK, :PESOENTRADA, :PESOSALIDA)"));
        liga(i);
        i.execute();
    }
    t.commit();
    return r;
}

void TDMLogistica::RefrescaStockEntreFechas(int cliente, const QDate& desde, const QDate& hasta)
{
    for (QDate d = desde; d.isValid() && d <= hasta; d = d.addDays(1)) RefrescarStockDia(cliente, d);
}

QStringList TDMLogistica::facturas(const QString& tipo) const
{
    QStringList codigos;
    if (fichero_.Codigo <= 0) return codigos;
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT SERIE, ANO, NUMERO FROM FACTURASLINEAS WHERE EMPRESA = :EMPRESA AND "
                                  "TIPOALBARAN = :TIPO AND ALBANO = :ANO AND ALBNUMERO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("TIPO"), tipo);
    q.bind(QStringLiteral("ANO"), fichero_.Ano).bind(QStringLiteral("CODIGO"), fichero_.Codigo);
    q.execute();
    const TAjustesEmpresa& a = *ajustes_;
    while (q.next())
        codigos << FormatoCodigoFactura(q["ANO"].asInt(), q["SERIE"].asString(), q["NUMERO"].asInt64(),
                                        a.EmpresaFormatoFacturaPos1, a.EmpresaFormatoFacturaPos2,
                                        a.EmpresaFormatoFacturaPos3, a.EmpresaFormatoFacturaSeparador1,
                                        a.EmpresaFormatoFacturaSeparador2, a.EmpresaFacCodigoDigitosEjercicio,
                                        a.EmpresaFacCodigoDigitosNumero);
    t.commit();
    return codigos;
}

QString TDMLogistica::FacturaEntrada() const { return facturas(QStringLiteral("LOGISTICAENTRADA")).value(0); }
QString TDMLogistica::FacturaSalida() const { return facturas(QStringLiteral("LOGISTICASALIDA")).value(0); }
QString TDMLogistica::FacturaBultos() const
{
    QString texto;
    for (const QString& c : facturas(QStringLiteral("LOGISTICABULTOS"))) texto += QStringLiteral(" - ") + c;
    return texto;
}

} // namespace logistics
