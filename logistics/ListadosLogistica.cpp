/*
 * Builds, opens and prints a listing of logistics files and their packages. Two queries share one
 * WHERE condition and one set of parameters, so both cover the same files; they differ in their
 * columns and in the sorts they can follow. The module keeps a single read-committed transaction
 * for its lifetime, and its record sets are read through it. A listing has to be composed before
 * it is printed, because printing only hands the two open record sets to the engine together with
 * the title and the chosen template.
 */
#include "logistics/ListadosLogistica.h"

#include <QLocale>

#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace logistics {

namespace {

// Sort name -> columns; whether the sort is on the file's own columns.
struct Orden {
    const char* nombre;
    const char* columnas;
    // True when the columns belong to L alone and so exist in both queries; false when they need
    // LB, which only the packages query joins.
    bool delFichero;
};
// The names serve both as the choices offered and as the lookup keys. The column text goes into
// the SQL as it stands, so a sort can only come from this table and never from the caller's text.
const Orden kOrdenes[] = {
    {"Cliente", "L.CLIENTE", true},
    {"Codigo", "L.ANO, L.CODIGO", true},
    {"Fecha Entrada", "L.FECHAENTRADA, L.HORAENTRADA", true},
    {"Fecha Salida", "L.FECHASALIDA, L.HORASALIDA", true},
    {"Ref. Cliente", "LB.REFCLIENTE", false},
    {"Ubicacion", "LB.ALMACEN, LB.SECTOR, LB.CALLE, LB.ESTANTERIA, LB.FILA", false},
};

// An empty name means no sort and gives null; an unknown one throws. The pointer leads into the
// constant table, so nobody has to free it.
const Orden* orden(const QString& nombre)
{
    if (nombre.isEmpty()) return nullptr;
    for (const Orden& o : kOrdenes)
        if (nombre == QString::fromUtf8(o.nombre)) return &o;
    throw EVelmora(QStringLiteral("Criterio de ordenación desconocido: ") + nombre);
}

QString fechaCorta(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

// Customers may be kept under another company: with EmpresaClientesEmpresa at 4 they are looked up
// in company 4, with 0 in the company itself.
int empresaClientes(const TAjustesEmpresa& a) { return a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo; }

} // namespace

QStringList CriteriosOrdenLogistica()
{
    QStringList l;
    for (const Orden& o : kOrdenes) l << QString::fromUtf8(o.nombre);
    return l;
}

QString TituloListadoLogistica(const QString& tipo, const QString& filtro, const QDate& desde, const QDate& hasta,
                               const QDate& dia, const QString& nombreCliente)
{
    QString t = QStringLiteral("Bultos");
    if (filtro == kFiltroFechaEntrada)
        t += QStringLiteral(" con fecha entrada entre ") + fechaCorta(desde) + QStringLiteral(" y ") + fechaCorta(hasta);
    else if (filtro == kFiltroFechaSalida)
        t += QStringLiteral(" con fecha salida entre ") + fechaCorta(desde) + QStringLiteral(" y ") + fechaCorta(hasta);
    else if (filtro == kFiltroStockDia)
        t += QStringLiteral(" EN STOCK el dia") + fechaCorta(dia);
    else if (filtro == kFiltroStockResumen)
        t += QStringLiteral(" EN STOCK los dias ") + fechaCorta(desde) + QStringLiteral(" y ") + fechaCorta(hasta);
    // The customer is added after whatever the filter wrote, so it combines with each of them.
    if (tipo == kListadoCliente) t += QStringLiteral(" del CLIENTE ") + nombreCliente;
    return t;
}

// The templates are read at once, so the caller can offer them before any listing is composed; the
// files and packages stay closed until then.
TDMLogisticaListados::TDMLogisticaListados(db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : conexion_(&conexion), ajustes_(&ajustes),
      transaccion_(std::make_unique<db::Transaction>(conexion, db::Isolation::ReadCommitted))
{
    informes_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NOMBRE, RUTA, COPIAS, PORDEFECTO FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND "
        "TIPO = :TIPO AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"));
    informes_.setParam(QStringLiteral("EMPRESA"), ajustes.EmpresaCodigo);
    informes_.setParam(QStringLiteral("TIPO"), kTipoInformeListadoLogistica);
    informes_.open(*transaccion_);
}

TDMLogisticaListados::~TDMLogisticaListados()
{
    // The sets are closed while the transaction they were opened in still exists.
    bultos_.close();
    ficheros_.close();
    informes_.close();
}

void TDMLogisticaListados::ComponConsultaListadoLogistica(const QString& tipo, const QString& filtro, const QString& orden1,
                                                          const QString& orden2, const QString& cliente, const QDate& desde,
                                                          const QDate& hasta, const QDate& diaStock)
{
    // All the checks, the sort names included, come before the current sets are closed, so a
    // refused request leaves the previous listing open.
    if (tipo != kListadoCliente && tipo != kListadoTodos)
        throw EVelmora(QStringLiteral("Tipo de listado desconocido: ") + tipo);
    QString condicion = QStringLiteral("L.EMPRESA = :EMPRESA");
    bool ok = false;
    // The code is converted for both types but only checked and used for a customer's listing;
    // otherwise its text is ignored.
    const int codigoCliente = cliente.trimmed().toInt(&ok);
    if (tipo == kListadoCliente) {
        if (!ok || codigoCliente <= 0) throw EVelmora(QStringLiteral("Debe indicar el cliente del listado."));
        condicion += QStringLiteral(" AND L.CLIENTE = :CLIENTE");
    }
    if (filtro == kFiltroFechaEntrada)
        condicion += QStringLiteral(" AND L.FECHAENTRADA BETWEEN :DESDE AND :HASTA");
    else if (filtro == kFiltroFechaSalida)
        condicion += QStringLiteral(" AND L.FECHASALIDA BETWEEN :DESDE AND :HASTA");
    else if (filtro == kFiltroStockDia)
        condicion += QStringLiteral(" AND L.FECHAENTRADA <= :DIA AND (L.FECHASALIDA IS NULL OR L.FECHASALIDA > :DIA)");
    else if (filtro != kFiltroStockResumen)
        throw EVelmora(QStringLiteral("Filtro de listado desconocido: ") + filtro);

    const Orden* o1 = orden(orden1);
    const Orden* o2 = orden(orden2);
    // The files are sorted only on their own columns, the packages by both sorts.
    QStringList ordenFicheros, ordenBultos;
    // The second sort counts for the files only when the first one does too. With "Ref. Cliente"
    // then "Codigo" the files get no ORDER BY, while the packages are sorted by LB.REFCLIENTE,
    // L.ANO, L.CODIGO and then the closing key.
    if (o1 && o1->delFichero) {
        ordenFicheros << QString::fromUtf8(o1->columnas);
        if (o2 && o2->delFichero) ordenFicheros << QString::fromUtf8(o2->columnas);
    }
    for (const Orden* o : {o1, o2})
        if (o) ordenBultos << QString::fromUtf8(o->columnas);
    // The file key and the line come last, so packages that tie on the chosen sorts keep a fixed
    // order.
    ordenBultos << QStringLiteral("L.ANO, L.CODIGO, LB.LINEA");

    // Sets just the parameters that the SQL text names for this type and filter. The tests here
    // must stay in step with those that build the condition; a new filter needs a branch in both
    // places.
    const auto parametros = [&](db::RecordSet& r) {
        r.setParam(QStringLiteral("EMPRESA"), ajustes_->EmpresaCodigo);
        r.setParam(QStringLiteral("EMPRESACLIENTES"), empresaClientes(*ajustes_));
        if (tipo == kListadoCliente) r.setParam(QStringLiteral("CLIENTE"), codigoCliente);
        if (filtro == kFiltroFechaEntrada || filtro == kFiltroFechaSalida) {
            r.setParam(QStringLiteral("DESDE"), desde);
            r.setParam(QStringLiteral("HASTA"), hasta);
        } else if (filtro == kFiltroStockDia) {
            r.setParam(QStringLiteral("DIA"), diaStock);
        }
    };

    bultos_.close();
    ficheros_.close();
    ficheros_.setSelectSql(QStringLiteral(
        "SELECT L.*, COALESCE(C.NOMBRE, '') AS NOMCLIENTE FROM LOGISTICA L "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = L.CLIENTE WHERE ") + condicion +
        (ordenFicheros.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + ordenFicheros.join(QStringLiteral(", "))));
    parametros(ficheros_);
    ficheros_.open(*transaccion_);

    // The key columns of the package are repeated under the suffix _1 beside those of the file.
    // UBICACION joins the warehouse, a dash and the other four parts without separators: warehouse
    // 1, sector A, aisle 2, rack 3 and row 4 give "1-A234". Customer and warehouse are left
    // joined, so a missing one gives an empty name and does not drop the package.
    bultos_.setSelectSql(QStringLiteral(
        "SELECT L.EMPRESA, L.ANO, L.CODIGO, L.FECHAENTRADA, L.HORAENTRADA, L.FECHASALIDA, L.HORASALIDA, L.CLIENTE, "
        "L.OBSERVACIONES, L.PRECIOENTRADA, L.PRECIOENTRADATIPO, L.PRECIOENTRADATOTAL, L.PRECIOSALIDA, "
        "L.PRECIOSALIDATIPO, L.PRECIOSALIDATOTAL, L.DIASFACTURADOS, LB.EMPRESA AS EMPRESA_1, LB.ANO AS ANO_1, "
        "LB.CODIGO AS CODIGO_1, LB.LINEA, LB.DESCRIPCION, LB.CANTIDAD, LB.IMPORTE, LB.VOLUMEN, LB.PESO, LB.ALMACEN, "
        "LB.SECTOR, LB.CALLE, LB.ESTANTERIA, LB.FILA, LB.REFCLIENTE, LB.ALBARAN, LB.FORMATO, LB.PRECIOTIPO, LB.TOTAL, "
        "COALESCE(C.NOMBRE, '') AS NOMCLIENTE, COALESCE(A.NOMBRE, '') AS NOMALMACEN, "
        "CAST(LB.ALMACEN || '-' || COALESCE(LB.SECTOR, '') || COALESCE(LB.CALLE, '') || COALESCE(LB.ESTANTERIA, '') || "
        "COALESCE(LB.FILA, '') AS VARCHAR(52)) AS UBICACION "
        "FROM LOGISTICABULTOS LB JOIN LOGISTICA L ON L.EMPRESA = LB.EMPRESA AND L.ANO = LB.ANO AND L.CODIGO = LB.CODIGO "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = L.CLIENTE "
        "LEFT JOIN ALMACENES A ON A.EMPRESA = LB.EMPRESA AND A.CODIGO = LB.ALMACEN WHERE ") + condicion +
        QStringLiteral(" ORDER BY ") + ordenBultos.join(QStringLiteral(", ")));
    parametros(bultos_);
    bultos_.open(*transaccion_);
}

// The template is read again by its code, within the company, so a code that is not there throws
// before anything is printed.
void TDMLogisticaListados::Imprime(int informe, const QString& titulo, TVelOutputPrinter salida, int zoom)
{
    db::Query q(*transaccion_, QStringLiteral("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), ajustes_->EmpresaCodigo).bind(QStringLiteral("CODIGO"), informe);
    q.execute();
    if (!q.next()) throw EVelmora(QStringLiteral("No existe el formato de listado elegido."));
    const QString ruta = q["RUTA"].asString();
    // At least one copy is printed: null, 0 and negative values give 1, and 3 stays 3.
    const int copias = q["COPIAS"].isNull() ? 1 : std::max(1, q["COPIAS"].asInt());
    q.close();
    TVelMultiprint impresora;
    impresora.SetConnection(conexion_);
    impresora.Empresa = ajustes_->EmpresaCodigo;
    impresora.Copies = copias;
    impresora.ZoomFactor = zoom;
    impresora.OutputPrinter = salida;
    impresora.ContactSearchDefault = QStringLiteral("clientes");
    // The engine gets the addresses of the module's own sets, so they must not be composed again
    // or closed while it prints.
    impresora.SetDataset(QStringLiteral("ListadoLogistica"), &ficheros_);
    impresora.SetDataset(QStringLiteral("ListadoLogisticaBultos"), &bultos_);
    impresora.SetReportParam(QStringLiteral("PTextoDescripcionListado"), titulo);
    impresora.SetReportFile(ruta);
    impresora.Print();
}

} // namespace logistics
