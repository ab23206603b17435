/*
 * Edits the lines of a tariff and prints them, for customers, carriers and drivers. A page's
 * buttons put the method's record set into insert or edit; from there the work goes on either in a
 * modal line dialog or directly in the grid, and ends in GuardaLinea of the module or in a cancel.
 * Dialogs, grids and printouts share the module's record sets and its transaction, so a row must
 * be saved or cancelled before another task uses them. To print, the owner kind and method are
 * turned into a report type and a model code, and ImprimirTarifa checks the model before it hands
 * over the lines.
 */
#include "masterdata/ui/VentanasTarifasCliente.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "masterdata/ClientesTarifas.h"
#include "masterdata/ui/VentanasCatalogo.h"
#include "output/ImpresionModelo.h"
#include "widgets/GridView.h"
#include "widgets/RecordSetModel.h"

namespace masterdata {

namespace {

// Indexed by the numeric value of MetodoTarifa, so the order here must follow the enum.
// paginaLineas appends the name to the object names of a page's buttons, and a change here renames
// them.
const char* const kNombresPagina[] = {"Kilometraje", "Trayecto", "Concepto", "Peso", "Bultos", "Zonas", "Metros", "Incrementos"};

// The setting is forced into the range 1 to kPreciosTarifa: a company with 0 columns still gets
// one, and too large a number cannot run past the price titles.
int columnasTarifa(const TAjustesEmpresa& e) { return std::clamp(e.EmpresaColumnasTarifas, 1, kPreciosTarifa); }

// Here n counts from 1, as the price columns do, and is used directly as the array index. A title
// that is empty or only blanks falls back to the number, so n = 3 gives "Importe 3".
QString tituloPrecio(const TAjustesEmpresa& e, int n)
{
    const QString t = e.TituloTarifa[static_cast<size_t>(n)].trimmed();
    return t.isEmpty() ? QStringLiteral("Importe %1").arg(n) : t;
}

// Picks the message by the exception's real type: database errors get their translated text,
// refusals and application errors appear as warnings, and the rest as a general error with its
// text.
void muestraFallo(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const db::Error*>(&e)) MensajeError(TextoErrorBaseDatos(*d), true);
    else if (const auto* v = dynamic_cast<const EVelmora*>(&e)) MensajeAviso(v->message(), true);
    else if (const auto* r = dynamic_cast<const db::Refused*>(&e)) {
        // A refusal without a text is dropped silently; an empty message box would tell the user
        // nothing.
        if (!r->message().isEmpty()) MensajeAviso(r->message(), true);
    } else MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoExcepcion(e), true);
}

// The zone grid's price column: a list of the company's columns, each by its title.
class DelegadoColumna : public QStyledItemDelegate {
public:
    DelegadoColumna(QStringList entradas, QObject* parent) : QStyledItemDelegate(parent), entradas_(std::move(entradas)) {}
    // Each entry carries its column number as item data. The list position counts from 0 and the
    // column from 1, so the first entry holds 1; the cell stores that number and not the title.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* c = new QComboBox(parent);
        for (int i = 0; i < entradas_.size(); ++i) c->addItem(entradas_[i], i + 1);
        return c;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* c = static_cast<QComboBox*>(editor);
        // A null cell reads as 0, which no entry carries, so findData gives -1 and the list opens
        // with nothing chosen. The same happens with a number beyond the company's columns.
        c->setCurrentIndex(c->findData(index.data(Qt::EditRole).toInt()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* c = static_cast<QComboBox*>(editor);
        // With nothing chosen the cell is set to null; converting the missing data to a number
        // would store a false column 0.
        model->setData(index, c->currentIndex() < 0 ? QVariant() : c->currentData(), Qt::EditRole);
    }

private:
    QStringList entradas_;
};

} // namespace

// Gives the report type under which a method's printout is filed, or 0 when the owner kind has no
// printout for it. paginaLineas leaves out the print button on 0, and ImprimirTarifa searches
// these values backwards to find the method, so a nonzero type must not be repeated within one
// owner kind.
int TipoInformeTarifa(TipoTitular tipo, MetodoTarifa m)
{
    switch (tipo) {
    case TipoTitular::Cliente: return TDMClientesTarifas::TipoInforme(m);
    case TipoTitular::Transportista:
        switch (m) {
        case MetodoTarifa::Kilometraje: return 21;
        case MetodoTarifa::Trayecto: return 22;
        case MetodoTarifa::Concepto: return 23;
        case MetodoTarifa::Peso: return 37;
        default: return 0;
        }
    case TipoTitular::Conductor:
        switch (m) {
        case MetodoTarifa::Kilometraje: return 24;
        case MetodoTarifa::Trayecto: return 25;
        case MetodoTarifa::Concepto: return 26;
        default: return 0;
        }
    }
    return 0;
}

// Gives the model code set in the company's settings for direct printing. For carriers and drivers
// it covers the same methods as TipoInformeTarifa; a method added there but not here would reach
// ImprimirTarifa with model 0.
int DisenoTarifa(const TAjustesEmpresa& e, TipoTitular tipo, MetodoTarifa m)
{
    switch (tipo) {
    case TipoTitular::Cliente: return DisenoTarifaCliente(e, m);
    case TipoTitular::Transportista:
        switch (m) {
        case MetodoTarifa::Kilometraje: return e.EmpresaDisenoTarifasKMTransportista;
        case MetodoTarifa::Trayecto: return e.EmpresaDisenoTarifasTrayectoTransportista;
        case MetodoTarifa::Concepto: return e.EmpresaDisenoTarifasConceptoTransportista;
        case MetodoTarifa::Peso: return e.EmpresaDisenoTarifaTransPeso;
        default: return 0;
        }
    case TipoTitular::Conductor:
        switch (m) {
        case MetodoTarifa::Kilometraje: return e.EmpresaDisenoTarifasKMConductor;
        case MetodoTarifa::Trayecto: return e.EmpresaDisenoTarifasTrayectoConductor;
        case MetodoTarifa::Concepto: return e.EmpresaDisenoTarifasConceptoConductor;
        default: return 0;
        }
    }
    return 0;
}

// A method outside these four has no design setting and gives 0, which DisenoTarifa passes on as
// it is.
int DisenoTarifaCliente(const TAjustesEmpresa& e, MetodoTarifa m)
{
    switch (m) {
    case MetodoTarifa::Kilometraje: return e.EmpresaDisenoTarifasKM;
    case MetodoTarifa::Trayecto: return e.EmpresaDisenoTarifasTrayecto;
    case MetodoTarifa::Concepto: return e.EmpresaDisenoTarifasConcepto;
    case MetodoTarifa::Peso: return e.EmpresaDisenoTarifaPeso;
    default: return 0;
    }
}

// ---- line dialogs ----

TfrmTarifaLinea::TfrmTarifaLinea(TContextoSesion& sesion, TDMTarifas& modulo, MetodoTarifa metodo, QWidget* parent)
    : widgets::EditWindow(parent), sesion_(&sesion), modulo_(&modulo), metodo_(metodo)
{
    // The dialog works on the module's own record set, not on a copy. NuevaLinea or ModificaLinea
    // has already put the row into insert or edit before the dialog is built.
    setRecords(&modulo.Lineas(metodo));
    const TAjustesEmpresa& e = sesion.Empresa();
    // Null for carriers and drivers; the increment case below uses that to decide where its list
    // of types comes from.
    auto* clientes = dynamic_cast<TDMClientesTarifas*>(&modulo);
    const TipoTitular tipo = modulo.Tipo();
    // The caption of each owner kind's editor of the method.
    auto titulo = [tipo](const char* cliente, const char* transportista, const char* conductor) {
        return QString::fromUtf8(tipo == TipoTitular::Transportista ? transportista : tipo == TipoTitular::Conductor ? conductor : cliente);
    };
    // Cases that leave this true get the block of price fields at the end; an increment has a
    // percentage in place of prices and switches it off.
    bool precios = true;
    switch (metodo) {
    case MetodoTarifa::Kilometraje:
        setWindowTitle(titulo("Tarifa por kilometraje", "Tarifa transportista kilometraje", "Tarifa conductor kilometraje"));
        addNumber(QStringLiteral("Inicio:"), QStringLiteral("KMINICIO"), 0, 9999999);
        addNumber(QStringLiteral("Final:"), QStringLiteral("KMFINAL"), 0, 9999999);
        addCheck(QStringLiteral("€/Km"), QStringLiteral("UNITARIO"));
        break;
    case MetodoTarifa::Trayecto:
        setWindowTitle(titulo("Tarifa por origen y destino", "Tarifa transportista por trayecto", "Tarifa conductor por trayecto"));
        origen = eligePoblacion(QStringLiteral("Origen:"), QStringLiteral("CODORIGEN"));
        destino = eligePoblacion(QStringLiteral("Destino:"), QStringLiteral("CODDESTINO"));
        addCheck(QStringLiteral("Precio unitario"), QStringLiteral("UNITARIO"));
        break;
    case MetodoTarifa::Concepto: {
        setWindowTitle(titulo("Tarifa por concepto", "Tarifa transportista concepto", "Tarifa conductor concepto"));
        auto* concepto = new QPlainTextEdit(this);
        concepto->setFixedHeight(60);
        form()->addRow(QStringLiteral("Concepto:"), concepto);
        fields().bind(concepto, QStringLiteral("CONCEPTO"));
        addCheck(QStringLiteral("Precio unitario"), QStringLiteral("UNITARIO"));
        break;
    }
    case MetodoTarifa::Peso:
        setWindowTitle(QStringLiteral("Tarifa por peso"));
        addMoney(QStringLiteral("Inicio:"), QStringLiteral("PESOINICIO"), 2);
        addMoney(QStringLiteral("Final:"), QStringLiteral("PESOFINAL"), 2);
        addCheck(QStringLiteral("€/Kg."), QStringLiteral("UNITARIO"));
        break;
    case MetodoTarifa::Incremento:
        setWindowTitle(titulo("Tarifa Incremento", "Tarifa incremento", "Tarifa Incremento"));
        if (!clientes) {
            // Only the customer module brings its own list of increment types. For carriers and
            // drivers the dialog reads the types of the tariff's company itself, inside the
            // module's transaction.
            tiposPropios_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
            tiposPropios_.setParam(QStringLiteral("EMPRESA"), modulo.Empresa());
            tiposPropios_.open(modulo.Transaccion());
            tiposPropios_.fetchAll();
        }
        addChoice(QStringLiteral("Tipo Incremento"), QStringLiteral("IDTIPOINCREMENTODESCUENTO"),
                  clientes ? clientes->TiposIncremento() : tiposPropios_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        addMoney(QStringLiteral("% Incremento"), QStringLiteral("PORCENTAJE"), 2);
        precios = false;
        break;
    // Zones, packages and metres are edited in their grid: NuevaLinea and ModificaLinea return
    // before they build this dialog, so no fields are set up for them.
    default:
        precios = false;
        break;
    }
    if (precios) {
        // Nine prices whatever the columns the lists show; a customer's route price has its unit.
        const bool unidades = metodo == MetodoTarifa::Trayecto && tipo == TipoTitular::Cliente
                              && modulo.Lineas(metodo).fieldIndex(QStringLiteral("TIPOUNIDAD1")) >= 0;
        for (int n = 1; n <= kPreciosTarifa; ++n) {
            QLineEdit* p = addMoney(tituloPrecio(e, n) + QStringLiteral(":"), ColumnaPrecio(n), 4);
            p->setObjectName(QStringLiteral("edtPrecio%1").arg(n));
            // Carriers, drivers and the other methods stop here with a plain price field, and so
            // does a route whose record set has no TIPOUNIDAD1 column.
            if (!unidades) continue;
            auto* u = new QComboBox(this);
            u->setObjectName(QStringLiteral("cbUnidad%1").arg(n));
            // The blank first entry lets a price go without a unit.
            u->addItem(QString());
            for (const char* t : {"H", "Kg", "Km", "LDM", "U", "T"}) u->addItem(QString::fromLatin1(t), QString::fromLatin1(t));
            fields().bind(u, QStringLiteral("TIPOUNIDAD%1").arg(n));
            fields().clearOnDelete(u);
            // The unit list sits beside its price.
            const int fila = form()->rowCount() - 1;
            QWidget* precio = form()->itemAt(fila, QFormLayout::FieldRole)->widget();
            // The price has to leave its cell first, because QFormLayout does not accept a second
            // item in an occupied one. Its row and label stay, and the box with both widgets then
            // takes the free cell.
            form()->removeWidget(precio);
            auto* caja = new QHBoxLayout;
            caja->addWidget(precio, 1);
            caja->addWidget(u);
            form()->setLayout(fila, QFormLayout::FieldRole, caja);
            unidadesPrecio << u;
        }
    }
}

// Loads the towns on the first call and keeps them open, so the origin and destination lists share
// one query. Other methods do not call this and so do not pay for the load.
db::RecordSet& TfrmTarifaLinea::poblaciones()
{
    // Route lines name towns of the tariff's company.
    if (!poblacionesPropias_.isOpen()) {
        poblacionesPropias_.setSelectSql(QStringLiteral("SELECT CODIGO, POBLACION FROM POBLACIONES WHERE EMPRESA = :EMPRESA ORDER BY POBLACION"));
        poblacionesPropias_.setParam(QStringLiteral("EMPRESA"), modulo_->Empresa());
        poblacionesPropias_.open(modulo_->Transaccion());
        poblacionesPropias_.fetchAll();
    }
    return poblacionesPropias_;
}

// Adds a town list bound to the given field, with a "..." button next to it that creates a town.
// The returned list becomes origen or destino, and the button's handler reads both members later,
// when it is clicked.
QComboBox* TfrmTarifaLinea::eligePoblacion(const QString& etiqueta, const QString& campo)
{
    auto* nueva = new QPushButton(QStringLiteral("..."), this);
    nueva->setFixedWidth(28);
    QComboBox* c = addChoice(etiqueta, campo, poblaciones(), QStringLiteral("CODIGO"), QStringLiteral("POBLACION"));
    // The button sits beside the list: a new town, chosen at once.
    const int fila = form()->rowCount() - 1;
    QWidget* lista = form()->itemAt(fila, QFormLayout::FieldRole)->widget();
    form()->removeWidget(lista);
    auto* caja = new QHBoxLayout;
    caja->addWidget(lista, 1);
    caja->addWidget(nueva);
    form()->setLayout(fila, QFormLayout::FieldRole, caja);
    connect(nueva, &QPushButton::clicked, this, [this, c] {
        const std::optional<int> codigo = NuevaPoblacion(*sesion_, this);
        // No code means no town was created; both lists keep their contents and their choice.
        if (!codigo) return;
        db::RecordSet& p = poblaciones();
        p.refresh();
        p.fetchAll();
        // The new town must be offered at both ends of the route, so both lists are refilled, not
        // only the one whose button was pressed.
        for (QComboBox* l : {origen, destino}) {
            if (!l) continue;
            // The choice is remembered by town code, since clear() loses it and a town inserted in
            // name order shifts the positions. If B was second and a new A comes first, B is found
            // again at its new place.
            const QVariant actual = l->currentData();
            l->clear();
            for (int r = 0; r < p.rowCount(); ++r)
                l->addItem(p.valueAt(r, p.fieldIndex(QStringLiteral("POBLACION"))).toString(), p.valueAt(r, p.fieldIndex(QStringLiteral("CODIGO"))));
            l->setCurrentIndex(l->findData(actual));
        }
        // Only the list beside the pressed button moves to the new town; the other one keeps the
        // choice restored above.
        c->setCurrentIndex(c->findData(*codigo));
    });
    return c;
}

// A route without both towns is refused before GuardaLinea runs. The other methods go straight to
// the module, which does the saving.
void TfrmTarifaLinea::saveRecord()
{
    db::RecordSet& l = modulo_->Lineas(metodo_);
    if (metodo_ == MetodoTarifa::Trayecto && (l.isNull(QStringLiteral("CODORIGEN")) || l.isNull(QStringLiteral("CODDESTINO"))))
        throw db::Refused(QStringLiteral("Debe indicar obligatoriamente origen y destino."));
    modulo_->GuardaLinea(metodo_);
}

// Returns true once it has shown a message of its own and false when the error is left to the
// caller. Only route lines have special texts: one for a repeated key and one for a missing town.
bool TfrmTarifaLinea::handleSaveError(const db::Error& e)
{
    if (metodo_ != MetodoTarifa::Trayecto) return false;
    if (db::isDuplicateKey(e)) {
        MensajeAviso(QStringLiteral("El código de tarifa asignado ha sido utilizado."), true);
        return true;
    }
    // This error is recognised by its wording alone, so if that text changes it falls through to
    // the general handling.
    if (e.message().contains(QStringLiteral("must have a value"))) {
        MensajeAviso(QStringLiteral("Debe indicar obligatoriamente origen y destino."), true);
        return true;
    }
    return false;
}

void TfrmTarifaLinea::cancelRecord()
{
    db::RecordSet& l = modulo_->Lineas(metodo_);
    // After a successful save the record set is already back in Browse and there is nothing to
    // cancel. Only the row is dropped here; the transaction and its pending changes are not
    // touched.
    if (l.state() != db::RecordSet::State::Browse) l.cancel();
}

// ---- print options ----

TfrmTarifasOpcionesImprimir::TfrmTarifasOpcionesImprimir(TDMClientesTarifas& modulo, const TAjustesEmpresa& empresa, QWidget* parent)
    : QDialog(parent), modelo(new QComboBox(this)), modulo_(&modulo), empresa_(&empresa)
{
    setObjectName(QStringLiteral("frmTarifasOpcionesImprimir"));
    setWindowTitle(QStringLiteral("Opciones Imprimir Tarifas"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Modelo de Impresion:"), modelo);
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(form);
    capa->addLayout(botones);
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the list with the models of one report type and preselects the company's design. It has to
// be called before the dialog is shown, because the constructor leaves the list empty.
void TfrmTarifasOpcionesImprimir::SeleccionarTipoTarifa(int tipo)
{
    modulo_->AbreModelos(tipo);
    db::RecordSet& m = modulo_->Modelos();
    modelo->clear();
    for (int r = 0; r < m.rowCount(); ++r)
        modelo->addItem(m.valueAt(r, m.fieldIndex(QStringLiteral("NOMBRE"))).toString(), m.valueAt(r, m.fieldIndex(QStringLiteral("CODIGO"))));
    int defecto = 0;
    // Only these three types have a preselected design. When the configured code is not among the
    // loaded models, findData gives -1 and the list stays without a choice.
    if (tipo == 9) defecto = empresa_->EmpresaDisenoTarifasKM;
    else if (tipo == 10) defecto = empresa_->EmpresaDisenoTarifasTrayecto;
    else if (tipo == 11) defecto = empresa_->EmpresaDisenoTarifasConcepto;
    modelo->setCurrentIndex(modelo->findData(defecto));
}

void TfrmTarifasOpcionesImprimir::accept()
{
    // The choice is stored before the dialog closes, so the caller can read it after exec(). With
    // nothing selected it becomes -1, which ImpresionDetallada treats like a cancelled dialog.
    CodigoModelo = modelo->currentIndex() < 0 ? -1 : modelo->currentData().toInt();
    QDialog::accept();
}

// ---- the tariff window's lines and printing ----

TDMClientesTarifas* TfrmTarifas::ModuloClientes() const { return dynamic_cast<TDMClientesTarifas*>(modulo_.get()); }

// Decides between the two ways of editing. It also sets which pages get the "Aceptar" and
// "Cancelar" bar, and through BorradoDiferido which deletions wait, so adding a method here
// changes all three.
bool TfrmTarifas::EditaEnRejilla(MetodoTarifa m)
{
    return m == MetodoTarifa::Zona || m == MetodoTarifa::Bultos || m == MetodoTarifa::Metros;
}

// Entries run from 1 without gaps because DelegadoColumna derives the stored number from the
// position. With two columns, the first titled "Normal" and the second untitled, the result is "1
// - Normal" and "2 - Importe 2".
QStringList TfrmTarifas::EntradasColumnaZona() const
{
    QStringList r;
    for (int n = 1; n <= columnasTarifa(sesion_->Empresa()); ++n) r << QStringLiteral("%1 - %2").arg(n).arg(tituloPrecio(sesion_->Empresa(), n));
    return r;
}

// Builds the page of one method: the button bar, for grid-edited methods a second bar, and the
// grid below. The bars are kept by method index so that entraEdicion and saleEdicion can swap
// them; the entry in barraEdicion_ stays null for methods edited in a dialog.
QWidget* TfrmTarifas::paginaLineas(MetodoTarifa m, widgets::GridView* rejilla)
{
    const size_t i = static_cast<size_t>(m);
    const QString nombre = QString::fromLatin1(kNombresPagina[i]);
    auto* pagina = new QWidget(paginas_);
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(2, 2, 2, 2);

    auto* barra = new QWidget(pagina);
    auto* b = new QHBoxLayout(barra);
    b->setContentsMargins(0, 0, 0, 0);
    // The object name joins action and page, for example "btnNuevo" and "Zonas" into
    // "btnNuevoZonas", which keeps the buttons of different pages apart.
    auto boton = [&](const QString& texto, const QString& nombreObjeto, QWidget* dentro, QHBoxLayout* en) {
        auto* p = new QPushButton(texto, dentro);
        p->setObjectName(nombreObjeto + nombre);
        en->addWidget(p);
        return p;
    };
    QPushButton* nuevo = boton(QStringLiteral("Nuevo"), QStringLiteral("btnNuevo"), barra, b);
    QPushButton* modifica = boton(QStringLiteral("Modificar"), QStringLiteral("btnModificar"), barra, b);
    QPushButton* elimina = boton(QStringLiteral("Eliminar"), QStringLiteral("btnEliminar"), barra, b);
    connect(nuevo, &QPushButton::clicked, this, [this, m] { NuevaLinea(m); });
    connect(modifica, &QPushButton::clicked, this, [this, m] { ModificaLinea(m); });
    connect(elimina, &QPushButton::clicked, this, [this, m] { EliminaLinea(m); });
    // A report type of 0 means there is nothing to print. A carrier's weight page gets the button
    // (type 37), while a driver's does not.
    if (TipoInformeTarifa(modulo_->Tipo(), m) != 0) {
        QPushButton* imprime = boton(QStringLiteral("Imprimir"), QStringLiteral("btnImprimir"), barra, b);
        // Only a customer's route offers the detailed printout.
        if (m == MetodoTarifa::Trayecto && modulo_->Tipo() == TipoTitular::Cliente) {
            auto* menu = new QMenu(imprime);
            menu->addAction(QStringLiteral("Impresión Directa"), this, [this] { ImprimeDirecto(MetodoTarifa::Trayecto); });
            menu->addAction(QStringLiteral("Impresión Detallada"), this, [this] { ImpresionDetallada(); });
            // A push button with a menu opens it when pressed, so clicked is not connected in this
            // branch.
            imprime->setMenu(menu);
        } else {
            connect(imprime, &QPushButton::clicked, this, [this, m] { ImprimeDirecto(m); });
        }
    }
    b->addStretch();
    barraLineas_[i] = barra;
    capa->addWidget(barra);

    if (EditaEnRejilla(m)) {
        auto* edicion = new QWidget(pagina);
        auto* e = new QHBoxLayout(edicion);
        e->setContentsMargins(0, 0, 0, 0);
        QPushButton* acepta = boton(QStringLiteral("Aceptar"), QStringLiteral("btnAceptar"), edicion, e);
        QPushButton* cancela = boton(QStringLiteral("Cancelar"), QStringLiteral("btnCancelar"), edicion, e);
        e->addStretch();
        connect(acepta, &QPushButton::clicked, this, [this, m] { AceptaEdicion(m); });
        connect(cancela, &QPushButton::clicked, this, [this, m] { CancelaEdicion(m); });
        // The bar stays hidden until entraEdicion swaps it with the normal one.
        edicion->hide();
        barraEdicion_[i] = edicion;
        capa->addWidget(edicion);
        // Edits stay in the row until "Aceptar"; the grid browses until New or Modify.
        rejilla->recordModel()->setPostOnEdit(false);
        rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A view does not take ownership of its delegate, so the grid is also passed as its
        // parent. The entries are fixed at this point: later changes to the company's titles do
        // not reach this list.
        if (m == MetodoTarifa::Zona)
            rejilla->setItemDelegateForColumn(rejilla->columnOf(QStringLiteral("COLUMNA")), new DelegadoColumna(EntradasColumnaZona(), rejilla));
        // While editing, the grid stays on the edited row.
        connect(rejilla->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, m, rejilla](const QModelIndex& actual) {
            if (!Editando(m) || !actual.isValid()) return;
            db::RecordSet& l = modulo_->Lineas(m);
            // Grid rows and record rows can differ, so the shown row is translated before the
            // comparison. A move between cells of the edited row passes freely.
            if (rejilla->recordRowAt(actual.row()) == l.currentRow()) return;
            // The way back waits for the event loop, because the view is still in the middle of
            // changing its current row. The column the user went to is kept, so only the row is
            // corrected.
            QTimer::singleShot(0, rejilla, [this, m, rejilla, col = actual.column()] {
                // Editing may have ended between the signal and this call; the user is then free
                // to be on another row.
                if (!Editando(m)) return;
                const int fila = rejilla->shownRowOf(modulo_->Lineas(m).currentRow());
                if (fila >= 0) rejilla->setCurrentIndex(rejilla->model()->index(fila, std::max(col, 0)));
            });
        });
    } else {
        connect(rejilla, &QAbstractItemView::doubleClicked, this, [this, m] { ModificaLinea(m); });
    }
    if (EditaEnRejilla(m))
        connect(rejilla, &QAbstractItemView::doubleClicked, this, [this, m] {
            // During editing a double click belongs to the cell editor and must not start a new
            // edit.
            if (!Editando(m)) ModificaLinea(m);
        });
    capa->addWidget(rejilla, 1);
    return pagina;
}

// Compares with the tab titles, ignoring case and outer blanks, so " trayecto " opens "Trayecto".
// "Zonas", "Incrementos" and a text that matches no tab leave the current page as it is.
void TfrmTarifas::AjustarTarifas(const QString& tipoTarifa)
{
    const QString t = tipoTarifa.trimmed();
    for (int i = 0; i < paginas_->count(); ++i) {
        const QString nombre = paginas_->tabText(i);
        if (t.compare(nombre, Qt::CaseInsensitive) == 0 && t != QStringLiteral("Zonas") && t != QStringLiteral("Incrementos")) {
            paginas_->setCurrentIndex(i);
            return;
        }
    }
}

// Switches a page to editing in the grid. The record set must already be in insert or edit, since
// its current row is the one the grid is placed on.
void TfrmTarifas::entraEdicion(MetodoTarifa m)
{
    const size_t i = static_cast<size_t>(m);
    widgets::GridView* g = lineas_[i];
    editando_[i] = true;
    barraLineas_[i]->hide();
    barraEdicion_[i]->show();
    // The lines follow the focused header, so the header grid is locked while a line is open; a
    // change of tariff would pull the edited row away.
    cabeceras_->setEnabled(false);
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    const int fila = g->shownRowOf(modulo_->Lineas(m).currentRow());
    // The grid has column -1 when no cell is current; max turns that into the first column so that
    // the index is valid.
    if (fila >= 0) g->setCurrentIndex(g->model()->index(fila, std::max(g->currentIndex().column(), 0)));
    g->setFocus();
}

// Puts back the widgets only. The row itself must have been saved or cancelled by the caller
// beforehand.
void TfrmTarifas::saleEdicion(MetodoTarifa m)
{
    const size_t i = static_cast<size_t>(m);
    editando_[i] = false;
    lineas_[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
    barraEdicion_[i]->hide();
    barraLineas_[i]->show();
    cabeceras_->setEnabled(true);
}

// Asks the module for a new row and then opens it in the grid or in the dialog. With a grid edit
// the method returns at once and the row stays open until AceptaEdicion or CancelaEdicion.
void TfrmTarifas::NuevaLinea(MetodoTarifa m)
{
    if (Editando(m)) return;
    if (TarifaSeleccionada() == 0) {
        MensajeAviso(m == MetodoTarifa::Incremento && modulo_->Tipo() == TipoTitular::Transportista
                         ? QStringLiteral("Seleccione una tarifa a la que añadir incrementos.")
                         : QStringLiteral("Seleccione una tarifa a la que añadir tramos."),
                     true);
        return;
    }
    try {
        // False means the module did not start a row, so no editor may be opened on it.
        if (!modulo_->NuevaLinea(m)) return;
    } catch (const std::exception& e) {
        muestraFallo(e);
        return;
    }
    if (EditaEnRejilla(m)) {
        entraEdicion(m);
        return;
    }
    TfrmTarifaLinea d(*sesion_, *modulo_, m, this);
    d.start();
    if (muestraDialogo) muestraDialogo(d);
    else d.exec();
    db::RecordSet& l = modulo_->Lineas(m);
    // A dialog that ends without saving or cancelling would leave the new row in insert.
    // Cancelling it here returns the record set to Browse for the next action.
    if (l.state() != db::RecordSet::State::Browse) l.cancel();
}

void TfrmTarifas::ModificaLinea(MetodoTarifa m)
{
    if (Editando(m)) return;
    widgets::GridView* g = Lineas(m);
    db::RecordSet& l = modulo_->Lineas(m);
    if (!g || l.isEmpty()) return;
    const QModelIndex actual = g->currentIndex();
    // The record set is moved to the row focused in the grid, translated from shown to record row.
    // Without a focused cell, the record set's own current row is used.
    if (actual.isValid()) l.moveTo(g->recordRowAt(actual.row()));
    l.edit();
    if (EditaEnRejilla(m)) {
        entraEdicion(m);
        return;
    }
    TfrmTarifaLinea d(*sesion_, *modulo_, m, this);
    d.start();
    if (muestraDialogo) muestraDialogo(d);
    else d.exec();
    if (l.state() != db::RecordSet::State::Browse) l.cancel();
}

void TfrmTarifas::EliminaLinea(MetodoTarifa m)
{
    if (Editando(m)) return;
    widgets::GridView* g = Lineas(m);
    db::RecordSet& l = modulo_->Lineas(m);
    if (!g || l.isEmpty()) return;
    const QModelIndex actual = g->currentIndex();
    if (actual.isValid()) l.moveTo(g->recordRowAt(actual.row()));
    try {
        // The second argument is false only for a customer's deferred methods. A customer's weight
        // line therefore waits for a later commit, while a customer's distance line or a carrier's
        // weight line passes true.
        modulo_->EliminaLinea(m, !(ModuloClientes() && BorradoDiferido(m)));
    } catch (const std::exception& e) {
        muestraFallo(e);
    }
}

// Looks at the method alone; that the owner is a customer is checked separately by EliminaLinea.
bool TfrmTarifas::BorradoDiferido(MetodoTarifa m)
{
    return m == MetodoTarifa::Peso || m == MetodoTarifa::Incremento || EditaEnRejilla(m);
}

void TfrmTarifas::ConfirmaCambios()
{
    for (int i = 0; i < kMetodosTarifa; ++i)
        if (Editando(static_cast<MetodoTarifa>(i))) CancelaEdicion(static_cast<MetodoTarifa>(i));
    // A retaining commit keeps the transaction context alive, so the open record sets can go on
    // being used without the reopening that DescartaCambios does.
    if (modulo_->Transaccion().isActive()) modulo_->Transaccion().commitRetaining();
}

void TfrmTarifas::DescartaCambios()
{
    for (int i = 0; i < kMetodosTarifa; ++i)
        if (Editando(static_cast<MetodoTarifa>(i))) CancelaEdicion(static_cast<MetodoTarifa>(i));
    // The focused tariff is noted before the rollback, because reopening the lists loses the
    // position. Once the tariffs have been read again, focusKey returns to it; 0 means there was
    // none.
    const int id = TarifaSeleccionada();
    if (modulo_->Transaccion().isActive()) modulo_->Transaccion().rollback();
    modulo_->AbreTarifas(modulo_->Empresa(), modulo_->Titular());
    if (id != 0) cabeceras_->focusKey(id);
}

// False alone does not say whether editing goes on. After a repeated key, a refusal or another
// exception the row stays open to be corrected; after any other database error it is cancelled and
// the page leaves editing. Editando tells the two apart.
bool TfrmTarifas::AceptaEdicion(MetodoTarifa m)
{
    // Nothing open counts as success, so a caller can ask for acceptance without checking first.
    if (!Editando(m)) return true;
    widgets::GridView* g = Lineas(m);
    db::RecordSet& l = modulo_->Lineas(m);
    try {
        modulo_->GuardaLinea(m);
    } catch (const db::Error& e) {
        // A repeated key is recognised by the error itself or by the server's text. The user can
        // cure it with another code, so the typed values are kept.
        if (db::isDuplicateKey(e) || e.message().contains(QStringLiteral("Violation of PRIMARY"))) {
            MensajeAviso(QStringLiteral("Otro usuario ha utilizado su código. Debe escoger uno nuevo."), true);
            g->setFocus();
            return false;
        }
        MensajeError(QStringLiteral("Ha habido un problema guardando los cambios."), true);
        // Here the typed values are given up, and the row must be back in Browse before
        // saleEdicion unlocks the header grid.
        if (l.state() != db::RecordSet::State::Browse) l.cancel();
        saleEdicion(m);
        return false;
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        g->setFocus();
        return false;
    } catch (const std::exception& e) {
        MensajeAviso(TextoExcepcion(e), true);
        g->setFocus();
        return false;
    }
    saleEdicion(m);
    return true;
}

void TfrmTarifas::CancelaEdicion(MetodoTarifa m)
{
    if (!Editando(m)) return;
    db::RecordSet& l = modulo_->Lineas(m);
    if (l.state() != db::RecordSet::State::Browse) l.cancel();
    if (modulo_->Transaccion().isActive()) modulo_->Transaccion().rollback();
    saleEdicion(m);
}

// Prints with the model from the company's settings. It returns false without a message when the
// method has no report type, and with a warning when no tariff is focused.
bool TfrmTarifas::ImprimeDirecto(MetodoTarifa m)
{
    const int tipo = TipoInformeTarifa(modulo_->Tipo(), m);
    if (tipo == 0) return false;
    if (TarifaSeleccionada() == 0) {
        MensajeAviso(QStringLiteral("Seleccione una tarifa a imprimir."), true);
        return false;
    }
    return ImprimirTarifa(DisenoTarifa(sesion_->Empresa(), modulo_->Tipo(), m), tipo);
}

// Lets the user choose the model for a customer's route tariff and prints with it; other owner
// kinds get false.
bool TfrmTarifas::ImpresionDetallada()
{
    TDMClientesTarifas* cm = ModuloClientes();
    if (!cm) return false;
    if (TarifaSeleccionada() == 0) {
        MensajeAviso(QStringLiteral("Seleccione una tarifa a imprimir."), true);
        return false;
    }
    TfrmTarifasOpcionesImprimir opciones(*cm, sesion_->Empresa(), this);
    opciones.SeleccionarTipoTarifa(TDMClientesTarifas::TipoInforme(MetodoTarifa::Trayecto));
    const int r = muestraOpciones ? muestraOpciones(opciones) : opciones.exec();
    // A model code of 0 or less covers the -1 that the dialog stores when nothing was selected, so
    // accepting an empty list prints nothing.
    if (r != QDialog::Accepted || opciones.CodigoModelo <= 0) return false;
    return ImprimirTarifa(opciones.CodigoModelo, TDMClientesTarifas::TipoInforme(MetodoTarifa::Trayecto));
}

// Checks that the model exists for the report type, describes the tariff, hands over lines and
// parameters and prints. Exceptions from these steps are shown here and become false, so callers
// need no handler for them.
bool TfrmTarifas::ImprimirTarifa(int modelo, int tipo)
{
    const TipoTitular titular = modulo_->Tipo();
    MetodoTarifa metodo = MetodoTarifa::Kilometraje;
    bool conocido = false;
    // Finds the method by trying which one yields the report type: for a carrier 22 leads to
    // Trayecto, while for a driver 37 matches nothing and ends in false. Callers must keep out 0,
    // since it matches the methods without a report.
    for (int i = 0; i < kMetodosTarifa; ++i)
        if (TipoInformeTarifa(titular, static_cast<MetodoTarifa>(i)) == tipo) {
            metodo = static_cast<MetodoTarifa>(i);
            conocido = true;
        }
    if (!conocido) return false;
    TarifaSeleccionada();
    TDMClientesTarifas* cm = ModuloClientes();
    // Customers' models are those of the customers' company; carriers' and drivers' of the current one.
    const int empresaModelos = cm ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    try {
        bool existe = false;
        if (cm) {
            existe = cm->AbreModelo(modelo, tipo);
        } else {
            db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
            // A model whose DESACTIVADO is null counts as active. The query uses a local
            // transaction, apart from the one that holds the tariff's pending changes.
            db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C AND TIPO = :T "
                                          "AND COALESCE(DESACTIVADO, 0) = 0"));
            q.bind(QStringLiteral("E"), empresaModelos).bind(QStringLiteral("C"), modelo).bind(QStringLiteral("T"), tipo).execute();
            // Exactly one active model must match company, code and type; none or several are
            // treated as missing.
            existe = q.next() && q.field(0).asInt() == 1;
        }
        if (!existe) {
            switch (titular) {
            case TipoTitular::Cliente: MensajeAviso(QStringLiteral("No existe formato de tarifa definido en los parámetros de la empresa."), true); break;
            case TipoTitular::Transportista:
                MensajeAviso(QStringLiteral("No existe ningun formato de tarifas definido. Configúrelo en los parámetros de empresa."), true);
                break;
            case TipoTitular::Conductor:
                MensajeError(QStringLiteral("No existe ningun formato de tarifas definido.\rConfigúrelo en los parámetros de empresa."), true);
                break;
            }
            return false;
        }
        const QString tarifa = modulo_->Cabeceras().isEmpty() ? QString() : modulo_->Cabeceras().asString(QStringLiteral("DESCRIPCION"));
        QString descripcion;
        switch (titular) {
        case TipoTitular::Cliente: descripcion = cm->DescripcionListado(nombreTitular_); break;
        case TipoTitular::Transportista:
            descripcion = QStringLiteral("Transportista: ") + nombreTitular_ + QStringLiteral("\r\nTarifa: ") + tarifa;
            break;
        case TipoTitular::Conductor: {
            // Drivers have report types only for distance, route and concept, so whatever is
            // neither of the last two is distance.
            const QString que = metodo == MetodoTarifa::Trayecto  ? QStringLiteral("trayecto")
                                : metodo == MetodoTarifa::Concepto ? QStringLiteral("concepto")
                                                                   : QStringLiteral("kilometraje");
            descripcion = QStringLiteral("Tarifas por %1 para el conductor ").arg(que) + nombreTitular_;
            break;
        }
        }
        TVelMultiprint impresora;
        impresora.SetConnection(&sesion_->Conexion());
        impresora.Title = windowTitle();
        impresora.ZoomFactor = sesion_->Empresa().UsuarioZoomFactor;
        // The lines under the templates' shared name and under the owner kind's own.
        impresora.SetDataset(QStringLiteral("Lineas"), &modulo_->Lineas(metodo));
        // The keys are the carrier and driver types from TipoInformeTarifa. A new type whose
        // template reads a dataset of its own needs an entry here, otherwise it gets the lines
        // only as "Lineas".
        static const QHash<int, QString> propios = {
            {21, QStringLiteral("TransportistasTarifasKmGrid")},   {22, QStringLiteral("TransportistasTarifasODGrid")},
            {23, QStringLiteral("TransportistasTarifasConceptoGrid")}, {37, QStringLiteral("TransportistasTarifaPeso")},
            {24, QStringLiteral("ConductorTarifasKmGrid")},        {25, QStringLiteral("ClientesTarifasODGrid")},
            {26, QStringLiteral("ConductorTarifasConceptoGrid")}};
        if (propios.contains(tipo)) impresora.SetDataset(propios.value(tipo), &modulo_->Lineas(metodo));
        // A carrier's increments go along as an extra dataset whichever method is printed,
        // provided their record set is open.
        if (titular == TipoTitular::Transportista && modulo_->Lineas(MetodoTarifa::Incremento).isOpen())
            impresora.SetDataset(QStringLiteral("TransportistasTarifasConcepto"), &modulo_->Lineas(MetodoTarifa::Incremento));
        impresora.SetReportParam(QStringLiteral("PTextoDescripcionListado"), descripcion);
        // This is the company of the tariff, which may differ from empresaModelos, the company
        // whose models are searched.
        impresora.SetReportParam(QStringLiteral("EMPRESA"), modulo_->Empresa());
        impresora.SetReportParam(QStringLiteral("CLIENTE"), modulo_->Titular());
        impresora.SetReportParam(QStringLiteral("TARIFA"), modulo_->Cabeceras().value(QStringLiteral("IDTARIFA")));
        PedidoImpresion pedido;
        pedido.codigoTipo = tipo;
        pedido.modelo = modelo;
        // Destination and file come from the window's public fields, so a caller sets them before
        // it prints; the default is the preview.
        pedido.destino = destinoImpresion;
        pedido.fichero = ficheroImpresion;
        return ImprimeConModelo(impresora, sesion_->Conexion(), empresaModelos, pedido);
    } catch (const std::exception& e) {
        muestraFallo(e);
        return false;
    }
}

// Builds the tariff window as a page for a customer, owned by the given parent as usual in Qt. The
// preferred page can be chosen only after construction, when the tabs exist.
TfrmTarifas* CreaPaginaTarifasCliente(TContextoSesion& sesion, int cliente, const QString& tipoTarifa, QWidget* parent)
{
    auto* w = new TfrmTarifas(sesion, TipoTitular::Cliente, cliente, parent);
    w->setObjectName(QStringLiteral("tsTarifas"));
    w->AjustarTarifas(tipoTarifa);
    return w;
}

} // namespace masterdata
