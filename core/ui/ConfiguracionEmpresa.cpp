/*
 * Builds and runs the company settings window. construye() turns the EditoresEmpresa() table into
 * tab pages, groups and editors on the module's company record, then adds what the table cannot
 * express, such as the logo, the examples and the report models. NuevaEmpresa and ModificarEmpresa
 * put the module on a company before abre() fills the screen from it. Edits reach the record
 * through the field binder, except passwords, which go through the module to be enciphered. After
 * a save the company code goes to AlGuardar or, when none is set, to RecargaEmpresa.
 */
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/CorreoPrueba.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Mensajes.h"
#include "core/ui/EditoresEmpresa.h"
#include "db/Error.h"
#include "output/DModInformes.h"
#include "platform/SecretStore.h"
#include "widgets/FieldBinder.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/DateBox.h"

namespace {

// Dynamic property that ties a widget to its database column; eventFilter reads it to learn which
// field the Delete key empties.
const char* const kColumna = "columna";

// Top-level tabs, in order; inner tabs appear in the order of their first field.
const char* const kPaginas[] = {"Datos",       "General",  "Transportes", "Facturación", "Presupuestos",
                                "Agenda",      "Impresión", "Tarifas",    "E-mail",      "SII AEAT",
                                "Valenciaport", "Portic",   "EDI",        "Registro",    "Ormel"};

// A mail account of the window. Its columns are named by adding a suffix to prefijo, so
// "EMAILFACTU" with "SMTPPUERTO" gives EMAILFACTUSMTPPUERTO.
struct Cuenta {
    const char* prefijo;      // column prefix of the account
    const char* pagina;
    const char* usarGeneral;  // "" for the general account
    const char* uso;
    const char* remitente;    // column of the sender name
    const char* descripcion;  // in the test mail's body
};

// The position is the argument of ProbarCorreo and must match the order of the test buttons in
// construye(): 0 general, 1 traffic, 2 invoicing. The empty usarGeneral of the first entry keeps
// ActualizaVisibilidadCorreo from looking for a tick and a usage row that this account does not
// have.
const Cuenta kCuentas[] = {
    {"EMAIL", "E-mail/General", "", "", "EMAILNOMBRE", "general"},
    {"EMAILTRAFICO", "E-mail/Email tráfico", "EMAILTRAFICOUSARGENERAL", "USOEMAILTRAFICO", "EMAILCAMBIOSVIAJEDE", "de tráfico"},
    {"EMAILFACTU", "E-mail/Email facturación", "EMAILFACTUUSARGENERAL", "USOEMAILFACTURACION", "EMAILFACTURADE", "de facturación"},
};

// UTF-8 and not Latin-1, because page paths carry accents, as in "E-mail/Email tráfico".
QString col(const char* c) { return QString::fromUtf8(c); }

} // namespace

namespace {
// Shared by all windows of the process. The QPointer turns null when the object is destroyed, so
// RecargaEmpresa can test it even after the owner has gone.
QPointer<TEmpresaActual> g_empresaActual;
}

void TfrmEmpresa::EnlazaEmpresaActual(TEmpresaActual* actual) { g_empresaActual = actual; }

// Only a save of the company in use reloads its data; saving another one leaves the session alone.
// The linked object has precedence, and the main module reloads its own company only when nothing
// is linked. The list of companies is refreshed in both cases, since the save may have added or
// renamed one.
void TfrmEmpresa::RecargaEmpresa(int codigo)
{
    if (g_empresaActual && g_empresaActual->Sesion().EmpresaCodigo() == codigo) {
        g_empresaActual->EmpresaCodigo = codigo;
        if (!g_empresaActual->BuscarDatosEmpresa()) MensajeError(TEmpresaActual::kErrorEmpresa, true);
    } else if (!g_empresaActual && DMPrincipal() && DMPrincipal()->IBCTransportes.isOpen()
               && DMPrincipal()->Contexto().EmpresaCodigo() == codigo) {
        DMPrincipal()->RefrescaEmpresa();
    }
    if (DMPrincipal() && DMPrincipal()->IBCTransportes.isOpen()) DMPrincipal()->RefrescaEmpresas();
}

// Returned by reference so that the program installs the model editor by assigning to it. It is
// called with the parent window, the report module and the code of the model, or -1 for a new one.
// Until it is installed the function is empty, so callers test it first.
std::function<void(QWidget*, TDMInformes&, int)>& TfrmEmpresa::EditorModelo()
{
    static std::function<void(QWidget*, TDMInformes&, int)> f;
    return f;
}

std::function<QStringList()>& TfrmEmpresa::Certificados()
{
    static std::function<QStringList()> f; // installed by the program (the SII's certificate store)
    return f;
}

std::function<QString(QWidget*)>& TfrmEmpresa::ConexionSII()
{
    static std::function<QString(QWidget*)> f; // installed by the program (the SII's window)
    return f;
}

// Runs the installed window, whose answer is the name of an imported certificate or an empty text.
// An imported name is selected in the box; an empty answer keeps the earlier choice.
void TfrmEmpresa::AbreConexionSII()
{
    if (!ConexionSII()) return;
    const QString importado = ConexionSII()(this);
    auto* e = qobject_cast<QComboBox*>(Editor(QStringLiteral("SIICERTIFICADONOMBRE")));
    if (!e) return;
    // The store may have changed: the list again, keeping what the box showed.
    const QString actual = importado.isEmpty() ? e->currentText() : importado;
    QStringList nombres = Certificados() ? Certificados()() : QStringList();
    nombres.sort(Qt::CaseInsensitive);
    {
        // clear() and addItems() move the current index, and without the blocker each move would
        // be signalled as if the choice had changed.
        const QSignalBlocker b(e);
        e->clear();
        e->addItems(nombres);
        e->setCurrentIndex(e->findText(actual, Qt::MatchFixedString));
        // A name that the store does not list is added all the same, so that opening this window
        // does not blank a certificate already chosen.
        if (e->currentIndex() < 0 && !actual.isEmpty()) {
            e->addItem(actual);
            e->setCurrentIndex(e->count() - 1);
        }
    }
    // Qt emits activated only when the user picks an entry, and the signals were blocked above.
    // Emitting it by hand makes the imported name count as a pick; with nothing imported the box
    // raises no signal.
    if (!importado.isEmpty()) emit e->activated(e->currentIndex());
}

// A module passed in is used as it is. Without one, AbreDM supplies it and notes it in usos_,
// which the destructor hands to CierraDMs.
TfrmEmpresa::TfrmEmpresa(QWidget* parent, TDMEmpresa* modulo) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmEmpresa"));
    setWindowTitle(QStringLiteral("Configuración de la empresa"));
    if (modulo) dm_ = modulo;
    else AbreDM(usos_, QStringLiteral("DMEmpresa"), dm_);
    aceptar->setText(QStringLiteral("&Aceptar"));
    cancelar->setText(QStringLiteral("&Cancelar"));
    unsavedQuestion = QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en la empresa.\r\n"
                                     "¿Esta seguro de que desea cancelar?");
    unsavedDefaultButton = 2;
    setRecords(&dm_->Empresa());
    // The editors must exist before the connections below, because ActualizaVisibilidadCorreo and
    // ActualizaComisiones use the widgets they look up without testing for null.
    construye();

    connect(dm_, &TDMEmpresa::OnCambiaEmailTipoEnvio, this, &TfrmEmpresa::ActualizaVisibilidadCorreo);
    connect(dm_, &TDMEmpresa::OnCambiaEmailTraficoUsarGeneral, this, &TfrmEmpresa::ActualizaVisibilidadCorreo);
    connect(dm_, &TDMEmpresa::OnCambiaEmailFacturacionUsarGeneral, this, &TfrmEmpresa::ActualizaVisibilidadCorreo);
    connect(dm_, &TDMEmpresa::OnCambiaViajeComisionModo, this, &TfrmEmpresa::ActualizaComisiones);
    // The module decides when a field becomes read-only and the window only follows. A column
    // without an editor is ignored.
    connect(dm_, &TDMEmpresa::SoloLecturaCambiada, this, [this](const QString& campo, bool solo) {
        if (QWidget* e = Editor(campo)) e->setEnabled(!solo);
    });
    // The calculated boxes are not bound to the record, so they are filled again after each field
    // change.
    connect(&dm_->Empresa(), &db::RecordSet::fieldChanged, this, [this] { muestraCalculados(); });
    connect(this, &widgets::EditWindow::saved, this, [this] {
        const int codigo = dm_->Codigo();
        if (AlGuardar) AlGuardar(codigo);
        else RecargaEmpresa(codigo);
    });
}

// The pending edit is dropped before the modules are closed, since dm_ may be one of those that
// CierraDMs releases.
TfrmEmpresa::~TfrmEmpresa()
{
    if (dm_) dm_->Cancelar();
    CierraDMs(usos_);
}

// Returns the content widget of a page path, building it and its missing parents on first use. For
// "Facturación/Contabilidad" it first obtains "Facturación", then finds or creates the tab widget
// inside that page and adds a tab titled "Contabilidad". Finished pages are kept in paginas_ under
// the full path.
QWidget* TfrmEmpresa::pagina(const QString& ruta)
{
    if (QWidget* p = paginas_.value(ruta)) return p;
    const int barra = ruta.lastIndexOf(u'/');
    QTabWidget* pestanas = paginas;
    if (barra >= 0) {
        QWidget* padre = pagina(ruta.left(barra));
        // The search stops at direct children; a deeper one could return the tab widget of a
        // nested page and hang the new tab at the wrong level.
        pestanas = padre->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (!pestanas) {
            pestanas = new QTabWidget(padre);
            auto* rejillaPadre = static_cast<QGridLayout*>(padre->layout());
            // Row 100 lies well below row 0, where the two stacks of groups stand, so a page's own
            // groups appear above its inner tabs. The tabs span both columns and take the spare
            // height.
            rejillaPadre->addWidget(pestanas, 100, 0, 1, 2);
            rejillaPadre->setRowStretch(100, 1);
        }
    }
    auto* contenido = new QWidget;
    auto* rejilla = new QGridLayout(contenido);
    for (int i = 0; i < 2; ++i) {
        auto* columna = new QVBoxLayout;
        // The stretch keeps the groups at the top. It stays the last item of the stack, so a stack
        // whose count is 1 holds no group; construye() relies on that to find unused second
        // stacks.
        columna->addStretch(1);
        pilas_[ruta].append(columna);
        rejilla->addLayout(columna, 0, i);
        rejilla->setColumnStretch(i, 1);
    }
    const QString titulo = barra >= 0 ? ruta.mid(barra + 1) : ruta;
    // Only top-level pages get a scroll area, as inner ones scroll along with the page that
    // contains them.
    if (barra < 0) {
        auto* desplazable = new QScrollArea;
        desplazable->setWidgetResizable(true);
        desplazable->setFrameShape(QFrame::NoFrame);
        desplazable->setWidget(contenido);
        pestanas->addTab(desplazable, titulo);
    } else {
        pestanas->addTab(contenido, titulo);
    }
    // The map holds the content and not the scroll area, because callers cast the layout of the
    // stored widget to QGridLayout.
    paginas_.insert(ruta, contenido);
    return contenido;
}

// Finds or creates a group, keyed as "path|title". Asking twice for the same pair gives the same
// box, which lets later code add rows to a group that the table already built. A lado of 0 or 1
// forces the stack; a negative one leaves the choice to the rule further down.
QGroupBox* TfrmEmpresa::grupo(const QString& ruta, const QString& titulo, int lado)
{
    const QString clave = ruta + u'|' + titulo;
    if (QGroupBox* g = grupos_.value(clave)) return g;
    QWidget* p = pagina(ruta);
    // Counts the groups already on this page, so the first goes left, the second right and the
    // third left again. The "|" in the prefix keeps the groups of "Facturación/Contabilidad" from
    // counting for "Facturación".
    int n = 0;
    for (auto it = grupos_.begin(); it != grupos_.end(); ++it)
        if (it.key().startsWith(ruta + u'|')) ++n;
    auto* g = new QGroupBox(titulo, p);
    if (titulo.isEmpty()) g->setFlat(true);
    auto* v = new QVBoxLayout(g);
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("form"));
    v->addLayout(form);
    auto* marcas = new QGridLayout;
    marcas->setObjectName(QStringLiteral("marcas"));
    v->addLayout(marcas);
    // Two stacks of groups, filled in turn.
    QVBoxLayout* columna = pilas_.value(ruta).at(lado >= 0 ? lado : unaColumna_.contains(ruta) ? 0 : n % 2);
    // Inserted before the closing stretch; a group added after it would be pushed to the bottom of
    // the page.
    columna->insertWidget(columna->count() - 1, g);
    grupos_.insert(clave, g);
    return g;
}

// The order of the steps matters: the fixed pages come first and set the order of the top tabs,
// then the table creates the editors, and the later blocks look those up by column name. Several
// of these lookups are used without a null test, so a column removed from the table, or given
// another kind of editor, must be changed here too.
void TfrmEmpresa::construye()
{
    paginas = new QTabWidget(this);
    paginas->setObjectName(QStringLiteral("paginas"));
    body()->insertWidget(0, paginas, 1);
    for (const char* p : kPaginas) pagina(QString::fromUtf8(p));

    widgets::FieldBinder& b = fields();
    db::RecordSet* r = &dm_->Empresa();
    // Maps the list name in a row's valores to the record set, its key column and the column
    // shown. A name missing here would yield a null record set, so each new list name of the table
    // needs its entry.
    const QHash<QString, std::tuple<db::RecordSet*, QString, QString>> listas{
        {QStringLiteral("transportistas"), {&dm_->Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")}},
        {QStringLiteral("permisos"), {&dm_->Permisos(), QStringLiteral("PERMISSION"), QStringLiteral("PERMISSION")}},
        {QStringLiteral("permisosAgenda"), {&dm_->PermisosAgenda(), QStringLiteral("PERMISSION"), QStringLiteral("PERMISSION")}},
        {QStringLiteral("estados"), {&dm_->TranspEstado(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")}},
        {QStringLiteral("conceptos"), {&dm_->TiposConcepto(), QStringLiteral("CODIGO"), QStringLiteral("CONCEPTO")}},
        {QStringLiteral("origenes"), {&dm_->Origenes(), QStringLiteral("ORIGEN"), QStringLiteral("ORIGEN")}},
        {QStringLiteral("incrementos"), {&dm_->TiposIncremento(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")}},
        {QStringLiteral("empresas"), {&dm_->Empresas(), QStringLiteral("CODIGO"), QStringLiteral("RAZONSOCIAL")}},
        {QStringLiteral("formasPago"), {&dm_->FormasPago(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")}},
        {QStringLiteral("bancos"), {&dm_->Bancos(), QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD")}},
        {QStringLiteral("impuestos"), {&dm_->TiposImpuesto(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")}},
    };

    // Pages with ticks stack their groups in one column, the others in two.
    for (const EditorEmpresa& c : EditoresEmpresa())
        if (c.tipo == TipoEditorEmpresa::Marca) unaColumna_.insert(QString::fromUtf8(c.pagina));
    // The next free cell of each group's tick grid, x being the column and y the row. It is kept
    // per grid because the rows of one group need not be contiguous in the table.
    QHash<QGridLayout*, QPoint> sitios;
    for (const EditorEmpresa& c : EditoresEmpresa()) {
        // The column name is put in capitals because it becomes the key of editores_, the object
        // name and the kColumna property; lookups elsewhere in the window use capitals.
        const QString ruta = QString::fromUtf8(c.pagina), columna = QString::fromUtf8(c.columna).toUpper();
        const QString etiqueta = QString::fromUtf8(c.etiqueta), valores = QString::fromUtf8(c.valores);
        QGroupBox* g = grupo(ruta, QString::fromUtf8(c.grupo));
        auto* form = g->findChild<QFormLayout*>(QStringLiteral("form"));
        auto* marcas = g->findChild<QGridLayout*>(QStringLiteral("marcas"));
        QWidget* editor = nullptr;
        QWidget* fila = nullptr;  // what the form row holds, when not the editor itself
        switch (c.tipo) {
        case TipoEditorEmpresa::Texto: {
            auto* e = new QLineEdit(g);
            b.bind(e, columna);
            editor = e;
            // The row then holds a wrapper with the box and its button, while editor remains the
            // box itself, so that looking up the column still returns a QLineEdit.
            if (valores == QLatin1String("carpeta")) {
                auto* examinar = new QPushButton(QStringLiteral("..."), g);
                examinar->setFixedWidth(28);
                auto* caja = new QWidget(g);
                auto* h = new QHBoxLayout(caja);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(e, 1);
                h->addWidget(examinar);
                fila = caja;
                connect(examinar, &QPushButton::clicked, this, [this, e, etiqueta] {
                    const QString carpeta = Dialogos().folderName(etiqueta, e->text().trimmed());
                    if (carpeta.isEmpty()) return;
                    e->setText(carpeta);
                    // Setting the text from code does not raise editingFinished, so the chosen
                    // folder is stored explicitly.
                    fields().store();
                });
            }
            break;
        }
        case TipoEditorEmpresa::Numero: {
            auto* e = new QLineEdit(g);
            e->setAlignment(Qt::AlignRight);
            b.bindMoney(e, columna, 4);
            editor = e;
            break;
        }
        case TipoEditorEmpresa::Memo: {
            auto* e = new QPlainTextEdit(g);
            // Memos that have a page or group to themselves are taller: a path with two slashes,
            // such as "a/b/c", or an empty group title gives 160 pixels, the rest 64.
            e->setMaximumHeight(ruta.count(u'/') >= 2 || c.grupo[0] == 0 ? 160 : 64);
            b.bind(e, columna);
            editor = e;
            break;
        }
        case TipoEditorEmpresa::Marca: {
            auto* e = new QCheckBox(etiqueta, g);
            b.bind(e, columna, 1, 0);
            // Two ticks a row; a long caption takes a row of its own.
            QPoint& sitio = sitios[marcas];
            // With a short, a long and a short caption, the first goes to row 0, column 0. The
            // long one finds that row begun, moves to row 1 and spans both columns, and the third
            // starts row 2.
            if (etiqueta.size() > 55) {
                if (sitio.x() > 0) sitio = QPoint(0, sitio.y() + 1);
                marcas->addWidget(e, sitio.y(), 0, 1, 2);
                sitio = QPoint(0, sitio.y() + 1);
            } else {
                marcas->addWidget(e, sitio.y(), sitio.x());
                sitio = sitio.x() == 0 ? QPoint(1, sitio.y()) : QPoint(0, sitio.y() + 1);
            }
            editor = e;
            break;
        }
        case TipoEditorEmpresa::Opcion: {
            auto* e = new QComboBox(g);
            for (const auto& [texto, valor] : OpcionesEditorEmpresa(c)) e->addItem(texto, valor);
            // Long choices (the tax agency's keys) do not widen the page.
            e->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            e->setMinimumContentsLength(24);
            b.bind(e, columna);
            editor = e;
            break;
        }
        case TipoEditorEmpresa::Lista: {
            // Certificates come from an installed function and not from a record set of the
            // module, so they use a plain combo box. Without that function the list is simply
            // empty.
            if (valores == QLatin1String("certificados")) {
                auto* e = new QComboBox(g);
                QStringList nombres = Certificados() ? Certificados()() : QStringList();
                nombres.sort(Qt::CaseInsensitive);
                e->addItems(nombres);
                b.bind(e, columna);
                // Here the combo box is itself the editor and gets the key presses, so the Delete
                // filter goes on it directly. Its kColumna property is set after the switch, along
                // with that of the other editors.
                e->installEventFilter(this);
                editor = e;
                break;
            }
            auto* e = new widgets::TVelEditComboButton(g);
            // value() returns a copy, which the const reference keeps alive until the end of this
            // case. The lambda below takes copies of its own because abre() runs it long after the
            // case has ended.
            const auto& [lista, clave, texto] = listas.value(valores);
            e->SetLookup(lista, clave, texto);
            // Again once the list is open, so the list shows its display column.
            relistas_.append([e, lista, clave, texto] { e->SetLookup(lista, clave, texto); });
            e->SetIncrementalSearch(true);
            widgets::bindLookup(b, r, e, columna);
            if (valores.startsWith(QLatin1String("permisos")) || valores == QLatin1String("origenes")) {
                // The keyboard focus is in the combo box inside the control, so the property and
                // the filter are set there as well as the property on the control itself.
                e->Combo()->setProperty(kColumna, columna);
                e->Combo()->installEventFilter(this);
            }
            editor = e;
            break;
        }
        case TipoEditorEmpresa::Fecha: {
            auto* e = new widgets::DateBox(g);
            e->setCalendarPopup(true);
            e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            // Qt shows the special text while the box holds its minimum date, so this day appears
            // as blank. Changing the minimum also changes which date looks empty.
            e->setMinimumDate(QDate(1752, 9, 14));
            e->setSpecialValueText(QStringLiteral(" "));
            b.bind(e, columna);
            editor = e;
            break;
        }
        case TipoEditorEmpresa::Clave: {
            auto* e = new QLineEdit(g);
            e->setEchoMode(QLineEdit::Password);
            // Password boxes are not bound to the record, so the stored text never appears in
            // them. This map lets abre(), valorClave() and saveRecord() reach the boxes by column.
            claves_.insert(columna, e);
            connect(e, &QLineEdit::editingFinished, this, [this, e, columna] {
                // An empty box means that the password is unchanged, not that it is to be erased.
                if (e->text().isEmpty()) return;
                try {
                    dm_->EstableceClave(columna, e->text());
                } catch (const std::exception&) {
                    // Told when saving.
                }
            });
            editor = e;
            break;
        }
        case TipoEditorEmpresa::Mostrado: {
            auto* e = new QLineEdit(g);
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            // Kept apart because its value is calculated; muestraCalculados() fills it, as it does
            // the box of CODIGO.
            if (columna == QLatin1String("VIAJEPORCENTAJERESTANTE")) restante = e;
            editor = e;
            break;
        }
        }
        editor->setObjectName(columna);
        editor->setProperty(kColumna, columna);
        // A tick carries its own caption and already stands in the grid of ticks, so it gets no
        // form row.
        if (c.tipo != TipoEditorEmpresa::Marca) form->addRow(etiqueta, fila ? fila : editor);
        editores_.insert(columna, editor);
        if (c.tipo != TipoEditorEmpresa::Mostrado) columnas_.append(columna);
    }

    // A page whose groups all stand in the first stack gives it the whole width.
    for (auto it = pilas_.begin(); it != pilas_.end(); ++it)
        if (it.value().at(1)->count() == 1) static_cast<QGridLayout*>(paginas_.value(it.key())->layout())->setColumnStretch(1, 0);

    // Logo.
    {
        // The explicit 1 puts the logo in the second stack, however many groups the page already
        // has.
        QGroupBox* g = grupo(QStringLiteral("Datos"), QStringLiteral("Logotipo"), 1);
        auto* form = g->findChild<QFormLayout*>(QStringLiteral("form"));
        logotipo = new QLabel(g);
        logotipo->setObjectName(QStringLiteral("IMAGEN"));
        logotipo->setFixedSize(220, 110);
        logotipo->setFrameShape(QFrame::StyledPanel);
        logotipo->setScaledContents(false);
        logotipo->setAlignment(Qt::AlignCenter);
        abrirLogotipo = new QPushButton(QStringLiteral("Abrir..."), g);
        form->addRow(QStringLiteral("Logotipo:"), logotipo);
        form->addRow(QString(), abrirLogotipo);
        connect(abrirLogotipo, &QPushButton::clicked, this, [this] {
            const QString f = Dialogos().openFileName(QStringLiteral("Buscar logotipo"), QString(),
                                                      QStringLiteral("Imágenes JPEG (*.jpg *.jpeg);;Todos los ficheros (*)"));
            if (!f.isEmpty()) CargaLogotipo(f);
        });
    }

    // Invoice code and supplier sub-account examples.
    {
        QGroupBox* g = grupo(QStringLiteral("Facturación/Configuración"), QStringLiteral("Formato del código de factura"));
        auto* form = g->findChild<QFormLayout*>(QStringLiteral("form"));
        ejemploFactura = new QLabel(g);
        ejemploFactura->setObjectName(QStringLiteral("ejemploFactura"));
        form->addRow(QStringLiteral("Ejemplo:"), ejemploFactura);
        for (const char* c : {"FORMATOFACTURAPOS1", "FORMATOFACTURAPOS2", "FORMATOFACTURAPOS3", "FACCODIGODIGITOSEJERCICIO",
                              "DECIMALESMOSTRAR", "DECIMALESCALCULOS"})
            connect(qobject_cast<QComboBox*>(Editor(col(c))), &QComboBox::currentIndexChanged, this, &TfrmEmpresa::ActualizaEjemploFactura);
        for (const char* c : {"FORMATOFACTURASEPARADOR1", "FORMATOFACTURASEPARADOR2", "FACCODIGODIGITOSNUMERO"})
            connect(qobject_cast<QLineEdit*>(Editor(col(c))), &QLineEdit::textChanged, this, &TfrmEmpresa::ActualizaEjemploFactura);
        static_cast<QLineEdit*>(Editor(QStringLiteral("FACCODIGODIGITOSNUMERO")))->setInputMask(QString());
        // Digits only, but an empty box is also accepted; the example then counts it as 0 digits.
        static_cast<QLineEdit*>(Editor(QStringLiteral("FACCODIGODIGITOSNUMERO")))
            ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));

        QGroupBox* e = grupo(QStringLiteral("Facturación/Contabilidad"), QStringLiteral("Exportación"));
        auto* fe = e->findChild<QFormLayout*>(QStringLiteral("form"));
        tituloEjemploSubcuenta = new QLabel(QStringLiteral("Ejemplo:"), e);
        ejemploSubcuenta = new QLabel(e);
        ejemploSubcuenta->setObjectName(QStringLiteral("ejemploSubcuenta"));
        fe->addRow(tituloEjemploSubcuenta, ejemploSubcuenta);
        for (const char* c : {"CONTAPRIMERASUBCTA400PROV", "EXPORTNIVELDESGLOSE"})
            connect(qobject_cast<QLineEdit*>(Editor(col(c))), &QLineEdit::textChanged, this, &TfrmEmpresa::ActualizaEjemploSubcuenta);
        auto* facturacion = paginas_.value(QStringLiteral("Facturación"))->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
        connect(facturacion, &QTabWidget::currentChanged, this, [this, facturacion](int i) {
            if (facturacion->tabText(i) != QLatin1String("Configuración")) return;
            ActualizaEjemploFactura();
            ActualizaEjemploSubcuenta();
        });
    }

    // Rules between fields on screen.
    for (const char* c : {"EMAILTIPOENVIO", "EMAILTRAFICOTIPOENVIO", "EMAILFACTUTIPOENVIO"})
        connect(qobject_cast<QComboBox*>(Editor(col(c))), &QComboBox::currentIndexChanged, this, &TfrmEmpresa::ActualizaVisibilidadCorreo);
    for (const char* c : {"EMAILTRAFICOUSARGENERAL", "EMAILFACTUUSARGENERAL"})
        connect(qobject_cast<QCheckBox*>(Editor(col(c))), &QCheckBox::toggled, this, &TfrmEmpresa::ActualizaVisibilidadCorreo);
    connect(qobject_cast<QComboBox*>(Editor(QStringLiteral("VIAJECOMISIONMODO"))), &QComboBox::currentIndexChanged, this,
            &TfrmEmpresa::ActualizaComisiones);
    connect(qobject_cast<QCheckBox*>(Editor(QStringLiteral("VPIGNORARSIEMPRECARGA"))), &QCheckBox::toggled, this, [this] {
        // The screen goes to the record first, because ActualizaIgnorarCarga compares the record's
        // values and not the state of the other boxes.
        fields().store();
        ActualizaIgnorarCarga();
    });
    // A tick whose rule changes other fields writes at once, so the rule runs.
    for (const char* c : {"CLIENTESAVISORIESGOBLOQUEAR", "CLIENTESAVISOCERTIFICADOBLOQUEA", "TRANSPAVISOCERTIFICADOBLOQUEAR",
                          "EMAILTRAFICOUSARGENERAL", "EMAILFACTUUSARGENERAL"})
        connect(qobject_cast<QCheckBox*>(Editor(col(c))), &QCheckBox::clicked, this, [this] { fields().store(); });

    // Test mail buttons.
    QPushButton** botones[] = {&probarGeneral, &probarTrafico, &probarFacturacion};
    // Each button goes into the group "Envío" of its account, so it disappears with that group
    // when the account uses the general settings. The lambda copies i, which is the account's
    // position in kCuentas.
    for (int i = 0; i < 3; ++i) {
        QGroupBox* g = grupo(col(kCuentas[i].pagina), QStringLiteral("Envío"));
        *botones[i] = new QPushButton(QStringLiteral("Probar"), g);
        g->findChild<QFormLayout*>(QStringLiteral("form"))->addRow(QString(), *botones[i]);
        connect(*botones[i], &QPushButton::clicked, this, [this, i] { ProbarCorreo(i); });
    }

    // The SII's connection and certificates, beside the certificate's name.
    {
        QGroupBox* g = grupo(QStringLiteral("SII AEAT"), QStringLiteral("Datos de conexión"));
        conexionSII = new QPushButton(QStringLiteral("Conexión y certificados..."), g);
        conexionSII->setObjectName(QStringLiteral("btnConexionSII"));
        // Decided once, while the window is being built, so the program must install ConexionSII()
        // before creating the window for the button to be seen.
        conexionSII->setVisible(bool(ConexionSII()));
        g->findChild<QFormLayout*>(QStringLiteral("form"))->addRow(QString(), conexionSII);
        connect(conexionSII, &QPushButton::clicked, this, &TfrmEmpresa::AbreConexionSII);
    }

    // Report models.
    {
        QGroupBox* g = grupo(QStringLiteral("Impresión"), QStringLiteral("Modelos"));
        // Only the visible title changes. The box keeps the key "Impresión|Modelos" in grupos_, so
        // a later request must still use the title "Modelos" to get it.
        g->setTitle(QStringLiteral("Configuración"));
        auto* v = static_cast<QVBoxLayout*>(g->layout());
        modelos = new QTableWidget(0, 7, g);
        modelos->setObjectName(QStringLiteral("modelos"));
        modelos->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Nombre"), QStringLiteral("Ruta"), QStringLiteral("Serie"),
                                            QStringLiteral("Desactivado"), QStringLiteral("Por defecto"), QStringLiteral("Agrupado")});
        modelos->setEditTriggers(QAbstractItemView::NoEditTriggers);
        modelos->setSelectionBehavior(QAbstractItemView::SelectRows);
        modelos->setSelectionMode(QAbstractItemView::SingleSelection);
        modelos->verticalHeader()->hide();
        modelos->horizontalHeader()->setStretchLastSection(true);
        modelos->setMinimumHeight(220);
        v->addWidget(modelos);
        auto* h = new QHBoxLayout;
        nuevoModelo = new QPushButton(QStringLiteral("&Nuevo"), g);
        modificarModelo = new QPushButton(QStringLiteral("&Modificar"), g);
        eliminarModelo = new QPushButton(QStringLiteral("&Eliminar"), g);
        h->addWidget(nuevoModelo);
        h->addWidget(modificarModelo);
        h->addWidget(eliminarModelo);
        h->addStretch();
        v->addLayout(h);
        // Reads the model's code from the first cell of the current row, where RellenaModelos()
        // stores it; -1 means that no row is selected. The row number would not do, because the
        // table is sorted differently from the record set.
        auto codigoActual = [this]() -> int {
            const int f = modelos->currentRow();
            return f < 0 ? -1 : modelos->item(f, 0)->data(Qt::UserRole).toInt();
        };
        connect(nuevoModelo, &QPushButton::clicked, this, [this] {
            // informes_ is only created in abre(), and the editor may not be installed, so both
            // are tested before use.
            if (!informes_ || !EditorModelo()) return;
            EditorModelo()(this, *informes_, -1);
            RellenaModelos();
        });
        auto modificar = [this, codigoActual] {
            const int c = codigoActual();
            if (!informes_ || c < 0 || !EditorModelo()) return;
            EditorModelo()(this, *informes_, c);
            RellenaModelos();
        };
        connect(modificarModelo, &QPushButton::clicked, this, modificar);
        connect(modelos, &QTableWidget::cellDoubleClicked, this, modificar);
        connect(eliminarModelo, &QPushButton::clicked, this, [this, codigoActual] {
            const int c = codigoActual();
            if (!informes_ || c < 0) return;
            if (!MensajePregunta(QStringLiteral("¿Seguro que desea eliminar este modelo de informe?"), 2, true)) return;
            try {
                // locate() moves the record set to the chosen model, because EliminarInforme()
                // takes no code. If the model is no longer found nothing is deleted, and the
                // refill below brings the table up to date.
                if (informes_->Informes().locate({{QStringLiteral("CODIGO"), c}})) informes_->EliminarInforme();
            } catch (const db::Error& e) {
                // The failed change is undone before the message is shown, so that the refill
                // afterwards does not work on a half-done deletion.
                informes_->Deshace();
                MensajeError(TextoErrorBaseDatos(e), true);
            }
            RellenaModelos();
        });
    }

    // Audit log.
    {
        QGroupBox* g = grupo(QStringLiteral("Registro"), QStringLiteral("Configuración"));
        crearRegistro = new QPushButton(QStringLiteral("Crear"), g);
        g->findChild<QFormLayout*>(QStringLiteral("form"))->addRow(QString(), crearRegistro);
        connect(crearRegistro, &QPushButton::clicked, this, &TfrmEmpresa::CreaBaseDatosRegistro);
        QGroupBox* a = grupo(QStringLiteral("Registro"), QStringLiteral("Actividades"));
        actividades = new QTableWidget(0, 2, a);
        actividades->setObjectName(QStringLiteral("actividades"));
        actividades->setHorizontalHeaderLabels({QStringLiteral("Actividad"), QStringLiteral("Activada")});
        actividades->verticalHeader()->hide();
        actividades->horizontalHeader()->setStretchLastSection(true);
        actividades->setMinimumHeight(200);
        static_cast<QVBoxLayout*>(a->layout())->addWidget(actividades);
        connect(actividades, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            // itemChanged is also raised by setItem and the like while RellenaActividades() fills
            // the table. Without this guard each cell filled would be written back to the record
            // set.
            if (rellenando_) return;
            db::RecordSet& l = dm_->LogTablas();
            // The item carries the row of the record set it came from. A row that no longer exists
            // is ignored.
            if (!l.moveTo(item->data(Qt::UserRole).toInt())) return;
            try {
                if (item->column() == 0) l.setValue(QStringLiteral("TABLA"), item->text());
                else l.setValue(QStringLiteral("ACTIVADA"), item->checkState() == Qt::Checked ? 1 : 0);
                l.post();
            } catch (const db::Refused& e) {
                // After a refusal the edit is dropped and the table filled again, so the cell
                // returns to the stored value. A refusal without text does this silently.
                l.cancel();
                if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
                RellenaActividades();
            }
        });
    }

    resize(1100, 740);
}

// Watches the combo boxes on which construye() installed it. Delete is consumed only when the
// widget has a column; other events go on to the base class.
bool TfrmEmpresa::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        const QString columna = watched->property(kColumna).toString();
        if (!columna.isEmpty()) {
            // Delete empties the field of a permission, origin or certificate list.
            if (auto* c = qobject_cast<QComboBox*>(watched); c && Editor(columna) == c) c->setCurrentIndex(-1);
            try {
                dm_->Empresa().clear(columna);
            } catch (const db::Refused&) {
            }
            // A refused clear is not reported. Loading again in either case makes the screen show
            // what the record really holds, which also empties the lookup controls, whose inner
            // combo box is not the registered editor.
            fields().load();
            return true;
        }
    }
    return widgets::EditWindow::eventFilter(watched, event);
}

// Second half of both ways of opening. The module must already be on its company, since the code,
// the read-only rules and the passwords are read from it here.
void TfrmEmpresa::abre()
{
    // The report module is tied to one company, so each opening makes a new one; the old one is
    // destroyed along with its connections.
    informes_ = std::make_unique<TDMInformes>(dm_->Conexion(), dm_->Codigo());
    connect(informes_.get(), &TDMInformes::OnGuardaInforme, this, &TfrmEmpresa::RellenaModelos);
    for (const auto& f : relistas_) f();
    paginas->setCurrentIndex(0);
    for (QLineEdit* e : claves_) {
        e->clear();
        // The dots tell the user that a password is stored without placing it in the box. The
        // object name of the box is its column.
        e->setPlaceholderText(dm_->Empresa().isNull(e->objectName()) ? QString() : QStringLiteral("••••••••"));
    }
    start();
    muestraLogotipo();
    muestraCalculados();
    ActualizaVisibilidadCorreo();
    ActualizaComisiones();
    ActualizaIgnorarCarga();
    ActualizaEjemploFactura();
    ActualizaEjemploSubcuenta();
    // SoloLecturaCambiada reports changes only, so the initial state of these three is asked for
    // here.
    for (const QString& c : {QStringLiteral("CLIENTESAVISORIESGO"), QStringLiteral("CLIENTESAVISOCERTIFICADO"), QStringLiteral("TRANSPAVISOCERTIFICADO")})
        Editor(c)->setEnabled(!dm_->SoloLectura(c));
    // Models of a company not saved yet would name a company that does not exist.
    for (QPushButton* b : {nuevoModelo, modificarModelo, eliminarModelo}) b->setEnabled(!dm_->EsNueva());
    RellenaModelos();
    RellenaActividades();
    start();
}

void TfrmEmpresa::NuevaEmpresa()
{
    dm_->NuevaEmpresa();
    abre();
}

void TfrmEmpresa::ModificarEmpresa(int codigo)
{
    dm_->ModificarEmpresa(codigo);
    abre();
}

void TfrmEmpresa::muestraCalculados()
{
    db::RecordSet& r = dm_->Empresa();
    if (!r.isOpen() || r.currentRow() < 0) return;
    if (auto* c = qobject_cast<QLineEdit*>(Editor(QStringLiteral("CODIGO")))) c->setText(r.text(QStringLiteral("CODIGO")));
    if (restante) restante->setText(QLocale().toString(r.asCurrency(QStringLiteral("ViajePorcentajeRestante")).toDouble(), 'f', 2));
}

// Shows the record's image, or an empty label when there is none or it does not decode as JPEG.
// The aspect is kept: in the 220 by 110 label a 400 by 400 image is drawn at 110 by 110.
void TfrmEmpresa::muestraLogotipo()
{
    const QByteArray bytes = dm_->Empresa().value(QStringLiteral("IMAGEN")).toByteArray();
    QImage img;
    if (!bytes.isEmpty()) img.loadFromData(bytes, "JPEG");
    if (img.isNull()) logotipo->clear();
    else logotipo->setPixmap(QPixmap::fromImage(img.scaled(logotipo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The file is decoded as JPEG whatever its extension. One that cannot be read or decoded also
// removes the logo the record had, so the label and the field stay equal.
void TfrmEmpresa::CargaLogotipo(const QString& fichero)
{
    QFile f(fichero);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    QImage img;
    const bool jpeg = !bytes.isEmpty() && img.loadFromData(bytes, "JPEG");
    if (!jpeg) {
        dm_->Empresa().clear(QStringLiteral("IMAGEN"));
        logotipo->clear();
        MensajeAviso(QStringLiteral("El fichero indicado no puede ser utilizado como logotipo.\r\nSólo se admiten imágenes de tipo JPEG."));
        return;
    }
    // The file's bytes are stored as read; the scaling in muestraLogotipo() affects the screen
    // only.
    dm_->Empresa().setValue(QStringLiteral("IMAGEN"), bytes);
    muestraLogotipo();
}

// Formats a sample invoice, year 2021, series "T" and number 5, with the settings on screen, so
// the user sees the effect before saving.
void TfrmEmpresa::ActualizaEjemploFactura()
{
    auto opcion = [this](const char* c) { return qobject_cast<QComboBox*>(Editor(col(c))); };
    auto texto = [this](const char* c) { return qobject_cast<QLineEdit*>(Editor(col(c)))->text(); };
    bool ok = false;
    // The digits of the year are read from the text of the choice, not from its stored value. A
    // text that is not a number counts as 4.
    int digitosAno = opcion("FACCODIGODIGITOSEJERCICIO")->currentText().toInt(&ok);
    if (!ok) digitosAno = 4;
    int digitosNumero = texto("FACCODIGODIGITOSNUMERO").toInt(&ok);
    if (!ok) digitosNumero = 0;
    auto pos = [&](const char* c) { return opcion(c)->currentData().toInt(); };
    ejemploFactura->setText(FormatoCodigoFactura(2021, QStringLiteral("T"), 5, pos("FORMATOFACTURAPOS1"), pos("FORMATOFACTURAPOS2"),
                                                 pos("FORMATOFACTURAPOS3"), texto("FORMATOFACTURASEPARADOR1"),
                                                 texto("FORMATOFACTURASEPARADOR2"), digitosAno, digitosNumero));
}

// Runs on each keystroke in either box. While one is empty or not a number, or the digits fall
// outside 0 to 64, it returns early and the last example stays on screen; the upper limit also
// bounds the run of zeros.
void TfrmEmpresa::ActualizaEjemploSubcuenta()
{
    const QString prefijo = qobject_cast<QLineEdit*>(Editor(QStringLiteral("CONTAPRIMERASUBCTA400PROV")))->text().trimmed();
    const QString digitos = qobject_cast<QLineEdit*>(Editor(QStringLiteral("EXPORTNIVELDESGLOSE")))->text().trimmed();
    if (prefijo.isEmpty() || digitos.isEmpty()) return;
    bool okP = false, okD = false;
    const qint64 p = prefijo.toLongLong(&okP);
    const int n = digitos.toInt(&okD);
    if (!okP || !okD || n < 0 || n > 64) return;
    // "400" and the decimal separator of the locale, then prefix + 23; the separator is
    // filled with zeros up to the number of digits.
    const QString cola = QString::number(p + 23);
    const QString corta = QStringLiteral("400") + QLocale().decimalPoint() + cola;
    const int ceros = std::max(1, n - static_cast<int>(corta.size()) + 2);
    tituloEjemploSubcuenta->setText(QStringLiteral("Ejemplo con desglose de ") + digitos + QStringLiteral(" dígitos:"));
    ejemploSubcuenta->setText(QStringLiteral("400") + QString(ceros, u'0') + cola);
}

// Shows for each account only what applies. With the general account chosen, the groups for
// sending, outgoing and incoming mail and the usage row all disappear; otherwise the two server
// groups depend on the type being IMAP. The groups are found by "path|title", so renaming one in
// the table must be matched here.
void TfrmEmpresa::ActualizaVisibilidadCorreo()
{
    for (const Cuenta& c : kCuentas) {
        const QString pagina = col(c.pagina), prefijo = col(c.prefijo);
        auto* tipo = qobject_cast<QComboBox*>(Editor(prefijo + QStringLiteral("TIPOENVIO")));
        const bool imap = tipo->currentData().toString() == QLatin1String("IMAP");
        // The first character is tested before the lookup: the general account has an empty name
        // there, so general is false for it and no tick is looked up.
        const bool general = *c.usarGeneral && qobject_cast<QCheckBox*>(Editor(col(c.usarGeneral)))->isChecked();
        Grupo(pagina + QStringLiteral("|Correo saliente"))->setVisible(imap && !general);
        Grupo(pagina + QStringLiteral("|Correo entrante"))->setVisible(imap && !general);
        Editor(prefijo + QStringLiteral("HTML"))->setVisible(imap);
        if (*c.usarGeneral) {
            Grupo(pagina + QStringLiteral("|Envío"))->setVisible(!general);
            auto* uso = Editor(col(c.uso));
            auto* form = Grupo(pagina + QStringLiteral("|Uso"))->findChild<QFormLayout*>(QStringLiteral("form"));
            // The whole form row is hidden, since hiding the editor alone would leave its caption
            // behind.
            form->setRowVisible(uso, !general);
        }
    }
}

// Mode 1 shows the percentage row and mode 2 the DLL row; with any other value both are hidden.
// The group's key must match the path and title in the table letter for letter.
void TfrmEmpresa::ActualizaComisiones()
{
    const int modo = qobject_cast<QComboBox*>(Editor(QStringLiteral("VIAJECOMISIONMODO")))->currentData().toInt();
    auto* form = Grupo(QStringLiteral("Transportes/Cáculo de precios|Comisiones para el usuario"))->findChild<QFormLayout*>(QStringLiteral("form"));
    form->setRowVisible(Editor(QStringLiteral("VIAJECOMISIONPORCENTAJE")), modo == 1);
    form->setRowVisible(Editor(QStringLiteral("VIAJECOMISIONDLL")), modo == 2);
}

// While the general tick is on, the three particular ones are set to 1 and disabled. Switching it
// off enables them again but leaves them ticked, as their earlier values are not kept. It also
// runs on opening and on saving.
void TfrmEmpresa::ActualizaIgnorarCarga()
{
    const bool siempre = qobject_cast<QCheckBox*>(Editor(QStringLiteral("VPIGNORARSIEMPRECARGA")))->isChecked();
    for (const char* c : {"VPIGNORARREFCARGA", "VPIGNORARFECHAHORACARGA", "VPIGNORARCARGADESCARGA"}) {
        auto* caja = qobject_cast<QCheckBox*>(Editor(col(c)));
        // Written only when the value differs, so that opening a company already in order does not
        // change its record.
        if (siempre && dm_->Empresa().value(col(c)).toInt() != 1) {
            dm_->Empresa().setValue(col(c), 1);
            caja->setChecked(true);
        }
        caja->setEnabled(!siempre);
    }
}

void TfrmEmpresa::RellenaModelos()
{
    // The selected model stays selected.
    const int fila = modelos->currentRow();
    // The code is remembered and not the row, because a new, renamed or deleted model shifts the
    // rows of the sorted table.
    const QVariant elegido = fila >= 0 && modelos->item(fila, 0) ? modelos->item(fila, 0)->data(Qt::UserRole) : QVariant();
    modelos->setRowCount(0);
    if (!informes_) return;
    db::RecordSet& tipos = informes_->TiposInformes();
    QHash<int, QString> nombres;
    for (int i = 0; i < tipos.rowCount(); ++i)
        nombres.insert(tipos.valueAt(i, tipos.fieldIndex(QStringLiteral("CODIGO"))).toInt(),
                       tipos.valueAt(i, tipos.fieldIndex(QStringLiteral("NOMBRE"))).toString());
    db::RecordSet& m = informes_->Informes();
    // Comes before rowCount() below, so that the loop runs over the whole set and not just the
    // rows read so far.
    m.fetchAll();
    struct Fila {
        QString tipo, nombre, ruta, serie;
        bool desactivado, porDefecto, agrupado;
        int codigo;
    };
    QList<Fila> filas;
    // Reads a cell by row and column name without moving the current record. A type code that is
    // not in nombres gives an empty type name, which keeps the model in the table.
    auto v = [&m](int fila, const char* c) { return m.valueAt(fila, m.fieldIndex(col(c))); };
    for (int i = 0; i < m.rowCount(); ++i)
        filas.append({nombres.value(v(i, "TIPO").toInt()), v(i, "NOMBRE").toString(), v(i, "RUTA").toString(), v(i, "SERIE").toString(),
                      v(i, "DESACTIVADO").toInt() == 1, v(i, "PORDEFECTO").toInt() == 1, v(i, "IMPRIMIRAGRUPADO").toInt() == 1,
                      v(i, "CODIGO").toInt()});
    // Ordered by type name and then by model name, both by the rules of the locale. Being stable,
    // the sort leaves models with equal type and name in the order of the record set.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        const int t = QString::localeAwareCompare(a.tipo, b.tipo);
        return t != 0 ? t < 0 : QString::localeAwareCompare(a.nombre, b.nombre) < 0;
    });
    modelos->setRowCount(filas.size());
    for (int i = 0; i < filas.size(); ++i) {
        const Fila& f = filas[i];
        const QStringList textos{f.tipo, f.nombre, f.ruta, f.serie};
        for (int c = 0; c < 4; ++c) modelos->setItem(i, c, new QTableWidgetItem(textos[c]));
        // This code is what the buttons and the reselection below read; the other columns carry
        // only what is shown.
        modelos->item(i, 0)->setData(Qt::UserRole, f.codigo);
        const bool marcas[] = {f.desactivado, f.porDefecto, f.agrupado};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem;
            // Without ItemIsUserCheckable the ticks are display only; they change through the
            // model editor.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(marcas[c] ? Qt::Checked : Qt::Unchecked);
            modelos->setItem(i, 4 + c, item);
        }
    }
    modelos->resizeColumnsToContents();
    // A model that was deleted finds no match, so nothing is reselected, and with no earlier
    // selection the loop does not run at all.
    for (int i = 0; i < modelos->rowCount() && elegido.isValid(); ++i)
        if (modelos->item(i, 0)->data(Qt::UserRole) == elegido) modelos->setCurrentCell(i, 0);
}

// Copies the audit log's tables into the grid with rellenando_ raised, so that the itemChanged
// handler ignores the changes made here. The flag must be lowered at the end, or the user's later
// edits would not be stored.
void TfrmEmpresa::RellenaActividades()
{
    rellenando_ = true;
    db::RecordSet& l = dm_->LogTablas();
    actividades->setRowCount(l.rowCount());
    for (int i = 0; i < l.rowCount(); ++i) {
        auto* tabla = new QTableWidgetItem(l.valueAt(i, l.fieldIndex(QStringLiteral("TABLA"))).toString());
        // Both cells of a row carry the row of the record set, because the handler may be called
        // for either one.
        tabla->setData(Qt::UserRole, i);
        actividades->setItem(i, 0, tabla);
        auto* activada = new QTableWidgetItem;
        // This cell can be ticked but not typed in, while the one with the name keeps Qt's default
        // flags and so can be edited.
        activada->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        activada->setCheckState(l.valueAt(i, l.fieldIndex(QStringLiteral("ACTIVADA"))).toInt() == 1 ? Qt::Checked : Qt::Unchecked);
        activada->setData(Qt::UserRole, i);
        actividades->setItem(i, 1, activada);
    }
    actividades->resizeColumnToContents(0);
    rellenando_ = false;
}

void TfrmEmpresa::CreaBaseDatosRegistro()
{
    // What the user has just typed goes to the record first, because the module is given only the
    // connection's parameters and takes the rest from its own data.
    fields().store();
    try {
        dm_->CreaBaseDatosRegistro(dm_->Conexion().params());
        MensajeInformacion(QStringLiteral("Base de datos creada."));
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error creando el fichero de registro:\r\n") + e.message());
    } catch (const EVelmora& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error creando el fichero de registro:\r\n") + e.message());
    }
}

QString TfrmEmpresa::valorClave(const QString& columna) const
{
    // The password typed now, else the stored one; both reach the sender enciphered.
    QLineEdit* e = claves_.value(columna);
    if (e && !e->text().isEmpty()) {
        try {
            // Enciphered under the name that TDMEmpresa::NombreClave gives for the column. If that
            // fails the result is empty, and the stored password is not used in its place.
            return platform::SecretStore::forMachine().protect(e->text(), TDMEmpresa::NombreClave(columna));
        } catch (const std::exception&) {
            return QString();
        }
    }
    return dm_->Empresa().value(columna).toString();
}

// Sends a test through one account with what is on screen, so nothing needs to be saved
// beforehand. cuenta is used as an index into kCuentas without a check and must be 0, 1 or 2.
void TfrmEmpresa::ProbarCorreo(int cuenta)
{
    fields().store();
    const Cuenta& c = kCuentas[cuenta];
    const QString p = col(c.prefijo);
    // A column whose editor is missing or is not a one-line box gives an empty text. The next
    // helper has no such test and needs a drop-down for its column.
    auto texto = [this](const QString& columna) {
        auto* e = qobject_cast<QLineEdit*>(Editor(columna));
        return e ? e->text().trimmed() : QString();
    };
    auto opcion = [this](const QString& columna) { return qobject_cast<QComboBox*>(Editor(columna))->currentData().toInt(); };
    // The account as the screen holds it.
    TCorreoPrueba prueba;
    TEmailConfig& a = prueba.cuenta;
    // Set to IMAP whatever the type on screen says, since the servers filled in below belong to
    // that way of sending.
    a.EmailTipoEnvio = QStringLiteral("IMAP");
    a.EmailSMTPServidor = texto(p + QStringLiteral("SMTPSERVIDOR"));
    // An empty box or one that is not a number gives port 0.
    a.EmailSMTPPuerto = texto(p + QStringLiteral("SMTPPUERTO")).toInt();
    a.EmailSMTPSeguridad = opcion(p + QStringLiteral("SMTPSEGURIDAD"));
    a.EmailSMTPUsuario = texto(p + QStringLiteral("SMTPUSUARIO"));
    a.EmailSMTPClave = valorClave(p + QStringLiteral("SMTPCLAVE"));
    // The address comes from the account's SMTP user and the general EMAIL column, for all three
    // accounts; only the sender's name has a column of its own in each.
    a.EmailFrom = RemitenteCuenta(a.EmailSMTPUsuario, texto(QStringLiteral("EMAIL")));
    a.EmailNombre = texto(col(c.remitente));
    a.EmailIMAPServidor = texto(p + QStringLiteral("IMAPSERVIDOR"));
    a.EmailIMAPPuerto = texto(p + QStringLiteral("IMAPPUERTO")).toInt();
    a.EmailIMAPSeguridad = opcion(p + QStringLiteral("IMAPSEGURIDAD"));
    a.EmailIMAPUsuario = texto(p + QStringLiteral("IMAPUSUARIO"));
    a.EmailIMAPClave = valorClave(p + QStringLiteral("IMAPCLAVE"));
    a.EmailIMAPCarpetaEnviados = texto(p + QStringLiteral("IMAPCARPETAENVIADOS"));
    prueba.asunto = QStringLiteral("Velmora: Prueba de correo");
    prueba.cuerpo = QStringList{QStringLiteral("Si ha recibido este correo el sistema de envío %1 está bien configurado.")
                                    .arg(col(c.descripcion))};
    EnviaCorreoPrueba(prueba, this);
}

// Brings everything still on screen into the record before Guardar(): the lookups, the rule of the
// load ticks and the passwords. An exception from a password leaves before Guardar() is reached,
// so the company is not saved without the password just typed.
void TfrmEmpresa::saveRecord()
{
    widgets::updateLookups(this);
    ActualizaIgnorarCarga();
    // Passwords are set again here although leaving the box already does it: that attempt swallows
    // its errors, and the window may be saved while the cursor is still in the box.
    for (auto it = claves_.begin(); it != claves_.end(); ++it)
        if (!it.value()->text().isEmpty()) {
            try {
                dm_->EstableceClave(it.key(), it.value()->text());
            } catch (const db::Refused&) {
                // A refusal goes on with its own message; other failures become a refusal that
                // tells the user why.
                throw;
            } catch (const std::exception& e) {
                // The secret store cannot encipher (its key file is not private): nothing is saved.
                throw db::Refused(QStringLiteral("No se puede guardar la contraseña cifrada:\r\n") + QString::fromUtf8(e.what()));
            }
        }
    dm_->Guardar();
    // Emptied only once Guardar() has succeeded, so after a failed save the typed passwords are
    // still there for another try.
    for (QLineEdit* e : claves_) e->clear();
}

void TfrmEmpresa::cancelRecord() { dm_->Cancelar(); }

// A code above 0 opens that company and any other value starts a new one. If the opening fails,
// the error is shown and the window is never run. The window lives on the stack, so leaving this
// function destroys it and cancels whatever is still pending.
void AbreConfiguracionEmpresa(QWidget* parent, int codigo)
{
    TfrmEmpresa w(parent);
    try {
        if (codigo > 0) w.ModificarEmpresa(codigo);
        else w.NuevaEmpresa();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
        return;
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
        return;
    }
    w.exec();
}
