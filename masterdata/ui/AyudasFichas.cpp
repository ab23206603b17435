// Small pieces the record windows share.
#include "masterdata/ui/AyudasFichas.h"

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
#include "widgets/ListWindow.h"
#include "widgets/WindowRegistry.h"
#include "core/Enganches.h"
#include "widgets/DateBox.h"

namespace masterdata {

namespace fichas {

namespace {

// Paints a whole row from flags in the record behind it, not from the cell's own text. It holds
// plain pointers to the grid and the record set, so both must outlive it. The grid is its parent
// and deletes it.
class ColorFilaAvisos : public QStyledItemDelegate {
public:
    ColorFilaAvisos(widgets::GridView* grid, db::RecordSet* lista, bool asegurada, bool bloqueados)
        : QStyledItemDelegate(grid), grid_(grid), lista_(lista), asegurada_(asegurada), bloqueados_(bloqueados)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The view's row number is translated to a record row first, since the two need not match.
        // The range check then covers rows that have no record behind them.
        const int fila = grid_->recordRowAt(index.row());
        if (fila < 0 || fila >= lista_->rowCount()) return;
        // Columns are looked up by name, and only when their switch is on because && stops early.
        // The list therefore needs the blocking columns only with bloqueados_, and
        // FACTURACIONASEGURABLE only with asegurada_.
        auto marcado = [&](const char* c) { return lista_->valueAt(fila, lista_->fieldIndex(QString::fromLatin1(c))).toInt() == 1; };
        // Blocking is tested first, so red wins. With both switches on, a row with
        // AVISOFACBLOQUEAR = 1 and FACTURACIONASEGURABLE = 1 turns red, not green.
        if (bloqueados_ && (marcado("AVISOTRANSBLOQUEAR") || marcado("AVISOFACBLOQUEAR"))) option->backgroundBrush = QColor(Qt::red);
        else if (asegurada_ && marcado("FACTURACIONASEGURABLE")) option->backgroundBrush = QColor(Qt::green);
    }

private:
    widgets::GridView* grid_;
    db::RecordSet* lista_;
    bool asegurada_, bloqueados_;
};

} // namespace

// With both switches off the grid keeps the delegate it already has.
void coloreaFilas(widgets::GridView* g, db::RecordSet* lista, bool asegurada, bool bloqueados)
{
    if (asegurada || bloqueados) g->setItemDelegate(new ColorFilaAvisos(g, lista, asegurada, bloqueados));
}

QComboBox* filaEmpresaDestino(QWidget* dialogo, QVBoxLayout* l, db::RecordSet& empresas, TContextoSesion& sesion)
{
    auto* f = new QFormLayout;
    auto* empresa = new QComboBox(dialogo);
    abreConsulta(empresas, sesion.Conexion(), QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM EMPRESAS ORDER BY CODIGO"));
    llena(empresa, empresas, QStringLiteral("CODIGO"), QStringLiteral("RAZONSOCIAL"));
    // If the session's company is not in the list, findData gives -1 and nothing is selected.
    // copiaAEmpresa then reads the missing data as 0 and does not copy.
    empresa->setCurrentIndex(empresa->findData(sesion.EmpresaCodigo()));
    f->addRow(QStringLiteral("en la empresa"), empresa);
    l->addLayout(f);
    return empresa;
}

// A read-only lookup of the connection.
void abreConsulta(db::RecordSet& r, db::Connection& c, const QString& sql, const QVariantMap& p)
{
    // The same record set can be reused for another query: it is closed before its SQL changes,
    // and the parameters are set before it opens.
    r.close();
    r.setSelectSql(sql);
    for (auto it = p.begin(); it != p.end(); ++it) r.setParam(it.key(), it.value());
    r.open(c);
    // Every row is loaded now because llena and muestraElegido walk the set by index up to
    // rowCount.
    r.fetchAll();
}

// Fills a combo from a lookup, an empty first item standing for none.
void llena(QComboBox* combo, const db::RecordSet& r, const QString& valor, const QString& texto, bool vacio)
{
    combo->clear();
    // This item carries no data, so currentData gives an invalid QVariant, which muestraElegido
    // takes as nothing chosen. It also shifts the items: record row 0 becomes combo index 1.
    if (vacio) combo->addItem(QString());
    const int v = r.fieldIndex(valor), t = r.fieldIndex(texto);
    for (int fila = 0; fila < r.rowCount(); ++fila) combo->addItem(r.valueAt(fila, t).toString(), r.valueAt(fila, v));
}

// A date editor that can look empty. Qt shows the special text whenever the date equals the
// minimum, so 30/12/1899 appears as a blank.
QDateEdit* fecha(QWidget* parent)
{
    auto* e = new widgets::DateBox(parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // It must be a space: an empty string would turn the special text off and the minimum date
    // would be shown as a date.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setMinimumDate(QDate(1899, 12, 30));
    return e;
}

// A list window's grid over a child list.
widgets::GridView* rejilla(db::RecordSet& r, const QStringList& clave, QWidget* parent)
{
    auto* g = new widgets::GridView(parent);
    g->setRecords(&r);
    g->setKeyFields(clave);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

// Works on the columns present now, so the grid needs its records first. Model column c is taken
// to be field c of the record set. Listed columns are also shown again if they were hidden.
void ocultaSalvo(widgets::GridView* g, const QStringList& visibles)
{
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        const QString campo = g->records()->fieldDef(c).name;
        g->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    }
}

// Moves the record set to the row the user is on, so callers can read its fields directly. False
// means there is no usable row and the cursor has not moved.
bool filaActual(widgets::GridView* g, db::RecordSet& r)
{
    const QModelIndex i = g->currentIndex();
    // Without a current cell in the grid, the record set's own position is used, provided it has
    // rows.
    const int fila = i.isValid() ? g->recordRowAt(i.row()) : (r.rowCount() > 0 ? r.currentRow() : -1);
    if (fila < 0 || fila >= r.rowCount()) return false;
    r.moveTo(fila);
    return true;
}

// Builds one box per warning type, with field names made from the prefix: AVISOTRANS gives
// AVISOTRANSTEXTO, AVISOTRANSNIVEL and AVISOTRANSBLOQUEAR. The record must have those three fields
// for both prefixes.
void cajasAvisos(widgets::FieldBinder& campos, db::RecordSet* registro, QWidget* padre, QVBoxLayout* destino,
                 const QString& etiquetaTexto, const QString& etiquetaNivel)
{
    for (const auto& [titulo, prefijo] : {std::pair{"Transportes", "AVISOTRANS"}, std::pair{"Facturas", "AVISOFAC"}}) {
        const QString p = QString::fromLatin1(prefijo);
        auto* caja = new QGroupBox(QString::fromLatin1(titulo), padre);
        auto* f = new QFormLayout(caja);
        auto* t = new QPlainTextEdit(caja);
        t->setMaximumHeight(70);
        f->addRow(etiquetaTexto, t);
        campos.bind(t, p + QStringLiteral("TEXTO"));
        // The level with its image.
        auto* nivel = new widgets::TDBComboBoxEx(caja);
        nivel->setObjectName(QStringLiteral("cb") + p + QStringLiteral("NIVEL"));
        // The levels are loaded before the combo is bound, so the binding starts with its items in
        // place.
        nivel->CargaNivelesAviso();
        f->addRow(etiquetaNivel, nivel);
        widgets::bindImageCombo(campos, registro, nivel, p + QStringLiteral("NIVEL"));
        auto* h = new QHBoxLayout;
        auto* bloquear = new QCheckBox(QStringLiteral("Bloquear"), caja);
        bloquear->setObjectName(QStringLiteral("chk") + p + QStringLiteral("BLOQUEAR"));
        h->addWidget(bloquear);
        // The values 1 and 0 match ColorFilaAvisos, which tests these same fields against 1.
        campos.bind(bloquear, p + QStringLiteral("BLOQUEAR"), 1, 0);
        f->addRow(h);
        destino->addWidget(caja);
    }
}

// Adds the e-mail and phone boxes under a contact combo. They are not bound to the record;
// refresca has to fill them, normally through muestraDetalleContacto.
DetalleContacto filaDetalleContacto(QWidget* padre, QFormLayout* f, QComboBox* lista, const QString& campo,
                                    const std::function<void()>& refresca)
{
    auto* detalle = new QHBoxLayout;
    DetalleContacto d{lista, cajaLectura(padre, QStringLiteral("edtEmail") + campo), cajaLectura(padre, QStringLiteral("edtTelefono") + campo)};
    detalle->addWidget(new QLabel(QStringLiteral("E-mail:"), padre));
    detalle->addWidget(d.email, 2);
    detalle->addWidget(new QLabel(QStringLiteral("Teléfono:"), padre));
    detalle->addWidget(d.telefono, 1);
    f->addRow(QString(), detalle);
    // This signal also fires when code changes the selection, so the details follow a record being
    // loaded as well as a user's choice. Whatever refresca captures must live as long as padre.
    QObject::connect(lista, &QComboBox::currentIndexChanged, padre, refresca);
    return d;
}

void muestraDetalleContacto(const DetalleContacto& d, const db::RecordSet& contactos, const QString& clave)
{
    muestraElegido(d.lista, contactos, clave, {{d.email, QStringLiteral("EMAIL")}, {d.telefono, QStringLiteral("TELEFONO")}});
}

QLineEdit* cajaLectura(QWidget* padre, const QString& nombreObjeto)
{
    auto* e = new QLineEdit(padre);
    e->setObjectName(nombreObjeto);
    e->setReadOnly(true);
    // Keeps the box out of the Tab order, as there is nothing to type in it.
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Finds the record whose key equals the combo's data and copies its fields into the boxes. With no
// selection, a closed set or no match, the boxes are cleared so that no earlier contact stays on
// show.
void muestraElegido(const QComboBox* combo, const db::RecordSet& r, const QString& clave, const QList<QPair<QLineEdit*, QString>>& cajas)
{
    const QVariant elegido = combo->currentIndex() < 0 ? QVariant() : combo->currentData();
    int fila = -1;
    if (r.isOpen() && elegido.isValid() && !elegido.isNull()) {
        const int k = r.fieldIndex(clave);
        // Stops at the first match. Keys are compared as integers, so a 7 held as text and a
        // numeric 7 are equal; the key column must be numeric.
        for (int i = 0; i < r.rowCount() && fila < 0; ++i)
            if (r.valueAt(i, k).toLongLong() == elegido.toLongLong()) fila = i;
    }
    for (const auto& [caja, campo] : cajas)
        caja->setText(fila < 0 ? QString() : r.valueAt(fila, r.fieldIndex(campo)).toString());
}

QLineEdit* Formulario::texto(QFormLayout* f, const QString& etiqueta, const QString& campo, int largo) const
{
    auto* e = new QLineEdit(padre_);
    e->setObjectName(QStringLiteral("edt") + campo);
    // A largo of 0 or less leaves Qt's own length limit in place.
    if (largo > 0) e->setMaxLength(largo);
    f->addRow(etiqueta, e);
    campos_.bind(e, campo);
    return e;
}

// Puts several bound edits side by side under one label. Unlike those made by texto, they get no
// object name, so they can't be found by one.
void Formulario::enFila(QFormLayout* f, const QString& etiqueta, const QList<QPair<QString, int>>& cajas) const
{
    auto* fila = new QHBoxLayout;
    for (const auto& [campo, largo] : cajas) {
        auto* e = new QLineEdit(padre_);
        if (largo > 0) e->setMaxLength(largo);
        fila->addWidget(e);
        campos_.bind(e, campo);
    }
    f->addRow(etiqueta, fila);
}

QLineEdit* Formulario::dinero(QFormLayout* f, const QString& etiqueta, const QString& campo, const QString& mascara) const
{
    auto* e = new QLineEdit(padre_);
    e->setObjectName(QStringLiteral("edt") + campo);
    e->setAlignment(Qt::AlignRight);
    f->addRow(etiqueta, e);
    // An empty mask selects the money binding with 2 decimals; numero uses the same binding with
    // 0.
    if (mascara.isEmpty()) campos_.bindMoney(e, campo, 2);
    else campos_.bindMasked(e, campo, mascara);
    return e;
}

QLineEdit* Formulario::numero(QFormLayout* f, const QString& etiqueta, const QString& campo) const
{
    auto* e = new QLineEdit(padre_);
    e->setObjectName(QStringLiteral("edt") + campo);
    e->setAlignment(Qt::AlignRight);
    f->addRow(etiqueta, e);
    campos_.bindMoney(e, campo, 0);
    return e;
}

QDateEdit* Formulario::dia(QFormLayout* f, const QString& etiqueta, const QString& campo) const
{
    auto* e = fecha(padre_);
    e->setObjectName(QStringLiteral("dtp") + campo);
    f->addRow(etiqueta, e);
    campos_.bind(e, campo);
    return e;
}

// Only describes the row: nothing is added to a layout or bound here, which is left to whoever
// receives the spec.
widgets::FieldSpec Formulario::filaTexto(const QString& etiqueta, const QString& campo, int largo) const
{
    return {.caption = etiqueta, .field = campo, .kind = widgets::FieldKind::Text, .size = largo,
            .name = QStringLiteral("edt") + campo};
}

widgets::FieldSpec Formulario::filaDia(const QString& etiqueta, const QString& campo) const
{
    // The editor is created here so that the row gets the blank-capable date box from fecha.
    return {.caption = etiqueta, .field = campo, .kind = widgets::FieldKind::Date, .widget = fecha(padre_),
            .name = QStringLiteral("dtp") + campo};
}

QCheckBox* Formulario::casilla(QLayout* l, const QString& titulo, const QString& campo) const
{
    auto* e = new QCheckBox(titulo, padre_);
    e->setObjectName(QStringLiteral("chk") + campo);
    l->addWidget(e);
    campos_.bind(e, campo, 1, 0);
    return e;
}

QComboBox* Formulario::lista(QFormLayout* f, const QString& etiqueta, const QString& campo, const db::RecordSet& r,
                             const QString& valor, const QString& texto) const
{
    auto* c = new QComboBox(padre_);
    // The items are copied once, before binding. Rows added to the record set later need another
    // llena.
    llena(c, r, valor, texto);
    return combo(f, etiqueta, campo, c);
}

QComboBox* Formulario::combo(QFormLayout* f, const QString& etiqueta, const QString& campo, QComboBox* c) const
{
    // A name given by the caller is kept; only an unnamed combo gets one from its field.
    if (c->objectName().isEmpty()) c->setObjectName(QStringLiteral("cb") + campo);
    f->addRow(etiqueta, c);
    campos_.bind(c, campo);
    campos_.clearOnDelete(c);
    return c;
}

// The combo is bound but not placed in a layout, so the caller must add it. Only enabled users are
// listed, so a disabled one stored in the record has no matching item.
QComboBox* Formulario::usuarioCompartido(db::RecordSet& usuarios, db::Connection& cx) const
{
    abreConsulta(usuarios, cx, QStringLiteral("SELECT USERID, FULLNAME FROM SEGURIDADUSERS WHERE ENABLED = 1 ORDER BY FULLNAME"));
    auto* c = new QComboBox(padre_);
    c->setObjectName(QStringLiteral("cbUsuarioCompartido"));
    llena(c, usuarios, QStringLiteral("USERID"), QStringLiteral("FULLNAME"));
    campos_.bind(c, QStringLiteral("USUARIOCOMPARTIDO"));
    campos_.clearOnDelete(c);
    return c;
}

QComboBox* Formulario::claseIva(QFormLayout* f) const
{
    auto* c = new QComboBox(padre_);
    c->setObjectName(QStringLiteral("cbCLASEIVA"));
    // The blank item has no data; the others carry the three-letter code that is matched with the
    // field, not the visible text.
    c->addItem(QString());
    c->addItem(QStringLiteral("Regimen general"), QStringLiteral("GEN"));
    c->addItem(QStringLiteral("Operaciones intracomunitarias"), QStringLiteral("INT"));
    c->addItem(QStringLiteral("Importaciones/Exportaciones"), QStringLiteral("EXP"));
    c->addItem(QStringLiteral("Canarias"), QStringLiteral("CAN"));
    f->addRow(QStringLiteral("Clase de IVA:"), c);
    campos_.bind(c, QStringLiteral("CLASEIVA"));
    return c;
}

// Adds a combo, a "+" button and a detail row for each contact field. The combos come back empty,
// and the caller fills them through listas. Both output lists are appended to, not cleared, so
// they stay in step only if they start out equally long. Returns the first button, or null when
// filas is empty.
QPushButton* Formulario::contactos(QFormLayout* f, const QList<QPair<QString, QString>>& filas, QList<QComboBox*>& listas,
                                   std::vector<DetalleContacto>& detalles, const std::function<int()>& nuevo,
                                   const std::function<void(const QString&, int)>& elegido, const std::function<void()>& refresca) const
{
    QPushButton* primero = nullptr;
    for (const auto& [etiqueta, campo] : filas) {
        auto* fila = new QHBoxLayout;
        auto* combo = new QComboBox(padre_);
        auto* boton = new QPushButton(QStringLiteral("+"), padre_);
        boton->setFixedWidth(28);
        fila->addWidget(combo, 1);
        fila->addWidget(boton);
        f->addRow(etiqueta, fila);
        campos_.bind(combo, campo);
        campos_.clearOnDelete(combo);
        listas << combo;
        detalles.push_back(filaDetalleContacto(padre_, f, combo, campo, refresca));
        if (!primero) primero = boton;
        // The callbacks and the field name are copied because the click comes long after this call
        // returns.
        QObject::connect(boton, &QPushButton::clicked, padre_, [nuevo, elegido, campo] {
            const int n = nuevo();
            // A result of 0 or less from nuevo means no contact to select, so the combo is left
            // alone.
            if (n > 0) elegido(campo, n);
        });
    }
    return primero;
}

QString NombreUsuario(db::Connection& c, const QVariant& usuario)
{
    // No user means an empty name, without starting a transaction. An unknown user id also gives
    // an empty name.
    if (usuario.isNull() || !usuario.isValid()) return QString();
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("SELECT FULLNAME FROM SEGURIDADUSERS WHERE USERID = :U"));
    q.bind(QStringLiteral("U"), usuario.toInt());
    q.execute();
    return q.next() ? q.field(0).asString() : QString();
}

// Turns a record window into a viewer. Call it once the window is built and its buttons connected:
// buttons or handlers added later are not affected. It acts on buttons only, not on the edit
// boxes.
void SoloConsulta(QDialog* ventana, QPushButton* aceptar, QPushButton* cancelar, const QList<QPushButton*>& activos,
                  db::RecordSet& registro, bool crearContactos)
{
    // The search is recursive, so buttons inside tabs and group boxes are disabled too.
    for (QPushButton* b : ventana->findChildren<QPushButton*>())
        if (b != aceptar && b != cancelar && !activos.contains(b)) b->setEnabled(false);
    // When contacts may still be created, the record goes into edit mode and the accept button
    // keeps its handlers, so a new contact can be stored in it.
    if (crearContactos) {
        registro.edit();
        return;
    }
    cancelar->hide();
    // All earlier handlers go first, otherwise a click would still run the saving code. The button
    // then simply closes the window with a rejected result.
    QObject::disconnect(aceptar, nullptr, nullptr, nullptr);
    QObject::connect(aceptar, &QPushButton::clicked, ventana, &QDialog::reject);
}

// Iniciar does not close the dialog by itself; the callback has to, as copiaAEmpresa does with
// accept or reject.
void botonesIniciar(QDialog* dialogo, QVBoxLayout* l, const std::function<void()>& iniciar, bool derecha)
{
    auto* h = new QHBoxLayout;
    auto* boton = new QPushButton(QStringLiteral("Iniciar"), dialogo);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), dialogo);
    if (derecha) h->addStretch();
    h->addWidget(boton);
    h->addWidget(cancelar);
    l->addLayout(h);
    QObject::connect(boton, &QPushButton::clicked, dialogo, iniciar);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
}

void copiaAEmpresa(QDialog* dialogo, const QComboBox* empresa, const QList<int>& codigos, const std::function<int(int codigo, int destino)>& duplica,
                   const QString& sinEmpresa)
{
    const int destino = empresa->currentData().toInt();
    // Covers both no selection and an item without a code. The dialog stays open so a company can
    // be picked.
    if (destino <= 0) {
        if (!sinEmpresa.isEmpty()) MensajeAviso(sinEmpresa, true);
        return;
    }
    // A result of 0 from duplica stops the run. With codes 4, 9 and 12, if 9 gives 0 then 12 is
    // not tried, the copy of 4 is not undone here, and the dialog closes as rejected.
    for (int codigo : codigos)
        if (duplica(codigo, destino) == 0) {
            dialogo->reject();
            return;
        }
    MensajeInformacion(QStringLiteral("Proceso de copia terminado."), true);
    dialogo->accept();
}

// True means the window was already open and is now in front, so the caller should not create
// another.
bool fichaAlFrente(QWidget* abierta)
{
    if (!abierta) return false;
    widgets::bringToFront(abierta);
    return true;
}

QCheckBox* casillaActivos(widgets::ListWindow* lista, const QString& texto, bool activos, const std::function<void(bool todos)>& reabre)
{
    auto* c = new QCheckBox(texto, lista);
    // Set before connecting, so the initial state does not trigger a reload.
    c->setChecked(activos);
    lista->toolBar()->addWidget(c);
    QObject::connect(c, &QCheckBox::toggled, lista, [lista, reabre](bool marcado) {
        const QVariantMap clave = lista->currentKey();
        reabre(!marcado);
        lista->refresh(clave);
    });
    return c;
}

// The list must be showing filas itself, because the grid's record row numbers are used directly
// as indexes into it.
QList<int> codigosElegidos(const widgets::ListWindow* lista, const db::RecordSet& filas)
{
    QList<int> codigos;
    for (int fila : lista->grid()->selectedRecordRows()) codigos << filas.valueAt(fila, filas.fieldIndex(QStringLiteral("CODIGO"))).toInt();
    return codigos;
}

// Goes to the record a search returned; a code of 0 or less means nothing was found. The list is
// positioned first because abre receives the key of its current row. Opening depends on the
// company's setting being 1.
void muestraBuscado(widgets::ListWindow* lista, const TContextoSesion& sesion, int codigo,
                    const std::function<void(const QVariantMap& clave)>& abre)
{
    if (codigo <= 0) return;
    lista->focusKey({{QStringLiteral("CODIGO"), codigo}});
    lista->grid()->setFocus();
    if (sesion.Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1) abre(lista->currentKey());
}

bool marcada(const QCheckBox* casilla) { return casilla->isChecked(); }

void columnasLista(widgets::GridView* g, const QList<QPair<const char*, int>>& anchos)
{
    for (const auto& [campo, ancho] : anchos) g->setColumnWidth(g->columnOf(QString::fromLatin1(campo)), ancho);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 8);
    // Comes last so that the widths and row height above are already set when the default layout
    // is taken.
    g->takeDefaultLayout();
}

// Registers how to open a list by name. The main data module is looked up at each opening, not at
// registration, so this can run before it exists; without it the opener returns null.
void instalaLista(const QString& nombre, const std::function<QWidget*(TContextoSesion&)>& abre)
{
    widgets::registerOpener(nombre, [abre]() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? abre(dm->Contexto()) : nullptr;
    });
}

} // namespace fichas

} // namespace masterdata
