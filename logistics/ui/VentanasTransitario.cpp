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

namespace {

const QString kTodos = QStringLiteral("Todos");

QString dinero(Currency c) { return FormateaImporte(c, 2); }

Currency leeImporte(const QLineEdit* e)
{
    const QByteArray t = e->text().trimmed().toUtf8();
    if (t.isEmpty()) return Currency();
    if (auto c = Currency::parseDisplay(t.toStdString())) return *c;
    if (auto c = Currency::parse(t.toStdString())) return *c;
    throw EVelmora(QStringLiteral("El valor \"%1\" no es un importe válido.").arg(e->text()));
}

QString muestraNumero(Currency c, int decimales = 2)
{
    return c.isZero() ? QString() : FormateaImporte(c, decimales);
}

QLineEdit* linea(QWidget* padre, const QString& nombre, int longitud = 0)
{
    auto* e = new QLineEdit(padre);
    e->setObjectName(nombre);
    if (longitud > 0) e->setMaxLength(longitud);
    return e;
}

enum class Buscador { Clientes, Navieras, Intermediarios };

// The kit's lookup control over a company's rows of `tabla` (a fixed table name) by code,
// showing the name.
widgets::TVelEditComboButton* seleccion(QWidget* padre, const QString& nombre, TContextoSesion& sesion, const QString& tabla,
                                        int empresa, db::RecordSet& filas)
{
    filas.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM %1 WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE").arg(tabla));
    filas.setParam(QStringLiteral("EMPRESA"), empresa);
    filas.open(sesion.Conexion());
    auto* c = new widgets::TVelEditComboButton(padre);
    c->setObjectName(nombre);
    c->SetLookup(&filas, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    c->SetIncrementalSearch(true);
    return c;
}

// Reopens the rows of a lookup control after they changed, keeping the code in the box.
void recargaSeleccion(widgets::TVelEditComboButton* c, db::RecordSet& filas, TContextoSesion& sesion)
{
    filas.close();
    filas.open(sesion.Conexion());
    c->SetLookupSource(&filas);
    c->RefrescaCombo();
}

// The lookup control over customers, shipping lines or intermediaries; its button opens the
// kind's search and writes the code chosen.
widgets::TVelEditComboButton* busqueda(QWidget* padre, const QString& nombre, TContextoSesion& sesion, Buscador tipo,
                                       db::RecordSet& filas)
{
    const bool clientes = tipo == Buscador::Clientes;
    const QString tabla = clientes ? QStringLiteral("CLIENTES") : tipo == Buscador::Navieras ? QStringLiteral("NAVIERAS")
                                                                                           : QStringLiteral("INTERMEDIARIOS");
    auto* c = seleccion(padre, nombre, sesion, tabla, clientes ? sesion.EmpresaClientesEmpresa() : sesion.EmpresaCodigo(), filas);
    QObject::connect(c, &widgets::TVelEditComboButton::ButtonClick, c, [c, &sesion, tipo] {
        int codigo = -1;
        if (tipo == Buscador::Clientes) {
            masterdata::TDMClientes modulo(sesion);
            masterdata::TfrmClienteBusqueda d(modulo, c->window());
            if (d.exec() == QDialog::Accepted) codigo = d.Codigo;
        } else {
            masterdata::BusquedaDirectorioVentana d(tipo == Buscador::Navieras ? masterdata::Catalogo::Navieras
                                                                               : masterdata::Catalogo::Intermediarios,
                                                    sesion.Conexion(), sesion.EmpresaCodigo(), c->window());
            if (d.exec() == QDialog::Accepted) codigo = d.Codigo();
        }
        if (codigo > 0) c->SetValue(QString::number(codigo));
    });
    return c;
}

// The code in the box, 0 when none.
int codigoDe(const widgets::TVelEditComboButton* c)
{
    bool ok = false;
    const int codigo = c->Value().trimmed().toInt(&ok);
    return ok && codigo > 0 ? codigo : 0;
}
void ponCodigo(widgets::TVelEditComboButton* c, int codigo)
{
    c->SetValue(codigo > 0 ? QString::number(codigo) : QString());
}

QTableWidget* tabla(QWidget* padre, const QString& nombre, const QStringList& columnas)
{
    auto* t = new QTableWidget(0, columnas.size(), padre);
    t->setObjectName(nombre);
    t->setHorizontalHeaderLabels(columnas);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void ponFila(QTableWidget* t, int fila, const QStringList& valores)
{
    for (int c = 0; c < valores.size(); ++c) t->setItem(fila, c, new QTableWidgetItem(valores[c]));
}

// Years of a table, the current one when missing, then "Todos"; the current year selected.
void cargaAnos(QComboBox* anos, TContextoSesion& sesion, const QString& tabla)
{
    anos->clear();
    db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT DISTINCT ANO FROM %1 ORDER BY ANO").arg(tabla));
    q.execute();
    while (q.next()) anos->addItem(q.field(0).asString());
    t.commit();
    const QString actual = QString::number(reloj::hoy().year());
    if (anos->findText(actual) < 0) anos->addItem(actual);
    anos->addItem(kTodos);
    anos->setCurrentIndex(anos->findText(actual));
}

// Marks `flag` whenever the user changes an editor of the window (not while `cargando` holds).
void sigueCambios(QWidget* ventana, bool& flag, const bool& cargando)
{
    bool* f = &flag;
    const bool* c = &cargando;
    for (QLineEdit* e : ventana->findChildren<QLineEdit*>())
        QObject::connect(e, &QLineEdit::textEdited, ventana, [f] { *f = true; });
    for (QComboBox* e : ventana->findChildren<QComboBox*>())
        QObject::connect(e, &QComboBox::currentIndexChanged, ventana, [f, c] { if (!*c) *f = true; });
    for (QCheckBox* e : ventana->findChildren<QCheckBox*>())
        QObject::connect(e, &QCheckBox::toggled, ventana, [f, c] { if (!*c) *f = true; });
    for (QDateEdit* e : ventana->findChildren<QDateEdit*>())
        QObject::connect(e, &QDateEdit::dateChanged, ventana, [f, c] { if (!*c) *f = true; });
}

QString textoError(const db::Error& e)
{
    return TextoErrorBaseDatos(e);
}

} // namespace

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

TfrmLineaImporte::TfrmLineaImporte(const QString& titulo, const QString& etiquetaTexto, QWidget* parent)
    : QDialog(parent), texto(linea(this, QStringLiteral("edTexto"), 250)), importe(linea(this, QStringLiteral("edImporte"))),
      tipoIva(linea(this, QStringLiteral("edTipoIva")))
{
    setWindowTitle(titulo);
    auto* f = new QFormLayout(this);
    f->addRow(etiquetaTexto, texto);
    f->addRow(QStringLiteral("Importe"), importe);
    f->addRow(QStringLiteral("Tipo I.V.A."), tipoIva);
    auto* botones = new QHBoxLayout;
    auto* a = new QPushButton(QStringLiteral("&Aceptar"), this);
    auto* c = new QPushButton(QStringLiteral("Cancelar"), this);
    a->setObjectName(QStringLiteral("btnAceptar"));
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
}

TLineaDua TfrmLineaImporte::Lee(TLineaDua l) const
{
    l.Texto = texto->text();
    l.Importe = leeImporte(importe);
    l.TipoIva = leeImporte(tipoIva);
    return l;
}

// ---- customs declarations ----

TfrmDuas::TfrmDuas(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), dm_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmDuas"));
    setWindowTitle(QStringLiteral("Duas"));
    auto* tabs = new QTabWidget(this);
    auto* generales = new QWidget(tabs);
    auto* g = new QFormLayout(generales);
    referencia = new QLabel(generales);
    referencia->setObjectName(QStringLiteral("lblReferencia"));
    fecha = new widgets::DateBox(generales);
    fecha->setObjectName(QStringLiteral("dtFecha"));
    fecha->setCalendarPopup(true);
    dua = linea(generales, QStringLiteral("edDua"), 30);
    cliente = seleccion(generales, QStringLiteral("VelEditCBBCliente"), sesion, QStringLiteral("CLIENTES"),
                        sesion.EmpresaClientesEmpresa(), clientes_);
    exportador = seleccion(generales, QStringLiteral("VelEditCBBExportador"), sesion, QStringLiteral("EXPORTADORES"),
                           sesion.EmpresaCodigo(), exportadores_);
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmDuas::NuevoCliente);
    connect(exportador, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmDuas::NuevoExportador);
    destinatario = linea(generales, QStringLiteral("edDestinatario"), 250);
    contenedor = linea(generales, QStringLiteral("edContenedor"), 250);
    kilos = linea(generales, QStringLiteral("edKilos"));
    naviera = linea(generales, QStringLiteral("edNaviera"), 250);
    circuito = linea(generales, QStringLiteral("edCircuito"), 250);
    buque = linea(generales, QStringLiteral("edBuque"), 250);
    bultos = linea(generales, QStringLiteral("edBultos"));
    transitoAno = linea(generales, QStringLiteral("edTransitoAno"), 4);
    transitoCodigo = linea(generales, QStringLiteral("edTransitoCodigo"));
    importExport = new QComboBox(generales);
    importExport->setObjectName(QStringLiteral("cbImportExport"));
    importExport->addItem(QString(), QString());
    importExport->addItem(QStringLiteral("EXPORT"), QStringLiteral("E"));
    importExport->addItem(QStringLiteral("IMPORT"), QStringLiteral("I"));
    auto* transito = new QHBoxLayout;
    transito->addWidget(transitoAno);
    transito->addWidget(transitoCodigo);
    g->addRow(QStringLiteral("Referencia"), referencia);
    g->addRow(QStringLiteral("Fecha"), fecha);
    g->addRow(QStringLiteral("Dua"), dua);
    g->addRow(QStringLiteral("Cliente"), cliente);
    g->addRow(QStringLiteral("Exportador"), exportador);
    g->addRow(QStringLiteral("Destinatario"), destinatario);
    g->addRow(QStringLiteral("Contenedor"), contenedor);
    g->addRow(QStringLiteral("Kilos"), kilos);
    g->addRow(QStringLiteral("Naviera"), naviera);
    g->addRow(QStringLiteral("Circuito"), circuito);
    g->addRow(QStringLiteral("Buque"), buque);
    g->addRow(QStringLiteral("Bultos"), bultos);
    g->addRow(QStringLiteral("Transito"), transito);
    g->addRow(QStringLiteral("Import / Export"), importExport);
    tabs->addTab(generales, QStringLiteral("Datos Generales"));

    auto* valoracion = new QWidget(tabs);
    auto* v = new QVBoxLayout(valoracion);
    auto* importes = new QGridLayout;
    const auto fila = [&](int n, const QString& etiqueta, QLineEdit*& editor, const QString& nombre, QCheckBox** iva) {
        editor = linea(valoracion, nombre);
        importes->addWidget(new QLabel(etiqueta, valoracion), n, 0);
        importes->addWidget(editor, n, 1);
        if (iva) {
            *iva = new QCheckBox(QStringLiteral("IVA"), valoracion);
            (*iva)->setObjectName(nombre + QStringLiteral("Iva"));
            importes->addWidget(*iva, n, 2);
        }
    };
    fila(0, QStringLiteral("Comisión"), comision, QStringLiteral("edComision"), &comisionIva);
    fila(1, QStringLiteral("Solicito"), solicito, QStringLiteral("edSolicito"), &solicitoIva);
    fila(2, QStringLiteral("Reconocimiento"), reconocimiento, QStringLiteral("edReconocimiento"), &reconocimientoIva);
    fila(3, QStringLiteral("Arancel DUA"), arancel, QStringLiteral("edArancel"), nullptr);
    fila(4, QStringLiteral("IVA DUA"), ivaDua, QStringLiteral("edIvaDua"), nullptr);
    v->addLayout(importes);
    const QStringList columnas = {QStringLiteral("Descripción"), QStringLiteral("Importe"), QStringLiteral("Tipo I.V.A.")};
    const auto grupoLineas = [&](const QString& titulo, QTableWidget*& rejilla, const QString& nombre, bool inspeccion) {
        auto* caja = new QGroupBox(titulo, valoracion);
        auto* l = new QVBoxLayout(caja);
        rejilla = tabla(caja, nombre, columnas);
        l->addWidget(rejilla);
        auto* b = new QHBoxLayout;
        auto* n = new QPushButton(QStringLiteral("Nuevo"), caja);
        auto* m = new QPushButton(QStringLiteral("Modificar"), caja);
        auto* e = new QPushButton(QStringLiteral("Eliminar"), caja);
        n->setObjectName(nombre + QStringLiteral("Nuevo"));
        e->setObjectName(nombre + QStringLiteral("Eliminar"));
        for (auto* x : {n, m, e}) b->addWidget(x);
        b->addStretch(1);
        l->addLayout(b);
        v->addWidget(caja);
        QTableWidget* r = rejilla;
        connect(n, &QPushButton::clicked, this, inspeccion ? &TfrmDuas::NuevaInspeccion : &TfrmDuas::NuevoVario);
        const auto modifica = [this, r, inspeccion] {
            const int f = r->currentRow();
            const auto& lineas = inspeccion ? dm_.Dua().Inspecciones : dm_.Dua().Varios;
            if (f < 0 || f >= lineas.size()) return;
            TfrmLineaImporte d(inspeccion ? QStringLiteral("Inspeccion") : QStringLiteral("Varios"),
                               inspeccion ? QStringLiteral("Inspección") : QStringLiteral("Descripcion"), this);
            d.Muestra(lineas[f]);
            if (d.exec() != QDialog::Accepted) return;
            if (inspeccion) dm_.PostInspeccion(d.Lee(lineas[f]));
            else dm_.PostVario(d.Lee(lineas[f]));
            muestraLineas();
        };
        connect(m, &QPushButton::clicked, this, modifica);
        connect(r, &QTableWidget::cellDoubleClicked, this, modifica);
        connect(e, &QPushButton::clicked, this, [this, r, inspeccion] {
            const int f = r->currentRow();
            const auto& lineas = inspeccion ? dm_.Dua().Inspecciones : dm_.Dua().Varios;
            if (f < 0 || f >= lineas.size()) return;
            if (!MensajePregunta(inspeccion ? QStringLiteral("¿Esta seguro de querer eliminar la inspección?")
                                            : QStringLiteral("¿Esta seguro de querer eliminar?")))
                return;
            if (inspeccion) dm_.EliminaInspeccion(lineas[f].Codigo);
            else dm_.EliminaVario(lineas[f].Codigo);
            muestraLineas();
        });
    };
    grupoLineas(QStringLiteral("Inspecciones"), inspecciones, QStringLiteral("grdInspecciones"), true);
    grupoLineas(QStringLiteral("Varios"), varios, QStringLiteral("grdVarios"), false);
    auto* pie = new QFormLayout;
    total = new QLabel(valoracion);
    total->setObjectName(QStringLiteral("lblTotal"));
    pie->addRow(QStringLiteral("Total"), total);
    auto* factura = new QHBoxLayout;
    facturaSerie = linea(valoracion, QStringLiteral("edFacturaSerie"), 2);
    facturaAno = linea(valoracion, QStringLiteral("edFacturaAno"));
    facturaNumero = linea(valoracion, QStringLiteral("edFacturaNumero"));
    for (auto* x : {facturaSerie, facturaAno, facturaNumero}) factura->addWidget(x);
    pie->addRow(QStringLiteral("Factura"), factura);
    v->addLayout(pie);
    tabs->addTab(valoracion, QStringLiteral(" Valoración"));

    auto* principal = new QVBoxLayout(this);
    principal->addWidget(tabs);
    auto* botones = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    principal->addLayout(botones);
    connect(aceptar, &QPushButton::clicked, this, &TfrmDuas::Aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::close);

    connect(fecha, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (cargando_) return;
        dm_.CambiaFecha(d);
        referencia->setText(QStringLiteral("D%1/%2").arg(dm_.Dua().Ano).arg(dm_.Dua().Codigo));
    });
    for (QLineEdit* e : {comision, solicito, reconocimiento, arancel, ivaDua})
        connect(e, &QLineEdit::editingFinished, this, [this] { try { LeeEditores(); } catch (const EVelmora&) {} });
    for (QCheckBox* c : {comisionIva, solicitoIva, reconocimientoIva})
        connect(c, &QCheckBox::toggled, this, [this] { try { LeeEditores(); } catch (const EVelmora&) {} });
    sigueCambios(this, modificado_, cargando_);
}

void TfrmDuas::Nueva()
{
    dm_.Nueva();
    muestra();
}

bool TfrmDuas::Modificar(const QString& ano, int codigo)
{
    if (!dm_.Modificar(ano, codigo)) return false;
    muestra();
    return true;
}

void TfrmDuas::muestra()
{
    cargando_ = true;
    const TDua& d = dm_.Dua();
    referencia->setText(QStringLiteral("D%1/%2").arg(d.Ano).arg(d.Codigo));
    fecha->setDate(d.Fecha);
    dua->setText(d.Dua);
    ponCodigo(cliente, d.Cliente);
    ponCodigo(exportador, d.Exportador);
    destinatario->setText(d.Destinatario);
    contenedor->setText(d.Contenedor);
    kilos->setText(muestraNumero(d.Kilos));
    naviera->setText(d.Naviera);
    circuito->setText(d.Circuito);
    buque->setText(d.Buque);
    bultos->setText(muestraNumero(d.Bultos));
    transitoAno->setText(d.TransitarioAno);
    transitoCodigo->setText(d.TransitarioCodigo > 0 ? QString::number(d.TransitarioCodigo) : QString());
    importExport->setCurrentIndex(std::max(0, importExport->findData(d.ImportExport)));
    comision->setText(muestraNumero(d.Importe));
    solicito->setText(muestraNumero(d.Solicito));
    reconocimiento->setText(muestraNumero(d.Reconocimiento));
    arancel->setText(muestraNumero(d.Arancel));
    ivaDua->setText(muestraNumero(d.ImpuestoIva));
    comisionIva->setChecked(!d.ImporteIva.isZero());
    solicitoIva->setChecked(!d.SolicitoIva.isZero());
    reconocimientoIva->setChecked(!d.ReconocimientoIva.isZero());
    facturaSerie->setText(d.FacturaSerie);
    facturaAno->setText(d.FacturaAno > 0 ? QString::number(d.FacturaAno) : QString());
    facturaNumero->setText(d.FacturaNumero > 0 ? QString::number(d.FacturaNumero) : QString());
    muestraLineas();
    cargando_ = false;
    modificado_ = false;
}

void TfrmDuas::muestraLineas()
{
    if (!cargando_) modificado_ = true;
    const auto llena = [](QTableWidget* t, const QList<TLineaDua>& lineas) {
        t->setRowCount(lineas.size());
        for (int i = 0; i < lineas.size(); ++i)
            ponFila(t, i, {lineas[i].Texto, dinero(lineas[i].Importe), muestraNumero(lineas[i].TipoIva)});
    };
    llena(inspecciones, dm_.Dua().Inspecciones);
    llena(varios, dm_.Dua().Varios);
    muestraTotal();
}

void TfrmDuas::muestraTotal() { total->setText(dinero(dm_.Dua().Total)); }

void TfrmDuas::LeeEditores()
{
    if (cargando_) return;
    TDua& d = dm_.Dua();
    const TAjustesEmpresa& a = sesion_->Empresa();
    d.Dua = dua->text();
    d.Cliente = codigoDe(cliente);
    d.Exportador = codigoDe(exportador);
    d.Destinatario = destinatario->text();
    d.Contenedor = contenedor->text();
    d.Naviera = naviera->text();
    d.Circuito = circuito->text();
    d.Buque = buque->text();
    d.TransitarioAno = transitoAno->text();
    d.TransitarioCodigo = transitoCodigo->text().toInt();
    d.ImportExport = importExport->currentData().toString();
    d.FacturaSerie = facturaSerie->text();
    d.FacturaAno = facturaAno->text().toInt();
    d.FacturaNumero = facturaNumero->text().toInt();
    // A rate already stored stays while its box stays ticked.
    const auto iva = [&](QCheckBox* c, Currency actual) { return c->isChecked() ? (actual.isZero() ? TipoIvaCasilla(a, true) : actual) : Currency(); };
    d.ImporteIva = iva(comisionIva, d.ImporteIva);
    d.SolicitoIva = iva(solicitoIva, d.SolicitoIva);
    d.ReconocimientoIva = iva(reconocimientoIva, d.ReconocimientoIva);
    d.Kilos = leeImporte(kilos);
    d.Bultos = leeImporte(bultos);
    d.Importe = leeImporte(comision);
    d.Solicito = leeImporte(solicito);
    d.Reconocimiento = leeImporte(reconocimiento);
    d.Arancel = leeImporte(arancel);
    d.ImpuestoIva = leeImporte(ivaDua);
    CalculaTotalesDua(d);
    muestraTotal();
}

void TfrmDuas::NuevaInspeccion()
{
    TfrmLineaImporte d(QStringLiteral("Inspeccion"), QStringLiteral("Inspección"), this);
    const TLineaDua nueva = dm_.NuevaInspeccion();
    d.Muestra(nueva);
    if (d.exec() != QDialog::Accepted) return;
    dm_.PostInspeccion(d.Lee(nueva));
    muestraLineas();
}

void TfrmDuas::NuevoVario()
{
    TfrmLineaImporte d(QStringLiteral("Varios"), QStringLiteral("Descripcion"), this);
    const TLineaDua nuevo = dm_.NuevoVario();
    d.Muestra(nuevo);
    if (d.exec() != QDialog::Accepted) return;
    dm_.PostVario(d.Lee(nuevo));
    muestraLineas();
}

void TfrmDuas::NuevoExportador()
{
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmExportadores"))) {
        widgets::bringToFront(abierta);
        return;
    }
    auto* modulo = new TDModCatalogo(sesion_->Conexion(), sesion_->EmpresaCodigo(), DescripcionExportadores());
    auto* w = new TfrmExportadores(*modulo);
    modulo->setParent(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TfrmDuas> yo(this);
    connect(modulo, &TDModCatalogo::Guardado, this, [yo](const QVariant& codigo) {
        if (yo) yo->RecargaExportadores(codigo.toInt());
    });
    modulo->Nuevo();
    w->start();
    widgets::registerWindow(QStringLiteral("frmExportadores"), w);
    widgets::showWindow(w);
}

void TfrmDuas::RecargaExportadores(int codigo)
{
    // The exporter chosen stays; with none, the new one is taken.
    const int actual = codigoDe(exportador);
    recargaSeleccion(exportador, exportadores_, *sesion_);
    if (actual <= 0 && codigo > 0) {
        ponCodigo(exportador, codigo);
        modificado_ = true;
    }
}

void TfrmDuas::NuevoCliente()
{
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmCliente"))) {
        widgets::bringToFront(abierta);
        return;
    }
    auto* w = new masterdata::TfrmCliente(*sesion_);
    QPointer<TfrmDuas> yo(this);
    connect(w, &widgets::EditWindow::saved, this, [yo, w] {
        if (yo) yo->RecargaClientes(w->Modulo().Cliente().value(QStringLiteral("CODIGO")).toInt());
    });
    w->NuevoCliente(false);
}

void TfrmDuas::RecargaClientes(int codigo)
{
    const int actual = codigoDe(cliente);
    recargaSeleccion(cliente, clientes_, *sesion_);
    if (actual <= 0 && codigo > 0) {
        ponCodigo(cliente, codigo);
        modificado_ = true;
    }
}

void TfrmDuas::Aceptar()
{
    try {
        LeeEditores();
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return;
    }
    if (const QString aviso = CompruebaDua(dm_.Dua()); !aviso.isEmpty()) {
        MensajeAviso(aviso, true);
        return;
    }
    try {
        if (!dm_.GuardarDua()) return;
    } catch (const db::Error& e) {
        if (e.hasCode(db::codes::kValidation)) MensajeError(QStringLiteral("El campo\r\n") + e.detail(), true);
        else MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        return;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return;
    }
    guardada_ = true;
    if (auto* t = qobject_cast<TfrmTransitario*>(widgets::openWindow(QStringLiteral("frmTransitario")))) t->RefrescaDuas();
    emit Guardada(dm_.Dua().Ano, dm_.Dua().Codigo);
    accept();
    close();
}

void TfrmDuas::closeEvent(QCloseEvent* e)
{
    if (!guardada_ && result() != QDialog::Accepted && modificado_ &&
        !MensajePregunta(QStringLiteral("¿Esta seguro de querer cancelar?. Perderá las últimas actualizaciones"))) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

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

namespace {

QHBoxLayout* botonesDialogo(QDialog* d, QPushButton** aceptar)
{
    auto* b = new QHBoxLayout;
    auto* a = new QPushButton(QStringLiteral("Aceptar"), d);
    auto* c = new QPushButton(QStringLiteral("Cancelar"), d);
    a->setObjectName(QStringLiteral("btnAceptar"));
    c->setObjectName(QStringLiteral("btnCancelar"));
    b->addStretch(1);
    b->addWidget(a);
    b->addWidget(c);
    QObject::connect(c, &QPushButton::clicked, d, &QDialog::reject);
    *aceptar = a;
    return b;
}

QList<int> filasElegidas(QTableWidget* t)
{
    QList<int> filas;
    for (const QModelIndex& i : t->selectionModel()->selectedRows()) filas << i.row();
    std::sort(filas.begin(), filas.end());
    return filas;
}

} // namespace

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

// ---- searches and listings ----

namespace {

QVBoxLayout* ponCriterios(QDialog* d, QGridLayout*& rejillaCriterios)
{
    auto* l = new QVBoxLayout(d);
    rejillaCriterios = new QGridLayout;
    l->addLayout(rejillaCriterios);
    return l;
}

void criterio(QGridLayout* g, int n, const QString& etiqueta, QWidget* editor)
{
    g->addWidget(new QLabel(etiqueta, editor->parentWidget()), n / 2, (n % 2) * 2);
    g->addWidget(editor, n / 2, (n % 2) * 2 + 1);
}

void abreConsulta(db::RecordSet& r, db::Connection& c, const TConsulta& consulta)
{
    r.close();
    r.setSelectSql(consulta.sql);
    for (auto it = consulta.parametros.cbegin(); it != consulta.parametros.cend(); ++it) r.setParam(it.key(), it.value());
    r.open(c);
}

} // namespace

TfrmTransitarioBusqueda::TfrmTransitarioBusqueda(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmTransitarioBusqueda"));
    setWindowTitle(QStringLiteral("Búsqueda de transitarios"));
    QGridLayout* g = nullptr;
    QVBoxLayout* l = ponCriterios(this, g);
    ano = linea(this, QStringLiteral("edAno"), 4);
    codigo = linea(this, QStringLiteral("edCodigo"));
    usarFecha = new QCheckBox(QStringLiteral("Fecha"), this);
    usarFecha->setObjectName(QStringLiteral("chkFecha"));
    fecha = new widgets::DateBox(reloj::hoy(), this);
    cliente = busqueda(this, QStringLiteral("VelEditCBBCliente"), sesion, Buscador::Clientes, clientes_);
    naviera = linea(this, QStringLiteral("edNaviera"));
    destino = linea(this, QStringLiteral("edDestino"));
    buque = linea(this, QStringLiteral("edBuque"));
    matricula = linea(this, QStringLiteral("edMatricula"));
    contenedor = linea(this, QStringLiteral("edContenedor"));
    chasis = linea(this, QStringLiteral("edChasis"));
    criterio(g, 0, QStringLiteral("Año"), ano);
    criterio(g, 1, QStringLiteral("Codigo"), codigo);
    g->addWidget(usarFecha, 1, 0);
    g->addWidget(fecha, 1, 1);
    criterio(g, 3, QStringLiteral("Cliente"), cliente);
    criterio(g, 4, QStringLiteral("Naviera"), naviera);
    criterio(g, 5, QStringLiteral("Destino"), destino);
    criterio(g, 6, QStringLiteral("Buque"), buque);
    criterio(g, 7, QStringLiteral("Matricula"), matricula);
    criterio(g, 8, QStringLiteral("Contenedor"), contenedor);
    criterio(g, 9, QStringLiteral("Chasis"), chasis);
    auto* b = new QPushButton(QStringLiteral("Buscar"), this);
    b->setObjectName(QStringLiteral("btnBuscar"));
    l->addWidget(b, 0, Qt::AlignRight);
    rejilla = new widgets::GridView(this);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    l->addWidget(rejilla, 1);
    connect(b, &QPushButton::clicked, this, &TfrmTransitarioBusqueda::Buscar);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, &TfrmTransitarioBusqueda::Elegir);
    resize(900, 560);
}

void TfrmTransitarioBusqueda::Buscar()
{
    TBusquedaTransitario b;
    b.Ano = ano->text();
    b.Codigo = codigo->text().toInt();
    if (usarFecha->isChecked()) b.Fecha = fecha->date();
    b.Cliente = codigoDe(cliente);
    b.Naviera = naviera->text();
    b.Destino = destino->text();
    b.Buque = buque->text();
    b.Matricula = matricula->text();
    b.Contenedor = contenedor->text();
    b.Chasis = chasis->text();
    const bool primera = !resultado_.isOpen();
    abreConsulta(resultado_, sesion_->Conexion(), ConsultaBusquedaTransitario(sesion_->EmpresaCodigo(), sesion_->EmpresaClientesEmpresa(), b));
    if (primera) {
        rejilla->setRecords(&resultado_);
        for (const char* oculto : {"TOTALEXENTO", "TOTALNOEXENTO", "BL"})
            if (const int c = rejilla->columnOf(QString::fromLatin1(oculto)); c >= 0) rejilla->setColumnHidden(c, true);
        // The layout as designed is kept for "Volver a configuración por defecto"; then the user's.
        capas_ = std::make_unique<widgets::StoredGridLayouts>();
        capas_->restore({rejilla});
    }
}

TfrmTransitarioBusqueda::~TfrmTransitarioBusqueda() = default;

void TfrmTransitarioBusqueda::done(int r)
{
    if (capas_) capas_->save();
    QDialog::done(r);
}

void TfrmTransitarioBusqueda::Elegir()
{
    if (!resultado_.isOpen() || resultado_.currentRow() < 0) return;
    Ano = resultado_.value(QStringLiteral("ANO")).toString();
    Codigo = resultado_.value(QStringLiteral("CODIGO")).toInt();
    accept();
}

TfrmDuasBuscar::TfrmDuasBuscar(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmDuasBuscar"));
    setWindowTitle(QStringLiteral("Buscar Duas"));
    QGridLayout* g = nullptr;
    QVBoxLayout* l = ponCriterios(this, g);
    ano = linea(this, QStringLiteral("edAno"), 4);
    codigo = linea(this, QStringLiteral("edCodigo"));
    usarFecha = new QCheckBox(QStringLiteral("Fecha"), this);
    fecha = new widgets::DateBox(reloj::hoy(), this);
    // Lookups only: the search offers no button of its own for them.
    cliente = seleccion(this, QStringLiteral("VelEditCBBCliente"), sesion, QStringLiteral("CLIENTES"),
                        sesion.EmpresaClientesEmpresa(), clientes_);
    exportador = seleccion(this, QStringLiteral("VelEditCBBExportador"), sesion, QStringLiteral("EXPORTADORES"),
                           sesion.EmpresaCodigo(), exportadores_);
    cliente->Boton()->hide();
    exportador->Boton()->hide();
    destinatario = linea(this, QStringLiteral("edDestinatario"));
    contenedor = linea(this, QStringLiteral("edContenedor"));
    buque = linea(this, QStringLiteral("edBuque"));
    naviera = linea(this, QStringLiteral("edNaviera"));
    dua = linea(this, QStringLiteral("edDua"));
    criterio(g, 0, QStringLiteral("Año"), ano);
    criterio(g, 1, QStringLiteral("Codigo"), codigo);
    g->addWidget(usarFecha, 1, 0);
    g->addWidget(fecha, 1, 1);
    criterio(g, 3, QStringLiteral("Cliente"), cliente);
    criterio(g, 4, QStringLiteral("Destinatario"), destinatario);
    criterio(g, 5, QStringLiteral("Exportador"), exportador);
    criterio(g, 6, QStringLiteral("Contenedor"), contenedor);
    criterio(g, 7, QStringLiteral("Buque"), buque);
    criterio(g, 8, QStringLiteral("Naviera"), naviera);
    criterio(g, 9, QStringLiteral("Dua"), dua);
    auto* b = new QPushButton(QStringLiteral("Buscar"), this);
    l->addWidget(b, 0, Qt::AlignRight);
    rejilla = new widgets::GridView(this);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    l->addWidget(rejilla, 1);
    connect(b, &QPushButton::clicked, this, &TfrmDuasBuscar::Buscar);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, &TfrmDuasBuscar::Elegir);
    resize(900, 560);
}

void TfrmDuasBuscar::Buscar()
{
    TBusquedaDua b;
    b.Ano = ano->text();
    b.Codigo = codigo->text().toInt();
    if (usarFecha->isChecked()) b.Fecha = fecha->date();
    b.Cliente = codigoDe(cliente);
    b.Exportador = codigoDe(exportador);
    b.Destinatario = destinatario->text();
    b.Contenedor = contenedor->text();
    b.Buque = buque->text();
    b.Naviera = naviera->text();
    b.Dua = dua->text();
    const bool primera = !resultado_.isOpen();
    abreConsulta(resultado_, sesion_->Conexion(), ConsultaBusquedaDuas(sesion_->EmpresaCodigo(), b));
    if (primera) rejilla->setRecords(&resultado_);
}

void TfrmDuasBuscar::Elegir()
{
    if (!resultado_.isOpen() || resultado_.currentRow() < 0) return;
    Ano = resultado_.value(QStringLiteral("ANO")).toString();
    Codigo = resultado_.value(QStringLiteral("CODIGO")).toInt();
    accept();
}

TfrmTransitarioOpcionesListado::TfrmTransitarioOpcionesListado(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), dm_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmTransitarioOpcionesListado"));
    setWindowTitle(QStringLiteral("Opciones de listados de transitarios"));
    auto* f = new QFormLayout(this);
    tipo = new QComboBox(this);
    tipo->setObjectName(QStringLiteral("cbTipo"));
    tipo->addItems({QStringLiteral("Cliente"), QStringLiteral("Intermediario")});
    cliente = busqueda(this, QStringLiteral("VelEditCBBCliente"), sesion, Buscador::Clientes, clientes_);
    intermediario = busqueda(this, QStringLiteral("VelEditCBBIntermediario"), sesion, Buscador::Intermediarios, intermediarios_);
    desde = new widgets::DateBox(QDate(reloj::hoy().year(), 1, 1), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    modelo = new QComboBox(this);
    modelo->setObjectName(QStringLiteral("cbModelo"));
    {
        db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO "
                                      "AND DESACTIVADO = 0 ORDER BY NOMBRE"));
        q.bind(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()).bind(QStringLiteral("TIPO"), kTipoInformeTransitario);
        q.execute();
        while (q.next()) modelo->addItem(q["NOMBRE"].asString(), q["CODIGO"].asInt());
        t.commit();
    }
    f->addRow(QStringLiteral("Seleccione tipo de filtrado"), tipo);
    f->addRow(QStringLiteral("Cliente"), cliente);
    f->addRow(QStringLiteral("Intermediario"), intermediario);
    f->addRow(QStringLiteral("Desde"), desde);
    f->addRow(QStringLiteral("Hasta"), hasta);
    f->addRow(QStringLiteral("Listado"), modelo);
    const auto muestraTipo = [this, f] {
        const bool porCliente = tipo->currentIndex() == 0;
        f->setRowVisible(cliente, porCliente);
        f->setRowVisible(intermediario, !porCliente);
    };
    connect(tipo, &QComboBox::currentIndexChanged, this, muestraTipo);
    muestraTipo();
    QPushButton* a = nullptr;
    f->addRow(botonesDialogo(this, &a));
    a->setText(QStringLiteral("&Aceptar"));
    connect(a, &QPushButton::clicked, this, [this] {
        if (Aceptar()) accept();
    });
}

bool TfrmTransitarioOpcionesListado::Aceptar()
{
    const bool porCliente = tipo->currentIndex() == 0;
    widgets::TVelEditComboButton* caja = porCliente ? cliente : intermediario;
    const QString descripcion = TDMTransitarioListados::Descripcion(tipo->currentText(), desde->date(), hasta->date(), caja->Text());
    try {
        dm_.ComponConsultaListadoTransitario(tipo->currentText(), desde->date(), hasta->date(), codigoDe(caja));
        PedidoImpresion pedido;
        pedido.modelo = modelo->currentData().toInt();
        return dm_.Imprime(pedido, descripcion);
    } catch (const EVelmora& e) {
        MensajeAviso(QStringLiteral("No se puede generar el listado con los datos indicados:\r\n") + e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error generando el listado:\r\n") + textoError(e), true);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error generando el listado:\r\n") + QString::fromUtf8(e.what()), true);
    }
    return false;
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
