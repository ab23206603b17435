/*
 * Loads a spreadsheet into a grid, lets the user tie its columns to fields of a destination table
 * and leave rows out, and then runs the import with a log and a progress bar. The window owns the
 * import object, which holds the sheet and the properties of each column; the grid model reads
 * both through the window. A change of sheet or settings therefore has to be followed by a reset
 * or repaint of the model. The column dialog works on its own set of properties, which the window
 * stores once it is accepted.
 */
#include "core/ui/ImportarPrincipal.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/WindowRegistry.h"

// The sheet as the grid shows it: worksheet rows and columns, row numbers in the vertical
// header, each column's properties in the horizontal one, left-out rows in red.
class TModeloHoja : public QAbstractTableModel {
public:
    explicit TModeloHoja(TFrmImportarPrincipal& ventana) : QAbstractTableModel(&ventana), ventana_(ventana) {}

    // A valid parent is a cell, and cells of a flat table have no children, so both counts are 0
    // there.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : hoja().filas; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : hoja().columnas; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid()) return {};
        if (role == Qt::DisplayRole) return hoja().celda(i.row(), i.column());
        // Model rows count from 0 and the import's rows from 1: index 0 asks about worksheet row
        // 1.
        if (role == Qt::BackgroundRole && ventana_.FilaExcluida(i.row() + 1)) return QColor(255, 0, 0);
        if (role == Qt::ForegroundRole) return QColor(Qt::black);
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        // Sections are shifted by one in both directions, so section 2 shows row number 3, or the
        // properties of column 3.
        if (o == Qt::Vertical) return s + 1;
        return TextoCabeceraColumna(ventana_.Importacion().Propiedades(s + 1));
    }
    void Recarga()
    {
        // A new sheet can change the number of rows and columns, which dataChanged cannot tell the
        // view; the reset makes it ask for everything again.
        beginResetModel();
        endResetModel();
    }
    void Repinta()
    {
        // For changes that keep the sheet's size. Without rows or columns there is no last cell to
        // build a range from, so nothing is emitted; the header needs its own signal because
        // dataChanged covers cells alone.
        if (rowCount() && columnCount()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        if (columnCount()) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

private:
    const THojaCalculo& hoja() const { return ventana_.Importacion().Hoja(); }
    TFrmImportarPrincipal& ventana_;
};

// ---- column dialog ----

TFrmImportarPropColumna::TFrmImportarPropColumna(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImportarPropColumna"));
    setWindowTitle(QStringLiteral("Propiedades de Columna"));
    auto* lay = new QGridLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Tabla:"), this), 0, 0);
    LblTabla = new QLabel(this);
    LblTabla->setObjectName(QStringLiteral("LblTabla"));
    lay->addWidget(LblTabla, 0, 1, 1, 2);
    lay->addWidget(new QLabel(QStringLiteral("Campos:"), this), 1, 0);
    CBoxCampo1 = new QComboBox(this);
    CBoxCampo1->setObjectName(QStringLiteral("CBoxCampo1"));
    CBoxCampo2 = new QComboBox(this);
    CBoxCampo2->setObjectName(QStringLiteral("CBoxCampo2"));
    // Key presses on both lists pass through eventFilter first, which gives the user a way back to
    // no field at all.
    for (QComboBox* c : {CBoxCampo1, CBoxCampo2}) c->installEventFilter(this);
    lay->addWidget(CBoxCampo1, 1, 1);
    lay->addWidget(CBoxCampo2, 1, 2);
    ChkBBusqueda = new QCheckBox(QStringLiteral("Utilizar para buscar registros anteriores"), this);
    ChkBBusqueda->setObjectName(QStringLiteral("ChkBBusqueda"));
    ChkBCopiarClave = new QCheckBox(QStringLiteral("Utilizar para generar la clave en caso de nuevo registro"), this);
    ChkBCopiarClave->setObjectName(QStringLiteral("ChkBCopiarClave"));
    ChkBFiltrar = new QCheckBox(QStringLiteral("Utilizar sólo las filas en que esta columna sea igual a:"), this);
    ChkBFiltrar->setObjectName(QStringLiteral("ChkBFiltrar"));
    EdtFiltro = new QLineEdit(this);
    EdtFiltro->setObjectName(QStringLiteral("EdtFiltro"));
    lay->addWidget(ChkBBusqueda, 2, 0, 1, 3);
    lay->addWidget(ChkBCopiarClave, 3, 0, 1, 3);
    lay->addWidget(ChkBFiltrar, 4, 0, 1, 2);
    lay->addWidget(EdtFiltro, 4, 2);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    botones->addWidget(BtnAceptar);
    botones->addWidget(BtnCancelar);
    lay->addLayout(botones, 5, 0, 1, 3);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] {
        // The result is stored before accept() ends exec(), so it is ready when the caller
        // resumes. Cancelling leaves ResPropiedades as it was.
        ResPropiedades = Lee();
        accept();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    setSizeGripEnabled(false);
    // The dialog takes the size its layout asks for and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Fills the controls from a column's properties; Lee does the reverse. The lists are emptied
// first, so a second call does not pile up fields.
void TFrmImportarPropColumna::Carga(const QString& tabla, const QStringList& campos, const TPropCol& p)
{
    LblTabla->setText(tabla);
    for (QComboBox* c : {CBoxCampo1, CBoxCampo2}) {
        c->clear();
        c->addItems(campos);
    }
    // A field missing from this table gives index -1 and leaves the list without a choice. Lee
    // then returns an empty name for it, so accepting the dialog drops the earlier field.
    CBoxCampo1->setCurrentIndex(campos.indexOf(p.Campo1));
    CBoxCampo2->setCurrentIndex(campos.indexOf(p.Campo2));
    ChkBBusqueda->setChecked(p.Busqueda);
    ChkBCopiarClave->setChecked(p.CopiarClave);
    ChkBFiltrar->setChecked(p.Filtrar);
    EdtFiltro->setText(p.Filtro);
}

TPropCol TFrmImportarPropColumna::Lee() const
{
    TPropCol p;
    p.Campo1 = CBoxCampo1->currentIndex() >= 0 ? CBoxCampo1->currentText() : QString();
    p.Campo2 = CBoxCampo2->currentIndex() >= 0 ? CBoxCampo2->currentText() : QString();
    p.Busqueda = ChkBBusqueda->isChecked();
    p.CopiarClave = ChkBCopiarClave->isChecked();
    p.Filtrar = ChkBFiltrar->isChecked();
    p.Filtro = EdtFiltro->text();
    return p;
}

// Shows the dialog modally and returns true if it was accepted; that is when ResPropiedades holds
// this call's answer.
bool TFrmImportarPropColumna::Propiedades(const QString& tabla, const QStringList& campos, const TPropCol& p)
{
    Carga(tabla, campos, p);
    return exec() == QDialog::Accepted;
}

bool TFrmImportarPropColumna::eventFilter(QObject* watched, QEvent* event)
{
    // Backspace clears the list's choice.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
        // Returning true consumes the key, so the list does not handle it as well. Other watched
        // objects fall through to the base class.
        if (auto* c = qobject_cast<QComboBox*>(watched)) {
            c->setCurrentIndex(-1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- import window ----

TFrmImportarPrincipal::TFrmImportarPrincipal(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent), sesion_(sesion), modelo_(nullptr)
{
    setObjectName(QStringLiteral("frmImportarPrincipal"));
    setWindowTitle(QStringLiteral("Importar Datos"));
    // Closing destroys the window along with the loaded sheet and column properties, so it has to
    // be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);

    auto* origen = new QGroupBox(QStringLiteral("Origen de los Datos"), this);
    auto* lo = new QHBoxLayout(origen);
    lo->addWidget(new QLabel(QStringLiteral("Importar Fichero:"), origen));
    EdtFichero = new QLineEdit(origen);
    EdtFichero->setObjectName(QStringLiteral("EdtFichero"));
    lo->addWidget(EdtFichero, 1);
    BtnFichero = new QPushButton(QStringLiteral("..."), origen);
    BtnFichero->setObjectName(QStringLiteral("BtnFichero"));
    lo->addWidget(BtnFichero);
    BtnLeerFichero = new QPushButton(QStringLiteral("Leer Fichero"), origen);
    BtnLeerFichero->setObjectName(QStringLiteral("BtnLeerFichero"));
    lo->addWidget(BtnLeerFichero);
    lay->addWidget(origen);

    auto* destino = new QGroupBox(QStringLiteral("Destino de los Datos"), this);
    auto* ld = new QGridLayout(destino);
    ld->addWidget(new QLabel(QStringLiteral("Destino de los Datos:"), destino), 0, 0);
    CBoxDestino = new QComboBox(destino);
    CBoxDestino->setObjectName(QStringLiteral("CBoxDestino"));
    CBoxDestino->addItems(DestinosImportacion());
    // Adding items to an empty list selects the first one, so the choice is cleared to make the
    // user pick a destination. The signal is connected further down, so CambiaDestino does not run
    // here.
    CBoxDestino->setCurrentIndex(-1);
    ld->addWidget(CBoxDestino, 0, 1, 1, 2);
    ChkBFiltrar = new QCheckBox(QStringLiteral("Filtrar los cambios sólo a los registros que cumplan:"), destino);
    ChkBFiltrar->setObjectName(QStringLiteral("ChkBFiltrar"));
    ld->addWidget(ChkBFiltrar, 1, 0, 1, 3);
    CBoxFiltroCampo = new QComboBox(destino);
    CBoxFiltroCampo->setObjectName(QStringLiteral("CBoxFiltroCampo"));
    CBoxFiltroOperacion = new QComboBox(destino);
    CBoxFiltroOperacion->setObjectName(QStringLiteral("CBoxFiltroOperacion"));
    CBoxFiltroOperacion->addItems({QStringLiteral("<="), QStringLiteral("="), QStringLiteral(">=")});
    // Index 2 is ">=" in the list just filled.
    CBoxFiltroOperacion->setCurrentIndex(2);
    EdtFiltroValor = new QLineEdit(destino);
    EdtFiltroValor->setObjectName(QStringLiteral("EdtFiltroValor"));
    ld->addWidget(CBoxFiltroCampo, 2, 0);
    ld->addWidget(CBoxFiltroOperacion, 2, 1);
    ld->addWidget(EdtFiltroValor, 2, 2);
    ChkBCrear = new QCheckBox(QStringLiteral("Crear nuevos registros usando la clave indicada"), destino);
    ChkBCrear->setObjectName(QStringLiteral("ChkBCrear"));
    ChkBCrear->setChecked(true);
    ChkBCrearConFiltro = new QCheckBox(QStringLiteral("Anteponer en la clave el valor del filtro"), destino);
    ChkBCrearConFiltro->setObjectName(QStringLiteral("ChkBCrearConFiltro"));
    ld->addWidget(ChkBCrear, 3, 0, 1, 3);
    ld->addWidget(ChkBCrearConFiltro, 4, 0, 1, 3);
    RGrpDuplicados = new QGroupBox(QStringLiteral("Duplicados"), destino);
    RGrpDuplicados->setObjectName(QStringLiteral("RGrpDuplicados"));
    auto* lr = new QHBoxLayout(RGrpDuplicados);
    RbCambiar = new QRadioButton(QStringLiteral("Cambiar"), RGrpDuplicados);
    RbIgnorar = new QRadioButton(QStringLiteral("Ignorar"), RGrpDuplicados);
    // Both buttons share a parent, which makes them exclusive; one starts checked so that there is
    // always an answer.
    RbCambiar->setChecked(true);
    lr->addWidget(RbCambiar);
    lr->addWidget(RbIgnorar);
    ld->addWidget(RGrpDuplicados, 0, 3, 5, 1);
    lay->addWidget(destino);

    auto* datos = new QGroupBox(QStringLiteral("Datos a Importar"), this);
    auto* la = new QGridLayout(datos);
    EdtIgnorarPrimeras = new QSpinBox(datos);
    EdtIgnorarPrimeras->setObjectName(QStringLiteral("EdtIgnorarPrimeras"));
    EdtIgnorarUltimas = new QSpinBox(datos);
    EdtIgnorarUltimas->setObjectName(QStringLiteral("EdtIgnorarUltimas"));
    // Without a sheet there are no rows to skip, so both counters stay at 0 until LeeFichero
    // widens their range.
    for (QSpinBox* s : {EdtIgnorarPrimeras, EdtIgnorarUltimas}) s->setRange(0, 0);
    la->addWidget(new QLabel(QStringLiteral("Ignorar las"), datos), 0, 0);
    la->addWidget(EdtIgnorarPrimeras, 0, 1);
    la->addWidget(new QLabel(QStringLiteral("primeras filas"), datos), 0, 2);
    la->addWidget(new QLabel(QStringLiteral("Ignorar las"), datos), 1, 0);
    la->addWidget(EdtIgnorarUltimas, 1, 1);
    la->addWidget(new QLabel(QStringLiteral("últimas filas"), datos), 1, 2);
    la->addWidget(new QLabel(QStringLiteral("Doble click en la cabecera de cada columna\npara cambiar las propiedades."), datos), 0, 3, 2, 1);
    la->addWidget(new QLabel(QStringLiteral("Las filas marcadas en rojo no se tendrán en cuenta."), datos), 0, 4, 2, 1);
    la->setColumnStretch(5, 1);
    SGrdFichero = new QTableView(datos);
    SGrdFichero->setObjectName(QStringLiteral("SGrdFichero"));
    // The model asks FilaExcluida for the background of its cells, and that reads the two
    // counters, so they must exist before the model is put to use.
    modelo_ = new TModeloHoja(*this);
    SGrdFichero->setModel(modelo_);
    SGrdFichero->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SGrdFichero->verticalHeader()->setMinimumWidth(39);
    la->addWidget(SGrdFichero, 2, 0, 1, 6);
    lay->addWidget(datos, 1);

    auto* resultados = new QGroupBox(QStringLiteral("Resultados de la Importación"), this);
    auto* lres = new QVBoxLayout(resultados);
    auto* fila = new QHBoxLayout;
    BtnComenzar = new QPushButton(QStringLiteral("Comenzar Importación"), resultados);
    BtnComenzar->setObjectName(QStringLiteral("BtnComenzar"));
    PBarProgreso = new QProgressBar(resultados);
    PBarProgreso->setObjectName(QStringLiteral("PBarProgreso"));
    PBarProgreso->setTextVisible(false);
    fila->addWidget(BtnComenzar);
    fila->addWidget(PBarProgreso, 1);
    lres->addLayout(fila);
    MmoObserv = new QPlainTextEdit(resultados);
    MmoObserv->setObjectName(QStringLiteral("MmoObserv"));
    MmoObserv->setReadOnly(true);
    MmoObserv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lres->addWidget(MmoObserv);
    lay->addWidget(resultados);

    // The default way of asking for column properties is the modal dialog. A replacement must fill
    // d.ResPropiedades before it returns true, because EditaColumna stores that value.
    MuestraPropiedades = [](TFrmImportarPropColumna& d, const QString& tabla, const QStringList& campos, const TPropCol& p) {
        return d.Propiedades(tabla, campos, p);
    };
    // Connected after the initial values are set, so that none of these slots runs on a half-built
    // window.
    connect(BtnFichero, &QPushButton::clicked, this, &TFrmImportarPrincipal::EligeFichero);
    connect(BtnLeerFichero, &QPushButton::clicked, this, &TFrmImportarPrincipal::LeeFichero);
    connect(CBoxDestino, &QComboBox::currentIndexChanged, this, &TFrmImportarPrincipal::CambiaDestino);
    connect(EdtIgnorarPrimeras, &QSpinBox::valueChanged, this, &TFrmImportarPrincipal::CambiaContador);
    connect(EdtIgnorarUltimas, &QSpinBox::valueChanged, this, &TFrmImportarPrincipal::CambiaContador);
    // Header sections count from 0, while EditaColumna expects columns from 1.
    connect(SGrdFichero->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int seccion) { EditaColumna(seccion + 1); });
    connect(BtnComenzar, &QPushButton::clicked, this, &TFrmImportarPrincipal::Comenzar);
    // The run reports through signals: one empties the log, another adds a line to it, and the
    // third moves the bar within the range that Comenzar has set.
    connect(&importacion_, &TImportacion::RegistroVaciado, MmoObserv, &QPlainTextEdit::clear);
    connect(&importacion_, &TImportacion::LineaRegistro, MmoObserv, &QPlainTextEdit::appendPlainText);
    connect(&importacion_, &TImportacion::Progreso, PBarProgreso, &QProgressBar::setValue);
    resize(900, 700);
}

TFrmImportarPrincipal::~TFrmImportarPrincipal()
{
    // The grid's model reads this window's members, which go before the widgets do.
    SGrdFichero->setModel(nullptr);
    // Deleting the model here also takes it off the window's list of children, so QObject's
    // destructor does not delete it a second time.
    delete modelo_;
}

void TFrmImportarPrincipal::EligeFichero()
{
    // Sets the path and nothing more; the sheet is read when LeeFichero runs.
    EdtFichero->setText(Dialogos().openFileName(QStringLiteral("Abrir fichero"), QString(),
                                                QStringLiteral("Ficheros Excel (*.xls *.xlsx *.ods)")));
}

// Reads the file named in the box and makes it the current sheet. Returns false, after telling the
// user why, when it cannot be read.
bool TFrmImportarPrincipal::LeeFichero()
{
    // Reading into a local keeps a failure harmless to what is loaded: the previous sheet, the
    // counters and the grid stay as they were.
    THojaCalculo hoja;
    try {
        hoja = LeeHojaCalculo(EdtFichero->text());
    } catch (const std::exception& e) {
        MensajeAviso(QStringLiteral("Ha ocurrido un error leyendo el fichero.\n\n") + TextoExcepcion(e));
        return false;
    }
    importacion_.CargaHoja(hoja);
    for (QSpinBox* s : {EdtIgnorarPrimeras, EdtIgnorarUltimas}) {
        // Signals are held back because changing range or value would call CambiaContador, which
        // repaints a model not yet reset to the new sheet.
        const QSignalBlocker b(s);
        // At most all rows but one can be skipped: 10 rows allow 0 to 9, while a sheet of one row
        // or none allows just 0.
        s->setRange(0, std::max(0, hoja.filas - 1));
        s->setValue(0);
    }
    modelo_->Recarga();
    return true;
}

// Keeps the two counters from skipping the whole sheet between them, then recolours the rows. It
// depends on sender(), so a direct call changes no limit and just repaints.
void TFrmImportarPrincipal::CambiaContador()
{
    const int n = importacion_.Hoja().filas;
    {
        // Lowering a maximum can clamp the value and emit valueChanged, which would enter this
        // slot again.
        const QSignalBlocker a(EdtIgnorarPrimeras), b(EdtIgnorarUltimas);
        // With 10 rows and the first 3 skipped, the other counter may reach 10 - 1 - 3 = 6, which
        // leaves one row to import.
        if (sender() == EdtIgnorarPrimeras) EdtIgnorarUltimas->setMaximum(std::max(0, n - 1 - EdtIgnorarPrimeras->value()));
        else if (sender() == EdtIgnorarUltimas) EdtIgnorarPrimeras->setMaximum(std::max(0, n - 1 - EdtIgnorarUltimas->value()));
    }
    modelo_->Repinta();
}

// Refills the filter's field list for the chosen table. If the fields cannot be read, the error is
// shown and the list ends up empty.
void TFrmImportarPrincipal::CambiaDestino()
{
    // Taken before the list is cleared, so that the filter field survives a change of table when
    // the new one has a field of the same name.
    const QString anterior = CBoxFiltroCampo->currentIndex() >= 0 ? CBoxFiltroCampo->currentText() : QString();
    QStringList campos;
    try {
        campos = CamposDeTabla(sesion_.Conexion(), CBoxDestino->currentText());
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e));
    }
    CBoxFiltroCampo->clear();
    CBoxFiltroCampo->addItems(campos);
    CBoxFiltroCampo->setCurrentIndex(campos.indexOf(anterior));
}

// Edits the properties of one column, counted from 1. Does nothing without a sheet or with a
// column outside it, and gives up if the table's fields cannot be read.
void TFrmImportarPrincipal::EditaColumna(int columna)
{
    if (!importacion_.HayHoja() || columna < 1 || columna > importacion_.Hoja().columnas) return;
    QStringList campos;
    try {
        campos = CamposDeTabla(sesion_.Conexion(), CBoxDestino->currentText());
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e));
        return;
    }
    TFrmImportarPropColumna dialogo(this);
    if (MuestraPropiedades(dialogo, CBoxDestino->currentText(), campos, importacion_.Propiedades(columna))) {
        // Stored before repainting: the header text comes from these properties, and a changed
        // column filter can turn other rows red.
        importacion_.EstablecePropiedades(columna, dialogo.ResPropiedades);
        modelo_->Repinta();
    }
}

// With 10 rows, 2 skipped at the start and 3 at the end, rows 1, 2 and 8 to 10 are out at once;
// rows 3 to 7 are then put to the column filters.
bool TFrmImportarPrincipal::FilaExcluida(int fila) const
{
    const int n = importacion_.Hoja().filas;
    return fila <= EdtIgnorarPrimeras->value() || fila > n - EdtIgnorarUltimas->value() || !importacion_.FilaPasaFiltros(fila);
}

// Copies the controls into a plain value, so later changes in the window do not alter the options
// already gathered. A list without a choice gives an empty name.
TOpcionesImportacion TFrmImportarPrincipal::Opciones() const
{
    TOpcionesImportacion o;
    o.Destino = CBoxDestino->currentIndex() >= 0 ? CBoxDestino->currentText() : QString();
    o.Filtrar = ChkBFiltrar->isChecked();
    o.FiltroCampo = CBoxFiltroCampo->currentIndex() >= 0 ? CBoxFiltroCampo->currentText() : QString();
    o.FiltroOperacion = CBoxFiltroOperacion->currentText();
    o.FiltroValor = EdtFiltroValor->text();
    o.Crear = ChkBCrear->isChecked();
    o.CrearConFiltro = ChkBCrearConFiltro->isChecked();
    o.Duplicados = RbIgnorar->isChecked() ? TDuplicados::Ignorar : TDuplicados::Cambiar;
    o.IgnorarPrimeras = EdtIgnorarPrimeras->value();
    o.IgnorarUltimas = EdtIgnorarUltimas->value();
    return o;
}

void TFrmImportarPrincipal::Comenzar()
{
    const TOpcionesImportacion o = Opciones();
    // The bar spans the rows left after skipping. If FilasGrid() gives 11, with 2 rows skipped at
    // the start and 3 at the end, it runs from 3 to 7; the maximum is never set below the start.
    PBarProgreso->setRange(o.IgnorarPrimeras + 1, std::max(o.IgnorarPrimeras + 1, importacion_.FilasGrid() - 1 - o.IgnorarUltimas));
    // Noted before the call, since the state may differ afterwards. A call made during a run must
    // leave the button and cursor to the outer one: override cursors are stacked, so each set
    // needs exactly one restore.
    const bool enCurso = importacion_.EnCurso();
    if (!enCurso) {
        BtnComenzar->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    importacion_.Comenzar(sesion_, o);
    if (!enCurso) {
        QApplication::restoreOverrideCursor();
        BtnComenzar->setEnabled(true);
    }
}

void TFrmImportarPrincipal::closeEvent(QCloseEvent* event)
{
    // The run works on this window's state: it closes once the run has ended.
    if (importacion_.EnCurso()) {
        // An ignored close also holds back the deletion that WA_DeleteOnClose would bring. The
        // request is not remembered, so the user has to close the window again later.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

TFrmImportarPrincipal* AbreImportarDatos(TContextoSesion& sesion)
{
    // The window is created without a parent, so its lifetime ends with its own close. The key is
    // the object name its constructor sets.
    return widgets::openOnce<TFrmImportarPrincipal>(QStringLiteral("frmImportarPrincipal"),
                                                    [&] { return new TFrmImportarPrincipal(sesion); });
}

void InstalaVentanaImportar()
{
    widgets::registerOpener(QStringLiteral("frmImportarPrincipal"), []() -> QWidget* {
        // The session is looked up each time the window is opened, so the opener can be registered
        // before the main data module exists; until then it returns null.
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        return AbreImportarDatos(dm->Contexto());
    });
}
