/*
 * Turns the text values of one company's ini file into an open database connection, SQL statements
 * with bound values, and entry descriptions. Values are read through lee, or through exige where a
 * missing key must throw. Statement templates then go through enlaza, which swaps the <%...%>
 * marks for named parameters. The look-ups join several such pieces into one statement, so each
 * piece is numbered after the values already collected, and AnadeCondicion places the filter
 * inside the configured SELECT. Descriptions are display text and skip the binding: descripcion
 * replaces the marks directly.
 */
#include "ledgrid/FicheroEnlace.h"

#include <QDir>
#include <QRegularExpression>

#include "accounting/HechoContable.h"
#include "base/Excepciones.h"
#include "ledgrid/ELedgrid.h"
#include "ledgrid/GeneralConexion.h"
#include "ledgrid/MensajesLedgrid.h"
#include "platform/SecretStore.h"

namespace {

// Given as the default of a read, so a missing key can be told from a key with an empty value. A
// key holding exactly this text counts as missing.
const QString kNoHay = QStringLiteral("<%NOHAY%>");

// The serial counts days from 30 December 1899, so 45292 gives 01/01/2024; the cast drops any
// fraction, the time of day.
QString Fecha(double serial)
{
    // Zero means no date; without this test it would print as 30/12/1899.
    if (serial == 0) return QString();
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(serial)).toString(QStringLiteral("dd/MM/yyyy"));
}

QString Num(int v) { return QString::number(v); }
QString T(const VelTexto255& t) { return LeeTexto255(t); }

// A word of a statement outside parentheses, literals, quoted names and comments.
struct Palabra {
    // Capitals let the clause words be compared exactly, however the statement was typed.
    QString texto; // in capitals
    // Half-open range in the scanned text: fin is the position just after the last character.
    qsizetype inicio, fin;
};

// One pass from left to right that steps over whole literals, quoted names and comments, so
// nothing in them is taken for a clause. "SELECT A FROM (SELECT B FROM C) D" yields SELECT, A,
// FROM and D.
QList<Palabra> PalabrasPrincipales(const QString& sql)
{
    QList<Palabra> r;
    int nivel = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        const QChar sig = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal without its closing quote runs to the end of the text.
            for (++i; i < n; ++i) {
                if (sql.at(i) != c) continue;
                if (i + 1 < n && sql.at(i + 1) == c) { ++i; continue; } // doubled quote
                ++i;
                break;
            }
        } else if (c == QLatin1Char('-') && sig == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && sig == QLatin1Char('*')) {
            const qsizetype f = sql.indexOf(QLatin1String("*/"), i + 2);
            i = f < 0 ? n : f + 2;
        } else if (c == QLatin1Char('(')) {
            ++nivel;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --nivel;
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_') || sql.at(j) == QLatin1Char('$'))) ++j;
            // Words in parentheses are still read whole, to move past them, but not recorded.
            if (nivel == 0) r.append({sql.mid(i, j - i).toUpper(), i, j});
            i = j;
        } else {
            ++i;
        }
    }
    return r;
}

// Adds a condition to the main WHERE of a SELECT: a WHERE of a subquery or a word inside a
// literal does not count, the existing condition keeps its own precedence, and ORDER BY and
// the other closing clauses stay at the end. A union is wrapped as a whole, its condition then
// naming the union's columns.
QString AnadeCondicion(QString sql, const QString& condicion)
{
    // Text is going to be appended, so closing semicolons must go first; trimming in the loop also
    // handles "; ;".
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';'))) sql = sql.chopped(1).trimmed();
    const QList<Palabra> palabras = PalabrasPrincipales(sql);
    // The first FROM of the outer level. The one in EXTRACT(YEAR FROM F) is in parentheses and so
    // is not in the list.
    qsizetype desde = -1;
    for (qsizetype k = 0; k < palabras.size() && desde < 0; ++k)
        if (palabras[k].texto == QLatin1String("FROM")) desde = k;
    // The fallback for statements that cannot be extended in place: the whole text becomes a
    // derived table named X.
    auto envuelve = [&] { return QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") X WHERE ") + condicion; };
    if (desde < 0) return envuelve();
    // Words that can follow the WHERE condition; the new condition has to go before the first of
    // them.
    static const QStringList kCierres = {QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("WINDOW"),
                                         QStringLiteral("PLAN"),  QStringLiteral("ORDER"),  QStringLiteral("ROWS"),
                                         QStringLiteral("OFFSET"), QStringLiteral("FETCH"), QStringLiteral("FOR"),
                                         QStringLiteral("WITH")};
    qsizetype donde = -1, cierre = -1;
    // Starting after FROM keeps column names out of the search. The loop goes on after a closing
    // clause is found, because a UNION may still follow a GROUP BY and then the whole statement
    // must be wrapped.
    for (qsizetype k = desde + 1; k < palabras.size(); ++k) {
        const QString& w = palabras[k].texto;
        if (w == QLatin1String("UNION") || w == QLatin1String("INTERSECT") || w == QLatin1String("EXCEPT")) return envuelve();
        if (w == QLatin1String("WHERE") && donde < 0 && cierre < 0) donde = k;
        else if (cierre < 0 && kCierres.contains(w)) cierre = k;
    }
    // End of the part that can hold the condition: the start of the first closing clause, or the
    // end of the text.
    const qsizetype fin = cierre >= 0 ? palabras[cierre].inicio : sql.size();
    const QString resto = cierre >= 0 ? QLatin1Char(' ') + sql.mid(fin) : QString();
    // With the condition D=3, "SELECT A FROM T WHERE B=1 OR C=2 ORDER BY A" becomes "SELECT A FROM
    // T WHERE (B=1 OR C=2) AND D=3 ORDER BY A". Without the parentheses the AND would bind to C=2
    // alone.
    if (donde >= 0) {
        const qsizetype cuerpo = palabras[donde].fin;
        return sql.left(cuerpo) + QStringLiteral(" (") + sql.mid(cuerpo, fin - cuerpo).trimmed() + QStringLiteral(") AND ") +
               condicion + resto;
    }
    return sql.left(fin).trimmed() + QStringLiteral(" WHERE ") + condicion + resto;
}

} // namespace

const QString& TFicheroEnlace::NoHay() { return kNoHay; }

TFicheroEnlace::TFicheroEnlace(const QString& codEmpresa, const QString& ejercicio)
    : TFicheroEnlace(CarpetaConfiguracion(), codEmpresa, ejercicio)
{
}

TFicheroEnlace::TFicheroEnlace(const QString& carpeta, const QString& codEmpresa, const QString& ejercicio)
    : codEmpresa_(codEmpresa), ejercicio_(ejercicio)
{
    // The company code names a file: it may not leave the folder.
    static const QRegularExpression kMalo(QStringLiteral("[/\\\\\\x00-\\x1f]"));
    // Tested before the path is built, so a refused code never reaches the ini reader. The two dot
    // names hold no separator and need their own test.
    if (codEmpresa.isEmpty() || codEmpresa.contains(kMalo) || codEmpresa == QStringLiteral(".") ||
        codEmpresa == QStringLiteral(".."))
        throw EVelmora(QStringLiteral("El código de empresa \"%1\" no es válido para el fichero de enlace.").arg(codEmpresa));
    ruta_ = QDir(carpeta).filePath(codEmpresa + QStringLiteral(".ini"));
    ini_ = platform::IniFile(ruta_);
}

QString TFicheroEnlace::lee(const QString& seccion, const QString& clave, const QString& defecto) const
{
    return ini_.read(seccion, clave, defecto);
}

QString TFicheroEnlace::exige(const QString& seccion, const QString& clave) const
{
    // Only a missing key throws; an empty value is returned as it is.
    const QString v = lee(seccion, clave, kNoHay);
    if (v == kNoHay)
        throw ELedgrid(QStringLiteral("No se encuentra el valor para %1 en la sección %2 de %3.").arg(clave, seccion, ruta_));
    return v;
}

bool TFicheroEnlace::EnlaceActivo() const
{
    // The link is on unless the value is exactly "0": a missing key, an empty value or any other
    // text leaves it on.
    return lee(QStringLiteral("Config"), QStringLiteral("Enlace"), QStringLiteral("1")) != QStringLiteral("0");
}

std::optional<int> TFicheroEnlace::Dialecto() const
{
    // Missing and wrong are kept apart: no key gives 1, while an empty value, "abc" or "4" gives
    // an empty result that ConectaEnlace reports as an error.
    const QString v = lee(QStringLiteral("ConfigFIB"), QStringLiteral("SQLDialect"), kNoHay);
    if (v == kNoHay) return 1;
    bool ok = false;
    const int d = v.toInt(&ok);
    if (!ok || d < 1 || d > 3) return std::nullopt;
    return d;
}

// The whole job is inside the try, so a wrong dialect, a password that cannot be revealed and a
// failed open all end in the same message box and a null pointer. Callers must test the result.
std::unique_ptr<db::Connection> TFicheroEnlace::ConectaEnlace(const db::ConnectionParams& origen) const
{
    const QString s = QStringLiteral("ConfigFIB");
    try {
        const std::optional<int> dialecto = Dialecto();
        if (!dialecto)
            throw EVelmora(QStringLiteral("El dialecto SQL \"%1\" no es válido: debe ser 1, 2 o 3.")
                               .arg(lee(s, QStringLiteral("SQLDialect"), kNoHay)));
        const QString fichero = lee(s, QStringLiteral("Fichero"), kNoHay);
        const QString usuario = lee(s, QStringLiteral("Usuario"), kNoHay);
        const QString clave = lee(s, QStringLiteral("Contrasenya"), kNoHay);
        // Starts as a copy of the caller's parameters, so whatever is not replaced below stays as
        // in `origen`.
        db::ConnectionParams p = origen;
        p.dialect = *dialecto;
        // "host:path" names a server; a drive letter ("C:\...") does not.
        const qsizetype dos = fichero.indexOf(QLatin1Char(':'));
        // Only a colon from the third character on splits the value: "srv:C:\d\f.fdb" has it at
        // index 3 and gives server "srv" and path "C:\d\f.fdb", while in "C:\d\f.fdb" it is at
        // index 1 and the text stays whole.
        if (dos > 1) {
            p.server = fichero.left(dos);
            p.path = fichero.mid(dos + 1);
        } else {
            // The copy may carry the server of `origen`, which does not apply to a path without a
            // host.
            p.server.clear();
            p.path = fichero;
        }
        // User and password are taken as a pair; if either is missing, the login of `origen`
        // stays, so the two sources are never mixed.
        if (usuario != kNoHay && clave != kNoHay) {
            p.user = usuario;
            p.password = SecretosConfiguracion().reveal(clave, s + QStringLiteral("\\Contrasenya"));
        }
        // Owned from the start, so the connection is released if open throws.
        auto c = std::make_unique<db::Connection>();
        c->open(p);
        return c;
    } catch (const std::exception& e) {
        MsgError(QStringLiteral("Ha ocurrido un error enlazando con el programa de facturación.\r\nRevise el fichero ") + ruta_ +
                 QStringLiteral(".\r\n\r\n") + TextoExcepcion(e));
        return nullptr;
    }
}

// Reads the template once, trying each mark at every position and otherwise copying one character
// while tracking quotes. Values never enter the text, so they are not searched for marks. "E =
// <%EJERCICIO%>" becomes "E = :LNK1", and '<%CODEMPRESA%>-A' becomes '' || :LNK1 || '-A'.
SentenciaEnlace TFicheroEnlace::enlaza(const QString& plantilla, const QList<QPair<QString, QString>>& marcas,
                                       int primerParametro) const
{
    // Dialect 1 takes double quotes for literals as well; in dialect 3 they quote names.
    const bool comillasDobles = Dialecto().value_or(1) == 1;
    SentenciaEnlace r;
    QString& out = r.sql;
    QChar abierta; // quote of the literal or name being read, null outside
    // Raised before use, so the first name carries primerParametro itself. A mark that appears
    // twice gets two names, each with its own entry in valores.
    int n = primerParametro - 1;
    for (qsizetype i = 0; i < plantilla.size();) {
        bool hecho = false;
        for (const auto& m : marcas) {
            if (QStringView(plantilla).mid(i, m.first.size()) != m.first) continue;
            const QString nombre = QStringLiteral("LNK%1").arg(++n);
            // A parameter inside a literal would be plain text, so there the literal has to be
            // closed around it.
            const bool enLiteral = abierta == QLatin1Char('\'') || (abierta == QLatin1Char('"') && comillasDobles);
            if (enLiteral) {
                // Closes the literal, joins the parameter and opens the literal again with the
                // same quote; `abierta` stays set because the scan is still inside it.
                out += abierta + QStringLiteral(" || :") + nombre + QStringLiteral(" || ") + abierta;
                r.valores.append({nombre, db::Value(m.second)});
            } else {
                out += QLatin1Char(':') + nombre;
                // Outside a literal the text NULL stands for a database null; inside one it is
                // bound as ordinary text.
                r.valores.append({nombre, m.second == QStringLiteral("NULL") ? db::Value(db::Null{}) : db::Value(m.second)});
            }
            i += m.first.size();
            hecho = true;
            break;
        }
        if (hecho) continue;
        const QChar ch = plantilla.at(i);
        // A doubled quote closes and opens again.
        if (abierta.isNull() && (ch == QLatin1Char('\'') || ch == QLatin1Char('"'))) abierta = ch;
        else if (ch == abierta) abierta = QChar();
        out += ch;
        ++i;
    }
    return r;
}

// Each group has its own section. A missing key throws ELedgrid, so optional keys should be asked
// for with TieneSQLSubcuenta first.
SentenciaEnlace TFicheroEnlace::SQLSubcuentaEnlace(const QString& grupo, const QString& clave, int primerParametro) const
{
    const QString v = exige(QStringLiteral("SQLSubcuenta ") + grupo, clave);
    return enlaza(v, {{QStringLiteral("<%CODEMPRESA%>"), codEmpresa_}, {QStringLiteral("<%EJERCICIO%>"), ejercicio_}},
                  primerParametro);
}

bool TFicheroEnlace::TieneSQLSubcuenta(const QString& grupo, const QString& clave) const
{
    // A key with an empty value counts as present.
    return lee(QStringLiteral("SQLSubcuenta ") + grupo, clave, kNoHay) != kNoHay;
}

SentenciaEnlace TFicheroEnlace::ConsultaCodigoEnlace(const QString& grupo, const QString& codigoEnlace) const
{
    SentenciaEnlace s = SQLSubcuentaEnlace(grupo, QStringLiteral("Select"));
    // enlaza adds one value per number, so the count gives the last number used: after a Select
    // with LNK1 and LNK2 the expression starts at LNK3 and no name repeats.
    const SentenciaEnlace expr =
        SQLSubcuentaEnlace(grupo, QStringLiteral("CodigoEnlace"), static_cast<int>(s.valores.size()) + 1);
    s.sql = AnadeCondicion(s.sql, QStringLiteral("CAST(") + expr.sql + QStringLiteral(" AS VARCHAR(30)) = :CODIGOENLACE"));
    s.valores += expr.valores;
    s.valores.append({QStringLiteral("CODIGOENLACE"), db::Value(codigoEnlace)});
    return s;
}

SentenciaEnlace TFicheroEnlace::BusquedaCodigoEnlace(const QString& grupo,
                                                     const QList<QPair<QString, QString>>& filtros) const
{
    SentenciaEnlace s = SQLSubcuentaEnlace(grupo, QStringLiteral("Select"));
    // Binds one configured expression and keeps its values at once, so the next call goes on with
    // the numbering. CodigoEnlace can be asked for twice in one search because each call gets
    // fresh names.
    auto expresion = [&](const QString& clave) {
        const SentenciaEnlace e = SQLSubcuentaEnlace(grupo, clave, static_cast<int>(s.valores.size()) + 1);
        s.valores += e.valores;
        return e.sql;
    };
    QStringList condiciones{expresion(QStringLiteral("CodigoEnlace")) + QStringLiteral(" IS NOT NULL")};
    // Counts just the filters in use: with an empty "Descripcion" and a filled "NIFCIF", the
    // latter is FILTRO1.
    int n = 0;
    for (const auto& f : filtros) {
        if (f.second.isEmpty()) continue;
        const QString parametro = QStringLiteral("FILTRO%1").arg(++n);
        // The link code is compared whole, with the same cast as in ConsultaCodigoEnlace, while
        // the other filters look for a part of the text.
        if (f.first.compare(QStringLiteral("CodigoEnlace"), Qt::CaseInsensitive) == 0) {
            condiciones << QStringLiteral("CAST(") + expresion(QStringLiteral("CodigoEnlace")) +
                               QStringLiteral(" AS VARCHAR(30)) = :") + parametro;
            s.valores.append({parametro, db::Value(f.second)});
        } else {
            // The filter's name is the ini key of its expression, so a filled filter without that
            // key in the group's section throws.
            condiciones << QStringLiteral("UPPER(") + expresion(f.first) + QStringLiteral(") CONTAINING :") + parametro;
            s.valores.append({parametro, db::Value(f.second.toUpper())});
        }
    }
    s.sql = AnadeCondicion(s.sql, condiciones.join(QStringLiteral(" AND ")));
    // Added after the conditions because the order has to close the statement. The expression is
    // built only in this branch, so no value is bound for an ordering that is not used.
    if (!s.sql.toUpper().contains(QLatin1String("ORDER BY")))
        s.sql += QStringLiteral(" ORDER BY ") + expresion(QStringLiteral("Descripcion"));
    return s;
}

QStringList TFicheroEnlace::ClavesModificaAsiento(const QString& tipo) const
{
    const QString v = exige(QStringLiteral("SQLModificaAsiento ") + tipo, QStringLiteral("Clave"));
    QStringList lista;
    // The list ends at the first empty piece: "Serie;Numero;" gives two names, and an empty value
    // gives none.
    for (const QString& nombre : v.split(QLatin1Char(';'))) {
        if (nombre.isEmpty()) break;
        lista << nombre;
    }
    return lista;
}

SentenciaEnlace TFicheroEnlace::SentenciaModificaAsiento(const QString& procedeDe, const QString& asiento) const
{
    // The first field of the origin key, the tag that ProcedeDe puts there, selects the section.
    const QString seccion = QStringLiteral("SQLModificaAsiento ") + CampoClave(procedeDe, 1);
    const QString sql = lee(seccion, QStringLiteral("SQL"), kNoHay);
    if (sql == kNoHay)
        throw ELedgrid(QStringLiteral("No se encuentra el valor para SQL  en la sección %1 de %2.").arg(seccion, ruta_));
    QList<QPair<QString, QString>> marcas;
    // Mark n takes field n + 1, as field 1 is the tag: with "FC;A;15", <%1%> is A and <%2%> is 15.
    // The search stops at the first number not found, so the marks must run from 1 without gaps. A
    // mark beyond the last field gets empty text.
    for (int n = 1;; ++n) {
        // The closing %> keeps <%1%> from matching the start of <%12%>.
        const QString m = QStringLiteral("<%") + QString::number(n) + QStringLiteral("%>");
        if (!sql.contains(m)) break;
        marcas.append({m, CampoClave(procedeDe, n + 1)});
    }
    marcas.append({QStringLiteral("<%ASIENTO%>"), asiento});
    marcas.append({QStringLiteral("<%CODEMPRESA%>"), codEmpresa_});
    marcas.append({QStringLiteral("<%EJERCICIO%>"), ejercicio_});
    return enlaza(sql, marcas);
}

// Fields count from 1; a number outside the text's fields gives an empty string instead of
// failing.
QString TFicheroEnlace::CampoClave(const QString& texto, int n)
{
    const QStringList campos = texto.split(QLatin1Char(';'));
    return n >= 1 && n <= campos.size() ? campos.at(n - 1) : QString();
}

QString TFicheroEnlace::ProcedeDe(const QString& tipoClave, const QString& etiqueta, const THechoContable* hecho) const
{
    QString r = etiqueta;
    // The values follow the order of the configured key list, and SentenciaModificaAsiento relies
    // on that order when it numbers its marks. Changing the list changes the meaning of the marks.
    for (const QString& nombre : ClavesModificaAsiento(tipoClave)) r += QLatin1Char(';') + PropValorAsString(hecho, nombre);
    return r;
}

QString TFicheroEnlace::descripcion(const QString& clave, const QString& defecto,
                                    const QList<QPair<QString, QString>>& marcas) const
{
    QString d = lee(QStringLiteral("DescripcionAsiento"), clave, defecto);
    // A mark that is not in the list stays in the text as written.
    for (const auto& m : marcas) d.replace(m.first, m.second, Qt::CaseSensitive);
    return d;
}

QString TFicheroEnlace::DescripcionAsientoFC(const TFacturaCliente& h) const
{
    // The default text applies when the file has no such key. The list also offers <%REFERENCIA%>,
    // unused by the default, for configured texts.
    return descripcion(QStringLiteral("FC"),
                       QStringLiteral("Factura <%SERIE%>/<%NUMERO%> de fecha <%FECHA%> del cliente <%CLIENTENOMBRE%>"),
                       {{QStringLiteral("<%SERIE%>"), T(h.Serie)}, {QStringLiteral("<%NUMERO%>"), Num(h.Numero)},
                        {QStringLiteral("<%FECHA%>"), Fecha(h.Fecha)}, {QStringLiteral("<%REFERENCIA%>"), T(h.Referencia)},
                        {QStringLiteral("<%CLIENTENOMBRE%>"), T(h.ClienteNombre)}});
}

QString TFicheroEnlace::DescripcionAsientoAB(const TFacturaCliente& h) const
{
    // Takes the same record and marks as the FC description; the key and the default text differ.
    return descripcion(QStringLiteral("AB"),
                       QStringLiteral("Fact. abono <%SERIE%>/<%NUMERO%> de fecha <%FECHA%> del cliente <%CLIENTENOMBRE%>"),
                       {{QStringLiteral("<%SERIE%>"), T(h.Serie)}, {QStringLiteral("<%NUMERO%>"), Num(h.Numero)},
                        {QStringLiteral("<%FECHA%>"), Fecha(h.Fecha)}, {QStringLiteral("<%REFERENCIA%>"), T(h.Referencia)},
                        {QStringLiteral("<%CLIENTENOMBRE%>"), T(h.ClienteNombre)}});
}

QString TFicheroEnlace::DescripcionAsientoFP(const TFacturaProveedor& h) const
{
    // The default names the invoice by NumFacProv; Serie and Numero remain available to a
    // configured text.
    return descripcion(QStringLiteral("FP"),
                       QStringLiteral("Factura <%NUMFACPROV%> de fecha <%FECHA%> del proveedor <%PROVEEDORNOMBRE%>"),
                       {{QStringLiteral("<%SERIE%>"), T(h.Serie)}, {QStringLiteral("<%NUMERO%>"), Num(h.Numero)},
                        {QStringLiteral("<%NUMFACPROV%>"), T(h.NumFacProv)}, {QStringLiteral("<%FECHA%>"), Fecha(h.Fecha)},
                        {QStringLiteral("<%REFERENCIA%>"), T(h.Referencia)},
                        {QStringLiteral("<%PROVEEDORNOMBRE%>"), T(h.ProveedorNombre)}});
}

QString TFicheroEnlace::DescripcionAsientoFA(const TFacturaAcreedor& h) const
{
    return descripcion(QStringLiteral("FA"),
                       QStringLiteral("Factura <%NUMFACACRE%> de fecha <%FECHA%> del acreedor <%ACREEDORNOMBRE%>"),
                       {{QStringLiteral("<%SERIE%>"), T(h.Serie)}, {QStringLiteral("<%NUMERO%>"), Num(h.Numero)},
                        {QStringLiteral("<%NUMFACACRE%>"), T(h.NumFacAcre)}, {QStringLiteral("<%FECHA%>"), Fecha(h.Fecha)},
                        {QStringLiteral("<%REFERENCIA%>"), T(h.Referencia)},
                        {QStringLiteral("<%ACREEDORNOMBRE%>"), T(h.AcreedorNombre)}});
}

QString TFicheroEnlace::DescripcionAsientoTE(const TTesoreria& h) const
{
    // One list serves both texts below, so either may use any of these marks.
    const QList<QPair<QString, QString>> marcas = {
        {QStringLiteral("<%CODIGO%>"), Num(h.Codigo)}, {QStringLiteral("<%FECHA%>"), Fecha(h.Fecha)},
        {QStringLiteral("<%VENCIMIENTO%>"), Fecha(h.Vencimiento)}, {QStringLiteral("<%COBROPAGO%>"), T(h.CobroPago)},
        {QStringLiteral("<%BANCONOMBRE%>"), T(h.BancoNombre)},
        {QStringLiteral("<%CONTRAPARTENOMBRE%>"), T(h.ContraparteNombre)},
        {QStringLiteral("<%DETALLEFACTURAS%>"), T(h.DetalleFacturas)}};
    const QString te = descripcion(QStringLiteral("TE"), QStringLiteral("<%COBROPAGO%> fras. <%CONTRAPARTENOMBRE%>"), marcas);
    const QString venc = descripcion(QStringLiteral("TEVencimiento"), QString(), marcas);
    // The due-date text is added only when there is a due date and it differs from the entry's
    // date: with Fecha 45292, a Vencimiento of 0 or 45292 gives the first text alone and 45323
    // gives both.
    if (h.Vencimiento > 0 && h.Vencimiento != h.Fecha) return te + QLatin1Char(' ') + venc;
    return te;
}

QString TFicheroEnlace::DescripcionAsientoRE(const TRemesa& h) const
{
    // <%FECHA%> is the charge date here, FechaCargo.
    return descripcion(QStringLiteral("RE"),
                       QStringLiteral("Remesa <%CODIGO%> de <%COBROPAGO%> fras. de <%CONTRAPARTESNOMBRE%>"),
                       {{QStringLiteral("<%CODIGO%>"), Num(h.Codigo)}, {QStringLiteral("<%FECHA%>"), Fecha(h.FechaCargo)},
                        {QStringLiteral("<%COBROPAGO%>"), T(h.CobroPago)}, {QStringLiteral("<%BANCONOMBRE%>"), T(h.BancoNombre)},
                        {QStringLiteral("<%CONTRAPARTESNOMBRE%>"), T(h.ContrapartesNombre)}});
}
