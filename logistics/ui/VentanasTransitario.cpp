#include "logistics/ui/VentanasTransitario.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "output/ImpresionModelo.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "logistics/ui/AyudasTransitario.h"
#include "logistics/ui/TransitarioFacturar.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/DModFacturas.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

using namespace transitario;

// ---- exporters ----

TfrmExportadores::TfrmExportadores(TDModCatalogo& modulo, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmExportadores"));
    setWindowTitle(QStringLiteral("Exportador"));
    setModule(&modulo);
    unsavedQuestion = QStringLiteral("¿Esta seguro de querer cancelar?. Perderá las últimas actualizaciones");
    refusedPrefix = QStringLiteral("El campo\r\n");
    QLineEdit* codigo = addText(QStringLiteral("Codigo:"), QStringLiteral("CODIGO"));
    codigo->setReadOnly(true);
    addText(QStringLiteral("N.I.F/C.I.F:"), QStringLiteral("NIF"), 12);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    razonSocial = addText(QStringLiteral("Razon Social:"), QStringLiteral("RAZONSOCIAL"), 250);
    addText(QStringLiteral("Via:"), QStringLiteral("TIPOVIA"), 10);
    addText(QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    addNumber(QStringLiteral("Nº"), QStringLiteral("NUMERO"), 0, 32767);
    addNumber(QStringLiteral("Pta:"), QStringLiteral("PUERTA"), 0, 32767);
    addText(QStringLiteral("Esc:"), QStringLiteral("ESCALERA"), 1);
    addText(QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    addText(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    addText(QStringLiteral("Código Postal:"), QStringLiteral("CODPOSTAL"), 10);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 250);
    auto* telefono2 = new QLineEdit(this);
    telefono2->setMaxLength(35);
    fields().bind(telefono2, QStringLiteral("TELEFONO2"));
    addText(QStringLiteral("Teléfonos:"), QStringLiteral("TELEFONO"), 35, telefono2);
    addText(QStringLiteral("Fax:"), QStringLiteral("FAX"), 35);
    addText(QStringLiteral("e-mail:"), QStringLiteral("EMAIL"), 250);
    addText(QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"), 250);
    aceptar->setText(QStringLiteral("&Aceptar"));
    // Leaving the name with no legal name copies it.
    connect(nombre, &QLineEdit::editingFinished, this, [this] {
        if (razonSocial->text().trimmed().isEmpty()) razonSocial->setText(nombre->text());
    });
}

bool TfrmExportadores::handleSaveError(const db::Error& e)
{
    if (e.hasCode(db::codes::kValidation)) {
        MensajeError(QStringLiteral("El campo\r\n") + e.detail(), true);
        return true;
    }
    if (!db::isDuplicateKey(e)) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        return true;
    }
    return false;
}

TfrmExportadoresPrincipal::TfrmExportadoresPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::CatalogueListWindow(
          new TDModCatalogo(sesion.Conexion(), sesion.EmpresaCodigo(), DescripcionExportadores()),
          QStringLiteral("frmExportadores"),
          [](TDModCatalogo& m) -> widgets::EditWindow* { return new TfrmExportadores(m); }, parent)
{
    module()->setParent(this);
    setObjectName(QStringLiteral("frmExportadoresPrincipal"));
    setWindowTitle(QStringLiteral("Exportadores"));
    nuevo->setText(QStringLiteral("Nuevo"));
    modificar->setText(QStringLiteral("Modificar"));
    eliminar->setText(QStringLiteral("Eliminar"));
    const QStringList visibles = {QStringLiteral("CODIGO"), QStringLiteral("NIF"), QStringLiteral("RAZONSOCIAL"),
                                  QStringLiteral("TELEFONO"), QStringLiteral("EMAIL")};
    for (const QString& campo : module()->Lista().fieldNames())
        if (const int c = grid()->columnOf(campo); c >= 0) grid()->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    grid()->setCaptions({{QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("RAZONSOCIAL"), QStringLiteral("Razón social")},
                         {QStringLiteral("TELEFONO"), QStringLiteral("Teléfono")}, {QStringLiteral("EMAIL"), QStringLiteral("E-mail")}});
}

void TfrmExportadoresPrincipal::deleteRecord(const QVariantMap& key)
{
    // Two questions: the list's, then the deletion's own.
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de querer borrar este Exportador?"))) return;
    if (MuestraMensaje(QStringLiteral("¿Está seguro de querer eliminarlo?"), mbIconWarning, mbYesNo) != idYes) return;
    if (module()->Eliminar(key.value(QStringLiteral("CODIGO")), false)) refresh();
}

// ---- lines ----

TfrmLineaImporte::TfrmLineaImporte(Clase clase, QWidget* parent)
    : QDialog(parent), texto(linea(this, QStringLiteral("edTexto"), 250)), importe(linea(this, QStringLiteral("edImporte"))),
      tipoIva(linea(this, QStringLiteral("edTipoIva")))
{
    const bool inspeccion = clase == Clase::Inspeccion;
    setObjectName(inspeccion ? QStringLiteral("frmInspeccion") : QStringLiteral("frmDuaVarios"));
    setWindowTitle(inspeccion ? QStringLiteral("Inspeccion") : QStringLiteral("Varios"));
    preguntaCancelar_ = inspeccion ? QStringLiteral("¿Esta seguro de querer cancelar?\r\nSi cancela perderá los últimos cambios realizados.")
                                   : QStringLiteral("¿Esta seguro de querer cancelar?\rSi cancela puede perder los últimos cambios realizados.");
    auto* f = new QFormLayout(this);
    f->addRow(inspeccion ? QStringLiteral("Inspección") : QStringLiteral("Descripcion"), texto);
    f->addRow(QStringLiteral("Importe"), importe);
    f->addRow(QStringLiteral("Tipo I.V.A."), tipoIva);
    auto* botones = new QHBoxLayout;
    auto* a = new QPushButton(QStringLiteral("&Aceptar"), this);
    auto* c = new QPushButton(QStringLiteral("Cancelar"), this);
    a->setObjectName(QStringLiteral("btnAceptar"));
    c->setObjectName(QStringLiteral("btnCancelar"));
    a->setDefault(true);
    botones->addStretch(1);
    botones->addWidget(a);
    botones->addWidget(c);
    f->addRow(botones);
    connect(a, &QPushButton::clicked, this, [this] {
        try {
            leeImporte(importe);
            leeImporte(tipoIva);
            accept();
        } catch (const EVelmora& e) {
            MensajeError(e.message(), true);
        }
    });
    connect(c, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmLineaImporte::Muestra(const TLineaDua& l)
{
    texto->setText(l.Texto);
    importe->setText(muestraNumero(l.Importe));
    tipoIva->setText(muestraNumero(l.TipoIva));
    mostrado_ = textosEditores(this);
}

void TfrmLineaImporte::reject()
{
    if (textosEditores(this) != mostrado_ && !MensajePregunta(preguntaCancelar_)) return;
    QDialog::reject();
}

TLineaDua TfrmLineaImporte::Lee(TLineaDua l) const
{
    l.Texto = texto->text();
    l.Importe = leeImporte(importe);
    l.TipoIva = leeImporte(tipoIva);
    return l;
}

// ---- customs declarations list ----

TfrmDuasPrincipal::TfrmDuasPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmDuasPrincipal"));
    setWindowTitle(QStringLiteral("DUAs"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);
    nuevo->setText(QStringLiteral("&Nuevo"));
    modificar->setText(QStringLiteral("&Modificar"));
    eliminar->setText(QStringLiteral("&Eliminar"));
    lista_.setSelectSql(QStringLiteral(
        "SELECT D.EMPRESA, D.CODIGO, D.ANO, D.FECHA, D.CLIENTE, D.EXPORTADOR, D.DESTINATARIO, D.DUA, "
        "COALESCE(C.NOMBRE, '') AS NOMBRECLIENTE, COALESCE(E.NOMBRE, '') AS NOMBREEXPORTADOR, "
        "D.FACTURAANO, D.FACTURASERIE, D.FACTURANUMERO, CASE WHEN D.FACTURANUMERO IS NULL THEN '' ELSE "
        "D.FACTURAANO || '/' || COALESCE(D.FACTURASERIE, '') || '/' || D.FACTURANUMERO END AS FACTURA "
        "FROM DUAS D LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = D.CLIENTE "
        "LEFT JOIN EXPORTADORES E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.EXPORTADOR "
        "WHERE D.EMPRESA = :EMPRESA AND (CAST(:ANO AS VARCHAR(4)) IS NULL OR D.ANO = :ANO) "
        "ORDER BY D.DESTINATARIO, D.ANO, D.CODIGO"));
    lista_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lista_.setParam(QStringLiteral("EMPRESACLIENTES"), sesion.EmpresaClientesEmpresa());
    cargaAnos(anos, sesion, QStringLiteral("DUAS"));
    FiltraAno();
    setRecords(&lista_, {QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    grid()->setColumnHidden(grid()->columnOf(QStringLiteral("EMPRESA")), true);
    grid()->setCaptions({{QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("ANO"), QStringLiteral("Año")},
                         {QStringLiteral("FECHA"), QStringLiteral("Fecha")}, {QStringLiteral("CLIENTE"), QStringLiteral("Cód. Cliente")},
                         {QStringLiteral("EXPORTADOR"), QStringLiteral("Cód. Exportador")},
                         {QStringLiteral("DESTINATARIO"), QStringLiteral("Destinatario")},
                         {QStringLiteral("NOMBRECLIENTE"), QStringLiteral("Cliente")},
                         {QStringLiteral("NOMBREEXPORTADOR"), QStringLiteral("Exportador")},
                         {QStringLiteral("FACTURAANO"), QStringLiteral("Año Factura")},
                         {QStringLiteral("FACTURASERIE"), QStringLiteral("Serie Factura")},
                         {QStringLiteral("FACTURANUMERO"), QStringLiteral("Número Factura")},
                         {QStringLiteral("FACTURA"), QStringLiteral("Factura")}});
    connect(anos, &QComboBox::activated, this, [this] { FiltraAno(); });
    buscar = toolBar()->addAction(QStringLiteral("&Buscar"));
    buscar->setObjectName(QStringLiteral("actBuscar"));
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmDuasBuscar b(*sesion_, this);
        if (b.exec() != QDialog::Accepted || b.Codigo <= 0) return;
        const QVariantMap clave{{QStringLiteral("ANO"), b.Ano}, {QStringLiteral("CODIGO"), b.Codigo}};
        if (focusKey(clave)) return;
        anos->setCurrentText(kTodos);
        FiltraAno();
        focusKey(clave);
    });
}

void TfrmDuasPrincipal::FiltraAno()
{
    const QString ano = anos->currentText();
    lista_.setParam(QStringLiteral("ANO"), ano == kTodos ? QVariant() : QVariant(ano));
    if (!records()) lista_.open(sesion_->Conexion());
    else refresh();
}

void TfrmDuasPrincipal::createRecord()
{
    auto* w = widgets::openOnce<TfrmDuas>(QStringLiteral("frmDuas"), [this] {
        auto* d = new TfrmDuas(*sesion_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->Nueva();
        connect(d, &TfrmDuas::Guardada, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    });
    Q_UNUSED(w)
}

void TfrmDuasPrincipal::editRecord(const QVariantMap& key)
{
    bool creada = false;
    auto* w = widgets::openOnce<TfrmDuas>(QStringLiteral("frmDuas"), [this, &key] {
        auto* d = new TfrmDuas(*sesion_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->Modificar(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt());
        connect(d, &TfrmDuas::Guardada, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    }, &creada);
    Q_UNUSED(w)
}

void TfrmDuasPrincipal::deleteRecord(const QVariantMap& key)
{
    try {
        TDMDuas dm(sesion_->Conexion(), sesion_->Empresa());
        if (!dm.EliminarDua(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt())) return;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        return;
    }
    refresh();
}

// ---- forwarding files: dialogs ----


TfrmTransitarioAnadirDua::TfrmTransitarioAnadirDua(TDMTransitario& dm, QWidget* parent) : QDialog(parent), dm_(&dm)
{
    setObjectName(QStringLiteral("frmTransitarioAnadirDua"));
    setWindowTitle(QStringLiteral("Añadir DUA a transitario"));
    desde = new widgets::DateBox(reloj::hoy().addDays(-365), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    desde->setObjectName(QStringLiteral("dtDesde"));
    hasta->setObjectName(QStringLiteral("dtHasta"));
    auto* refrescar = new QPushButton(QStringLiteral("&Refrescar"), this);
    auto* l = new QVBoxLayout(this);
    auto* f = new QHBoxLayout;
    f->addWidget(new QLabel(QStringLiteral("DUAs desde"), this));
    f->addWidget(desde);
    f->addWidget(new QLabel(QStringLiteral("hasta"), this));
    f->addWidget(hasta);
    f->addWidget(refrescar);
    l->addLayout(f);
    rejilla = tabla(this, QStringLiteral("grdDuas"), {QStringLiteral("Año"), QStringLiteral("Codigo"), QStringLiteral("Fecha"),
                                                     QStringLiteral("Dua"), QStringLiteral("Destinatario"),
                                                     QStringLiteral("Contenedor"), QStringLiteral("Total")});
    rejilla->setSelectionMode(QAbstractItemView::MultiSelection);
    l->addWidget(rejilla);
    QPushButton* a = nullptr;
    l->addLayout(botonesDialogo(this, &a));
    connect(a, &QPushButton::clicked, this, &TfrmTransitarioAnadirDua::Aceptar);
    connect(refrescar, &QPushButton::clicked, this, &TfrmTransitarioAnadirDua::Refrescar);
    Refrescar();
}

void TfrmTransitarioAnadirDua::Refrescar()
{
    candidatos_ = dm_->DuasSinTransitario(desde->date(), hasta->date());
    rejilla->setRowCount(candidatos_.size());
    for (int i = 0; i < candidatos_.size(); ++i) {
        const auto& c = candidatos_[i];
        ponFila(rejilla, i, {c.Ano, QString::number(c.Codigo), c.Fecha.toString(QStringLiteral("dd/MM/yyyy")), c.Dua,
                             c.Destinatario, c.Contenedor, dinero(c.Total)});
    }
}

void TfrmTransitarioAnadirDua::Aceptar()
{
    for (int f : filasElegidas(rejilla)) dm_->AnadeDua(candidatos_[f].Ano, candidatos_[f].Codigo);
    accept();
}

TfrmTransitarioAnadirViaje::TfrmTransitarioAnadirViaje(TDMTransitario& dm, QWidget* parent) : QDialog(parent), dm_(&dm)
{
    setObjectName(QStringLiteral("frmTransitarioAnadirViaje"));
    setWindowTitle(QStringLiteral("Añadir transporte a transitario"));
    desde = new widgets::DateBox(QDate(reloj::hoy().year(), 1, 1), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    desde->setObjectName(QStringLiteral("dtDesde"));
    hasta->setObjectName(QStringLiteral("dtHasta"));
    auto* refrescar = new QPushButton(QStringLiteral("&Refrescar"), this);
    auto* l = new QVBoxLayout(this);
    auto* f = new QHBoxLayout;
    f->addWidget(new QLabel(QStringLiteral("Fecha desde"), this));
    f->addWidget(desde);
    f->addWidget(new QLabel(QStringLiteral("hasta"), this));
    f->addWidget(hasta);
    f->addWidget(refrescar);
    l->addLayout(f);
    rejilla = tabla(this, QStringLiteral("grdViajes"), {QStringLiteral("Año"), QStringLiteral("Codigo"), QStringLiteral("Admitase"),
                                                       QStringLiteral("Entreguese"), QStringLiteral("Precinto"),
                                                       QStringLiteral("Contenedor")});
    rejilla->setSelectionMode(QAbstractItemView::MultiSelection);
    l->addWidget(rejilla);
    QPushButton* a = nullptr;
    l->addLayout(botonesDialogo(this, &a));
    connect(a, &QPushButton::clicked, this, &TfrmTransitarioAnadirViaje::Aceptar);
    connect(refrescar, &QPushButton::clicked, this, &TfrmTransitarioAnadirViaje::Refrescar);
    Refrescar();
}

void TfrmTransitarioAnadirViaje::Refrescar()
{
    candidatos_ = dm_->ViajesSinTransitario(desde->date(), hasta->date());
    rejilla->setRowCount(candidatos_.size());
    for (int i = 0; i < candidatos_.size(); ++i) {
        const auto& c = candidatos_[i];
        ponFila(rejilla, i, {QString::number(c.Ano), QString::number(c.Codigo), c.Admitase, c.Entreguese, c.Precinto, c.Contenedor});
    }
}

void TfrmTransitarioAnadirViaje::Aceptar()
{
    for (int f : filasElegidas(rejilla)) dm_->AnadeViaje(candidatos_[f].Ano, candidatos_[f].Codigo);
    accept();
}

TfrmTransitarioVarios::TfrmTransitarioVarios(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTransitarioVarios"));
    setWindowTitle(QStringLiteral("Varios"));
    auto* f = new QFormLayout(this);
    tipo = new QComboBox(this);
    tipo->setObjectName(QStringLiteral("cbTipo"));
    tipo->addItems({QStringLiteral("ENVIO CAMION"), QStringLiteral("ENVIO CONTENEDOR"), QStringLiteral("OTROS")});
    descripcion = linea(this, QStringLiteral("edDescripcion"), 250);
    importe = linea(this, QStringLiteral("edImporte"));
    tipoIva = linea(this, QStringLiteral("edTipoIva"));
    contenedor = linea(this, QStringLiteral("edContenedor"), 250);
    matricula = linea(this, QStringLiteral("edMatricula"), 250);
    remolque = linea(this, QStringLiteral("edRemolque"), 250);
    chasis = linea(this, QStringLiteral("edChasis"), 250);
    modelo = linea(this, QStringLiteral("edModelo"), 250);
    f->addRow(QStringLiteral("Tipo"), tipo);
    f->addRow(QStringLiteral("Descripcion"), descripcion);
    f->addRow(QStringLiteral("Importe"), importe);
    f->addRow(QStringLiteral("Tipo I.V.A."), tipoIva);
    f->addRow(QStringLiteral("Contenedor"), contenedor);
    f->addRow(QStringLiteral("Matricula"), matricula);
    f->addRow(QStringLiteral("Remolque"), remolque);
    f->addRow(QStringLiteral("Chasis"), chasis);
    f->addRow(QStringLiteral("Modelo"), modelo);
    // The container row for container shipments, the truck rows for truck shipments.
    const auto paneles = [this, f] {
        const QString t = tipo->currentText();
        f->setRowVisible(contenedor, t == QLatin1String("ENVIO CONTENEDOR"));
        for (QLineEdit* e : {matricula, remolque, chasis, modelo}) f->setRowVisible(e, t == QLatin1String("ENVIO CAMION"));
    };
    connect(tipo, &QComboBox::currentTextChanged, this, paneles);
    paneles();
    QPushButton* a = nullptr;
    f->addRow(botonesDialogo(this, &a));
    a->setText(QStringLiteral("&Aceptar"));
    connect(a, &QPushButton::clicked, this, [this] {
        try {
            leeImporte(importe);
            leeImporte(tipoIva);
            accept();
        } catch (const EVelmora& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error guardando:\r\n") + e.message(), true);
        }
    });
}

void TfrmTransitarioVarios::Muestra(const TVarioTransitario& v)
{
    widgets::showComboText(tipo, v.Tipo);
    descripcion->setText(v.Texto);
    importe->setText(muestraNumero(v.Importe));
    tipoIva->setText(muestraNumero(v.TipoIva));
    contenedor->setText(v.Contenedor);
    matricula->setText(v.MatriculaCamion);
    remolque->setText(v.MatriculaPlataforma);
    chasis->setText(v.Chasis);
    modelo->setText(v.Modelo);
    mostrado_ = textosEditores(this);
}

void TfrmTransitarioVarios::reject()
{
    if (textosEditores(this) != mostrado_ &&
        !MensajePregunta(QStringLiteral("¿Está seguro de querer cancelar la modificación de este concepto?"), 2))
        return;
    QDialog::reject();
}

TVarioTransitario TfrmTransitarioVarios::Lee(TVarioTransitario v) const
{
    v.Tipo = tipo->currentText();
    v.Texto = descripcion->text();
    v.Importe = leeImporte(importe);
    v.TipoIva = leeImporte(tipoIva);
    v.Contenedor = contenedor->text();
    v.MatriculaCamion = matricula->text();
    v.MatriculaPlataforma = remolque->text();
    v.Chasis = chasis->text();
    v.Modelo = modelo->text();
    return v;
}

// ---- forwarding file window ----

TfrmTransitario::TfrmTransitario(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), dm_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmTransitario"));
    setWindowTitle(QStringLiteral("Transitario"));
    auto* tabs = new QTabWidget(this);

    auto* generales = new QWidget(tabs);
    auto* g = new QFormLayout(generales);
    referencia = new QLabel(generales);
    referencia->setObjectName(QStringLiteral("lblReferencia"));
    cliente = busqueda(generales, QStringLiteral("VelEditCBBCliente"), sesion, Buscador::Clientes, clientes_);
    buque = linea(generales, QStringLiteral("edBuque"), 250);
    destino = linea(generales, QStringLiteral("edDestino"), 250);
    collectPrepaid = new QComboBox(generales);
    collectPrepaid->setObjectName(QStringLiteral("cbCollectPrepaid"));
    collectPrepaid->addItems({QString(), QStringLiteral("Collect"), QStringLiteral("Prepaid")});
    naviera = busqueda(generales, QStringLiteral("VelEditCBBNaviera"), sesion, Buscador::Navieras, navieras_);
    intermediario = busqueda(generales, QStringLiteral("VelEditCBBIntermediario"), sesion, Buscador::Intermediarios, intermediarios_);
    fecha = new widgets::DateBox(generales);
    fecha->setObjectName(QStringLiteral("dtFecha"));
    fecha->setCalendarPopup(true);
    bl = new QComboBox(generales);
    bl->setObjectName(QStringLiteral("cbBL"));
    bl->addItems({QStringLiteral("EN MANO"), QStringLiteral("ORIGINAL"), QStringLiteral("RELEASE"), QString()});
    g->addRow(QStringLiteral("Referencia"), referencia);
    g->addRow(QStringLiteral("Cliente"), cliente);
    g->addRow(QStringLiteral("Buque"), buque);
    g->addRow(QStringLiteral("Destino"), destino);
    g->addRow(QStringLiteral("Collect/Prepaid"), collectPrepaid);
    g->addRow(QStringLiteral("Naviera"), naviera);
    g->addRow(QStringLiteral("Intermediario"), intermediario);
    g->addRow(QStringLiteral("Fecha"), fecha);
    g->addRow(QStringLiteral("B/L"), bl);
    tabs->addTab(generales, QStringLiteral("Datos generales"));

    const auto pestanaLista = [&](const QString& titulo, QTableWidget*& t, const QString& nombre, const QStringList& columnas,
                                  QPushButton*& anadir, const QString& textoAnadir, QPushButton*& quitar, const QString& textoQuitar) {
        auto* w = new QWidget(tabs);
        auto* l = new QVBoxLayout(w);
        t = tabla(w, nombre, columnas);
        l->addWidget(t);
        auto* b = new QHBoxLayout;
        anadir = new QPushButton(textoAnadir, w);
        quitar = new QPushButton(textoQuitar, w);
        anadir->setObjectName(nombre + QStringLiteral("Anadir"));
        quitar->setObjectName(nombre + QStringLiteral("Quitar"));
        b->addWidget(anadir);
        b->addWidget(quitar);
        b->addStretch(1);
        l->addLayout(b);
        tabs->addTab(w, titulo);
    };
    pestanaLista(QStringLiteral("DUAs"), duas, QStringLiteral("grdDuas"),
                 {QStringLiteral("DUA"), QStringLiteral("Total"), QStringLiteral("Exportador"), QStringLiteral("Destinatario"),
                  QStringLiteral("Contenedor")},
                 anadirDua, QStringLiteral("Añadir dua existente"), quitarDua, QStringLiteral("Quitar dua de aqui"));
    pestanaLista(QStringLiteral("Transportes"), viajes, QStringLiteral("grdViajes"),
                 {QStringLiteral("Viaje"), QStringLiteral("Matrícula"), QStringLiteral("Orden Cli."), QStringLiteral("B.I.")},
                 anadirViaje, QStringLiteral("Añadir viaje existente"), quitarViaje, QStringLiteral("Quitar viaje de aqui"));

    auto* valoracion = new QWidget(tabs);
    auto* v = new QVBoxLayout(valoracion);
    auto* fl = new QHBoxLayout;
    flete = linea(valoracion, QStringLiteral("edFlete"));
    dolares = new QCheckBox(QStringLiteral("Dolares"), valoracion);
    dolares->setObjectName(QStringLiteral("chkDolares"));
    cambio = linea(valoracion, QStringLiteral("edCambio"));
    fleteEuros = new QLabel(valoracion);
    fleteEuros->setObjectName(QStringLiteral("lblFleteEuros"));
    fl->addWidget(new QLabel(QStringLiteral("Flete:"), valoracion));
    fl->addWidget(flete);
    fl->addWidget(dolares);
    fl->addWidget(new QLabel(QStringLiteral("Cambio"), valoracion));
    fl->addWidget(cambio);
    fl->addWidget(fleteEuros);
    v->addLayout(fl);
    auto* fob = new QGroupBox(QStringLiteral("Gastos FOB"), valoracion);
    auto* fg = new QGridLayout(fob);
    const auto cargo = [&](int n, const QString& etiqueta, QLineEdit*& e, const QString& nombre, QCheckBox*& iva) {
        e = linea(fob, nombre);
        iva = new QCheckBox(QStringLiteral("IVA"), fob);
        iva->setObjectName(nombre + QStringLiteral("Iva"));
        fg->addWidget(new QLabel(etiqueta, fob), n, 0);
        fg->addWidget(e, n, 1);
        fg->addWidget(iva, n, 2);
    };
    cargo(0, QStringLiteral("THC:"), thc, QStringLiteral("edThc"), thcIva);
    cargo(1, QStringLiteral("Docs:"), docs, QStringLiteral("edDocs"), docsIva);
    cargo(2, QStringLiteral("Limpieza:"), limpieza, QStringLiteral("edLimpieza"), limpiezaIva);
    cargo(3, QStringLiteral("Control Precinto:"), controlPrecinto, QStringLiteral("edControlPrecinto"), controlPrecintoIva);
    totalFob = new QLabel(fob);
    totalFob->setObjectName(QStringLiteral("lblTotalFob"));
    fg->addWidget(new QLabel(QStringLiteral("Total FOB:"), fob), 4, 0);
    fg->addWidget(totalFob, 4, 1, 1, 2);
    v->addWidget(fob);
    auto* caja = new QGroupBox(QStringLiteral("Varios"), valoracion);
    auto* cv = new QVBoxLayout(caja);
    varios = tabla(caja, QStringLiteral("grdVarios"), {QStringLiteral("Descripción"), QStringLiteral("Importe"), QStringLiteral("Tipo I.V.A.")});
    cv->addWidget(varios);
    auto* bv = new QHBoxLayout;
    auto* nv = new QPushButton(QStringLiteral("Nuevo"), caja);
    auto* mv = new QPushButton(QStringLiteral("Modificar"), caja);
    auto* ev = new QPushButton(QStringLiteral("Eliminar"), caja);
    nv->setObjectName(QStringLiteral("btnVariosNuevo"));
    for (auto* b : {nv, mv, ev}) bv->addWidget(b);
    bv->addStretch(1);
    cv->addLayout(bv);
    v->addWidget(caja);
    auto* totales = new QFormLayout;
    totalDuas = new QLabel(valoracion);
    totalTransporte = new QLabel(valoracion);
    totalVarios = new QLabel(valoracion);
    totalFichero = new QLabel(valoracion);
    totalDuas->setObjectName(QStringLiteral("lblTotalDuas"));
    totalTransporte->setObjectName(QStringLiteral("lblTotalTransporte"));
    totalVarios->setObjectName(QStringLiteral("lblTotalVarios"));
    totalFichero->setObjectName(QStringLiteral("lblTotal"));
    totales->addRow(QStringLiteral("Total Duas:"), totalDuas);
    totales->addRow(QStringLiteral("Total Transporte:"), totalTransporte);
    totales->addRow(QStringLiteral("Varios:"), totalVarios);
    totales->addRow(QStringLiteral("Total:"), totalFichero);
    auto* factura = new QHBoxLayout;
    facturaSerie = linea(valoracion, QStringLiteral("edFacturaSerie"), 2);
    facturaAno = linea(valoracion, QStringLiteral("edFacturaAno"));
    facturaNumero = linea(valoracion, QStringLiteral("edFacturaNumero"));
    for (auto* x : {facturaSerie, facturaAno, facturaNumero}) factura->addWidget(x);
    totales->addRow(QStringLiteral("Factura"), factura);
    v->addLayout(totales);
    tabs->addTab(valoracion, QStringLiteral(" Valoración"));

    auto* principal = new QVBoxLayout(this);
    principal->addWidget(tabs);
    auto* botones = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    aceptar->setDefault(true);
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    principal->addLayout(botones);

    connect(aceptar, &QPushButton::clicked, this, &TfrmTransitario::Aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::close);
    connect(fecha, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (cargando_) return;
        dm_.CambiaFecha(d);
        referencia->setText(QStringLiteral("T%1/%2").arg(dm_.Fichero().Ano).arg(dm_.Fichero().Codigo));
    });
    const auto relee = [this] { try { LeeEditores(); } catch (const EVelmora&) {} };
    for (QLineEdit* e : {flete, cambio, thc, docs, limpieza, controlPrecinto}) connect(e, &QLineEdit::editingFinished, this, relee);
    for (QCheckBox* c : {dolares, thcIva, docsIva, limpiezaIva, controlPrecintoIva}) connect(c, &QCheckBox::toggled, this, relee);
    connect(anadirDua, &QPushButton::clicked, this, [this] {
        try { LeeEditores(); } catch (const EVelmora&) {}
        TfrmTransitarioAnadirDua d(dm_, this);
        if (d.exec() == QDialog::Accepted) muestraListas();
    });
    connect(anadirViaje, &QPushButton::clicked, this, [this] {
        try { LeeEditores(); } catch (const EVelmora&) {}
        TfrmTransitarioAnadirViaje d(dm_, this);
        if (d.exec() == QDialog::Accepted) muestraListas();
    });
    sigueCambios(this, modificado_, cargando_);
    connect(quitarDua, &QPushButton::clicked, this, &TfrmTransitario::QuitaDuaActual);
    connect(quitarViaje, &QPushButton::clicked, this, &TfrmTransitario::QuitaViajeActual);
    connect(nv, &QPushButton::clicked, this, &TfrmTransitario::NuevoVario);
    const auto modificaVario = [this] {
        const int f = varios->currentRow();
        if (f < 0 || f >= dm_.Fichero().Varios.size()) return;
        TfrmTransitarioVarios d(this);
        const TVarioTransitario actual = dm_.Fichero().Varios[f];
        d.Muestra(actual);
        if (d.exec() != QDialog::Accepted) return;
        dm_.PostVario(d.Lee(actual));
        muestraListas();
    };
    connect(mv, &QPushButton::clicked, this, modificaVario);
    connect(varios, &QTableWidget::cellDoubleClicked, this, modificaVario);
    connect(ev, &QPushButton::clicked, this, [this] {
        const int f = varios->currentRow();
        if (f < 0 || f >= dm_.Fichero().Varios.size()) return;
        if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar este concepto?"), 2)) return;
        dm_.EliminaVario(dm_.Fichero().Varios[f].Codigo);
        muestraListas();
    });
}

void TfrmTransitario::nueva()
{
    dm_.Nuevo();
    muestra();
}

bool TfrmTransitario::Modificar(const QString& ano, int codigo)
{
    if (!dm_.Modificar(ano, codigo)) {
        MensajeError(QStringLiteral("El transitario a modificar no se encuentra en la base de datos."), true);
        return false;
    }
    muestra();
    return true;
}

void TfrmTransitario::muestra()
{
    cargando_ = true;
    const TTransitario& t = dm_.Fichero();
    referencia->setText(QStringLiteral("T%1/%2").arg(t.Ano).arg(t.Codigo));
    ponCodigo(cliente, t.Cliente);
    buque->setText(t.Buque);
    destino->setText(t.Destino);
    widgets::showComboText(collectPrepaid, t.CollectPrepaid);
    ponCodigo(naviera, t.Naviera.toInt());
    ponCodigo(intermediario, t.Intermediario);
    fecha->setDate(t.Fecha);
    widgets::showComboText(bl, t.Bl);
    flete->setText(muestraNumero(t.Flete));
    dolares->setChecked(t.FleteEnDolares);
    cambio->setText(muestraNumero(t.FleteCambio, 4));
    thc->setText(muestraNumero(t.Thc));
    docs->setText(muestraNumero(t.Docs));
    limpieza->setText(muestraNumero(t.Limpieza));
    controlPrecinto->setText(muestraNumero(t.ControlPrecinto));
    thcIva->setChecked(!t.ThcIva.isZero());
    docsIva->setChecked(!t.DocsIva.isZero());
    limpiezaIva->setChecked(!t.LimpiezaIva.isZero());
    controlPrecintoIva->setChecked(!t.ControlPrecintoIva.isZero());
    facturaSerie->setText(t.FacturaSerie);
    facturaAno->setText(t.FacturaAno > 0 ? QString::number(t.FacturaAno) : QString());
    facturaNumero->setText(t.FacturaNumero > 0 ? QString::number(t.FacturaNumero) : QString());
    muestraListas();
    cargando_ = false;
    modificado_ = false;
}

void TfrmTransitario::RefrescaDuas()
{
    const bool antes = modificado_;
    dm_.Refresca();
    muestraListas();
    modificado_ = antes;
}

void TfrmTransitario::muestraListas()
{
    modificado_ = modificado_ || !cargando_;
    const TTransitario& t = dm_.Fichero();
    duas->setRowCount(t.Duas.size());
    for (int i = 0; i < t.Duas.size(); ++i) {
        const auto& d = t.Duas[i];
        ponFila(duas, i, {d.Dua, dinero(d.Total), d.NombreExportador, d.Destinatario, d.Contenedor});
    }
    viajes->setRowCount(t.Viajes.size());
    for (int i = 0; i < t.Viajes.size(); ++i) {
        const auto& x = t.Viajes[i];
        ponFila(viajes, i, {x.Viaje, x.Matricula, x.OrderCliente, dinero(x.BaseImponible)});
    }
    varios->setRowCount(t.Varios.size());
    for (int i = 0; i < t.Varios.size(); ++i) {
        const auto& x = t.Varios[i];
        ponFila(varios, i, {x.Texto, dinero(x.Importe), muestraNumero(x.TipoIva)});
    }
    muestraTotales();
}

void TfrmTransitario::muestraTotales()
{
    const TTransitario& t = dm_.Fichero();
    const auto partes = [](Currency total, Currency exento, Currency noExento) {
        return QStringLiteral("%1   Exento: %2   No Exento: %3").arg(dinero(total), dinero(exento), dinero(noExento));
    };
    fleteEuros->setText(dinero(t.FleteEnEuros));
    fleteEuros->setVisible(t.FleteEnDolares);
    totalFob->setText(partes(t.TotalFob, t.ExentoFob, t.NoExentoFob));
    totalDuas->setText(partes(t.TotalDuas, t.ExentoDuas, t.NoExentoDuas));
    totalTransporte->setText(partes(t.TotalTransporte, t.ExentoViajes, t.NoExentoViajes));
    totalVarios->setText(partes(t.TotalVarios, t.ExentoVarios, t.NoExentoVarios));
    totalFichero->setText(partes(t.Total, t.TotalExento, t.TotalNoExento));
}

void TfrmTransitario::LeeEditores()
{
    if (cargando_) return;
    TTransitario& t = dm_.Fichero();
    const TAjustesEmpresa& a = sesion_->Empresa();
    t.Cliente = codigoDe(cliente);
    t.Buque = buque->text();
    t.Destino = destino->text();
    t.CollectPrepaid = collectPrepaid->currentText();
    t.Naviera = codigoDe(naviera) > 0 ? QString::number(codigoDe(naviera)) : QString();
    t.Intermediario = codigoDe(intermediario);
    t.Bl = bl->currentText();
    t.FleteEnDolares = dolares->isChecked();
    t.FacturaSerie = facturaSerie->text();
    t.FacturaAno = facturaAno->text().toInt();
    t.FacturaNumero = facturaNumero->text().toInt();
    const auto iva = [&](QCheckBox* c, Currency actual) { return c->isChecked() ? (actual.isZero() ? TipoIvaCasilla(a, true) : actual) : Currency(); };
    t.ThcIva = iva(thcIva, t.ThcIva);
    t.DocsIva = iva(docsIva, t.DocsIva);
    t.LimpiezaIva = iva(limpiezaIva, t.LimpiezaIva);
    t.ControlPrecintoIva = iva(controlPrecintoIva, t.ControlPrecintoIva);
    t.Flete = leeImporte(flete);
    t.FleteCambio = leeImporte(cambio);
    t.Thc = leeImporte(thc);
    t.Docs = leeImporte(docs);
    t.Limpieza = leeImporte(limpieza);
    t.ControlPrecinto = leeImporte(controlPrecinto);
    dm_.CalculaTotales();
    muestraTotales();
}

void TfrmTransitario::QuitaDuaActual()
{
    const int f = duas->currentRow();
    if (f >= 0 && f < dm_.Fichero().Duas.size() &&
        MensajePregunta(QStringLiteral("¿Está seguro de querer quitar el DUA del transitario?"), 2))
        dm_.QuitaDua(dm_.Fichero().Duas[f].Ano, dm_.Fichero().Duas[f].Codigo);
    dm_.CalculaTotales();
    muestraListas();
}

void TfrmTransitario::QuitaViajeActual()
{
    const int f = viajes->currentRow();
    if (f >= 0 && f < dm_.Fichero().Viajes.size() &&
        MensajePregunta(QStringLiteral("¿Está seguro de querer quitar el transporte del transitario?"), 2))
        dm_.QuitaViaje(dm_.Fichero().Viajes[f].Ano, dm_.Fichero().Viajes[f].Codigo);
    dm_.CalculaTotales();
    muestraListas();
}

void TfrmTransitario::NuevoVario()
{
    TfrmTransitarioVarios d(this);
    const TVarioTransitario nuevo = dm_.NuevoVario();
    d.Muestra(nuevo);
    if (d.exec() != QDialog::Accepted) return;
    dm_.PostVario(d.Lee(nuevo));
    muestraListas();
}

void TfrmTransitario::Aceptar()
{
    try {
        LeeEditores();
        if (!dm_.GuardarTransitario()) return;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return;
    } catch (const db::Error& e) {
        if (e.hasCode(db::codes::kValidation)) MensajeAviso(QStringLiteral("Error de validación de campo:\r\n") + e.detail(), true);
        else MensajeError(QStringLiteral("Ha ocurrido un error guardando los cambios:\r\n") + textoError(e), true);
        return;
    }
    guardado_ = true;
    emit Guardado(dm_.Fichero().Ano, dm_.Fichero().Codigo);
    accept();
    close();
}

void TfrmTransitario::closeEvent(QCloseEvent* e)
{
    if (!guardado_ && result() != QDialog::Accepted && modificado_ &&
        !MensajePregunta(QStringLiteral("¿Está seguro de querer salir sin guardar los cambios?"), 2)) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// ---- forwarding list ----

TfrmTransitarioPrincipal::TfrmTransitarioPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmTransitarioPrincipal"));
    setWindowTitle(QStringLiteral("Transitarios"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);
    nuevo->setText(QStringLiteral("&Nuevo"));
    modificar->setText(QStringLiteral("&Modificar"));
    eliminar->setText(QStringLiteral("&Eliminar"));
    buscar = toolBar()->addAction(QStringLiteral("&Buscar"));
    buscar->setObjectName(QStringLiteral("actBuscar"));
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmTransitarioBusqueda b(*sesion_, this);
        if (b.exec() == QDialog::Accepted && b.Codigo > 0) VaA(b.Ano, b.Codigo);
    });
    listados = toolBar()->addAction(QStringLiteral("&Listados"));
    listados->setObjectName(QStringLiteral("actListados"));
    connect(listados, &QAction::triggered, this, [this] {
        TfrmTransitarioOpcionesListado d(*sesion_, this);
        d.exec();
    });
    facturar = toolBar()->addAction(QStringLiteral("Facturar"));
    facturar->setObjectName(QStringLiteral("actFacturar"));
    connect(facturar, &QAction::triggered, this, [this] { Facturar(); });

    lista_.setSelectSql(QStringLiteral(
        "SELECT T.*, COALESCE(C.NOMBRE, '') AS NOMCLIENTE, COALESCE(I.NOMBRE, '') AS NOMINTERMEDIARIO, "
        "COALESCE(N.NOMBRE, '') AS NOMNAVIERA, F.FECHA AS FACTURAFECHA, "
        "CASE WHEN T.FACTURANUMERO IS NULL THEN '' ELSE T.FACTURAANO || '/' || COALESCE(T.FACTURASERIE, '') || '/' || "
        "T.FACTURANUMERO END AS FACTURA "
        "FROM TRANSITARIO T LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = T.CLIENTE "
        "LEFT JOIN INTERMEDIARIOS I ON I.EMPRESA = T.EMPRESA AND I.CODIGO = T.INTERMEDIARIO "
        "LEFT JOIN NAVIERAS N ON N.EMPRESA = T.EMPRESA AND CAST(N.CODIGO AS VARCHAR(250)) = T.NAVIERA "
        "LEFT JOIN FACTURAS F ON F.EMPRESA = T.EMPRESA AND F.ANO = T.FACTURAANO AND F.SERIE = T.FACTURASERIE "
        "AND F.NUMERO = T.FACTURANUMERO "
        "WHERE T.EMPRESA = :EMPRESA AND (COALESCE(:ANO, 0) = 0 OR CAST(T.ANO AS INTEGER) = :ANO) "
        "ORDER BY T.EMPRESA, T.ANO, T.CODIGO"));
    lista_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lista_.setParam(QStringLiteral("EMPRESACLIENTES"), sesion.EmpresaClientesEmpresa());
    // Amounts with two decimals.
    for (const char* campo : {"FLETE", "THC", "DOCS", "LIMPIEZA", "CONTROLPRECINTO", "TOTALDUAS", "TOTALTRANSPORTE", "TOTALFOB",
                              "TOTAL", "TOTALVARIOS", "TOTALEXENTO", "TOTALNOEXENTO"})
        lista_.onGetText(QString::fromLatin1(campo), [](const db::RecordSet&, const QVariant& v) {
            return v.isValid() && !v.isNull() ? FormateaImporte(v.value<Currency>(), FormatoFlotante::Numero, 2) : QString();
        });
    cargaAnos(anos, sesion, QStringLiteral("TRANSITARIO"));
    FiltraAno();
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"ANO", "Año"}, {"CODIGO", "Codigo"}, {"FECHA", "Fecha"}, {"NOMCLIENTE", "Cliente"}, {"NOMINTERMEDIARIO", "Intermediario"},
        {"NOMNAVIERA", "Naviera"}, {"DESTINO", "Destino"}, {"FACTURA", "Factura"}, {"FACTURAFECHA", "Fecha factura"},
        {"TOTAL", "Total"}};
    QStringList visibles;
    for (const auto& t : titulos) {
        lista_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
        visibles << QString::fromUtf8(t.campo);
    }
    setRecords(&lista_, {QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    for (const QString& campo : lista_.fieldNames())
        if (const int c = grid()->columnOf(campo); c >= 0) grid()->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    for (int i = 0; i < visibles.size(); ++i)
        if (const int c = grid()->columnOf(visibles[i]); c >= 0)
            grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(c), i);
    setSearchColumn(grid()->columnOf(QStringLiteral("CODIGO")));
    grid()->setFooterSums({QStringLiteral("TOTAL")});
    connect(anos, &QComboBox::activated, this, [this] { FiltraAno(); });
}

void TfrmTransitarioPrincipal::FiltraAno()
{
    const QString ano = anos->currentText();
    lista_.setParam(QStringLiteral("ANO"), ano == kTodos ? QVariant() : QVariant(ano.toInt()));
    if (!records()) lista_.open(sesion_->Conexion());
    else refresh();
}

void TfrmTransitarioPrincipal::VaA(const QString& ano, int codigo)
{
    const QVariantMap clave{{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}};
    if (focusKey(clave)) return;
    anos->setCurrentText(kTodos);
    FiltraAno();
    focusKey(clave);
}

void TfrmTransitarioPrincipal::createRecord()
{
    widgets::openOnce<TfrmTransitario>(QStringLiteral("frmTransitario"), [this] {
        auto* d = new TfrmTransitario(*sesion_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->nueva();
        connect(d, &TfrmTransitario::Guardado, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    });
}

void TfrmTransitarioPrincipal::editRecord(const QVariantMap& key)
{
    widgets::openOnce<TfrmTransitario>(QStringLiteral("frmTransitario"), [this, &key] {
        auto* d = new TfrmTransitario(*sesion_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->Modificar(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt());
        connect(d, &TfrmTransitario::Guardado, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    });
}

void TfrmTransitarioPrincipal::deleteRecord(const QVariantMap& key)
{
    try {
        TDMTransitario dm(sesion_->Conexion(), sesion_->Empresa());
        dm.Eliminar(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt());
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
    }
    FiltraAno();
}

bool TfrmTransitarioPrincipal::Facturar()
{
    const QVariantMap key = currentKey();
    if (key.isEmpty()) return false;
    const QString ano = key.value(QStringLiteral("ANO")).toString();
    const int codigo = key.value(QStringLiteral("CODIGO")).toInt();
    TfrmTransitarioFacturar dialogo(this);
    if (dialogo.exec() != QDialog::Accepted) return false;
    bool creada = false;
    {
        TDMFacturas dm(*sesion_);
        try {
            creada = dm.FacturaMultiplesTransitatiosMismaFactura({::TTransitario{ano, codigo}}, dialogo.TipoFacturacion, false,
                                                                 dialogo.Fecha, 0, 0, dialogo.Fecha);
        } catch (const db::Error& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        }
    }
    MensajeInformacion(QStringLiteral("Facturación terminada."), true);
    refresh({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}});
    return creada;
}

// ---- openers ----

TfrmExportadoresPrincipal* AbreExportadores(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmExportadoresPrincipal>(QStringLiteral("frmExportadoresPrincipal"), [&] {
        auto* w = new TfrmExportadoresPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TfrmDuasPrincipal* AbreDuas(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmDuasPrincipal>(QStringLiteral("frmDuasPrincipal"), [&] {
        auto* w = new TfrmDuasPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TfrmTransitarioPrincipal* AbreTransitarios(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmTransitarioPrincipal>(QStringLiteral("frmTransitarioPrincipal"), [&] {
        auto* w = new TfrmTransitarioPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasTransitario()
{
    widgets::registerOpener(QStringLiteral("frmExportadoresPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreExportadores(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmDuasPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreDuas(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmTransitarioPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreTransitarios(dm->Contexto()) : nullptr;
    });
}

} // namespace logistics
