/*
 * Builds the list window and the edit window of a catalogue from its FichaCatalogo description.
 * AbreCatalogo makes a ModuloCatalogo and hands it to a ListaCatalogo, which arranges the grid and
 * gives its base class CreaEdicion as the way to make the edit window. EdicionCatalogo turns the
 * described editors into widgets bound to the module's record; transport states and bank accounts
 * add their own editors once the common ones exist. InstalaVentanasCatalogo registers the openers
 * by window name, and they look up the main data module at the moment of opening.
 */
#include "masterdata/ui/VentanasCatalogo.h"

#include "widgets/IbanEntry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolBar>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/ui/ColorTexto.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "masterdata/ModuloCatalogo.h"
#include "masterdata/SincronizaIban.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasGruposKilometraje.h"
#include "widgets/WindowRegistry.h"

namespace masterdata {

namespace {

// Catalogues whose save errors read "El campo" and the database's message.
bool errorComoCampo(Catalogo c)
{
    return c == Catalogo::Intermediarios || c == Catalogo::Navieras || c == Catalogo::Bancos || c == Catalogo::Poblaciones;
}

// Rows of a drop-down: VALOR and TEXTO of the editor's statement.
void llenaConsulta(QComboBox* combo, db::Connection& conexion, const QString& sql, int empresa)
{
    // The transaction is local and declared before the query, so the query is destroyed first and
    // both are gone once the rows have been copied into the combo.
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    db::Query q(t, sql);
    // Some statements list rows of one company and others do not, so the company is bound only
    // where the statement has the parameter.
    if (q.hasParameter(QStringLiteral("EMPRESA"))) q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    // The first entry is blank and carries a null value, so a field without a choice has an entry
    // to stand on.
    combo->addItem(QString(), QVariant());
    while (q.next()) combo->addItem(q.field(QStringLiteral("TEXTO")).asString(), q.field(QStringLiteral("VALOR")).asVariant());
}

// A colour cell: the swatch without the colour's name.
class DelegadoColor : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Works on a copy of the option, because the text has to be removed before the style
        // paints the cell's panel. The panel comes first so that selection and background lie
        // under the swatch.
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        o.text.clear();
        QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, o.widget);
        const QColor c = TextoAColor(index.data(Qt::DisplayRole).toString());
        // An empty or unreadable colour leaves the plain panel. Otherwise the swatch is inset 3
        // pixels on each side: a cell of 60 by 20 gets a swatch of 54 by 14.
        if (!c.isValid()) return;
        const QRect r = option.rect.adjusted(3, 3, -3, -3);
        p->fillRect(r, c);
        p->setPen(Qt::gray);
        p->drawRect(r);
    }
};

// A 1/0 cell as a centred check box.
class DelegadoCasilla : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // The value must be taken before the text is cleared, since the tick is decided from it
        // further down.
        const QString valor = o.text;
        o.text.clear();
        QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, o.widget);
        QStyleOptionButton casilla;
        // Exactly "1" shows as ticked; "0", an empty cell or other text shows as unticked.
        casilla.state = QStyle::State_Enabled | (valor == QLatin1String("1") ? QStyle::State_On : QStyle::State_Off);
        const QSize tam = QApplication::style()->sizeFromContents(QStyle::CT_CheckBox, &casilla, QSize());
        // The box is square and no taller than the row. With a style height of 18 and a row of 16
        // the side is 16, and the corner lies 8 pixels up and left of the cell's centre.
        const int lado = qMin(tam.height(), option.rect.height());
        casilla.rect = QRect(option.rect.center() - QPoint(lado / 2, lado / 2), QSize(lado, lado));
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &casilla, p);
    }
};

} // namespace

// ---- edit window ----

EdicionCatalogo::EdicionCatalogo(ModuloCatalogo& modulo, QWidget* parent) : widgets::EditWindow(parent), modulo_(&modulo)
{
    const FichaCatalogo& f = modulo.Ficha();
    setObjectName(f.ventanaEdicion);
    setWindowTitle(f.tituloEdicion);
    // The module is attached before the editors are made, as they are bound to fields of its
    // record.
    setModule(&modulo);
    // These ask "¿Desea salir sin guardar los cambios?" with Yes preselected.
    if (f.catalogo == Catalogo::Intermediarios || f.catalogo == Catalogo::Navieras || f.catalogo == Catalogo::Bancos ||
        f.catalogo == Catalogo::TiposContenedor)
        unsavedDefaultButton = 1;
    // One pass per described editor, in the description's order, which becomes the order of the
    // form's rows. Kinds without an add... helper repeat its steps by hand: create the widget, add
    // the row, bind it to the field.
    for (const EditorCatalogo& e : f.editores) {
        QWidget* w = nullptr;
        switch (e.tipo) {
        case TipoEditor::Texto: w = addText(e.etiqueta, e.campo, e.ancho); break;
        case TipoEditor::Memo: {
            auto* m = new QPlainTextEdit(this);
            m->setFixedHeight(70);
            form()->addRow(e.etiqueta, m);
            fields().bind(m, e.campo);
            w = m;
            break;
        }
        case TipoEditor::Entero: {
            auto* l = new QLineEdit(this);
            // The validator is a child of the line edit and goes with it. Without a range it
            // accepts whole numbers that fit an int.
            l->setValidator(new QIntValidator(l));
            form()->addRow(e.etiqueta, l);
            fields().bind(l, e.campo);
            w = l;
            break;
        }
        case TipoEditor::Decimal: w = addMoney(e.etiqueta, e.campo, e.decimales); break;
        case TipoEditor::Casilla: w = addCheck(e.etiqueta, e.campo); break;
        case TipoEditor::Opciones:
        case TipoEditor::Consulta: {
            auto* c = new QComboBox(this);
            // Both kinds end in the same combo with a blank first entry and differ only in where
            // the rows come from. A statement's rows are read here, once, so rows added to that
            // table later do not appear in a window already built.
            if (e.tipo == TipoEditor::Opciones) {
                c->addItem(QString(), QVariant());
                for (const auto& [valor, texto] : e.opciones) c->addItem(texto, valor);
            } else {
                llenaConsulta(c, modulo.Conexion(), e.consulta, modulo.Empresa());
            }
            form()->addRow(e.etiqueta, c);
            fields().bind(c, e.campo);
            w = c;
            break;
        }
        }
        // The field name serves as object name and as key for Editor(). The check covers a kind
        // that no case above handles.
        if (w) {
            w->setObjectName(e.campo);
            editores_.insert(e.campo, w);
        }
    }
    // Leaving the name fills an empty legal name with it.
    if (f.catalogo == Catalogo::Intermediarios || f.catalogo == Catalogo::Navieras) {
        // The descriptions of these two catalogues must have a NOMBRE editor that is a QLineEdit;
        // otherwise the cast gives null and there is nothing to connect to.
        auto* nombre = qobject_cast<QLineEdit*>(Editor(QStringLiteral("NOMBRE")));
        // The legal name is tested in the record, not in its box. With an empty RAZONSOCIAL,
        // leaving the name "Norte" writes "Norte" there; a legal name already present is left
        // alone, so later changes of the name do not carry over.
        connect(nombre, &QLineEdit::editingFinished, this, [this, nombre] {
            db::RecordSet& r = Modulo().Registro();
            if (r.asString(QStringLiteral("RAZONSOCIAL")).isEmpty() && !nombre->text().isEmpty())
                r.setValue(QStringLiteral("RAZONSOCIAL"), nombre->text());
        });
    }
}

QWidget* EdicionCatalogo::Editor(const QString& campo) const { return editores_.value(campo); }

// Returning true says the error has been dealt with here, with or without a message; false leaves
// it to the caller.
bool EdicionCatalogo::handleSaveError(const db::Error& e)
{
    // A new row's renumbering already told each attempt that failed.
    const DescripcionCatalogo& d = modulo_->Descripcion();
    // All four conditions are needed to stay silent. A duplicate key while editing an existing
    // row, or in a catalogue without a renumbering notice, goes on to the checks below.
    if (e.isUniqueViolation() && d.numeracion == NumeracionCatalogo::MaximoConRenumeracion && !d.avisoRenumeracion.isEmpty() &&
        modulo_->Registro().state() == db::RecordSet::State::Insert)
        return true;
    if (e.isValidation() && errorComoCampo(modulo_->Tipo())) {
        MensajeError(QStringLiteral("El campo\r\n") + e.message(), true);
        return true;
    }
    return false;
}

// ---- colours ----

SelectorColor::SelectorColor(const QColor& inicial, QWidget* parent) : QWidget(parent), lista_(new QComboBox(this)), color_(inicial)
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(lista_);
    // The entry shows the name without its first two characters but keeps the whole name as item
    // data. muestra() searches by that data, so it must stay in the form ColorATexto returns.
    for (const QString& n : ColoresConNombre()) {
        QPixmap muestra(16, 16);
        muestra.fill(TextoAColor(n));
        lista_->addItem(QIcon(muestra), n.mid(2), n);
    }
    // This entry has to stay last, because muestra() reaches it as count() - 1. Its empty data is
    // what tells the handler below to open the colour dialog.
    lista_->addItem(QStringLiteral("Personalizar..."), QString());
    muestra();
    // activated comes from the user's choice and not from setCurrentIndex, so muestra() can move
    // the box to the last entry without opening the dialog again.
    connect(lista_, &QComboBox::activated, this, [this](int i) {
        const QString nombre = lista_->itemData(i).toString();
        if (!nombre.isEmpty()) {
            color_ = TextoAColor(nombre);
            return;
        }
        // A cancelled dialog returns an invalid colour and color_ stays as it was. muestra() runs
        // in both cases, because the click has already moved the box to "Personalizar..." and it
        // must go back to the colour in force.
        const QColor elegido = QColorDialog::getColor(color_, this, QStringLiteral("Personalizar"));
        if (elegido.isValid()) color_ = elegido;
        muestra();
    });
}

void SelectorColor::PonColor(const QColor& color)
{
    color_ = color;
    muestra();
}

void SelectorColor::muestra()
{
    // The search goes by the colour's text, so a custom colour equal to a named one selects the
    // named entry.
    const int i = lista_->findData(ColorATexto(color_));
    if (i >= 0) {
        lista_->setCurrentIndex(i);
        return;
    }
    // A colour without a name shows as the last entry, painted.
    const int ultimo = lista_->count() - 1;
    QPixmap muestra(16, 16);
    muestra.fill(color_);
    lista_->setItemIcon(ultimo, QIcon(muestra));
    lista_->setCurrentIndex(ultimo);
}

// The base constructor has already built the described editors when the two boxes are placed. The
// boxes are not bound to fields: MuestraColores copies the record into them and saveRecord copies
// them back.
EdicionTranspEstado::EdicionTranspEstado(ModuloCatalogo& modulo, QWidget* parent)
    : EdicionCatalogo(modulo, parent), colorTexto(new SelectorColor(Qt::black, this)), colorFondo(new SelectorColor(Qt::white, this))
{
    auto* fila = new QHBoxLayout;
    fila->addWidget(colorTexto);
    fila->addWidget(colorFondo);
    // Row 1 is the second one, so the colours sit right under the first described editor.
    form()->insertRow(1, QStringLiteral("Colores:"), fila);
    MuestraColores();
    // The boxes follow the record when it changes state, for instance when a new row is started
    // after the window was built.
    connect(&modulo.Registro(), &db::RecordSet::stateChanged, this, [this] { MuestraColores(); });
}

void EdicionTranspEstado::MuestraColores()
{
    const db::RecordSet& r = Modulo().Registro();
    // With no row to read, the boxes keep the colours they have.
    if (!r.isOpen() || r.isEmpty()) return;
    const QColor texto = TextoAColor(r.asString(QStringLiteral("COLORTEXTO")));
    const QColor fondo = TextoAColor(r.asString(QStringLiteral("COLORFONDO")));
    colorTexto->PonColor(texto.isValid() ? texto : QColor(Qt::black));
    colorFondo->PonColor(fondo.isValid() ? fondo : QColor(Qt::white));
}

// The colours must be in the record before the base class saves it, or the row would be stored
// with the old ones.
void EdicionTranspEstado::saveRecord()
{
    db::RecordSet& r = Modulo().Registro();
    r.setValue(QStringLiteral("COLORTEXTO"), ColorATexto(colorTexto->Color()));
    r.setValue(QStringLiteral("COLORFONDO"), ColorATexto(colorFondo->Color()));
    EdicionCatalogo::saveRecord();
}

// ---- bank account ----

EdicionBanco::EdicionBanco(ModuloCatalogo& modulo, QWidget* parent) : EdicionCatalogo(modulo, parent)
{
    auto* cccFila = new QHBoxLayout;
    // Each number is used twice: as the longest text of the box and as its stretch in the row, so
    // the 10-digit account box gets five times the share of the 2-digit one. The titles below
    // match these parts by position.
    const QList<QPair<QString, int>> partes = {{QStringLiteral("CODENTIDAD"), 4}, {QStringLiteral("CODOFICINA"), 4},
                                               {QStringLiteral("CODDC"), 2}, {QStringLiteral("CODNUMCUENTA"), 10}};
    const QStringList titulos = {QStringLiteral("Entidad"), QStringLiteral("Oficina"), QStringLiteral("DC"), QStringLiteral("Número de cuenta")};
    for (int i = 0; i < partes.size(); ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(partes[i].first);
        e->setMaxLength(partes[i].second);
        e->setPlaceholderText(titulos[i]);
        e->setToolTip(titulos[i]);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        fields().bind(e, partes[i].first);
        cccFila->addWidget(e, partes[i].second);
        ccc << e;
    }
    form()->addRow(QStringLiteral("CCC:"), cccFila);
    auto* iban = new widgets::IbanEntry(this);
    iban->bind(fields(), CamposCuenta().grupos);
    // Takes an IBAN given whole. The boxes are stored first, then the IBAN is assigned in the
    // record, then the record is loaded back; without the store, the load would overwrite what had
    // been typed elsewhere in the window. A module without an IBAN synchroniser ignores the text.
    iban->assignWhole = [this](const QString& t) {
        if (SincronizaIban* s = Modulo().Iban()) {
            fields().store();
            s->AsignaIBAN(t);
            fields().load();
        }
    };
    grupos = iban->boxes();
    auto* ibanFila = iban->row();
    copiar = new QPushButton(QStringLiteral("Copiar"), this);
    copiar->setToolTip(QStringLiteral("Copia el IBAN al portapapeles"));
    ibanFila->addWidget(copiar);
    connect(copiar, &QPushButton::clicked, this, [this] {
        // The text comes from the record's IBAN field, not from the nine boxes.
        QApplication::clipboard()->setText(Modulo().Registro().asString(QStringLiteral("IBAN")));
    });
    form()->addRow(QStringLiteral("IBAN:"), iban);
}

// The window is created without a parent, so the caller takes charge of it. A catalogue with
// editors of its own needs a case here; the others use the general window.
EdicionCatalogo* CreaEdicion(ModuloCatalogo& modulo)
{
    switch (modulo.Tipo()) {
    case Catalogo::EstadosTransporte: return new EdicionTranspEstado(modulo);
    case Catalogo::Bancos: return new EdicionBanco(modulo);
    default: return new EdicionCatalogo(modulo);
    }
}

// ---- list window ----

ListaCatalogo::ListaCatalogo(ModuloCatalogo* modulo, QWidget* parent)
    : widgets::CatalogueListWindow(
          modulo, modulo->Ficha().ventanaEdicion,
          [](TDModCatalogo& m) -> widgets::EditWindow* { return CreaEdicion(static_cast<ModuloCatalogo&>(m)); }, parent),
      modulo_(modulo)
{
    // As a child of the window the module is destroyed with it, so the caller must not delete it.
    modulo->setParent(this);
    const FichaCatalogo& f = modulo->Ficha();
    setObjectName(f.ventanaLista);
    setWindowTitle(f.tituloLista);
    widgets::GridView* g = grid();
    // Hides the columns the description does not name, ignoring case. A field the grid has no
    // column for gives a negative index and is skipped.
    for (const QString& campo : modulo->Lista().fieldNames()) {
        const int columna = g->columnOf(campo);
        if (columna < 0) continue;
        g->setColumnHidden(columna, !f.columnas.contains(campo, Qt::CaseInsensitive));
    }
    // Shown columns in the description's order.
    for (int i = 0; i < f.columnas.size(); ++i) {
        // Going from left to right keeps the columns already placed where they are. With grid
        // order A, B, C and description C, A, the first step gives C, A, B and the second finds A
        // already at position 1.
        const int columna = g->columnOf(f.columnas[i]);
        if (columna >= 0) g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(columna), i);
    }
    // The view does not own a column's delegate; passing the grid as parent is what frees it.
    for (const EditorCatalogo& e : f.editores)
        if (e.tipo == TipoEditor::Casilla)
            if (const int columna = g->columnOf(e.campo); columna >= 0) g->setItemDelegateForColumn(columna, new DelegadoCasilla(g));
    if (f.catalogo == Catalogo::EstadosTransporte)
        for (const char* campo : {"COLORTEXTO", "COLORFONDO"}) {
            const int columna = g->columnOf(QString::fromLatin1(campo));
            if (columna >= 0) g->setItemDelegateForColumn(columna, new DelegadoColor(g));
        }
    g->horizontalHeader()->setStretchLastSection(true);
    if (f.catalogo == Catalogo::Intermediarios || f.catalogo == Catalogo::Navieras) {
        QAction* buscar = toolBar()->addAction(QStringLiteral("Buscar"));
        buscar->setObjectName(QStringLiteral("buscar"));
        connect(buscar, &QAction::triggered, this, [this] {
            BusquedaDirectorioVentana busqueda(modulo_->Tipo(), modulo_->Conexion(), modulo_->Empresa(), this);
            // A code of 0 means nothing usable was chosen, so the grid stays on its row.
            if (busqueda.exec() == QDialog::Accepted && busqueda.Codigo() > 0)
                focusKey({{QStringLiteral("CODIGO"), busqueda.Codigo()}});
            grid()->setFocus();
        });
    }
}

void ListaCatalogo::avisaFichaAbierta()
{
    // Runs before the base class acts, while editWindow() still tells whether a window was already
    // open. Only the bank accounts give this notice.
    if (modulo_->Tipo() == Catalogo::Bancos && editWindow())
        MensajeAviso(QStringLiteral("Ya tenía abierta una ficha de ") + QStringLiteral("bancos") + QStringLiteral(", que es la mostrada."));
}

void ListaCatalogo::createRecord()
{
    avisaFichaAbierta();
    widgets::CatalogueListWindow::createRecord();
}

void ListaCatalogo::editRecord(const QVariantMap& key)
{
    avisaFichaAbierta();
    widgets::CatalogueListWindow::editRecord(key);
}

std::optional<int> NuevaPoblacion(TContextoSesion& sesion, QWidget* parent)
{
    const FichaCatalogo f = Ficha(Catalogo::Poblaciones);
    // An open town window is brought forward and no second one is made; the caller receives no
    // code.
    if (QWidget* abierta = widgets::openWindow(f.ventanaEdicion)) {
        widgets::bringToFront(abierta);
        return std::nullopt;
    }
    // The module is declared before the window, so the window that refers to it is destroyed
    // first.
    ModuloCatalogo modulo(Catalogo::Poblaciones, sesion.Conexion(), sesion.EmpresaCodigo(), sesion.EmpresaClientesEmpresa());
    EdicionCatalogo ventana(modulo, parent);
    // Registered under the same name that is checked above, so a second call while this window is
    // open finds it.
    widgets::registerWindow(f.ventanaEdicion, &ventana);
    modulo.Nuevo();
    ventana.start();
    if (ventana.exec() != QDialog::Accepted) return std::nullopt;
    // Read after the window was accepted, while the module still holds the saved row.
    return modulo.Registro().value(QStringLiteral("CODIGO")).toInt();
}

ListaCatalogo* AbreCatalogo(Catalogo catalogo, TContextoSesion& sesion)
{
    const FichaCatalogo f = Ficha(catalogo);
    // The function runs only when no window of that name is open. The list deletes itself on
    // closing and takes its module along, so nothing here keeps either pointer.
    return widgets::openOnce<ListaCatalogo>(f.ventanaLista, [&] {
        auto* modulo = new ModuloCatalogo(catalogo, sesion.Conexion(), sesion.EmpresaCodigo(), sesion.EmpresaClientesEmpresa());
        auto* w = new ListaCatalogo(modulo);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasCatalogo()
{
    for (const Catalogo c : TodosLosCatalogos()) {
        // The catalogue is captured by value because the opener outlives this loop. The main data
        // module is asked for on each opening, and without one nothing is opened.
        widgets::registerOpener(Ficha(c).ventanaLista, [c]() -> QWidget* {
            TDMPrincipal* dm = DMPrincipal();
            return dm ? AbreCatalogo(c, dm->Contexto()) : nullptr;
        });
    }
    widgets::registerOpener(QStringLiteral("frmClientesGruposPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        // The second argument lets the customer groups window ask the main module to refresh its
        // groups.
        return dm ? AbreClientesGrupos(dm->Contexto(), [dm] { dm->RefrescaClientesGrupos(); }) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmKilometrajePrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreKilometrajes(dm->Contexto()) : nullptr;
    });
}

ListaCatalogo* AbreTiposGasto(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposGasto, s); }
ListaCatalogo* AbreTiposIncidencia(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposIncidencia, s); }
ListaCatalogo* AbreTiposConcepto(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposConcepto, s); }
ListaCatalogo* AbreTiposContrato(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposContrato, s); }
ListaCatalogo* AbreDelegaciones(TContextoSesion& s) { return AbreCatalogo(Catalogo::Delegaciones, s); }
ListaCatalogo* AbreTiposIncremento(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposIncremento, s); }
ListaCatalogo* AbreTiposDieta(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposDieta, s); }
ListaCatalogo* AbreTiposDocumento(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposDocumento, s); }
ListaCatalogo* AbrePaises(TContextoSesion& s) { return AbreCatalogo(Catalogo::Paises, s); }
ListaCatalogo* AbreProvincias(TContextoSesion& s) { return AbreCatalogo(Catalogo::Provincias, s); }
ListaCatalogo* AbreTiposContenedor(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposContenedor, s); }
ListaCatalogo* AbreTiposVehiculo(TContextoSesion& s) { return AbreCatalogo(Catalogo::TiposVehiculo, s); }
ListaCatalogo* AbreEstadosTransporte(TContextoSesion& s) { return AbreCatalogo(Catalogo::EstadosTransporte, s); }
ListaCatalogo* AbrePoblaciones(TContextoSesion& s) { return AbreCatalogo(Catalogo::Poblaciones, s); }
ListaCatalogo* AbreIntermediarios(TContextoSesion& s) { return AbreCatalogo(Catalogo::Intermediarios, s); }
ListaCatalogo* AbreNavieras(TContextoSesion& s) { return AbreCatalogo(Catalogo::Navieras, s); }
ListaCatalogo* AbreBancos(TContextoSesion& s) { return AbreCatalogo(Catalogo::Bancos, s); }
ListaCatalogo* AbreFormasPago(TContextoSesion& s) { return AbreCatalogo(Catalogo::FormasPago, s); }

} // namespace masterdata
