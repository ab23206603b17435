/*
 * Builds the SQL for the searches of forwarding files and declarations, and opens and prints the
 * forwarding listings. The two search functions touch no database: they return a statement and its
 * values, and add a condition and its parameter together so that both always match. What the user
 * types travels only as bound values; just fixed column and parameter names are written into the
 * SQL. The listings live in two record sets that ComponConsultaListadoTransitario opens and
 * Imprime hands to the report, so composing comes before printing.
 */
#include "logistics/TransitarioListados.h"

#include <QLocale>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/Empresa.h"
#include "output/ImpresionModelo.h"
#include "output/VelMultiprint.h"

namespace logistics {

namespace {

// Wraps the text for LIKE so that it matches anywhere in the column: "123" becomes "%123%". A % or
// _ typed by the user keeps its wildcard meaning.
QString contiene(const QString& texto) { return QLatin1Char('%') + texto + QLatin1Char('%'); }

} // namespace

// Customers are looked up under their own company number, because the catalogue in use may belong
// to another company. The left joins keep a file whose customer, intermediary or shipping line is
// not found, and its name then comes back as an empty text rather than null.
TConsulta ConsultaBusquedaTransitario(int empresa, int empresaClientes, const TBusquedaTransitario& b)
{
    TConsulta c;
    // T.NAVIERA holds the shipping line's code as text, so the catalogue's code is cast to text.
    // Casting the file's side to a number instead would fail on a value that is not numeric.
    c.sql = QStringLiteral(
        "SELECT T.*, COALESCE(C.NOMBRE, '') AS NOMCLIENTE, COALESCE(I.NOMBRE, '') AS NOMINTERMEDIARIO, "
        "COALESCE(N.NOMBRE, '') AS NOMNAVIERA FROM TRANSITARIO T "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = T.CLIENTE "
        "LEFT JOIN INTERMEDIARIOS I ON I.EMPRESA = T.EMPRESA AND I.CODIGO = T.INTERMEDIARIO "
        "LEFT JOIN NAVIERAS N ON N.EMPRESA = T.EMPRESA AND CAST(N.CODIGO AS VARCHAR(250)) = T.NAVIERA "
        "WHERE T.EMPRESA = :EMPRESA");
    c.parametros.insert(QStringLiteral("EMPRESA"), empresa);
    c.parametros.insert(QStringLiteral("EMPRESACLIENTES"), empresaClientes);
    // Searches the file's other concepts with EXISTS rather than a join, so a file with three
    // matching lines is still listed once. Each criterion gets its own EXISTS: a plate on one line
    // and a container on another satisfy both.
    const auto varios = [&](const QString& columna, const QString& parametro, const QString& valor) {
        if (valor.trimmed().isEmpty()) return;
        c.sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM TRANSITARIOVARIOS TV WHERE TV.EMPRESA = T.EMPRESA AND "
                                "TV.TRANSITARIOANO = T.ANO AND TV.TRANSITARIOCODIGO = T.CODIGO AND TV.%1 LIKE :%2)")
                     .arg(columna, parametro);
        c.parametros.insert(parametro, contiene(valor.trimmed()));
    };
    varios(QStringLiteral("MATRICULACAMION"), QStringLiteral("MATRICULA"), b.Matricula);
    varios(QStringLiteral("CONTENEDOR"), QStringLiteral("CONTENEDOR"), b.Contenedor);
    varios(QStringLiteral("CHASIS"), QStringLiteral("CHASIS"), b.Chasis);
    if (!b.Ano.trimmed().isEmpty()) {
        c.sql += QStringLiteral(" AND T.ANO = :ANO");
        c.parametros.insert(QStringLiteral("ANO"), b.Ano.trimmed());
    }
    if (b.Codigo > 0) {
        c.sql += QStringLiteral(" AND T.CODIGO = :CODIGO");
        c.parametros.insert(QStringLiteral("CODIGO"), b.Codigo);
    }
    if (b.Fecha.isValid()) {
        c.sql += QStringLiteral(" AND T.FECHA = :FECHA");
        c.parametros.insert(QStringLiteral("FECHA"), b.Fecha);
    }
    if (b.Cliente > 0) {
        c.sql += QStringLiteral(" AND T.CLIENTE = :CLIENTE");
        c.parametros.insert(QStringLiteral("CLIENTE"), b.Cliente);
    }
    // The column name doubles as the parameter name, since arg replaces both %1 at once: "BUQUE"
    // gives " AND T.BUQUE LIKE :BUQUE". NAVIERA is compared with what the file stores, the code,
    // and not with the joined name.
    const struct { const char* columna; const QString* valor; } textos[] = {
        {"NAVIERA", &b.Naviera}, {"DESTINO", &b.Destino}, {"BUQUE", &b.Buque}};
    for (const auto& t : textos) {
        if (t.valor->trimmed().isEmpty()) continue;
        const QString col = QString::fromLatin1(t.columna);
        c.sql += QStringLiteral(" AND T.%1 LIKE :%1").arg(col);
        c.parametros.insert(col, contiene(t.valor->trimmed()));
    }
    c.sql += QStringLiteral(" ORDER BY T.ANO, T.CODIGO");
    return c;
}

// Follows the same pattern on a single table, where every criterion is a column of the declaration
// itself. With no criteria it returns all the company's declarations.
TConsulta ConsultaBusquedaDuas(int empresa, const TBusquedaDua& b)
{
    TConsulta c;
    c.sql = QStringLiteral("SELECT * FROM DUAS WHERE EMPRESA = :EMPRESA");
    c.parametros.insert(QStringLiteral("EMPRESA"), empresa);
    if (!b.Ano.trimmed().isEmpty()) {
        c.sql += QStringLiteral(" AND ANO = :ANO");
        c.parametros.insert(QStringLiteral("ANO"), b.Ano.trimmed());
    }
    if (b.Codigo > 0) {
        c.sql += QStringLiteral(" AND CODIGO = :CODIGO");
        c.parametros.insert(QStringLiteral("CODIGO"), b.Codigo);
    }
    if (b.Fecha.isValid()) {
        c.sql += QStringLiteral(" AND FECHA = :FECHA");
        c.parametros.insert(QStringLiteral("FECHA"), b.Fecha);
    }
    if (b.Cliente > 0) {
        c.sql += QStringLiteral(" AND CLIENTE = :CLIENTE");
        c.parametros.insert(QStringLiteral("CLIENTE"), b.Cliente);
    }
    if (b.Exportador > 0) {
        c.sql += QStringLiteral(" AND EXPORTADOR = :EXPORTADOR");
        c.parametros.insert(QStringLiteral("EXPORTADOR"), b.Exportador);
    }
    const struct { const char* columna; const QString* valor; } textos[] = {
        {"DESTINATARIO", &b.Destinatario}, {"CONTENEDOR", &b.Contenedor}, {"BUQUE", &b.Buque}, {"NAVIERA", &b.Naviera}, {"DUA", &b.Dua}};
    for (const auto& t : textos) {
        if (t.valor->trimmed().isEmpty()) continue;
        const QString col = QString::fromLatin1(t.columna);
        c.sql += QStringLiteral(" AND %1 LIKE :%1").arg(col);
        c.parametros.insert(col, contiene(t.valor->trimmed()));
    }
    c.sql += QStringLiteral(" ORDER BY ANO, CODIGO");
    return c;
}

// Only the addresses are kept, so the connection and the settings must outlive this object.
TDMTransitarioListados::TDMTransitarioListados(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes)
{
}

// The type is compared in upper case, so "Cliente" and "CLIENTE" are the same. Both checks run
// before either set is closed, so a refused request leaves the previous listing as it was.
void TDMTransitarioListados::ComponConsultaListadoTransitario(const QString& tipo, const QDate& desde, const QDate& hasta,
                                                               int codigo, const QString& criterio1, const QString& criterio2)
{
    const QString clase = tipo.toUpper();
    const bool porCliente = clase == QLatin1String("CLIENTE");
    if (!porCliente && clase != QLatin1String("INTERMEDIARIO"))
        throw EVelmora(QStringLiteral("Tipo de listado desconocido."));
    if (codigo <= 0)
        throw EVelmora(porCliente ? QStringLiteral("Debe indicar el cliente.") : QStringLiteral("Debe indicar el intermediario."));
    // The same condition goes into both statements; it relies on each of them calling TRANSITARIO
    // T.
    const QString filtro = porCliente ? QStringLiteral("T.CLIENTE = :CODIGO") : QStringLiteral("T.INTERMEDIARIO = :CODIGO");
    QString orden;
    // Unlike the type, the criterion must be written exactly "Fecha". With any other value there
    // is no ORDER BY and the order of the rows is not defined.
    if (criterio1 == QLatin1String("Fecha")) {
        orden = QStringLiteral(" ORDER BY T.FECHA");
        if (criterio2 == QLatin1String("Fecha")) orden += QStringLiteral(", T.FECHA");
    }
    // A company with no customers' company set (0) uses its own customers.
    const int empresaClientes = ajustes_->EmpresaClientesEmpresa > 0 ? ajustes_->EmpresaClientesEmpresa : ajustes_->EmpresaCodigo;
    listado_.close();
    listado_.setSelectSql(QStringLiteral(
        "SELECT T.*, C.RAZONSOCIAL AS CLIENTENOMBRE, N.RAZONSOCIAL AS NAVIERANOMBRE, I.RAZONSOCIAL AS INTERMEDIARIONOMBRE "
        "FROM TRANSITARIO T LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = T.CLIENTE "
        "LEFT JOIN NAVIERAS N ON N.EMPRESA = T.EMPRESA AND CAST(N.CODIGO AS VARCHAR(250)) = T.NAVIERA "
        "LEFT JOIN INTERMEDIARIOS I ON I.EMPRESA = T.EMPRESA AND I.CODIGO = T.INTERMEDIARIO "
        "WHERE T.EMPRESA = :EMPRESA AND ") + filtro + QStringLiteral(" AND T.FECHA BETWEEN :FECHADESDE AND :FECHAHASTA") + orden);
    // Only the truck shipments of the files that match.
    camiones_.close();
    // The filter stands in the ON of an inner join, where it removes rows just as a WHERE would.
    // The shipping line is a left join, so a shipment without one stays.
    camiones_.setSelectSql(QStringLiteral(
        "SELECT TV.*, T.*, N.RAZONSOCIAL AS NAVIERANOMBRE FROM TRANSITARIOVARIOS TV "
        "JOIN TRANSITARIO T ON T.EMPRESA = TV.EMPRESA AND T.ANO = TV.TRANSITARIOANO AND T.CODIGO = TV.TRANSITARIOCODIGO AND ") +
        filtro + (porCliente ? QStringLiteral(" AND T.FECHA BETWEEN :FECHADESDE AND :FECHAHASTA") : QString()) +
        QStringLiteral(" LEFT JOIN NAVIERAS N ON N.EMPRESA = T.EMPRESA AND CAST(N.CODIGO AS VARCHAR(250)) = T.NAVIERA "
                       "WHERE TV.EMPRESA = :EMPRESA AND TV.TIPO = 'ENVIO CAMION'") + orden);
    for (db::RecordSet* r : {&listado_, &camiones_}) {
        r->setParam(QStringLiteral("EMPRESA"), ajustes_->EmpresaCodigo);
        r->setParam(QStringLiteral("CODIGO"), codigo);
        r->setParam(QStringLiteral("FECHADESDE"), desde);
        r->setParam(QStringLiteral("FECHAHASTA"), hasta);
    }
    // Set apart from the loop because only the first statement joins the customers and has this
    // parameter.
    listado_.setParam(QStringLiteral("EMPRESACLIENTES"), empresaClientes);
    const int decimales = ajustes_->DecMostrar;
    // The lambda is stored in the set and runs after this method has returned, so it captures the
    // decimals by value. A null total shows as an empty text, not as 0.
    camiones_.onGetText(QStringLiteral("TOTAL"), [decimales](const db::RecordSet&, const QVariant& v) {
        return v.isValid() && !v.isNull() ? FormateaImporte(v.value<Currency>(), FormatoFlotante::Numero, decimales) : QString();
    });
    listado_.open(*conexion_);
    camiones_.open(*conexion_);
}

// Checks nothing: any type other than the customer's reads as an intermediary. The dates take the
// short format of the default locale.
QString TDMTransitarioListados::Descripcion(const QString& tipo, const QDate& desde, const QDate& hasta, const QString& nombre)
{
    const bool porCliente = tipo.toUpper() == QLatin1String("CLIENTE");
    return QStringLiteral("Gestiones entre ") + QLocale().toString(desde, QLocale::ShortFormat) + QStringLiteral(" y ") +
           QLocale().toString(hasta, QLocale::ShortFormat) +
           (porCliente ? QStringLiteral(" para el cliente ") : QStringLiteral(" para el intermediario ")) + nombre;
}

// The report receives pointers to the two sets, which have to be open by now, under the names it
// knows them by.
bool TDMTransitarioListados::Imprime(const PedidoImpresion& pedido, const QString& descripcion)
{
    TVelMultiprint impresora;
    impresora.SetConnection(conexion_);
    impresora.Empresa = ajustes_->EmpresaCodigo;
    impresora.SetDataset(QStringLiteral("TransitarioListado"), &listado_);
    impresora.SetDataset(QStringLiteral("TransitarioConVariosCamion"), &camiones_);
    impresora.SetReportParam(QStringLiteral("PTextoDescripcionListado"), descripcion);
    // The request is copied so that its kind can be forced to this listing's without changing the
    // caller's.
    PedidoImpresion p = pedido;
    p.codigoTipo = kTipoInformeTransitario;
    return ImprimeConModelo(impresora, *conexion_, ajustes_->EmpresaCodigo, p);
}

} // namespace logistics
