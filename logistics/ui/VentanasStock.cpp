#include "logistics/ui/VentanasStock.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "logistics/Logistica.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace logistics {

namespace {

int empresaClientes(const TAjustesEmpresa& a) { return a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo; }

} // namespace

TfrmLogisticaPrincipal::TfrmLogisticaPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent),
      filtrarFecha(new QCheckBox(QStringLiteral("Filtrar Fecha de Entrada"), this)),
      desde(new QDateEdit(QDate::currentDate().addDays(-5), this)),
      hasta(new QDateEdit(QDate::currentDate(), this)),
      sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmLogisticaPrincipal"));
    setWindowTitle(QStringLiteral("Logistica"));
    filtrarFecha->setObjectName(QStringLiteral("chkFiltrarFecha"));
    filtrarFecha->setChecked(true);
    for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(filtrarFecha);
    filtros->addWidget(desde);
    filtros->addWidget(hasta);
    filtros->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    bultos_.setSelectSql(QStringLiteral(
        "SELECT L.ANO, L.CODIGO, LB.LINEA, LB.REFCLIENTE, L.FECHAENTRADA, L.HORAENTRADA, L.FECHASALIDA, L.HORASALIDA, "
        "CAST(LB.ALMACEN || '-' || COALESCE(LB.SECTOR, '') || COALESCE(LB.CALLE, '') || COALESCE(LB.ESTANTERIA, '') || "
        "COALESCE(LB.FILA, '') AS VARCHAR(52)) AS UBICACION, LB.DESCRIPCION, L.CLIENTE, LB.FORMATO, "
        "COALESCE(C.NOMBRE, '') AS NOMCLIENTE, LB.CANTIDAD, LB.IMPORTE, LB.VOLUMEN, LB.PESO, "
        "COALESCE(A.NOMBRE, '') AS NOMALMACEN, LB.SECTOR, LB.CALLE, LB.ESTANTERIA, LB.FILA, LB.ALBARAN "
        "FROM LOGISTICABULTOS LB LEFT JOIN LOGISTICA L ON L.EMPRESA = LB.EMPRESA AND L.ANO = LB.ANO AND L.CODIGO = LB.CODIGO "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = L.CLIENTE "
        "LEFT JOIN ALMACENES A ON A.EMPRESA = LB.EMPRESA AND A.CODIGO = LB.ALMACEN "
        "WHERE LB.EMPRESA = :EMPRESA AND CAST(L.FECHAENTRADA AS DATE) BETWEEN COALESCE(:FECHADESDE, CAST('0001-01-01' AS DATE)) "
        "AND COALESCE(:FECHAHASTA, CAST('9999-12-31' AS DATE)) ORDER BY L.CODIGO, LB.LINEA"));
    bultos_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    bultos_.setParam(QStringLiteral("EMPRESACLIENTES"), empresaClientes(sesion.Empresa()));
    RefrescarRejilla();
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"ANO", "Año"}, {"CODIGO", "Codigo"}, {"REFCLIENTE", "Ref. Cliente"}, {"FECHAENTRADA", "Fecha Entrada"},
        {"HORAENTRADA", "Hora Entrada"}, {"FECHASALIDA", "Fecha Salida"}, {"HORASALIDA", "Hora Salida"},
        {"DESCRIPCION", "Descripción"}, {"CLIENTE", "Cod Cliente"}, {"NOMCLIENTE", "Nombre Cliente"},
        {"CANTIDAD", "Cantidad"}, {"IMPORTE", "Importe"}, {"VOLUMEN", "Volumen"}, {"PESO", "Peso"},
        {"NOMALMACEN", "Almacen"}, {"SECTOR", "Sector"}, {"CALLE", "Calle"}, {"ESTANTERIA", "Estanteria"},
        {"FILA", "Fila"}, {"ALBARAN", "Albaran"}};
    for (const auto& t : titulos) bultos_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
    setRecords(&bultos_, {QStringLiteral("ANO"), QStringLiteral("CODIGO"), QStringLiteral("LINEA")});
    for (const char* oculto : {"LINEA", "HORAENTRADA", "HORASALIDA"})
        grid()->setColumnHidden(grid()->columnOf(QString::fromUtf8(oculto)), true);
    // The file window is not available yet.
    nuevo->setVisible(false);
    modificar->setVisible(false);
    const auto refresca = [this] { RefrescarRejilla(); };
    connect(filtrarFecha, &QCheckBox::toggled, this, refresca);
    connect(desde, &QDateEdit::editingFinished, this, refresca);
    connect(hasta, &QDateEdit::editingFinished, this, refresca);
}

void TfrmLogisticaPrincipal::RefrescarRejilla()
{
    const bool filtra = filtrarFecha->isChecked();
    bultos_.setParam(QStringLiteral("FECHADESDE"), filtra ? QVariant(desde->date()) : QVariant());
    bultos_.setParam(QStringLiteral("FECHAHASTA"), filtra ? QVariant(hasta->date()) : QVariant());
    if (!records()) bultos_.open(sesion_->Conexion());
    else refresh();
}

void TfrmLogisticaPrincipal::deleteRecord(const QVariantMap& key)
{
    try {
        TDMLogistica dm(sesion_->Conexion(), sesion_->Empresa());
        if (!dm.Eliminar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("CODIGO")).toInt())) return;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    refresh();
}

TfrmLogisticaBultosEnStock::TfrmLogisticaBultosEnStock(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmLogisticaBultosEnStock"));
    setWindowTitle(QStringLiteral("Bultos en Stock"));
    lineas_.setSelectSql(QStringLiteral(
        "SELECT L.EMPRESA, L.CODIGO, L.CANTIDADPENDIENTESALIDA, L.DESCRIPCION, L.ORDEN, L.ANOENTRADA, L.SERIEENTRADA, "
        "L.CODIGOENTRADA, L.CANTIDAD, L.IMPORTE, L.TOTAL, L.VOLUMEN, L.PESO, L.M2, L.ALMACEN, L.SECTOR, L.CALLE, "
        "L.ESTANTERIA, L.FILA, L.REFCLIENTE, L.FORMATO, L.ALBARANCLIENTE, L.PRECIOTIPO, LAE.FECHA, LAE.CLIENTECODIGO "
        "FROM LOGISTICAALBENTRADALINEAS L JOIN LOGISTICAALBENTRADA LAE ON LAE.EMPRESA = L.EMPRESA AND "
        "LAE.ANO = L.ANOENTRADA AND LAE.SERIE = L.SERIEENTRADA AND LAE.CODIGO = L.CODIGOENTRADA "
        "WHERE L.EMPRESA = :EMPRESA AND L.CANTIDADPENDIENTESALIDA > 0 ORDER BY LAE.FECHA, L.CODIGOENTRADA, L.ORDEN"));
    lineas_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lineas_.open(sesion.Conexion());
    lineas_.setLabel(QStringLiteral("CANTIDADPENDIENTESALIDA"), QStringLiteral("Stock"));
    lineas_.setLabel(QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción"));
    lineas_.setLabel(QStringLiteral("ORDEN"), QStringLiteral("Orden"));
    lineas_.setLabel(QStringLiteral("ANOENTRADA"), QStringLiteral("Ano Entrada"));
    setRecords(&lineas_, {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    nuevo->setVisible(false);
    modificar->setVisible(false);
    eliminar->setVisible(false);
}

TfrmLogisticaPrincipal* AbreLogistica(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmLogisticaPrincipal>(QStringLiteral("frmLogisticaPrincipal"), [&] {
        auto* w = new TfrmLogisticaPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TfrmLogisticaBultosEnStock* AbreBultosEnStock(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmLogisticaBultosEnStock>(QStringLiteral("frmLogisticaBultosEnStock"), [&] {
        auto* w = new TfrmLogisticaBultosEnStock(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

} // namespace logistics
