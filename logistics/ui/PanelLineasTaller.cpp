/*
 * Offers the common parts of document windows with lines: amount formatting and reading, code and
 * name lists, a totals grid, and a panel that edits one line in its grid. The panel works on text
 * copies in filas_, loaded by Muestra. EditaEnRejilla starts an edit, TextosEnEdicion reads what
 * was typed, and GuardaEdicion or CancelaEdicion ends it, so the texts must be read before the
 * end. Meanwhile editando_ and filaEdicion_ tell the mouse filter and the focus handler which row
 * to hold.
 */
#include "logistics/ui/PanelLineasTaller.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"

namespace logistics {

namespace {
// Hidden key column with the zero-based position of each line in the list given to Muestra; focus
// and selection go by it.
const QString kIndice = QStringLiteral("INDICE");
}

QString TextoImporteTaller(Currency c, int decimales)
{
    // A number of decimals outside 0 to 4 is taken as 4.
    const int d = decimales < 0 || decimales > 4 ? 4 : decimales;
    QString s = QString::fromStdString(c.toDisplayString(d, true));
    // Trailing zeros are cut, but two decimals always stay if there were that many: 12,5000
    // becomes 12,50 and 12,3450 becomes 12,345. The size minus the comma's position is 3 when two
    // decimals are left, which stops the loop. Without a comma nothing is cut.
    const int coma = int(s.indexOf(QLatin1Char(',')));
    while (coma >= 0 && s.endsWith(QLatin1Char('0')) && s.size() - coma > 3) s.chop(1);
    return s;
}

// Blank text counts as a default Currency and succeeds. When the text cannot be read, valor keeps
// what it had.
bool LeeImporteTaller(const QString& texto, Currency& valor)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) {
        valor = Currency();
        return true;
    }
    const auto v = Currency::parseDisplay(t.toStdString());
    if (!v) return false;
    valor = *v;
    return true;
}

widgets::TVelEditComboButton* ListaCodigoTaller(QWidget* padre, const QString& nombre, db::RecordSet& filas, bool conBoton)
{
    // The two fields are defined only on a set that has none yet, so a set that is already
    // prepared can be passed again.
    if (!filas.isOpen() && filas.fieldCount() == 0) {
        db::FieldDef codigo;
        codigo.name = QStringLiteral("CODIGO");
        codigo.type = db::FieldType::Integer;
        filas.addField(codigo);
        db::FieldDef nombreFila;
        nombreFila.name = QStringLiteral("NOMBRE");
        nombreFila.type = db::FieldType::String;
        filas.addField(nombreFila);
    }
    if (!filas.isOpen()) {
        filas.setCachedUpdates(true);
        filas.openEmpty();
    }
    auto* c = new widgets::TVelEditComboButton(padre);
    c->setObjectName(nombre);
    // The control works on the caller's set, not on one of its own, so filas must live as long as
    // the control does.
    c->SetLookup(&filas, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    c->SetIncrementalSearch(true);
    if (!conBoton) c->Boton()->hide();
    return c;
}

// Row 0 has the headings, rows 1 to tramos the amounts, and the row after them the total: with
// three tramos the total is in row 4. The new labels are appended to the lists in row order so the
// caller can fill them by index. The returned layout still has to be placed by the caller.
QGridLayout* TotalesTaller(QWidget* padre, int tramos, QList<QLabel*>& bases, QList<QLabel*>& tipos, QList<QLabel*>& ivas,
                           QLabel* total)
{
    auto* totales = new QGridLayout;
    totales->addWidget(new QLabel(QStringLiteral("Base imp."), padre), 0, 0);
    totales->addWidget(new QLabel(QStringLiteral("% IVA"), padre), 0, 1);
    totales->addWidget(new QLabel(QStringLiteral("IVA"), padre), 0, 2);
    for (int n = 0; n < tramos; ++n) {
        bases << new QLabel(padre);
        tipos << new QLabel(padre);
        ivas << new QLabel(padre);
        totales->addWidget(bases.last(), n + 1, 0);
        totales->addWidget(tipos.last(), n + 1, 1);
        totales->addWidget(ivas.last(), n + 1, 2);
    }
    QFont negrita = total->font();
    negrita.setBold(true);
    total->setFont(negrita);
    total->setObjectName(QStringLiteral("lblTotal"));
    auto* etiquetaTotal = new QLabel(QStringLiteral("Total"), padre);
    etiquetaTotal->setFont(negrita);
    totales->addWidget(etiquetaTotal, tramos + 1, 0);
    totales->addWidget(total, tramos + 1, 2);
    return totales;
}

// Tells a failed read from a document that is gone: a database error shows its own message, while
// a false from abre shows yaNoExiste. Both give false, so the caller has nothing left to report.
bool AbreDocumentoGuardado(const std::function<bool()>& abre, const QString& yaNoExiste)
{
    bool existe = false;
    try {
        existe = abre();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    }
    if (!existe) MensajeAviso(yaNoExiste, true);
    return existe;
}

// Replaces the rows of the control's own lookup set, and does nothing if it has none. The rows
// enter as Unchanged so they do not count as pending edits. The source is then set again and the
// combo refreshed to bring the control in line with the new rows.
void LlenaListaTaller(widgets::TVelEditComboButton* control, const QList<QPair<int, QString>>& valores)
{
    db::RecordSet* filas = control->LookupSource();
    if (!filas) return;
    QList<QVariantList> v;
    for (const auto& [codigo, nombre] : valores) v << QVariantList{codigo, nombre};
    filas->close();
    filas->openEmpty();
    filas->appendRows(v, db::RecordSet::RowStatus::Unchanged);
    control->SetLookupSource(filas);
    control->RefrescaCombo();
}

// Empty text, text that is no number, zero and negatives all give 0, meaning no code.
// PonCodigoTaller is the reverse and writes 0 as an empty value.
int CodigoTaller(const widgets::TVelEditComboButton* control)
{
    bool ok = false;
    const int codigo = control->Value().trimmed().toInt(&ok);
    return ok && codigo > 0 ? codigo : 0;
}

void PonCodigoTaller(widgets::TVelEditComboButton* control, int codigo)
{
    control->SetValue(codigo > 0 ? QString::number(codigo) : QString());
}

TPanelLineasTaller::TPanelLineasTaller(const QList<TColumnaLinea>& columnas, const QString& nombreRejilla, QWidget* parent)
    : QWidget(parent),
      rejilla(new widgets::GridView(this)),
      nueva(new QPushButton(QStringLiteral("&Nueva"), this)),
      editar(new QPushButton(QStringLiteral("&Editar"), this)),
      eliminar(new QPushButton(QStringLiteral("E&liminar"), this)),
      lineaAceptar(new QPushButton(QStringLiteral("&Aceptar"), this)),
      lineaCancelar(new QPushButton(QStringLiteral("&Cancelar"), this)),
      columnas_(columnas),
      disenos_(std::make_unique<widgets::StoredGridLayouts>())
{
    rejilla->setObjectName(nombreRejilla);
    for (const TColumnaLinea& c : columnas_) {
        db::FieldDef def;
        def.name = QString::fromUtf8(c.campo);
        // Every column is text, even the amounts, so a cell can hold whatever is typed;
        // LeeImportes does the conversion later.
        def.type = db::FieldType::String;
        def.label = QString::fromUtf8(c.titulo);
        def.readOnly = !c.editable;
        filas_.addField(def);
    }
    // Added last, so field i of filas_ is entry i of columnas_ and the key sits at
    // columnas_.size(). Muestra and EditaEnRejilla fill the rows in that same order.
    db::FieldDef indice;
    indice.name = kIndice;
    indice.type = db::FieldType::Integer;
    indice.readOnly = true;
    filas_.addField(indice);
    filas_.setCachedUpdates(true);
    filas_.openEmpty();
    rejilla->setRecords(&filas_);
    rejilla->setKeyFields({kIndice});
    for (int i = 0; i < columnas_.size(); ++i)
        if (!columnas_[i].visible) rejilla->setColumnHidden(i, true);
    rejilla->setColumnHidden(int(columnas_.size()), true);
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    // While a line is edited the focus stays on its row: clicks on other rows are ignored and
    // keys that move to another row are taken back.
    rejilla->viewport()->installEventFilter(this);
    connect(rejilla->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& actual) {
        // volviendo_ is needed because focusKey itself changes the current cell and would call
        // this handler again.
        if (!editando_ || volviendo_ || !actual.isValid() || enFilaEditada(actual)) return;
        volviendo_ = true;
        rejilla->focusKey(filaEdicion_);
        volviendo_ = false;
    });

    nueva->setObjectName(QStringLiteral("btnNueva"));
    editar->setObjectName(QStringLiteral("btnEditar"));
    eliminar->setObjectName(QStringLiteral("btnEliminar"));
    lineaAceptar->setObjectName(QStringLiteral("btnLineaAceptar"));
    lineaCancelar->setObjectName(QStringLiteral("btnLineaCancelar"));
    lineaAceptar->hide();
    lineaCancelar->hide();
    auto* botones = new QVBoxLayout;
    for (QPushButton* b : {nueva, editar, eliminar, lineaAceptar, lineaCancelar}) botones->addWidget(b);
    botones->addStretch(1);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(rejilla, 1);
    l->addLayout(botones);
}

TPanelLineasTaller::~TPanelLineasTaller() = default;

// Compares the key and not the view's row number, so it holds even if the grid shows rows in
// another order than filas_.
bool TPanelLineasTaller::enFilaEditada(const QModelIndex& indice) const
{
    const QVariant k = rejilla->cellValue(indice.row(), kIndice);
    return k.isValid() && !k.isNull() && k.toInt() == filaEdicion_;
}

bool TPanelLineasTaller::eventFilter(QObject* o, QEvent* e)
{
    if (editando_ && o == rejilla->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        const QModelIndex indice = rejilla->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        // Returning true swallows the click before the grid sees it. Clicks on the edited row or
        // on the empty area go through.
        if (indice.isValid() && !enFilaEditada(indice)) return true;
    }
    return QWidget::eventFilter(o, e);
}

int TPanelLineasTaller::Columna(const char* campo) const
{
    for (int i = 0; i < columnas_.size(); ++i)
        if (qstrcmp(columnas_[i].campo, campo) == 0) return i;
    return -1;
}

QString TPanelLineasTaller::Texto(const QStringList& textos, const char* campo) const
{
    // An unknown field gives index -1, for which value returns an empty string, so the result is
    // simply blank.
    return textos.value(Columna(campo)).trimmed();
}

// Stops at the first amount that cannot be read and names it to the user. Amounts before it have
// already been written, so the three outputs are meaningful only when this returns true.
bool TPanelLineasTaller::LeeImportes(const QStringList& textos, Currency& cantidad, Currency& precio, Currency& tipoIVA) const
{
    for (const auto& [campo, destino] : {std::pair{"CANTIDAD", &cantidad}, std::pair{"PRECIO", &precio}, std::pair{"TIPOIVA", &tipoIVA}})
        if (!LeeImporteTaller(Texto(textos, campo), *destino)) {
            MensajeAviso(QStringLiteral("\"%1\" no es un número válido.").arg(Texto(textos, campo)), true);
            return false;
        }
    return true;
}

void TPanelLineasTaller::Muestra(const QList<QStringList>& filas)
{
    const int actual = LineaActual();
    QList<QVariantList> valores;
    for (int f = 0; f < filas.size(); ++f) {
        QVariantList v;
        for (const QString& t : filas[f]) v << t;
        while (v.size() < columnas_.size()) v << QString();
        v << f;
        valores << v;
    }
    filas_.close();
    filas_.openEmpty();
    filas_.appendRows(valores, db::RecordSet::RowStatus::Unchanged);
    if (!filas.isEmpty()) SeleccionaLinea(actual >= 0 && actual < filas.size() ? actual : 0);
}

int TPanelLineasTaller::LineaActual() const
{
    const QVariant k = rejilla->focusedKey();
    return k.isValid() && !k.isNull() ? k.toInt() : -1;
}

// Gives -1 during an edit, so line actions built on it do nothing until the edit ends.
int TPanelLineasTaller::LineaElegida(qsizetype total) const
{
    if (editando_) return -1;
    const int f = LineaActual();
    return f >= 0 && f < total ? f : -1;
}

// False means that no line was available or the user declined. True means that elimina was called,
// even if it threw an EVelmora whose message has been shown.
bool TPanelLineasTaller::EliminaLineaElegida(qsizetype total, int botonDefecto, const std::function<void(int)>& elimina)
{
    const int f = LineaElegida(total);
    if (f < 0) return false;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar la línea seleccionada?"), botonDefecto, true)) return false;
    try {
        elimina(f);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    }
    return true;
}

void TPanelLineasTaller::SeleccionaLinea(int indice)
{
    rejilla->focusKey(indice);
}

// A negative indice adds a new line from fila; otherwise the existing row is edited as it stands
// and fila is not used. With three rows, the new one gets key 3, and the count of 4 less 1 gives
// the same 3 for filaEdicion_.
void TPanelLineasTaller::EditaEnRejilla(const QStringList& fila, int indice)
{
    if (indice < 0) {
        QVariantList v;
        for (const QString& t : fila) v << t;
        while (v.size() < columnas_.size()) v << QString();
        v << int(filas_.rowCount());
        filas_.appendRows({v}, db::RecordSet::RowStatus::Inserted);
        filaEdicion_ = int(filas_.rowCount()) - 1;
        rejilla->focusKey(filaEdicion_);
    } else {
        filaEdicion_ = indice;
        rejilla->focusKey(indice);
    }
    // Stays negative for a new line, while filaEdicion_ holds its real row; this is what tells an
    // addition from a change.
    indiceEdicion_ = indice;
    editando_ = true;
    for (QPushButton* b : {nueva, editar, eliminar}) b->setVisible(false);
    lineaAceptar->setVisible(true);
    lineaCancelar->setVisible(true);
    rejilla->setEditTriggers(QAbstractItemView::AllEditTriggers);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectItems);
    rejilla->setFocus();
    emit EdicionCambiada(true);
}

QStringList TPanelLineasTaller::TextosEnEdicion()
{
    QStringList textos;
    if (filaEdicion_ < 0) return textos;
    if (filas_.state() != db::RecordSet::State::Browse) filas_.post();   // a cell being typed is read as it stands
    // filaEdicion_ serves as row number here because rows are appended in the order of their keys.
    // The texts follow columnas_, without the hidden key.
    for (int c = 0; c < columnas_.size(); ++c) textos << filas_.valueAt(filaEdicion_, c).toString();
    return textos;
}

// Resets the edit state and the buttons but leaves filas_ alone: typed texts and an added row
// remain there until Muestra loads the lines again.
void TPanelLineasTaller::TerminaEdicion()
{
    editando_ = false;
    indiceEdicion_ = filaEdicion_ = -1;
    for (QPushButton* b : {nueva, editar, eliminar}) b->setVisible(true);
    lineaAceptar->setVisible(false);
    lineaCancelar->setVisible(false);
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    emit EdicionCambiada(false);
}

void TPanelLineasTaller::GuardaEdicion(const std::function<void()>& pon)
{
    // The edit ends before pon runs, so pon may reload the lines and move the focus without the
    // handler pulling it back to the edited row. If pon throws an EVelmora, its message is shown
    // and the edit stays closed.
    TerminaEdicion();
    try {
        pon();
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    }
}

// The result tells the caller whether there was an edit to cancel.
bool TPanelLineasTaller::CancelaEdicion()
{
    if (!editando_) return false;
    TerminaEdicion();
    return true;
}

void TPanelLineasTaller::RestauraDiseno()
{
    // Restores once only, so a later call does not undo column changes made by the user since
    // then.
    if (!disenos_->restored()) disenos_->restore({rejilla});
}

void TPanelLineasTaller::GuardaDiseno()
{
    disenos_->save();
}

} // namespace logistics
