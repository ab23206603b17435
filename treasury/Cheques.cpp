/*
 * Numbers, validates, saves, searches and deletes the company's cheques. The functions in
 * namespace cheques work on plain values, while TDMCheques does the database work for the company
 * in empresa_. An edit starts in NuevoCheque or LeeCheque and ends in GuardarCheque, which writes
 * the cheque and its invoice links together. An invoice points to its cheque by CHEQUEANO and
 * CHEQUECODIGO, and a null CHEQUECODIGO means it is free. The grid and the search use separate
 * record sets, so refreshing one leaves the other as it was.
 */
#include "treasury/Cheques.h"

#include <QSet>

#include "base/Excepciones.h"
#include "base/UtilidadesImporteEnLetras.h"
#include "core/DModCatalogo.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace cheques {

int DigitoTDocu(qint64 tdocu) { return int(tdocu % 7); }

// Joins both texts and takes the remainder of the resulting number. Blanks around the cheque
// number are dropped, those in the type are not, and any character that is not a digit gives
// nullopt.
std::optional<int> DigitoCheque(const QString& tdocuTexto, const QString& chequeTexto)
{
    if (tdocuTexto.size() != 4) return std::nullopt;
    const QString cifras = tdocuTexto + chequeTexto.trimmed();
    // Long numbers: the remainder digit by digit.
    int resto = 0;
    for (QChar ch : cifras) {
        if (!ch.isDigit()) return std::nullopt;
        // Reducing at each step keeps resto below 7, so a number of any length fits in an int. For
        // "1234" and "5" the type leaves 2, then (2 * 10 + 5) % 7 = 4, the same as 12345 % 7.
        resto = (resto * 10 + ch.digitValue()) % 7;
    }
    return resto;
}

QString ImporteConBarras(Currency importe) { return u'#' + QString::fromStdString(importe.toDisplayString(2)) + u'#'; }

QString ImporteEnLetrasConBarras(const QString& enLetras)
{
    // The frame adds 12 characters and each pass of the loop 26, so padded text ends between 600
    // and 625. Words of 20 characters start at 32 and need 22 passes, giving 604.
    QString s = QStringLiteral("----- ") + enLetras + QStringLiteral(" -----");
    while (s.size() <= 599) s += u' ' + QString(25, u'-');
    return s;
}

QString EnLetras(Currency importe) { return ImporteEnLetras(importe).toUpper(); }

QString ComponerCarta(Currency importe, const QString& enLetras, const QStringList& facturas)
{
    QString primero = QStringLiteral("Adjuntamos a la presente pagaré por un importe de ") + QString::fromStdString(importe.toDisplayString(2)) +
                      QStringLiteral(" € (") + enLetras + QStringLiteral(" EUROS)");
    if (facturas.isEmpty())
        primero += u'.';
    else
        primero += QStringLiteral(" correspondiente al pago de") +
                   (facturas.size() == 1 ? QStringLiteral(" su factura:") : QStringLiteral(" sus facturas:"));
    QString html = QStringLiteral("<html><body style=\"font-family:Calibri; font-size:10pt\">");
    // The paragraph and each invoice text are escaped, as a & or < in them would otherwise be read
    // as markup.
    html += QStringLiteral("<p align=\"justify\">") + primero.toHtmlEscaped() + QStringLiteral("</p><p></p>");
    for (const QString& f : facturas) html += QStringLiteral("<p><b>") + f.toHtmlEscaped() + QStringLiteral("</b></p>");
    html += QStringLiteral("<p></p><p>Sin otro particular, les saludamos muy atentamente.</p></body></html>");
    return html;
}

QString CamposEnBlanco(bool emision, bool vencimiento, bool importe, bool titular)
{
    QString faltan;
    if (!emision) faltan += QStringLiteral("fecha de emisión, ");
    if (!vencimiento) faltan += QStringLiteral("fecha de vencimiento, ");
    if (!importe) faltan += QStringLiteral("importe, ");
    if (!titular) faltan += QStringLiteral("titular, ");
    if (faltan.isEmpty()) return {};
    // Each name brought its own comma and blank, so the last two characters go. With the issue
    // date and the amount missing, the list reads "fecha de emisión, importe".
    faltan.chop(2);
    return QStringLiteral("Los campos ") + faltan + QStringLiteral(" no pueden estar en blanco.");
}

} // namespace cheques

namespace {

// SQL for the holder's name, for queries where CHEQUES has the alias CH. Customers are looked up
// in company :EMPCLI, other holders in the cheque's own company, so a statement using it must set
// EMPCLI too. An unlisted type or a holder without a row gives null.
const QString kReceptor = QStringLiteral(
    "CASE CH.TIPORECEPTOR WHEN 'Libre' THEN CH.NOMBRERECEPTOR "
    "WHEN 'Cliente' THEN (SELECT RAZONSOCIAL FROM CLIENTES X WHERE X.EMPRESA = :EMPCLI AND X.CODIGO = CH.CODIGORECEPTOR) "
    "WHEN 'Transportista' THEN (SELECT RAZONSOCIAL FROM TRANSPORTISTAS X WHERE X.EMPRESA = CH.EMPRESA AND X.CODIGO = CH.CODIGORECEPTOR) "
    "WHEN 'Acreedor' THEN (SELECT RAZONSOCIAL FROM PROVEEDORES X WHERE X.EMPRESA = CH.EMPRESA AND X.CODIGO = CH.CODIGORECEPTOR) "
    "WHEN 'Proveedor' THEN (SELECT RAZONSOCIAL FROM PROVEEDORES X WHERE X.EMPRESA = CH.EMPRESA AND X.CODIGO = CH.CODIGORECEPTOR) END");

QVariant nulo(const db::Field& f) { return f.isNull() ? QVariant() : f.asVariant(); }

// An empty text is stored as null, as a cheque never given one reads.
QVariant textoONulo(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }

} // namespace

int TDMCheques::empresaClientes() const
{
    // A company with no customer company set (zero or less) uses its own customers. The result
    // goes into :EMPCLI of kReceptor.
    return empresa_.EmpresaClientesEmpresa > 0 ? empresa_.EmpresaClientesEmpresa : empresa_.EmpresaCodigo;
}

// The connection is kept by reference and must outlive this object. The settings are copied, so
// later changes to the caller's TAjustesEmpresa have no effect here.
TDMCheques::TDMCheques(db::Connection& conexion, const TAjustesEmpresa& empresa) : conexion_(conexion), empresa_(empresa) {}

// The text stops inside the WHERE clause, without an ORDER BY, so that RefrescarGridCheques can
// add the year condition before the order.
QString TDMCheques::sqlLista() const
{
    // Every column of the cheque, the listed ones first, and the holder's printed name.
    return QStringLiteral("SELECT CH.ANO, CH.CODIGO, CH.FECHAEMISION, CH.FECHAVENCIMIENTO, "
                          "CAST(%1 AS VARCHAR(250)) AS NOMBRERECEPTORIMPRIMIR, CH.IMPORTE, CH.FECHAIMPRESION, CH.FECHAENVIO, "
                          "CH.FECHACOBRO, CH.FACTURASAJENAS, CH.TIPORECEPTOR, CH.CODIGORECEPTOR, CH.NOMBRERECEPTOR, CH.BANCOCODIGO, "
                          "CH.TDOCU, CH.TDOCUDC, CH.CHEQUE, CH.CHEQUEDC, CH.LUGAREMISION, CH.DOMICILIO, CH.IMPORTEENLETRAS, "
                          "CH.OBSERVACIONES, CH.CARTA, CH.EMPRESA FROM CHEQUES CH WHERE CH.EMPRESA = :EMPRESA")
        .arg(kReceptor);
}

void TDMCheques::AbreImpresion(db::RecordSet& cheque, int ano, int codigo)
{
    // COALESCE falls back to the name stored in the cheque when kReceptor gives null, for instance
    // because the holder's row is gone.
    cheque.setSelectSql(QStringLiteral("SELECT CH.*, CAST(COALESCE(%1, CH.NOMBRERECEPTOR) AS VARCHAR(250)) AS NOMBRERECEPTORIMPRIMIR FROM CHEQUES CH "
                                       "WHERE CH.EMPRESA = :EMPRESA AND CH.ANO = :ANO AND CH.CODIGO = :CODIGO").arg(kReceptor));
    cheque.setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
    cheque.setParam(QStringLiteral("EMPCLI"), empresaClientes());
    cheque.setParam(QStringLiteral("ANO"), ano);
    cheque.setParam(QStringLiteral("CODIGO"), codigo);
    cheque.open(conexion_);
}

void TDMCheques::RefrescarGridCheques(const QString& ano)
{
    lista_.close();
    QString sql = sqlLista();
    // Short texts, the empty one included, list every year. "2024" adds the year condition, and a
    // longer text that is no number becomes year 0.
    const bool todos = ano == u"Todos" || ano.size() <= 3;
    if (!todos) {
        sql += QStringLiteral(" AND CH.ANO = :ANO");
        lista_.setParam(QStringLiteral("ANO"), ano.toInt());
    }
    lista_.setSelectSql(sql + QStringLiteral(" ORDER BY CH.ANO, CH.CODIGO"));
    lista_.setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
    lista_.setParam(QStringLiteral("EMPCLI"), empresaClientes());
    lista_.open(conexion_);
    lista_.fetchAll();
}

QStringList TDMCheques::Anos()
{
    QStringList r;
    db::Transaction t(conexion_);
    db::Query q(t, QStringLiteral("SELECT DISTINCT ANO FROM CHEQUES WHERE EMPRESA = :E ORDER BY ANO"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).execute();
    while (q.next()) r << QString::number(q.field(0).asInt());
    // This is the word RefrescarGridCheques takes as no year filter.
    r << QStringLiteral("Todos");
    return r;
}

// For a year without cheques MAX returns one row holding null, and numbering starts at 1. Gaps are
// not filled: after 1, 2 and 5 comes 6. The number is not reserved, so two users can get the same
// one; GuardarCheque deals with that collision.
int TDMCheques::SiguienteCodigo(int ano)
{
    db::Transaction t(conexion_);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) FROM CHEQUES WHERE EMPRESA = :E AND ANO = :A"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), ano).execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() + 1 : 1;
}

TCheque TDMCheques::NuevoCheque()
{
    TCheque c;
    c.LugarEmision = empresa_.EmpresaPoblacion;
    // A fresh TCheque has Nuevo true and Codigo 0, so this call also gives it its year and code.
    CambiaFechaEmision(c, reloj::hoy());
    return c;
}

void TDMCheques::CambiaFechaEmision(TCheque& c, const QDate& fecha)
{
    c.FechaEmision = fecha;
    // A stored cheque keeps its year and code whatever the date, since its invoices refer to them.
    // An invalid date is set too, but leaves the numbering alone.
    if (!c.Nuevo || !fecha.isValid()) return;
    // A new cheque 2024/15 moved to another day of 2024 stays 15; moved to January 2025 it takes
    // the next code of 2025.
    if (c.Ano != fecha.year() || c.Codigo == 0) {
        c.Ano = fecha.year();
        c.Codigo = SiguienteCodigo(c.Ano);
    }
}

void TDMCheques::CambiaImporte(TCheque& c, const QVariant& importe)
{
    c.Importe = importe;
    // Amount and words are set together so that they agree; an empty amount clears the words.
    c.ImporteEnLetras = importe.isValid() && !importe.isNull() ? cheques::EnLetras(importe.value<Currency>()) : QString();
}

std::optional<TCheque> TDMCheques::LeeCheque(int ano, int codigo)
{
    db::Transaction t(conexion_);
    // The field numbers below follow this column list, so a column added in the middle shifts
    // those after it.
    db::Query q(t, QStringLiteral("SELECT BANCOCODIGO, FECHAEMISION, FECHAVENCIMIENTO, IMPORTE, TIPORECEPTOR, CODIGORECEPTOR, "
                                  "NOMBRERECEPTOR, TDOCU, TDOCUDC, CHEQUE, CHEQUEDC, CARTA, FECHAIMPRESION, LUGAREMISION, "
                                  "IMPORTEENLETRAS, OBSERVACIONES FROM CHEQUES WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo).execute();
    if (!q.next()) return std::nullopt;
    TCheque c;
    c.Nuevo = false;
    c.Ano = ano;
    c.Codigo = codigo;
    c.BancoCodigo = nulo(q.field(0));
    c.FechaEmision = q.field(1).isNull() ? QDate() : q.field(1).asDate();
    c.FechaVencimiento = q.field(2).isNull() ? QDate() : q.field(2).asDate();
    if (!q.field(3).isNull()) c.Importe = QVariant::fromValue(q.field(3).asCurrency());
    c.TipoReceptor = q.field(4).asString();
    c.CodigoReceptor = nulo(q.field(5));
    c.NombreReceptor = q.field(6).asString();
    c.TDocu = nulo(q.field(7));
    c.TDocuDC = nulo(q.field(8));
    c.Cheque = nulo(q.field(9));
    c.ChequeDC = nulo(q.field(10));
    c.Carta = q.field(11).asString();
    c.FechaImpresion = q.field(12).isNull() ? QDate() : q.field(12).asDate();
    c.LugarEmision = q.field(13).asString();
    c.ImporteEnLetras = q.field(14).asString();
    c.Observaciones = q.field(15).asString();
    q.close();
    db::Query f(t, QStringLiteral("SELECT ANO, SERIE, NUMERO, FACTURANUMERO, TOTAL FROM FACTURASAJENAS WHERE EMPRESA = :E "
                                  "AND CHEQUEANO = :A AND CHEQUECODIGO = :C ORDER BY ANO, SERIE, NUMERO"));
    // CHEQUEANO holds the year as text, unlike CHEQUES.ANO, hence the conversion. Saving, deleting
    // and searching by invoice convert it as well.
    f.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), QString::number(ano)).bind(QStringLiteral("C"), codigo).execute();
    while (f.next()) c.Facturas << TFacturaCheque{f.field(0).asInt(), f.field(1).asString(), f.field(2).asInt(), f.field(3).asString(), f.field(4).asCurrency()};
    return c;
}

// Checks the required fields before opening a transaction, then makes up to three attempts. Each
// one writes the cheque, releases its invoices and links those in c.Facturas, with a single commit
// at the end. A duplicate number on a new cheque leads to another attempt; other database errors
// leave as EVelmora.
void TDMCheques::GuardarCheque(TCheque& c)
{
    const QString faltan = cheques::CamposEnBlanco(c.FechaEmision.isValid(), c.FechaVencimiento.isValid(),
                                                   c.Importe.isValid() && !c.Importe.isNull(),
                                                   !c.NombreReceptor.trimmed().isEmpty() || (c.CodigoReceptor.isValid() && !c.CodigoReceptor.isNull()));
    if (!faltan.isEmpty()) throw EVelmora(faltan);
    for (int intento = 0;; ++intento) {
        db::Transaction t(conexion_);
        try {
            // Both statements use the same parameter names, so the binding below serves either.
            // The update finds its row by EMPRESA, ANO and CODIGO and does not change them.
            const QString sql = c.Nuevo
                ? QStringLiteral("INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO, BANCOCODIGO, FECHAEMISION, FECHAVENCIMIENTO, IMPORTE, "
                                 "TIPORECEPTOR, CODIGORECEPTOR, NOMBRERECEPTOR, TDOCU, TDOCUDC, CHEQUE, CHEQUEDC, CARTA, FECHAIMPRESION, "
                                 "LUGAREMISION, IMPORTEENLETRAS, OBSERVACIONES) VALUES (:E, :A, :C, :BANCO, :FE, :FV, :IMP, :TR, :CR, "
                                 ":NR, :TD, :TDDC, :CH, :CHDC, :CARTA, :FI, :LUGAR, :LETRAS, :OBS)")
                : QStringLiteral("UPDATE CHEQUES SET BANCOCODIGO = :BANCO, FECHAEMISION = :FE, FECHAVENCIMIENTO = :FV, IMPORTE = :IMP, "
                                 "TIPORECEPTOR = :TR, CODIGORECEPTOR = :CR, NOMBRERECEPTOR = :NR, TDOCU = :TD, TDOCUDC = :TDDC, "
                                 "CHEQUE = :CH, CHEQUEDC = :CHDC, CARTA = :CARTA, FECHAIMPRESION = :FI, LUGAREMISION = :LUGAR, "
                                 "IMPORTEENLETRAS = :LETRAS, OBSERVACIONES = :OBS WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C");
            db::Query q(t, sql);
            // A free holder is stored by name without a code, the other types by code without a
            // name. kReceptor then looks their name up, so a change in the holder's record shows
            // on the cheque.
            const bool libre = c.TipoReceptor == u"Libre";
            q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), c.Ano).bind(QStringLiteral("C"), c.Codigo)
                .bindVariant(QStringLiteral("BANCO"), c.BancoCodigo).bindVariant(QStringLiteral("FE"), c.FechaEmision)
                .bindVariant(QStringLiteral("FV"), c.FechaVencimiento).bindVariant(QStringLiteral("IMP"), c.Importe)
                .bind(QStringLiteral("TR"), c.TipoReceptor).bindVariant(QStringLiteral("CR"), libre ? QVariant() : c.CodigoReceptor)
                .bindVariant(QStringLiteral("NR"), libre ? QVariant(c.NombreReceptor) : QVariant())
                .bindVariant(QStringLiteral("TD"), c.TDocu).bindVariant(QStringLiteral("TDDC"), c.TDocuDC)
                .bindVariant(QStringLiteral("CH"), c.Cheque).bindVariant(QStringLiteral("CHDC"), c.ChequeDC)
                .bindVariant(QStringLiteral("CARTA"), textoONulo(c.Carta))
                .bindVariant(QStringLiteral("FI"), c.FechaImpresion.isValid() ? QVariant(c.FechaImpresion) : QVariant())
                .bindVariant(QStringLiteral("LUGAR"), textoONulo(c.LugarEmision))
                .bindVariant(QStringLiteral("LETRAS"), textoONulo(c.ImporteEnLetras))
                .bindVariant(QStringLiteral("OBS"), textoONulo(c.Observaciones)).execute();
            // The links as the window left them: released first, then set; an invoice taken by
            // another cheque meanwhile stops the save.
            db::Query libera(t, QStringLiteral("UPDATE FACTURASAJENAS SET CHEQUEANO = NULL, CHEQUECODIGO = NULL WHERE EMPRESA = :E "
                                               "AND CHEQUEANO = :A AND CHEQUECODIGO = :C"));
            libera.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), QString::number(c.Ano))
                .bind(QStringLiteral("C"), c.Codigo).execute();
            for (const TFacturaCheque& f : c.Facturas) {
                // CHEQUECODIGO IS NULL accepts free invoices alone. Without the release above,
                // saving a cheque again would stop at the invoices it already had.
                db::Query u(t, QStringLiteral("UPDATE FACTURASAJENAS SET CHEQUEANO = :A, CHEQUECODIGO = :C WHERE EMPRESA = :E AND ANO = :FA "
                                              "AND SERIE = :FS AND NUMERO = :FN AND CHEQUECODIGO IS NULL"));
                u.bind(QStringLiteral("A"), QString::number(c.Ano)).bind(QStringLiteral("C"), c.Codigo)
                    .bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("FA"), f.Ano)
                    .bind(QStringLiteral("FS"), f.Serie).bind(QStringLiteral("FN"), f.Numero).execute();
                // Zero rows means that the invoice is taken or not found. The same invoice twice
                // in c.Facturas also ends here, as its first pass has already linked it.
                if (u.rowsAffected() != 1)
                    throw EVelmora(QStringLiteral("La factura %1 ya está en otro cheque o no existe.").arg(f.FacturaNumero));
            }
            t.commit();
            // Set after the commit, so that a cheque whose save failed is still inserted, not
            // updated, on the next call.
            c.Nuevo = false;
            return;
        } catch (const db::Error& e) {
            t.rollback();
            if (e.isUniqueViolation() && c.Nuevo) {
                // intento counts from 0, so the third duplicate gives up after two renumberings.
                // c.Codigo then keeps the last number tried.
                if (intento >= 2)
                    throw EVelmora(QStringLiteral("En estos momentos existe algún problema que impide dar de alta el cheque.\r\n"
                                                  "Vuelva a intentarlo mas tarde."));
                // The number changes in the caller's cheque, and the next attempt uses it for the
                // row and the links alike.
                c.Codigo = SiguienteCodigo(c.Ano);
                continue;
            }
            if (e.isValidation()) throw EVelmora(QStringLiteral("Error de validación:\r\n") + e.message());
            throw EVelmora(QStringLiteral("Ha ocurrido un error:\r\n") + e.message());
        }
    }
}

void TDMCheques::Eliminar(int ano, int codigo)
{
    // Releasing and deleting share one transaction, so no invoice is left pointing to a deleted
    // cheque, and FacturasSinCheque can offer the released ones again. A cheque that is not there
    // raises no error.
    db::Transaction t(conexion_);
    db::Query libera(t, QStringLiteral("UPDATE FACTURASAJENAS SET CHEQUEANO = NULL, CHEQUECODIGO = NULL WHERE EMPRESA = :E "
                                       "AND CHEQUEANO = :A AND CHEQUECODIGO = :C"));
    libera.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), QString::number(ano)).bind(QStringLiteral("C"), codigo).execute();
    db::Query d(t, QStringLiteral("DELETE FROM CHEQUES WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    d.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), codigo).execute();
    t.commit();
}

QList<TFacturaCheque> TDMCheques::FacturasSinCheque(const QString& tipo, int codigo, bool filtrarFecha, const QDate& desde, const QDate& hasta)
{
    if (codigo <= 0) throw EVelmora(QStringLiteral("No se puede filtrar facturas sin especificar un titular."));
    QString sql = QStringLiteral("SELECT ANO, SERIE, NUMERO, FACTURANUMERO, TOTAL FROM FACTURASAJENAS WHERE EMPRESA = :E "
                                 "AND CHEQUECODIGO IS NULL AND TIPOPROVEEDOR = :T AND ACREPROVCODIGO = :C");
    // The cast drops any time of day, so an invoice from the afternoon of the last day still
    // counts. Both ends are included.
    if (filtrarFecha) sql += QStringLiteral(" AND CAST(FECHA AS DATE) BETWEEN :D AND :H");
    db::Transaction t(conexion_);
    db::Query q(t, sql + QStringLiteral(" ORDER BY EMPRESA, ANO, SERIE, NUMERO"));
    q.bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("T"), tipo).bind(QStringLiteral("C"), codigo);
    // D and H are in the statement just when the date condition was added, so they are bound under
    // the same test.
    if (filtrarFecha) q.bind(QStringLiteral("D"), desde).bind(QStringLiteral("H"), hasta);
    q.execute();
    QList<TFacturaCheque> r;
    while (q.next()) r << TFacturaCheque{q.field(0).asInt(), q.field(1).asString(), q.field(2).asInt(), q.field(3).asString(), q.field(4).asCurrency()};
    return r;
}

// Adds the invoices held in c, saved or not, and rounds once, on the total.
Currency TDMCheques::SumaFacturas(const TCheque& c)
{
    Currency s;
    for (const TFacturaCheque& f : c.Facturas) s += f.Total;
    return s.rounded(2);
}

void TDMCheques::BuscaCheques(TCriterioCheque criterio, const QString& texto, const QString& tipo, int codigo, const QDate& desde,
                              const QDate& hasta)
{
    // This fixed part ends in AND, so each criterion must add a condition or the statement is not
    // valid SQL.
    QString sql = QStringLiteral("SELECT CH.ANO, CH.CODIGO, CH.FECHAEMISION, CH.FECHAVENCIMIENTO, CH.IMPORTE, "
                                 "CAST(%1 AS VARCHAR(250)) AS NOMBRERECEPTORIMPRIMIR FROM CHEQUES CH WHERE CH.EMPRESA = :EMPRESA AND ")
                      .arg(kReceptor);
    // Closed before the input is checked, so a rejected search leaves no earlier results open.
    busqueda_.close();
    // The lambda always throws, so the lines after a failed check do not run; the dereference of v
    // below relies on that.
    const auto falta = [] { throw EVelmora(QStringLiteral("Error en la búsqueda. Asegurese de haber completado todos los parametros.")); };
    const QString t = texto.trimmed();
    switch (criterio) {
    case TCriterioCheque::Codigo: {
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok) falta();
        sql += QStringLiteral("CH.CODIGO = :V");
        busqueda_.setParam(QStringLiteral("V"), n);
        break;
    }
    case TCriterioCheque::Importe: {
        const std::optional<Currency> v = Currency::parseDisplay(t.toStdString());
        if (!v) falta();
        sql += QStringLiteral("CH.IMPORTE = :V");
        busqueda_.setParam(QStringLiteral("V"), QVariant::fromValue(*v));
        break;
    }
    case TCriterioCheque::Titular:
        // A free holder has no code, so the text is looked for anywhere in the stored name. Other
        // holders need type and code together, as code 7 can be both a customer and a carrier.
        if (tipo == u"Libre") {
            sql += QStringLiteral("UPPER(CH.NOMBRERECEPTOR) CONTAINING UPPER(:V)");
            busqueda_.setParam(QStringLiteral("V"), t);
        } else {
            if (tipo.isEmpty() || codigo <= 0) falta();
            sql += QStringLiteral("CH.TIPORECEPTOR = :T AND CH.CODIGORECEPTOR = :V");
            busqueda_.setParam(QStringLiteral("T"), tipo);
            busqueda_.setParam(QStringLiteral("V"), codigo);
        }
        break;
    case TCriterioCheque::FechasEmision:
    case TCriterioCheque::FechasVencimiento:
        if (!desde.isValid() || !hasta.isValid()) falta();
        sql += criterio == TCriterioCheque::FechasEmision ? QStringLiteral("CH.FECHAEMISION BETWEEN :D AND :H")
                                                          : QStringLiteral("CH.FECHAVENCIMIENTO BETWEEN :D AND :H");
        busqueda_.setParam(QStringLiteral("D"), desde);
        busqueda_.setParam(QStringLiteral("H"), hasta);
        break;
    case TCriterioCheque::Cheque:
        if (t.isEmpty()) falta();
        // Compared as text, so part of the number is enough: 345 finds 1234567.
        sql += QStringLiteral("CAST(CH.CHEQUE AS VARCHAR(20)) CONTAINING :V");
        busqueda_.setParam(QStringLiteral("V"), t);
        break;
    case TCriterioCheque::Factura:
        if (t.isEmpty()) falta();
        // EXISTS lists a cheque once even when several of its invoices match.
        sql += QStringLiteral("EXISTS (SELECT 1 FROM FACTURASAJENAS F WHERE F.EMPRESA = CH.EMPRESA AND F.CHEQUEANO = "
                              "CAST(CH.ANO AS VARCHAR(4)) AND F.CHEQUECODIGO = CH.CODIGO AND F.FACTURANUMERO CONTAINING :V)");
        busqueda_.setParam(QStringLiteral("V"), t);
        break;
    }
    busqueda_.setSelectSql(sql + QStringLiteral(" ORDER BY CH.ANO, CH.CODIGO"));
    busqueda_.setParam(QStringLiteral("EMPRESA"), empresa_.EmpresaCodigo);
    // kReceptor is in the column list, so EMPCLI is needed whatever the criterion.
    busqueda_.setParam(QStringLiteral("EMPCLI"), empresaClientes());
    busqueda_.open(conexion_);
    busqueda_.fetchAll();
}

void TDMCheques::MarcaImpreso(int ano, int codigo, const QDate& fecha)
{
    db::Transaction t(conexion_);
    // Writes the print date and no other column. If the cheque does not exist, no row changes.
    db::Query q(t, QStringLiteral("UPDATE CHEQUES SET FECHAIMPRESION = :F WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    q.bind(QStringLiteral("F"), fecha).bind(QStringLiteral("E"), empresa_.EmpresaCodigo).bind(QStringLiteral("A"), ano)
        .bind(QStringLiteral("C"), codigo).execute();
    t.commit();
}
