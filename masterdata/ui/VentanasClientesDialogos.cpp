// The customer's risk window, the customer and contact searches, the customer listing and the
// copy of customers to another company.
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "masterdata/ui/VentanasTarifasCliente.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/ImpresionModelo.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/DBComboBoxEx.h"
#include "widgets/FieldBinder.h"
#include "widgets/LookupBinding.h"
#include "widgets/GridView.h"
#include "widgets/RecordSetModel.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/WindowRegistry.h"
#include "core/Enganches.h"
#include "widgets/DateBox.h"

namespace masterdata {

using namespace fichas;

namespace {

// One constant serves as both the object name and the key in the window registry, so the two
// cannot drift apart.
const QString kRiesgo = QStringLiteral("frmClienteRiesgo");

} // namespace

// ---- risk ----

TFrmClienteRiesgo::TFrmClienteRiesgo(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(&sesion), modulo_(sesion)
{
    setObjectName(kRiesgo);
    setWindowTitle(QStringLiteral("Riesgo de cliente"));
    // The dialog destroys itself when it closes, so it has to be created with new, and no pointer
    // to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(this);
    auto* cabecera = new QHBoxLayout;
    cliente_ = new QLabel(this);
    cabecera->addWidget(cliente_, 1);
    cabecera->addWidget(new QLabel(QStringLiteral("Riesgo vivo:"), this));
    riesgoVivo = new QLabel(this);
    cabecera->addWidget(riesgoVivo);
    l->addLayout(cabecera);
    const int dec = sesion.Empresa().DecMostrar;
    // Adds one captioned grid over one of the module's record sets. The helper captures by
    // reference because it only runs inside this constructor. The formatter it installs on TOTAL
    // stays with the record set afterwards, which is why that one holds its own copy of dec.
    auto parte = [&](const QString& titulo, db::RecordSet& r) {
        l->addWidget(new QLabel(titulo, this));
        auto* g = new widgets::GridView(this);
        g->setRecords(&r);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->addWidget(g, 1);
        // A missing or null total is shown as an empty cell, which keeps it apart from a real
        // zero, shown as a formatted amount.
        r.onGetText(QStringLiteral("TOTAL"), [dec](const db::RecordSet&, const QVariant& v) {
            return v.isValid() && !v.isNull() ? FormateaImporte(v.value<Currency>(), FormatoFlotante::Numero, dec) : QString();
        });
        return g;
    };
    viajes = parte(QStringLiteral("Transportes pendientes de facturación:"), modulo_.Viajes());
    facturas = parte(QStringLiteral("Facturas pendientes de cobro:"), modulo_.Facturas());
    recibidas = parte(QStringLiteral("Facturas recibidas pendientes de pago:"), modulo_.Recibidas());
    auto* ok = new QPushButton(QStringLiteral("Aceptar"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    l->addWidget(ok, 0, Qt::AlignRight);
    resize(820, 640);
}

void TFrmClienteRiesgo::Consultar(int cliente, bool mdi)
{
    // The module has to be consulted first: the name, the tax number and the live risk read below
    // are results of this call.
    modulo_.Consultar(cliente);
    // Customer 15 with name N and tax number T gives "15 - N (T)". The name and the number go into
    // one arg() call so that a "%" sequence inside the name is not taken for a placeholder.
    cliente_->setText(QStringLiteral("%1 - %2 (%3)").arg(cliente).arg(modulo_.Nombre(), modulo_.Nif()));
    riesgoVivo->setText(FormateaImporte(modulo_.RiesgoVivo(), FormatoFlotante::Numero, sesion_->Empresa().DecMostrar));
    for (widgets::GridView* g : {viajes, facturas, recibidas}) {
        // The taxable base is fetched but not shown. A negative column number means that the grid
        // has no such column, and it is then left as it is.
        const int base = g->columnOf(QStringLiteral("BASEIMPONIBLE"));
        if (base >= 0) g->setColumnHidden(base, true);
    }
    // With mdi the window is registered and shown, and the call returns at once. Otherwise the
    // call blocks until the user closes the dialog.
    if (mdi) {
        widgets::registerWindow(kRiesgo, this);
        widgets::showWindow(this);
    } else {
        // Because of WA_DeleteOnClose the object is already gone when exec() returns, so no member
        // may be touched after this line.
        exec();
    }
}

// ---- search ----

TfrmClienteBusqueda::TfrmClienteBusqueda(TDMClientes& modulo, QWidget* parent)
    : TfrmBusquedaTercero(QStringLiteral("Buscar cliente"),
                          {QStringLiteral("Código"), QStringLiteral("NIF"), QStringLiteral("Nombre"), QStringLiteral("Población"),
                           QStringLiteral("Razón Social")},
                          0, {QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("TELEFONO"), QStringLiteral("LOCALIDAD")},
                          [&modulo](int criterio, const QString& texto) -> db::RecordSet* {
                              // The criterion arrives as a plain number and is cast without a
                              // check, so the captions above have to keep the order of
                              // BusquedaCliente. A failed search returns null instead of a record
                              // set. The lambda holds the module by reference, so the module must
                              // outlive the dialog.
                              if (!modulo.Busca(static_cast<BusquedaCliente>(criterio), texto)) return nullptr;
                              // Loads the whole result before it is handed over, so the caller
                              // does not work on a partly fetched set.
                              modulo.Busqueda().fetchAll();
                              return &modulo.Busqueda();
                          },
                          parent),
      busqueda(texto), grid(rejilla)
{
    // busqueda and grid are second names for the base's texto and rejilla, not widgets of their
    // own.
    setObjectName(QStringLiteral("frmClienteBusqueda"));
    finish(620, 460);
}

// ---- contact search ----

TfrmClientesContactosBusqueda::TfrmClientesContactosBusqueda(TDMClientes& modulo, QWidget* parent)
    : TfrmBusquedaCorreos(modulo.Sesion().Conexion(),
                          QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                          {{QStringLiteral("EMPRESA"), modulo.Empresa()}}, QStringLiteral("Buscar contactos de clientes"),
                          QStringLiteral("Cliente:"), parent),
      cliente(propietario), modulo_(&modulo)
{
    // cliente is the base's own owner combo under another name, so presetting it from outside acts
    // on the very widget the base works with.
    setObjectName(QStringLiteral("frmClientesContactosBusqueda"));
}

// Only starts the search and tells whether it worked. The rows are picked up separately through
// resultado(), which returns the same module's BusquedaContactos().
bool TfrmClientesContactosBusqueda::busca(int propietario, const QString& email, const QString& nombre)
{
    return modulo_->BuscaContactos(propietario, email, nombre);
}

// CODIGO and NUMCONTACTO are not named here, yet elegido() reads them from the grid, so the record
// set has to carry them as well.
QStringList TfrmClientesContactosBusqueda::columnas() const { return {QStringLiteral("CONTACTO"), QStringLiteral("EMAIL")}; }

// Copies the chosen row into the public fields, where the caller reads it. Until a row is chosen,
// both numbers stay at -1 and the e-mail is empty.
void TfrmClientesContactosBusqueda::elegido(int fila)
{
    Codigo = grid->cellValue(fila, QStringLiteral("CODIGO")).toInt();
    NumContacto = grid->cellValue(fila, QStringLiteral("NUMCONTACTO")).toInt();
    Email = grid->cellValue(fila, QStringLiteral("EMAIL")).toString();
}

// ---- listing ----

namespace {

TextosListado textosListadoClientes()
{
    TextosListado t;
    t.titulo = QStringLiteral("Listado de Clientes");
    t.nombreObjeto = QStringLiteral("frmClientesListado");
    t.etiquetaFiltro = QStringLiteral("Filtro:");
    t.filtros = {QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")};
    t.etiquetaDe = QStringLiteral("De:");
    t.etiquetaA = QStringLiteral("A:");
    // The limits are texts for the edit boxes; 1 to 9999999 is the code range offered at the
    // start.
    t.deInicial = QStringLiteral("1");
    t.aInicial = QStringLiteral("9999999");
    t.etiquetaTercero = QStringLiteral("Cliente:");
    t.etiquetaModelo = QStringLiteral("Modelo:");
    t.etiquetaOrden1 = QStringLiteral("Ordenar por:");
    t.etiquetaOrden2 = QStringLiteral("Después por:");
    return t;
}

} // namespace

TfrmClientesListado::TfrmClientesListado(TContextoSesion& sesion, int clienteSeleccionado, QWidget* parent)
    : TfrmListadoTerceros(sesion, textosListadoClientes(), parent), modulo_(sesion)
{
    // Customers may be kept under another company. With a customers' company of 3 and a session
    // company of 1, the combo lists the customers of company 3, while the print models below still
    // come from company 1. With 0, both come from company 1.
    const int empcli = sesion.EmpresaClientesEmpresa() > 0 ? sesion.EmpresaClientesEmpresa() : sesion.EmpresaCodigo();
    abreConsulta(clientes_, sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 {{QStringLiteral("EMPRESA"), empcli}});
    // TIPO = 6 has to match the value returned by tipoInforme(). COALESCE makes a null DESACTIVADO
    // count as 0, so a model that was never marked stays in the list.
    abreConsulta(modelos_, sesion.Conexion(),
                 QStringLiteral("SELECT CODIGO, NOMBRE FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = 6 "
                                "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"),
                 {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    cliente = new QComboBox(this);
    llena(cliente, clientes_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), false);
    // A code that is not in the list gives index -1, which leaves the combo without a selection.
    // The combo must be filled before this, or nothing could be found.
    cliente->setCurrentIndex(cliente->findData(clienteSeleccionado));
    monta(cliente, modelos_);
}

// Without a selection the combo's data is an invalid variant, which converts to 0, so 0 stands for
// no customer chosen.
int TfrmClientesListado::terceroElegido() const { return cliente->currentData().toInt(); }

QString TfrmClientesListado::nombreTercero() const { return cliente->currentText(); }

// Opens the listing with the chosen limits and order, then returns the module's set. The module is
// a member, so the caller must not keep the reference beyond the life of this window.
db::RecordSet& TfrmClientesListado::abreListado(FiltroListado filtro, int de, int a, int codigo, OrdenListado orden1, OrdenListado orden2)
{
    modulo_.Abre(filtro, de, a, codigo, orden1, orden2);
    return modulo_.Listado();
}

QString TfrmClientesListado::descripcion(FiltroListado filtro, int de, int a, const QString& nombre) const
{
    return TDMClientesListados::TextoDescripcion(filtro, de, a, nombre);
}

void TfrmClientesListado::datasets(TVelMultiprint& impresora, db::RecordSet& listado) const
{
    // "Clientes" is the name the rows get inside the printing engine, so print models that refer
    // to it depend on this spelling.
    impresora.SetDataset(QStringLiteral("Clientes"), &listado);
}

// ---- copy ----

TfrmClientesOpcionCopia::TfrmClientesOpcionCopia(TDMClientes& modulo, QWidget* parent) : QDialog(parent), modulo_(&modulo)
{
    setObjectName(QStringLiteral("frmClientesOpcionCopia"));
    setWindowTitle(QStringLiteral("Copiar clientes"));
    // The query has no filter, so the session's own company is offered as a destination too.
    abreConsulta(empresas_, modulo.Sesion().Conexion(), QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM EMPRESAS ORDER BY RAZONSOCIAL"));
    auto* l = new QVBoxLayout(this);
    texto = new QLabel(this);
    l->addWidget(texto);
    auto* f = new QFormLayout;
    empresa = new QComboBox(this);
    empresa->setObjectName(QStringLiteral("VelEditCBBEmpresa"));
    llena(empresa, empresas_, QStringLiteral("CODIGO"), QStringLiteral("RAZONSOCIAL"), false);
    f->addRow(QStringLiteral("Empresa destino:"), empresa);
    l->addLayout(f);
    copiarTarifas = new QCheckBox(QStringLiteral("Copiar tarifas"), this);
    l->addWidget(copiarTarifas);
    botonesIniciar(this, l, [this] { Iniciar(); }, true);
}

// Has to be called after Clientes is filled, because the text depends on it. A list holding only
// 27 reads "Realizar copia del cliente 27"; any other size gets the general wording.
void TfrmClientesOpcionCopia::Prepara()
{
    texto->setText(Clientes.size() == 1 ? QStringLiteral("Realizar copia del cliente %1").arg(Clientes.first())
                                        : QStringLiteral("Realizar copia de los clientes seleccionados"));
    // Starts on the session's own company, so copying to another one needs a choice by the user.
    empresa->setCurrentIndex(empresa->findData(modulo_->Sesion().EmpresaCodigo()));
}

// Hands the codes and the destination combo to the shared copy helper, with DuplicaCliente as the
// step for one customer. The tariffs box is read when that step runs, so it follows the state of
// the box at that moment.
void TfrmClientesOpcionCopia::Iniciar()
{
    copiaAEmpresa(
        this, empresa, Clientes, [this](int codigo, int destino) { return modulo_->DuplicaCliente(codigo, destino, copiarTarifas->isChecked()); },
        QString());
}

} // namespace masterdata
