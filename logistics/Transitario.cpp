#include "logistics/Transitario.h"

#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"

namespace logistics {

namespace {

// The row as read, restricted to the columns an UPDATE's SET list writes, leaving out the
// invoicing's stamps and the totals the module works out again on every save.
QVariantMap leidasDe(const QVariantMap& fila, const QString& asignaciones)
{
    QVariantMap r;
    for (const QString& a : asignaciones.split(QLatin1Char(','))) {
        const QString c = a.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        if (c.startsWith(QLatin1String("FACTURA")) || c.startsWith(QLatin1String("TOTAL")) || !fila.contains(c)) continue;
        r.insert(c, fila.value(c));
    }
    return r;
}

// The saved row of `tabla`, read again as the row as read.
QVariantMap filaGuardada(db::Connection& c, const QString& tabla, int empresa, const QString& ano, int codigo)
{
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO").arg(tabla));
    q.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    const QVariantMap fila = q.next() ? db::rowAsRead(q) : QVariantMap();
    q.close();
    t.commit();
    return fila;
}


db::Value nulo() { return db::Value(db::Null{}); }
db::Value texto(const QString& s) { return s.isEmpty() ? nulo() : db::Value(s); }
db::Value entero(int v) { return v > 0 ? db::Value(qint64(v)) : nulo(); }
db::Value fecha(const QDate& d) { return d.isValid() ? db::Value(d) : nulo(); }
int enteroDe(const db::Field& v) { return v.isNull() ? 0 : v.asInt(); }

// Splits an amount into exempt and subject by its rate.
void reparte(Currency importe, bool conIva, Currency& exento, Currency& noExento)
{
    (conIva ? noExento : exento) += importe;
}

const QString kSinAno = QStringLiteral("0");

} // namespace

DescripcionCatalogo DescripcionExportadores()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("EXPORTADORES");
    d.campos = {QStringLiteral("CODIGO"), QStringLiteral("EMPRESA"), QStringLiteral("NIF"), QStringLiteral("NOMBRE"),
                QStringLiteral("RAZONSOCIAL"), QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"), QStringLiteral("NUMERO"),
                QStringLiteral("PUERTA"), QStringLiteral("ESCALERA"), QStringLiteral("LOCALIDAD"), QStringLiteral("PROVINCIA"),
                QStringLiteral("CODPOSTAL"), QStringLiteral("PAIS"), QStringLiteral("TELEFONO"), QStringLiteral("TELEFONO2"),
                QStringLiteral("FAX"), QStringLiteral("EMAIL"), QStringLiteral("TIPOIVA"), QStringLiteral("TIPORE"),
                QStringLiteral("OBSERVACIONES")};
    d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
    d.preguntaEliminar = QStringLiteral("¿Esta seguro de querer borrar este Exportador?");
    d.botonEliminar = 1;
    d.avisoRenumeracion = QStringLiteral("En estos momentos existe algún problema que impide dar de alta un Exportador.\r\n"
                                         "Vuelva a intentarlo mas tarde.");
    return d;
}

Currency TipoIvaCasilla(const TAjustesEmpresa& ajustes, bool marcada)
{
    return marcada ? ajustes.TipoIVA : Currency();
}

// ---- customs declarations ----

void CalculaTotalesDua(TDua& d)
{
    Currency exento, noExento, inspecciones, varios;
    for (const auto& l : d.Inspecciones) {
        inspecciones += l.Importe;
        reparte(l.Importe, !l.TipoIva.isZero(), exento, noExento);
    }
    for (const auto& l : d.Varios) {
        varios += l.Importe;
        reparte(l.Importe, !l.TipoIva.isZero(), exento, noExento);
    }
    reparte(d.Solicito, !d.SolicitoIva.isZero(), exento, noExento);
    reparte(d.Reconocimiento, !d.ReconocimientoIva.isZero(), exento, noExento);
    reparte(d.Importe, !d.ImporteIva.isZero(), exento, noExento);
    d.TotalExento = d.Arancel + exento + d.ImpuestoIva;
    d.TotalNoExento = noExento;
    d.Total = varios + inspecciones + d.Importe + d.Reconocimiento + d.Solicito + d.Arancel + d.ImpuestoIva;
}

QString CompruebaDua(const TDua& d)
{
    if (d.ImportExport != QLatin1String("I") && d.ImportExport != QLatin1String("E"))
        return QStringLiteral("No puede aceptar una dua sin especificar si es Import/Export");
    if (d.Cliente <= 0) return QStringLiteral("No puede aceptar una dua sin Cliente");
    if (d.Exportador <= 0) return QStringLiteral("No puede aceptar una dua sin Exportador");
    return QString();
}

TDMDuas::TDMDuas(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes), empresa_(ajustes.EmpresaCodigo)
{
}

int TDMDuas::SiguienteCodigo(const QString& ano) const
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) AS M FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano);
    q.execute();
    const int m = q.next() ? enteroDe(q["M"]) : 0;
    t.commit();
    return m + 1;
}

void TDMDuas::Nueva(const QDate& hoy)
{
    dua_ = TDua();
    insertando_ = true;
    anoLeido_.clear();
    codigoLeido_ = 0;
    codigoInspeccion_ = codigoVarios_ = 0;
    dua_.Fecha = hoy;
    dua_.Ano = QString::number(hoy.year());
    dua_.Codigo = SiguienteCodigo(dua_.Ano);
    CalculaTotalesDua(dua_);
}

bool TDMDuas::Modificar(const QString& ano, int codigo)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT * FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    if (!q.next()) return false;
    TDua d;
    d.Ano = ano;
    d.Codigo = codigo;
    filaLeida_ = db::rowAsRead(q);
    d.Cliente = enteroDe(q["CLIENTE"]);
    d.Exportador = enteroDe(q["EXPORTADOR"]);
    d.Destinatario = q["DESTINATARIO"].asString();
    d.Contenedor = q["CONTENEDOR"].asString();
    d.Ptda = q["PTDA"].asString();
    d.Bultos = q["BULTOS"].asCurrency();
    d.Kilos = q["KILOS"].asCurrency();
    d.Circuito = q["CIRCUITO"].asString();
    d.Buque = q["BUQUE"].asString();
    d.Naviera = q["NAVIERA"].asString();
    d.Dua = q["DUA"].asString();
    d.FacturaSerie = q["FACTURASERIE"].asString();
    d.FacturaAno = enteroDe(q["FACTURAANO"]);
    d.FacturaNumero = enteroDe(q["FACTURANUMERO"]);
    d.Fecha = q["FECHA"].isNull() ? QDate() : q["FECHA"].asDate();
    d.TransitarioAno = q["TRANSITARIOANO"].asString();
    d.TransitarioCodigo = enteroDe(q["TRANSITARIOCODIGO"]);
    d.ImportExport = q["IMPORTEXPORT"].asString();
    d.Importe = q["IMPORTE"].asCurrency();
    d.Solicito = q["SOLICITO"].asCurrency();
    d.Reconocimiento = q["RECONOCIMIENTO"].asCurrency();
    d.Arancel = q["ARANCEL"].asCurrency();
    d.ImporteIva = q["IMPORTEIVA"].asCurrency();
    d.SolicitoIva = q["SOLICITOIVA"].asCurrency();
    d.ReconocimientoIva = q["RECONOCIMIENTOIVA"].asCurrency();
    d.ImpuestoIva = q["IMPUESTOIVA"].asCurrency();
    d.Total = q["TOTAL"].asCurrency();
    d.TotalExento = q["TOTALEXENTO"].asCurrency();
    d.TotalNoExento = q["TOTALNOEXENTO"].asCurrency();
    q.close();
    const auto lineas = [&](const QString& sql, const char* campoTexto, const char* campoImporte, QList<TLineaDua>& destino) {
        db::Query l(t, sql);
        l.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
        l.execute();
        int maximo = 0;
        while (l.next()) {
            TLineaDua x;
            x.Codigo = l["CODIGO"].asInt();
            x.Texto = l[QString::fromLatin1(campoTexto)].asString();
            x.Importe = l[QString::fromLatin1(campoImporte)].asCurrency();
            x.TipoIva = l["TIPOIVA"].asCurrency();
            maximo = std::max(maximo, x.Codigo);
            destino << x;
        }
        return maximo;
    };
    codigoInspeccion_ = lineas(QStringLiteral("SELECT * FROM INSPECCIONES WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO ORDER BY CODIGO"),
                               "INSPECCIONNOMBRE", "IMPORTE", d.Inspecciones);
    codigoVarios_ = lineas(QStringLiteral("SELECT * FROM DUASVARIOS WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO ORDER BY CODIGO"),
                           "VARIOSTEXTO", "VARIOSIMPORTE", d.Varios);
    t.commit();
    dua_ = d;
    anoLeido_ = ano;
    codigoLeido_ = codigo;
    insertando_ = false;
    CalculaTotalesDua(dua_);
    return true;
}

void TDMDuas::CambiaFecha(const QDate& f)
{
    dua_.Fecha = f;
    if (!f.isValid()) return;
    const QString ano = QString::number(f.year());
    if (ano == dua_.Ano) return;
    dua_.Ano = ano;
    // A saved declaration back in its own year keeps its number.
    dua_.Codigo = (!insertando_ && ano == anoLeido_) ? codigoLeido_ : SiguienteCodigo(ano);
}

TLineaDua TDMDuas::NuevaInspeccion()
{
    TLineaDua l;
    l.Codigo = ++codigoInspeccion_;
    return l;
}

TLineaDua TDMDuas::NuevoVario()
{
    TLineaDua l;
    l.Codigo = ++codigoVarios_;
    return l;
}

namespace {
void ponLinea(QList<TLineaDua>& lista, const TLineaDua& l)
{
    for (auto& x : lista)
        if (x.Codigo == l.Codigo) {
            x = l;
            return;
        }
    lista << l;
}
void quitaLinea(QList<TLineaDua>& lista, int codigo)
{
    lista.removeIf([codigo](const TLineaDua& x) { return x.Codigo == codigo; });
}
} // namespace

void TDMDuas::PostInspeccion(const TLineaDua& l) { ponLinea(dua_.Inspecciones, l); CalculaTotalesDua(dua_); }
void TDMDuas::PostVario(const TLineaDua& l) { ponLinea(dua_.Varios, l); CalculaTotalesDua(dua_); }
void TDMDuas::EliminaInspeccion(int codigo) { quitaLinea(dua_.Inspecciones, codigo); CalculaTotalesDua(dua_); }
void TDMDuas::EliminaVario(int codigo) { quitaLinea(dua_.Varios, codigo); CalculaTotalesDua(dua_); }

void TDMDuas::escribe(db::Transaction& t)
{
    const TDua& d = dua_;
    if (!insertando_) {
        db::Query f(t, QStringLiteral("SELECT FACTURANUMERO FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO WITH LOCK"));
        f.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), anoLeido_).bind(QStringLiteral("CODIGO"), codigoLeido_);
        f.execute();
        if (!f.next()) throw EVelmora(QStringLiteral("La dua ha sido eliminada por otro usuario."));
        if (enteroDe(f["FACTURANUMERO"]) > 0 && d.FacturaNumero <= 0)
            throw EVelmora(QStringLiteral("No se puede quitar la factura de una dua facturada."));
        // Its invoice lines name it by its key.
        if (enteroDe(f["FACTURANUMERO"]) > 0 && (d.Ano != anoLeido_ || d.Codigo != codigoLeido_))
            throw EVelmora(QStringLiteral("No se puede cambiar el año de una dua facturada."));
    }
    const QString columnas = QStringLiteral(
        "ANO = :ANO, CODIGO = :CODIGO, CLIENTE = :CLIENTE, EXPORTADOR = :EXPORTADOR, DESTINATARIO = :DESTINATARIO, "
        "CONTENEDOR = :CONTENEDOR, PTDA = :PTDA, BULTOS = :BULTOS, KILOS = :KILOS, CIRCUITO = :CIRCUITO, BUQUE = :BUQUE, "
        "NAVIERA = :NAVIERA, DUA = :DUA, FACTURASERIE = :FACTURASERIE, FACTURAANO = :FACTURAANO, FACTURANUMERO = :FACTURANUMERO, "
        "FECHA = :FECHA, TRANSITARIOANO = :TRANSITARIOANO, TRANSITARIOCODIGO = :TRANSITARIOCODIGO, IMPORTEXPORT = :IMPORTEXPORT, "
        "IMPORTE = :IMPORTE, SOLICITO = :SOLICITO, RECONOCIMIENTO = :RECONOCIMIENTO, ARANCEL = :ARANCEL, TOTAL = :TOTAL, "
        "IMPORTEIVA = :IMPORTEIVA, SOLICITOIVA = :SOLICITOIVA, RECONOCIMIENTOIVA = :RECONOCIMIENTOIVA, IMPUESTOIVA = :IMPUESTOIVA, "
        "TOTALEXENTO = :TOTALEXENTO, TOTALNOEXENTO = :TOTALNOEXENTO");
    // A declaration another user saved since it was read is refused, not overwritten.
    if (!insertando_)
        db::checkRowAsRead(t, QStringLiteral("DUAS"),
                           {{QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("ANO"), anoLeido_}, {QStringLiteral("CODIGO"), codigoLeido_}},
                           leidasDe(filaLeida_, columnas));
    const QString sql = insertando_
        ? QStringLiteral("INSERT INTO DUAS (ANO, CODIGO, EMPRESA, CLIENTE, EXPORTADOR, DESTINATARIO, CONTENEDOR, PTDA, BULTOS, KILOS, "
                         "CIRCUITO, BUQUE, NAVIERA, DUA, FACTURASERIE, FACTURAANO, FACTURANUMERO, FECHA, TRANSITARIOANO, "
                         "TRANSITARIOCODIGO, IMPORTEXPORT, IMPORTE, SOLICITO, RECONOCIMIENTO, ARANCEL, TOTAL, IMPORTEIVA, "
                         "SOLICITOIVA, RECONOCIMIENTOIVA, IMPUESTOIVA, TOTALEXENTO, TOTALNOEXENTO) VALUES (:ANO, :CODIGO, :EMPRESA, "
                         ":CLIENTE, :EXPORTADOR, :DESTINATARIO, :CONTENEDOR, :PTDA, :BULTOS, :KILOS, :CIRCUITO, :BUQUE, :NAVIERA, "
                         ":DUA, :FACTURASERIE, :FACTURAANO, :FACTURANUMERO, :FECHA, :TRANSITARIOANO, :TRANSITARIOCODIGO, "
                         ":IMPORTEXPORT, :IMPORTE, :SOLICITO, :RECONOCIMIENTO, :ARANCEL, :TOTAL, :IMPORTEIVA, :SOLICITOIVA, "
                         ":RECONOCIMIENTOIVA, :IMPUESTOIVA, :TOTALEXENTO, :TOTALNOEXENTO)")
        : QStringLiteral("UPDATE DUAS SET ") + columnas +
              QStringLiteral(" WHERE EMPRESA = :EMPRESA AND ANO = :OLD_ANO AND CODIGO = :OLD_CODIGO");
    db::Query q(t, sql);
    q.bind(QStringLiteral("ANO"), d.Ano).bind(QStringLiteral("CODIGO"), d.Codigo).bind(QStringLiteral("EMPRESA"), empresa_)
        .bind(QStringLiteral("CLIENTE"), entero(d.Cliente)).bind(QStringLiteral("EXPORTADOR"), entero(d.Exportador))
        .bind(QStringLiteral("DESTINATARIO"), texto(d.Destinatario)).bind(QStringLiteral("CONTENEDOR"), texto(d.Contenedor))
        .bind(QStringLiteral("PTDA"), texto(d.Ptda)).bind(QStringLiteral("BULTOS"), d.Bultos).bind(QStringLiteral("KILOS"), d.Kilos)
        .bind(QStringLiteral("CIRCUITO"), texto(d.Circuito)).bind(QStringLiteral("BUQUE"), texto(d.Buque))
        .bind(QStringLiteral("NAVIERA"), texto(d.Naviera)).bind(QStringLiteral("DUA"), texto(d.Dua))
        .bind(QStringLiteral("FACTURASERIE"), texto(d.FacturaSerie)).bind(QStringLiteral("FACTURAANO"), entero(d.FacturaAno))
        .bind(QStringLiteral("FACTURANUMERO"), entero(d.FacturaNumero)).bind(QStringLiteral("FECHA"), fecha(d.Fecha))
        .bind(QStringLiteral("TRANSITARIOANO"), texto(d.TransitarioAno)).bind(QStringLiteral("TRANSITARIOCODIGO"), entero(d.TransitarioCodigo))
        .bind(QStringLiteral("IMPORTEXPORT"), texto(d.ImportExport)).bind(QStringLiteral("IMPORTE"), d.Importe)
        .bind(QStringLiteral("SOLICITO"), d.Solicito).bind(QStringLiteral("RECONOCIMIENTO"), d.Reconocimiento)
        .bind(QStringLiteral("ARANCEL"), d.Arancel).bind(QStringLiteral("TOTAL"), d.Total)
        .bind(QStringLiteral("IMPORTEIVA"), d.ImporteIva).bind(QStringLiteral("SOLICITOIVA"), d.SolicitoIva)
        .bind(QStringLiteral("RECONOCIMIENTOIVA"), d.ReconocimientoIva).bind(QStringLiteral("IMPUESTOIVA"), d.ImpuestoIva)
        .bind(QStringLiteral("TOTALEXENTO"), d.TotalExento).bind(QStringLiteral("TOTALNOEXENTO"), d.TotalNoExento);
    if (!insertando_) q.bind(QStringLiteral("OLD_ANO"), anoLeido_).bind(QStringLiteral("OLD_CODIGO"), codigoLeido_);
    q.execute();

    // Lines are written whole under the current key; a moved declaration takes its links along.
    const QString anoAntes = insertando_ ? d.Ano : anoLeido_;
    const int codigoAntes = insertando_ ? d.Codigo : codigoLeido_;
    for (const char* borra : {"DELETE FROM INSPECCIONES WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO",
                              "DELETE FROM DUASVARIOS WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO"}) {
        db::Query b(t, QString::fromLatin1(borra));
        b.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), anoAntes).bind(QStringLiteral("CODIGO"), codigoAntes);
        b.execute();
    }
    if (anoAntes != d.Ano || codigoAntes != d.Codigo) {
        db::Query m(t, QStringLiteral("UPDATE TRANSITARIODUAS SET DUAANO = :ANO, DUACODIGO = :CODIGO "
                                      "WHERE EMPRESA = :EMPRESA AND DUAANO = :OLD_ANO AND DUACODIGO = :OLD_CODIGO"));
        m.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), d.Ano).bind(QStringLiteral("CODIGO"), d.Codigo)
            .bind(QStringLiteral("OLD_ANO"), anoAntes).bind(QStringLiteral("OLD_CODIGO"), codigoAntes);
        m.execute();
    }
    const auto inserta = [&](const QString& sql, const QList<TLineaDua>& lineas) {
        db::Query i(t, sql);
        for (const auto& l : lineas) {
            i.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), d.Ano).bind(QStringLiteral("DUACODIGO"), d.Codigo)
                .bind(QStringLiteral("CODIGO"), l.Codigo).bind(QStringLiteral("TEXTO"), texto(l.Texto))
                .bind(QStringLiteral("IMPORTE"), l.Importe).bind(QStringLiteral("TIPOIVA"), l.TipoIva);
            i.execute();
        }
    };
    inserta(QStringLiteral("INSERT INTO INSPECCIONES (EMPRESA, DUAANO, DUACODIGO, CODIGO, INSPECCIONNOMBRE, IMPORTE, TIPOIVA) "
                           "VALUES (:EMPRESA, :ANO, :DUACODIGO, :CODIGO, :TEXTO, :IMPORTE, :TIPOIVA)"), d.Inspecciones);
    inserta(QStringLiteral("INSERT INTO DUASVARIOS (EMPRESA, DUAANO, DUACODIGO, CODIGO, VARIOSTEXTO, VARIOSIMPORTE, TIPOIVA) "
                           "VALUES (:EMPRESA, :ANO, :DUACODIGO, :CODIGO, :TEXTO, :IMPORTE, :TIPOIVA)"), d.Varios);
}

bool TDMDuas::GuardarDua()
{
    CalculaTotalesDua(dua_);
    const int codigoAntes = dua_.Codigo;
    db::RenumberingInsert guardado;
    guardado.attempts = 3;   // the first save and two renumberings
    guardado.insert = [&] {
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        escribe(t);
        t.commit();
    };
    guardado.renumber = [&] {
        const bool movida = !insertando_ && (dua_.Ano != anoLeido_ || dua_.Codigo != codigoLeido_);
        if (!insertando_ && !movida) return false;
        dua_.Codigo = SiguienteCodigo(dua_.Ano);
        return true;
    };
    guardado.refusedRenumbered = [&](const db::Error&) {
        MensajeError(QStringLiteral("En estos momentos existe algún problema que impide dar de alta Duas.\r\n"
                                    "Vuelva a intentarlo mas tarde."));
    };
    try {
        guardado.run();
    } catch (const db::Error& e) {
        if (db::isDuplicateKey(e)) {
            dua_.Codigo = codigoAntes;
            return false;
        }
        throw;
    }
    insertando_ = false;
    anoLeido_ = dua_.Ano;
    codigoLeido_ = dua_.Codigo;
    filaLeida_ = filaGuardada(*conexion_, QStringLiteral("DUAS"), empresa_, anoLeido_, codigoLeido_);
    return true;
}

bool TDMDuas::EliminarDua(const QString& ano, int codigo, bool preguntar)
{
    if (preguntar && !MensajePregunta(QStringLiteral("¿Esta seguro de querer borrar esta dua?"))) return false;
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query f(t, QStringLiteral("SELECT FACTURANUMERO FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO WITH LOCK"));
    f.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    f.execute();
    if (!f.next()) return false;
    if (enteroDe(f["FACTURANUMERO"]) > 0) {
        MensajeAviso(QStringLiteral("No se puede borrar una dua facturada."));
        return false;
    }
    f.close();
    for (const char* sql : {"DELETE FROM INSPECCIONES WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO",
                            "DELETE FROM DUASVARIOS WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO",
                            "DELETE FROM TRANSITARIODUAS WHERE EMPRESA = :EMPRESA AND DUAANO = :ANO AND DUACODIGO = :CODIGO",
                            "DELETE FROM DUAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"}) {
        db::Query q(t, QString::fromLatin1(sql));
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
    }
    t.commit();
    return true;
}

// ---- forwarding files ----

bool FobConIva(Currency tipo, Currency tipoEmpresa)
{
    const qint64 entero = tipo.raw() / Currency::kScale;
    if (entero == 16 || entero == 18 || entero == 21) return true;
    return !tipo.isZero() && tipo == tipoEmpresa;
}

void CalculaTotalesTransitario(TTransitario& t, Currency tipoIvaEmpresa)
{
    t.FleteEnEuros = t.FleteEnDolares ? t.Flete * t.FleteCambio : t.Flete;

    t.ExentoFob = t.NoExentoFob = Currency();
    const struct { Currency importe, tipo; } fob[] = {
        {t.Thc, t.ThcIva}, {t.Docs, t.DocsIva}, {t.Limpieza, t.LimpiezaIva}, {t.ControlPrecinto, t.ControlPrecintoIva}};
    for (const auto& c : fob) reparte(c.importe, FobConIva(c.tipo, tipoIvaEmpresa), t.ExentoFob, t.NoExentoFob);
    t.TotalFob = t.Thc + t.Docs + t.Limpieza + t.ControlPrecinto;

    t.TotalVarios = t.ExentoVarios = t.NoExentoVarios = Currency();
    for (const auto& v : t.Varios) {
        t.TotalVarios += v.Importe;
        reparte(v.Importe, !v.TipoIva.isZero(), t.ExentoVarios, t.NoExentoVarios);
    }

    t.TotalDuas = t.ExentoDuas = t.NoExentoDuas = Currency();
    for (const auto& d : t.Duas) {
        t.TotalDuas += d.Total;
        t.ExentoDuas += d.TotalExento;
        t.NoExentoDuas += d.TotalNoExento;
    }

    t.TotalTransporte = t.ExentoViajes = t.NoExentoViajes = Currency();
    for (const auto& v : t.Viajes) {
        t.TotalTransporte += v.BaseImponible;
        for (int i = 0; i < 4; ++i) reparte(v.Base[i], !v.TipoIva[i].isZero(), t.ExentoViajes, t.NoExentoViajes);
    }

    t.TotalExento = t.ExentoFob + t.FleteEnEuros + t.ExentoViajes + t.ExentoDuas + t.ExentoVarios;
    t.TotalNoExento = t.NoExentoFob + t.NoExentoViajes + t.NoExentoDuas + t.NoExentoVarios;
    t.Total = t.TotalFob + t.FleteEnEuros + t.TotalTransporte + t.TotalDuas + t.TotalVarios;
}

QString TextoClave(int empresa, const QString& ano, int codigo)
{
    return QString::number(empresa) + ano + QString::number(codigo);
}

TDMTransitario::TDMTransitario(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes), empresa_(ajustes.EmpresaCodigo)
{
}

int TDMTransitario::SiguienteCodigo(const QString& ano) const
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) AS M FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano);
    q.execute();
    const int m = q.next() ? enteroDe(q["M"]) : 0;
    t.commit();
    return m + 1;
}

void TDMTransitario::Nuevo(const QDate& hoy)
{
    t_ = TTransitario();
    insertando_ = true;
    codigoVarios_ = 0;
    anoLeido_.clear();
    codigoLeido_ = 0;
    viajesQuitados_.clear();
    duasQuitados_.clear();
    t_.Fecha = hoy;
    t_.Ano = QString::number(hoy.year());
    t_.FleteEnDolares = true;
    t_.Codigo = SiguienteCodigo(t_.Ano);
    CalculaTotales();
}

void TDMTransitario::CambiaFecha(const QDate& f)
{
    t_.Fecha = f;
    if (!insertando_ || !f.isValid()) return;
    const QString ano = QString::number(f.year());
    if (ano == t_.Ano) return;
    t_.Ano = ano;
    t_.Codigo = SiguienteCodigo(ano);
}

bool TDMTransitario::Modificar(const QString& ano, int codigo)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT * FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    if (!q.next()) return false;
    filaLeida_ = db::rowAsRead(q);
    TTransitario f;
    f.Ano = ano;
    f.Codigo = codigo;
    f.Cliente = enteroDe(q["CLIENTE"]);
    f.Intermediario = enteroDe(q["INTERMEDIARIO"]);
    f.Naviera = q["NAVIERA"].asString();
    f.Destino = q["DESTINO"].asString();
    f.Buque = q["BUQUE"].asString();
    f.CollectPrepaid = q["COLLECTPRIPAID"].asString();
    f.Bl = q["BL"].asString();
    f.FacturaSerie = q["FACTURASERIE"].asString();
    f.FacturaAno = enteroDe(q["FACTURAANO"]);
    f.FacturaNumero = enteroDe(q["FACTURANUMERO"]);
    f.Fecha = q["FECHA"].isNull() ? QDate() : q["FECHA"].asDate();
    f.FleteEnDolares = q["FLETEENDOLARES"].asString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    f.Flete = q["FLETE"].asCurrency();
    f.FleteCambio = q["FLETECAMBIO"].asCurrency();
    f.Thc = q["THC"].asCurrency();
    f.Docs = q["DOCS"].asCurrency();
    f.Limpieza = q["LIMPIEZA"].asCurrency();
    f.ControlPrecinto = q["CONTROLPRECINTO"].asCurrency();
    f.ThcIva = q["THCIVA"].asCurrency();
    f.DocsIva = q["DOCSIVA"].asCurrency();
    f.LimpiezaIva = q["LIMPIEZAIVA"].asCurrency();
    f.ControlPrecintoIva = q["CONTROLPRECINTOIVA"].asCurrency();
    q.close();

    const auto params = [&](db::Query& x) {
        x.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    };
    db::Query v(t, QStringLiteral("SELECT VIAJEANO, VIAJECODIGO FROM TRANSITARIOVIAJES WHERE EMPRESA = :EMPRESA AND "
                                  "TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO ORDER BY VIAJEANO, VIAJECODIGO"));
    params(v);
    v.execute();
    while (v.next()) {
        TViajeTransitario x;
        x.Ano = v["VIAJEANO"].asInt();
        x.Codigo = v["VIAJECODIGO"].asInt();
        f.Viajes << x;
    }
    db::Query d(t, QStringLiteral("SELECT DUAANO, DUACODIGO FROM TRANSITARIODUAS WHERE EMPRESA = :EMPRESA AND "
                                  "TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO ORDER BY DUAANO, DUACODIGO"));
    params(d);
    d.execute();
    while (d.next()) {
        TDuaTransitario x;
        x.Ano = d["DUAANO"].asString();
        x.Codigo = d["DUACODIGO"].asInt();
        f.Duas << x;
    }
    db::Query w(t, QStringLiteral("SELECT * FROM TRANSITARIOVARIOS WHERE EMPRESA = :EMPRESA AND "
                                  "TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO ORDER BY CODIGO"));
    params(w);
    w.execute();
    int maximo = 0;
    while (w.next()) {
        TVarioTransitario x;
        x.Codigo = w["CODIGO"].asInt();
        x.Importe = w["VARIOSIMPORTE"].asCurrency();
        x.Texto = w["VARIOSTEXTO"].asString();
        x.TipoIva = w["TIPOIVA"].asCurrency();
        x.Tipo = w["TIPO"].asString();
        x.MatriculaCamion = w["MATRICULACAMION"].asString();
        x.MatriculaPlataforma = w["MATRICULAPLATAFORMA"].asString();
        x.Chasis = w["CHASIS"].asString();
        x.Modelo = w["MODELO"].asString();
        x.Contenedor = w["CONTENEDOR"].asString();
        maximo = std::max(maximo, x.Codigo);
        f.Varios << x;
    }
    t.commit();
    t_ = f;
    insertando_ = false;
    anoLeido_ = ano;
    codigoLeido_ = codigo;
    codigoVarios_ = maximo;
    viajesQuitados_.clear();
    duasQuitados_.clear();
    Refresca();
    return true;
}

void TDMTransitario::leeViaje(db::Transaction& t, TViajeTransitario& v) const
{
    v = TViajeTransitario{v.Ano, v.Codigo};
    db::Query q(t, QStringLiteral(
        "SELECT V.ORDERCLIENTE, V.BASEIMPONIBLE, V.BASE1, V.BASE2, V.BASE3, V.BASE4, V.IVA1, V.IVA2, V.IVA3, V.IVA4, "
        "V.TIPOIVA1, V.TIPOIVA2, V.TIPOIVA3, V.TIPOIVA4, V.TOTAL, V.IVATOTAL, COALESCE(VE.MATRICULA, '') AS MATRICULA "
        "FROM VIAJES V LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
        "WHERE V.EMPRESA = :EMPRESA AND V.ANO = :ANO AND V.CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), v.Ano).bind(QStringLiteral("CODIGO"), v.Codigo);
    q.execute();
    if (!q.next()) return;
    TViajeTransitario x{v.Ano, v.Codigo};
    x.Encontrado = true;
    x.Viaje = QString::number(v.Ano) + QLatin1Char('/') + QStringLiteral("%1").arg(v.Codigo, 5, 10, QLatin1Char('0'));
    x.Matricula = q["MATRICULA"].asString();
    x.OrderCliente = q["ORDERCLIENTE"].asString();
    x.BaseImponible = q["BASEIMPONIBLE"].asCurrency();
    x.Total = q["TOTAL"].asCurrency();
    x.IvaTotal = q["IVATOTAL"].asCurrency();
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        x.Base[i] = q[QStringLiteral("BASE") + n].asCurrency();
        x.Iva[i] = q[QStringLiteral("IVA") + n].asCurrency();
        x.TipoIva[i] = q[QStringLiteral("TIPOIVA") + n].asCurrency();
    }
    if (q.next()) return;   // not exactly one
    v = x;
}

void TDMTransitario::leeDua(db::Transaction& t, TDuaTransitario& d) const
{
    d = TDuaTransitario{d.Ano, d.Codigo};
    db::Query q(t, QStringLiteral(
        "SELECT D.DUA, D.TOTAL, D.EXPORTADOR, COALESCE(E.NOMBRE, '') AS NOMBREEXPORTADOR, D.DESTINATARIO, D.CONTENEDOR, "
        "D.TOTALEXENTO, D.TOTALNOEXENTO FROM DUAS D LEFT JOIN EXPORTADORES E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.EXPORTADOR "
        "WHERE D.EMPRESA = :EMPRESA AND D.ANO = :ANO AND D.CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), d.Ano).bind(QStringLiteral("CODIGO"), d.Codigo);
    q.execute();
    if (!q.next()) return;
    TDuaTransitario x{d.Ano, d.Codigo};
    x.Encontrado = true;
    x.Dua = q["DUA"].asString();
    x.Total = q["TOTAL"].asCurrency();
    x.Exportador = enteroDe(q["EXPORTADOR"]);
    x.NombreExportador = q["NOMBREEXPORTADOR"].asString();
    x.Destinatario = q["DESTINATARIO"].asString();
    x.Contenedor = q["CONTENEDOR"].asString();
    x.TotalExento = q["TOTALEXENTO"].asCurrency();
    x.TotalNoExento = q["TOTALNOEXENTO"].asCurrency();
    if (q.next()) return;
    d = x;
}

void TDMTransitario::Refresca()
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    for (auto& v : t_.Viajes) leeViaje(t, v);
    for (auto& d : t_.Duas) leeDua(t, d);
    t.commit();
    CalculaTotales();
}

void TDMTransitario::CalculaTotales() { CalculaTotalesTransitario(t_, ajustes_->TipoIVA); }

TVarioTransitario TDMTransitario::NuevoVario() const
{
    TVarioTransitario v;
    v.Codigo = codigoVarios_ + 1;
    return v;
}

void TDMTransitario::PostVario(const TVarioTransitario& v)
{
    for (auto& x : t_.Varios)
        if (x.Codigo == v.Codigo) {
            x = v;
            CalculaTotales();
            return;
        }
    t_.Varios << v;
    codigoVarios_ = std::max(codigoVarios_ + 1, v.Codigo);
    CalculaTotales();
}

void TDMTransitario::EliminaVario(int codigo)
{
    t_.Varios.removeIf([codigo](const TVarioTransitario& x) { return x.Codigo == codigo; });
    CalculaTotales();
}

void TDMTransitario::AnadeViaje(int ano, int codigo)
{
    for (const auto& v : t_.Viajes)
        if (v.Ano == ano && v.Codigo == codigo) return;
    TViajeTransitario v{ano, codigo};
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    leeViaje(t, v);
    t.commit();
    t_.Viajes << v;
    viajesQuitados_.removeAll(TextoClave(empresa_, QString::number(ano), codigo));
    CalculaTotales();
}

void TDMTransitario::QuitaViaje(int ano, int codigo)
{
    const auto n = t_.Viajes.removeIf([&](const TViajeTransitario& v) { return v.Ano == ano && v.Codigo == codigo; });
    if (n > 0) viajesQuitados_ << TextoClave(empresa_, QString::number(ano), codigo);
    CalculaTotales();
}

void TDMTransitario::AnadeDua(const QString& ano, int codigo)
{
    for (const auto& d : t_.Duas)
        if (d.Ano == ano && d.Codigo == codigo) return;
    TDuaTransitario d{ano, codigo};
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    leeDua(t, d);
    t.commit();
    t_.Duas << d;
    duasQuitados_.removeAll(TextoClave(empresa_, ano, codigo));
    CalculaTotales();
}

void TDMTransitario::QuitaDua(const QString& ano, int codigo)
{
    const auto n = t_.Duas.removeIf([&](const TDuaTransitario& d) { return d.Ano == ano && d.Codigo == codigo; });
    if (n > 0) duasQuitados_ << TextoClave(empresa_, ano, codigo);
    CalculaTotales();
}

QString TDMTransitario::ListaExcluirViajes() const
{
    QString s = kSinAno;
    for (const auto& v : t_.Viajes) s += QStringLiteral(", ") + TextoClave(empresa_, QString::number(v.Ano), v.Codigo);
    return s;
}

QString TDMTransitario::ListaIncluirViajes() const
{
    QString s = kSinAno;
    for (const auto& k : viajesQuitados_) s += QStringLiteral(", ") + k;
    return s;
}

QString TDMTransitario::ListaExcluirDuas() const
{
    QString s = kSinAno;
    for (const auto& d : t_.Duas) s += QLatin1Char(',') + TextoClave(empresa_, d.Ano, d.Codigo);
    return s;
}

QString TDMTransitario::ListaIncluirDuas() const
{
    QString s = kSinAno;
    for (const auto& k : duasQuitados_) s += QLatin1Char(',') + k;
    return s;
}

QList<TCandidatoViaje> TDMTransitario::ViajesSinTransitario(const QDate& desde, const QDate& hasta) const
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral(
        "SELECT V.ANO, V.CODIGO, V.ADMITASE, V.ENTREGUESE, V.PRECINTO, V.CONTENEDOR FROM VIAJES V "
        "WHERE V.EMPRESA = :EMPRESA AND V.CODCLIENTE = :CLIENTE "
        "AND CAST(V.FECHAESTIMADACARGA AS DATE) BETWEEN :DESDE AND :HASTA "
        "AND (NOT EXISTS (SELECT 1 FROM TRANSITARIOVIAJES TV WHERE TV.EMPRESA = V.EMPRESA AND TV.VIAJEANO = V.ANO "
        "AND TV.VIAJECODIGO = V.CODIGO) "
        "OR (V.EMPRESA || V.ANO || V.CODIGO) IN (SELECT RESULT FROM SPLITSTRING(:INCLUIR))) "
        "AND (V.EMPRESA || V.ANO || V.CODIGO) NOT IN (SELECT RESULT FROM SPLITSTRING(:EXCLUIR)) "
        "ORDER BY V.ANO, V.CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), t_.Cliente)
        .bind(QStringLiteral("DESDE"), desde).bind(QStringLiteral("HASTA"), hasta)
        .bind(QStringLiteral("INCLUIR"), ListaIncluirViajes()).bind(QStringLiteral("EXCLUIR"), ListaExcluirViajes());
    q.execute();
    QList<TCandidatoViaje> r;
    while (q.next())
        r << TCandidatoViaje{q["ANO"].asInt(), q["CODIGO"].asInt(), q["ADMITASE"].asString(), q["ENTREGUESE"].asString(),
                             q["PRECINTO"].asString(), q["CONTENEDOR"].asString()};
    t.commit();
    return r;
}

QList<TCandidatoDua> TDMTransitario::DuasSinTransitario(const QDate& desde, const QDate& hasta) const
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral(
        "SELECT D.ANO, D.CODIGO, D.DUA, D.DESTINATARIO, D.CONTENEDOR, D.FECHA, D.TOTAL FROM DUAS D "
        "WHERE D.EMPRESA = :EMPRESA AND D.CLIENTE = :CLIENTE AND D.FECHA BETWEEN :DESDE AND :HASTA "
        "AND (NOT EXISTS (SELECT 1 FROM TRANSITARIODUAS TD WHERE TD.EMPRESA = D.EMPRESA AND TD.DUAANO = D.ANO "
        "AND TD.DUACODIGO = D.CODIGO) "
        "OR (D.EMPRESA || D.ANO || D.CODIGO) IN (SELECT RESULT FROM SPLITSTRING(:INCLUIR))) "
        "AND (D.EMPRESA || D.ANO || D.CODIGO) NOT IN (SELECT RESULT FROM SPLITSTRING(:EXCLUIR)) "
        "ORDER BY D.ANO, D.CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CLIENTE"), t_.Cliente)
        .bind(QStringLiteral("DESDE"), desde).bind(QStringLiteral("HASTA"), hasta)
        .bind(QStringLiteral("INCLUIR"), ListaIncluirDuas()).bind(QStringLiteral("EXCLUIR"), ListaExcluirDuas());
    q.execute();
    QList<TCandidatoDua> r;
    while (q.next())
        r << TCandidatoDua{q["ANO"].asString(), q["CODIGO"].asInt(), q["DUA"].asString(), q["DESTINATARIO"].asString(),
                           q["CONTENEDOR"].asString(), q["FECHA"].isNull() ? QDate() : q["FECHA"].asDate(),
                           q["TOTAL"].asCurrency()};
    t.commit();
    return r;
}

void TDMTransitario::escribe(db::Transaction& t)
{
    const TTransitario& f = t_;
    if (!insertando_) {
        db::Query x(t, QStringLiteral("SELECT FACTURANUMERO FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO WITH LOCK"));
        x.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), anoLeido_).bind(QStringLiteral("CODIGO"), codigoLeido_);
        x.execute();
        if (!x.next()) throw EVelmora(QStringLiteral("El transitario ha sido eliminado por otro usuario."));
        if (enteroDe(x["FACTURANUMERO"]) > 0 && f.FacturaNumero <= 0)
            throw EVelmora(QStringLiteral("No se puede quitar la factura de un transitario facturado."));
    }
    const QString sql = insertando_
        ? QStringLiteral("INSERT INTO TRANSITARIO (ANO, CODIGO, EMPRESA, CLIENTE, NAVIERA, DESTINO, FACTURASERIE, FACTURAANO, "
                         "FACTURANUMERO, BUQUE, COLLECTPRIPAID, FLETE, THC, DOCS, LIMPIEZA, CONTROLPRECINTO, TOTALDUAS, "
                         "TOTALTRANSPORTE, TOTALFOB, TOTAL, FECHA, FLETEENDOLARES, FLETECAMBIO, TOTALVARIOS, THCIVA, DOCSIVA, "
                         "LIMPIEZAIVA, CONTROLPRECINTOIVA, INTERMEDIARIO, TOTALEXENTO, TOTALNOEXENTO, BL) VALUES (:ANO, :CODIGO, "
                         ":EMPRESA, :CLIENTE, :NAVIERA, :DESTINO, :FACTURASERIE, :FACTURAANO, :FACTURANUMERO, :BUQUE, "
                         ":COLLECTPRIPAID, :FLETE, :THC, :DOCS, :LIMPIEZA, :CONTROLPRECINTO, :TOTALDUAS, :TOTALTRANSPORTE, "
                         ":TOTALFOB, :TOTAL, :FECHA, :FLETEENDOLARES, :FLETECAMBIO, :TOTALVARIOS, :THCIVA, :DOCSIVA, "
                         ":LIMPIEZAIVA, :CONTROLPRECINTOIVA, :INTERMEDIARIO, :TOTALEXENTO, :TOTALNOEXENTO, :BL)")
        : QStringLiteral("UPDATE TRANSITARIO SET CLIENTE = :CLIENTE, NAVIERA = :NAVIERA, DESTINO = :DESTINO, "
                         "FACTURASERIE = :FACTURASERIE, FACTURAANO = :FACTURAANO, FACTURANUMERO = :FACTURANUMERO, BUQUE = :BUQUE, "
                         "COLLECTPRIPAID = :COLLECTPRIPAID, FLETE = :FLETE, THC = :THC, DOCS = :DOCS, LIMPIEZA = :LIMPIEZA, "
                         "CONTROLPRECINTO = :CONTROLPRECINTO, TOTALDUAS = :TOTALDUAS, TOTALTRANSPORTE = :TOTALTRANSPORTE, "
                         "TOTALFOB = :TOTALFOB, TOTAL = :TOTAL, FECHA = :FECHA, FLETEENDOLARES = :FLETEENDOLARES, "
                         "FLETECAMBIO = :FLETECAMBIO, TOTALVARIOS = :TOTALVARIOS, THCIVA = :THCIVA, DOCSIVA = :DOCSIVA, "
                         "LIMPIEZAIVA = :LIMPIEZAIVA, CONTROLPRECINTOIVA = :CONTROLPRECINTOIVA, INTERMEDIARIO = :INTERMEDIARIO, "
                         "TOTALEXENTO = :TOTALEXENTO, TOTALNOEXENTO = :TOTALNOEXENTO, BL = :BL "
                         "WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO");
    // A file another user saved since it was read is refused, not overwritten.
    if (!insertando_)
        db::checkRowAsRead(t, QStringLiteral("TRANSITARIO"),
                           {{QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("ANO"), anoLeido_}, {QStringLiteral("CODIGO"), codigoLeido_}},
                           leidasDe(filaLeida_, sql.section(QStringLiteral(" SET "), 1).section(QStringLiteral(" WHERE "), 0, 0)));
    db::Query q(t, sql);
    q.bind(QStringLiteral("ANO"), f.Ano).bind(QStringLiteral("CODIGO"), f.Codigo).bind(QStringLiteral("EMPRESA"), empresa_)
        .bind(QStringLiteral("CLIENTE"), entero(f.Cliente)).bind(QStringLiteral("NAVIERA"), texto(f.Naviera))
        .bind(QStringLiteral("DESTINO"), texto(f.Destino)).bind(QStringLiteral("FACTURASERIE"), texto(f.FacturaSerie))
        .bind(QStringLiteral("FACTURAANO"), entero(f.FacturaAno)).bind(QStringLiteral("FACTURANUMERO"), entero(f.FacturaNumero))
        .bind(QStringLiteral("BUQUE"), texto(f.Buque)).bind(QStringLiteral("COLLECTPRIPAID"), texto(f.CollectPrepaid))
        .bind(QStringLiteral("FLETE"), f.Flete).bind(QStringLiteral("THC"), f.Thc).bind(QStringLiteral("DOCS"), f.Docs)
        .bind(QStringLiteral("LIMPIEZA"), f.Limpieza).bind(QStringLiteral("CONTROLPRECINTO"), f.ControlPrecinto)
        .bind(QStringLiteral("TOTALDUAS"), f.TotalDuas).bind(QStringLiteral("TOTALTRANSPORTE"), f.TotalTransporte)
        .bind(QStringLiteral("TOTALFOB"), f.TotalFob).bind(QStringLiteral("TOTAL"), f.Total).bind(QStringLiteral("FECHA"), fecha(f.Fecha))
        .bind(QStringLiteral("FLETEENDOLARES"), f.FleteEnDolares ? QStringLiteral("True") : QStringLiteral("False"))
        .bind(QStringLiteral("FLETECAMBIO"), f.FleteCambio).bind(QStringLiteral("TOTALVARIOS"), f.TotalVarios)
        .bind(QStringLiteral("THCIVA"), f.ThcIva).bind(QStringLiteral("DOCSIVA"), f.DocsIva)
        .bind(QStringLiteral("LIMPIEZAIVA"), f.LimpiezaIva).bind(QStringLiteral("CONTROLPRECINTOIVA"), f.ControlPrecintoIva)
        .bind(QStringLiteral("INTERMEDIARIO"), entero(f.Intermediario)).bind(QStringLiteral("TOTALEXENTO"), f.TotalExento)
        .bind(QStringLiteral("TOTALNOEXENTO"), f.TotalNoExento).bind(QStringLiteral("BL"), texto(f.Bl));
    q.execute();

    // Other concepts, trips and declarations are written whole for the file's key.
    for (const char* sql : {"DELETE FROM TRANSITARIOVARIOS WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
                            "DELETE FROM TRANSITARIOVIAJES WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
                            "DELETE FROM TRANSITARIODUAS WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO"}) {
        db::Query b(t, QString::fromLatin1(sql));
        b.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), f.Ano).bind(QStringLiteral("CODIGO"), f.Codigo);
        b.execute();
    }
    db::Query v(t, QStringLiteral("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, VARIOSIMPORTE, "
                                  "VARIOSTEXTO, TIPOIVA, TIPO, MATRICULACAMION, MATRICULAPLATAFORMA, CHASIS, MODELO, CONTENEDOR) VALUES "
                                  "(:EMPRESA, :ANO, :TCODIGO, :CODIGO, :IMPORTE, :TEXTO, :TIPOIVA, :TIPO, :MATRICULACAMION, "
                                  ":MATRICULAPLATAFORMA, :CHASIS, :MODELO, :CONTENEDOR)"));
    for (const auto& x : f.Varios) {
        v.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), f.Ano).bind(QStringLiteral("TCODIGO"), f.Codigo)
            .bind(QStringLiteral("CODIGO"), x.Codigo).bind(QStringLiteral("IMPORTE"), x.Importe).bind(QStringLiteral("TEXTO"), texto(x.Texto))
            .bind(QStringLiteral("TIPOIVA"), x.TipoIva).bind(QStringLiteral("TIPO"), texto(x.Tipo))
            .bind(QStringLiteral("MATRICULACAMION"), texto(x.MatriculaCamion))
            .bind(QStringLiteral("MATRICULAPLATAFORMA"), texto(x.MatriculaPlataforma))
            .bind(QStringLiteral("CHASIS"), texto(x.Chasis)).bind(QStringLiteral("MODELO"), texto(x.Modelo))
            .bind(QStringLiteral("CONTENEDOR"), texto(x.Contenedor));
        v.execute();
    }
    db::Query vi(t, QStringLiteral("INSERT INTO TRANSITARIOVIAJES (EMPRESA, VIAJEANO, VIAJECODIGO, TRANSITARIOANO, TRANSITARIOCODIGO) "
                                   "VALUES (:EMPRESA, :VANO, :VCODIGO, :ANO, :CODIGO)"));
    for (const auto& x : f.Viajes) {
        vi.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("VANO"), x.Ano).bind(QStringLiteral("VCODIGO"), x.Codigo)
            .bind(QStringLiteral("ANO"), f.Ano).bind(QStringLiteral("CODIGO"), f.Codigo);
        vi.execute();
    }
    db::Query du(t, QStringLiteral("INSERT INTO TRANSITARIODUAS (EMPRESA, DUAANO, DUACODIGO, TRANSITARIOANO, TRANSITARIOCODIGO) "
                                   "VALUES (:EMPRESA, :DANO, :DCODIGO, :ANO, :CODIGO)"));
    for (const auto& x : f.Duas) {
        du.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("DANO"), x.Ano).bind(QStringLiteral("DCODIGO"), x.Codigo)
            .bind(QStringLiteral("ANO"), f.Ano).bind(QStringLiteral("CODIGO"), f.Codigo);
        du.execute();
    }
}

bool TDMTransitario::GuardarTransitario()
{
    CalculaTotales();
    const int codigoAntes = t_.Codigo;
    bool renumerado = false;
    db::RenumberingInsert guardado;
    guardado.attempts = 3;   // the first save and two renumberings
    guardado.insert = [&] {
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        escribe(t);
        t.commit();
    };
    guardado.renumber = [&] {
        if (!insertando_) return false;
        t_.Codigo = SiguienteCodigo(t_.Ano);
        renumerado = true;
        return true;
    };
    guardado.refused = [&](const db::Error&) {
        if (renumerado)
            MensajeError(QStringLiteral("En estos momentos existe algún proceso o problema que impide guardar transitarios."));
    };
    try {
        guardado.run();
    } catch (const db::Error& e) {
        if (db::isDuplicateKey(e) && insertando_) {
            t_.Codigo = codigoAntes;
            return false;
        }
        throw;
    }
    if (renumerado)
        MensajeInformacion(QStringLiteral("El número de transitario ha sido modificado porque otro usuario lo ha utilizado."));
    insertando_ = false;
    anoLeido_ = t_.Ano;
    codigoLeido_ = t_.Codigo;
    filaLeida_ = filaGuardada(*conexion_, QStringLiteral("TRANSITARIO"), empresa_, anoLeido_, codigoLeido_);
    viajesQuitados_.clear();
    duasQuitados_.clear();
    return true;
}

bool TDMTransitario::Eliminar(const QString& ano, int codigo, bool preguntar)
{
    if (preguntar && !MensajePregunta(QStringLiteral("¿Está seguro de querer borrar este transitario?"), 2)) return false;
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query f(t, QStringLiteral("SELECT FACTURANUMERO FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO WITH LOCK"));
    f.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
    f.execute();
    if (!f.next()) return false;
    if (enteroDe(f["FACTURANUMERO"]) > 0) {
        MensajeAviso(QStringLiteral("No se puede borrar un transitario facturado."));
        return false;
    }
    f.close();
    for (const char* sql : {"DELETE FROM TRANSITARIOVARIOS WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
                            "DELETE FROM TRANSITARIOVIAJES WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
                            "DELETE FROM TRANSITARIODUAS WHERE EMPRESA = :EMPRESA AND TRANSITARIOANO = :ANO AND TRANSITARIOCODIGO = :CODIGO",
                            "DELETE FROM TRANSITARIO WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"}) {
        db::Query q(t, QString::fromLatin1(sql));
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
    }
    t.commit();
    return true;
}

} // namespace logistics
