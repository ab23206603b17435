/*
 * Runs the incoming delivery note screens: a list filtered by year, an editor for one note and a
 * dialog for one of its lines. The list opens the editor through AbreAlbEntrada, which allows one
 * note window at a time, and hangs a callback on it so that a saved note reloads the list. Editor
 * and dialog change a note held by TDMAlbEntrada: the widgets are copied into it before an
 * operation and painted again from it afterwards, with mostrando_ silencing the handlers
 * meanwhile. Attached documents live in a separate transaction, committed once the note is saved
 * and rolled back when the window closes without that.
 */
#include "logistics/ui/VentanasAlbEntrada.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/ui/PanelLineasTaller.h"
#include "output/ui/FrameDocumentos.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

namespace {

// Serves both as object name and as key in the window registry. The list looks this key up before
// it creates, edits or deletes, so both sides have to use the same constant.
const QString kVentana = QStringLiteral("FrmAlbEntrada");
const QString kLista = QStringLiteral("frmAlbEntradaPrincipal");
// Entry of the year combo that stands for no year filter. RefrescaGrid recognises it by comparing
// the text, so the combo must be filled from this same constant.
const QString kTodos = QStringLiteral("Todos");

// Default value of muestraDialogo: runs the dialog modally and returns true just when it was
// accepted. Callers go through the function object, so another way of running dialogs can be put
// in its place.
TMuestraDialogo modalPorDefecto()
{
    return [](QDialog& d) { return d.exec() == QDialog::Accepted; };
}

// (code, name) rows of a query over the company.
QList<QPair<int, QString>> lista(db::Connection& c, const QString& sql, int empresa)
{
    QList<QPair<int, QString>> filas;
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, sql);
    // The tax type query has no company parameter, so the binding depends on the SQL. That caller
    // passes 0, which is then ignored.
    if (q.hasParameter(QStringLiteral("EMPRESA"))) q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    while (q.next()) filas << qMakePair(q.field(0).asInt(), q.field(1).asString());
    // The rows have already been copied into filas, so the read transaction can end before the
    // combos are filled.
    t.commit();
    return filas;
}

// Row 0 is blank and carries code 0. A combo with nothing chosen therefore reads back as 0, and
// eligeCodigo has a row to fall back on.
void llenaCombo(QComboBox* combo, const QList<QPair<int, QString>>& filas)
{
    combo->clear();
    combo->addItem(QString(), 0);
    for (const auto& [codigo, nombre] : filas) combo->addItem(nombre, codigo);
}

// findData gives -1 for a code that is not in the list; the blank row 0 is selected then, instead
// of leaving the combo without a current row.
void eligeCodigo(QComboBox* combo, int codigo)
{
    const int i = combo->findData(codigo);
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

// The order has to match the texts built by textosLinea, because rows reach the panel as plain
// string lists with no field names. A column added here needs its text at the same position there.
const QList<TColumnaLinea>& columnas()
{
    static const QList<TColumnaLinea> c = {
        {"ARTCODIGO", "Artículo"}, {"BARCODE", "Cód. barras", true, false}, {"LOTEPROV", "Lote prov.", true, false},
        {"CONCEPTO", "Concepto"}, {"CANTIDAD", "Cant."}, {"PRECIO", "Precio"}, {"TIPOIVA", "% IVA"}, {"IMPORTE", "Importe", false}};
    return c;
}

// An article code of 0 becomes an empty cell. The decimals argument affects the line amount alone:
// the grid passes the company's display decimals, while firma passes 4 to compare at a fixed
// precision.
QStringList textosLinea(const TLineaAlbEntrada& l, int decimales)
{
    return {l.ArtCodigo > 0 ? QString::number(l.ArtCodigo) : QString(), l.Barcode, l.LoteProv, l.Concepto,
            TextoImporteTaller(l.Cantidad), TextoImporteTaller(l.Precio), TextoImporteTaller(l.TipoIVA),
            TextoImporteTaller(l.Importe, decimales)};
}

} // namespace

// ---------------------------------------------------------------- line window

TFrmAlbEntradaLinea::TFrmAlbEntradaLinea(TDMAlbEntrada& dm, TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent),
      concepto(new QPlainTextEdit(this)),
      referencia(new QSpinBox(this)),
      barcode(new QLineEdit(this)),
      unidades(new QLineEdit(this)),
      precio(new QLineEdit(this)),
      descuento(new QLineEdit(this)),
      subtotal(new QLineEdit(this)),
      importe(new QLineEdit(this)),
      tipoIVA(new QLineEdit(this)),
      tipoImpuesto(new QComboBox(this)),
      suplido(new QCheckBox(QStringLiteral("Suplido"), this)),
      importeIVAIncluido(new QLineEdit(this)),
      aceptar(new QPushButton(QStringLiteral("&Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("&Cancelar"), this)),
      dm_(dm)
{
    setWindowTitle(QStringLiteral("Línea de albarán de entrada"));
    referencia->setRange(0, 999999999);
    // Qt shows this text when the value equals the minimum, so article 0 looks empty. It is a
    // space because an empty string would switch the feature off and show "0".
    referencia->setSpecialValueText(QStringLiteral(" "));
    barcode->setMaxLength(20);
    subtotal->setReadOnly(true);
    importe->setReadOnly(true);
    // Both amount fields are watched for double-clicks, which eventFilter uses to show or hide the
    // field for the amount with tax included.
    importe->installEventFilter(this);
    importeIVAIncluido->installEventFilter(this);
    importeIVAIncluido->setObjectName(QStringLiteral("edtImporteIVAInc"));
    importeIVAIncluido->hide();
    concepto->setMaximumHeight(70);
    llenaCombo(tipoImpuesto, lista(sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY CODIGO"), 0));

    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Concepto:"), concepto);
    f->addRow(QStringLiteral("Referencia:"), referencia);
    f->addRow(QStringLiteral("Barcode:"), barcode);
    f->addRow(QStringLiteral("Unidades"), unidades);
    f->addRow(QStringLiteral("Precio"), precio);
    f->addRow(QStringLiteral("% Dto."), descuento);
    f->addRow(QStringLiteral("Subtotal"), subtotal);
    auto* filaImporte = new QHBoxLayout;
    filaImporte->addWidget(importe);
    filaImporte->addWidget(importeIVAIncluido);
    f->addRow(QStringLiteral("Importe"), filaImporte);
    f->addRow(QStringLiteral("% Impuesto"), tipoIVA);
    f->addRow(QStringLiteral("Impuesto"), tipoImpuesto);
    f->addRow(QString(), suplido);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* l = new QVBoxLayout(this);
    l->addLayout(f);
    l->addLayout(botones);
    aceptar->setDefault(true);

    connect(aceptar, &QPushButton::clicked, this, &TFrmAlbEntradaLinea::accept);
    connect(cancelar, &QPushButton::clicked, this, &TFrmAlbEntradaLinea::reject);
    connect(referencia, &QSpinBox::editingFinished, this, [this] {
        // editingFinished also fires when the field just loses focus. Without the comparison,
        // tabbing through would assign the same article again over a line the user may have
        // adjusted.
        if (mostrando_ || referencia->value() == linea_.ArtCodigo) return;
        // The typed amounts go into linea_ first, because muestra() below repaints the fields from
        // linea_ and would otherwise discard them.
        leeImportes();
        linea_.Concepto = concepto->toPlainText();
        dm_.AsignaArticulo(linea_, referencia->value());
        muestra();
    });
    connect(barcode, &QLineEdit::editingFinished, this, [this] {
        if (mostrando_ || barcode->text() == linea_.Barcode) return;
        leeImportes();
        linea_.Concepto = concepto->toPlainText();
        dm_.AsignaBarcode(linea_, barcode->text().trimmed());
        muestra();
    });
    // The tax rate is left out of this group; its text is picked up by leeImportes the next time
    // one of the handlers or accept() runs.
    for (QLineEdit* e : {unidades, precio, descuento})
        connect(e, &QLineEdit::editingFinished, this, [this] {
            if (mostrando_) return;
            // With a number that cannot be read, the calculation is skipped and muestra() puts the
            // stored value back in the field.
            if (leeImportes()) dm_.CalculaImporteLinea(linea_);
            linea_.Concepto = concepto->toPlainText();
            muestra();
        });
    connect(importeIVAIncluido, &QLineEdit::editingFinished, this, [this] {
        Currency total;
        // This field is normally left empty, so blank or unreadable text is ignored without a
        // warning; leaving the field untouched must not alter the line.
        if (mostrando_ || importeIVAIncluido->text().trimmed().isEmpty() || !LeeImporteTaller(importeIVAIncluido->text(), total)) return;
        // Read before the total is applied, so that the line handed to ImporteIVAIncluido carries
        // the quantity and tax rate now on screen.
        leeImportes();
        linea_.Concepto = concepto->toPlainText();
        dm_.ImporteIVAIncluido(linea_, total);
        muestra();
    });
}

// Double-clicking the read-only amount reveals the tax-included field beside it, and
// double-clicking that one hides it again. Returning true swallows the event, so the line edit
// does not also select the word under the mouse.
bool TFrmAlbEntradaLinea::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == importe) {
            importeIVAIncluido->show();
            importeIVAIncluido->setFocus();
            return true;
        }
        if (o == importeIVAIncluido) {
            importeIVAIncluido->hide();
            // Focus is moved on purpose, since the field that was being used has just been hidden.
            aceptar->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// linea_ is the working copy and inicial_ the reference for HayCambios; both start equal. Index -1
// tells PostLinea that the line is not in the note yet.
void TFrmAlbEntradaLinea::Nueva()
{
    linea_ = inicial_ = dm_.NuevaLinea();
    indice_ = -1;
    muestra();
}

// Works on a copy, so the note does not change until accept() posts the line back at the same
// index. QList::value returns a default line, rather than failing, when the index is out of range.
void TFrmAlbEntradaLinea::Modificar(int indice)
{
    linea_ = inicial_ = dm_.Albaran().Lineas.value(indice);
    indice_ = indice;
    muestra();
}

void TFrmAlbEntradaLinea::muestra()
{
    mostrando_ = true;
    // Display decimals are applied to the subtotal and amount, which are read-only and never read
    // back. The editable numbers are written without them, because leeImportes parses those texts
    // into the line again and a shortened text would lose digits.
    const int d = dm_.Ajustes().DecMostrar;
    concepto->setPlainText(linea_.Concepto);
    referencia->setValue(linea_.ArtCodigo);
    barcode->setText(linea_.Barcode);
    unidades->setText(TextoImporteTaller(linea_.Cantidad));
    precio->setText(TextoImporteTaller(linea_.Precio));   // edited as its plain value
    descuento->setText(TextoImporteTaller(linea_.Descuento));
    subtotal->setText(TextoImporteTaller(linea_.Subtotal, d));
    importe->setText(TextoImporteTaller(linea_.Importe, d));
    tipoIVA->setText(TextoImporteTaller(linea_.TipoIVA));
    eligeCodigo(tipoImpuesto, linea_.TipoImpuesto);
    suplido->setChecked(linea_.Suplido);
    mostrando_ = false;
}

// Parses the four editable numbers in order and stops at the first bad one, warning and moving the
// focus there. Fields before it are already stored by then: with a bad price, the new quantity is
// in linea_ but the price, discount and tax rate keep their old values.
bool TFrmAlbEntradaLinea::leeImportes()
{
    const struct { QLineEdit* e; Currency* v; } campos[] = {
        {unidades, &linea_.Cantidad}, {precio, &linea_.Precio}, {descuento, &linea_.Descuento}, {tipoIVA, &linea_.TipoIVA}};
    for (const auto& c : campos) {
        Currency v;
        if (!LeeImporteTaller(c.e->text(), v)) {
            MensajeAviso(QStringLiteral("\"%1\" no es un número válido.").arg(c.e->text()), true);
            c.e->setFocus();
            return false;
        }
        *c.v = v;
    }
    return true;
}

// Concept, quantity, tax rate, tax type and the Suplido box are compared from the widgets, which
// can be ahead of linea_. Article, barcode, price and amount are compared from linea_, where the
// field handlers have put them.
bool TFrmAlbEntradaLinea::HayCambios() const
{
    TLineaAlbEntrada l = linea_;
    l.Concepto = concepto->toPlainText();
    return l.Concepto != inicial_.Concepto || l.ArtCodigo != inicial_.ArtCodigo || l.Barcode != inicial_.Barcode ||
           unidades->text() != TextoImporteTaller(inicial_.Cantidad) || l.Precio != inicial_.Precio ||
           l.Importe != inicial_.Importe || tipoIVA->text() != TextoImporteTaller(inicial_.TipoIVA) ||
           suplido->isChecked() != inicial_.Suplido || tipoImpuesto->currentData().toInt() != inicial_.TipoImpuesto;
}

void TFrmAlbEntradaLinea::accept()
{
    if (!leeImportes()) return;
    // Calculated again because leeImportes may just have stored something no handler had
    // processed, such as the tax rate, which has no handler of its own.
    dm_.CalculaImporteLinea(linea_);
    linea_.Concepto = concepto->toPlainText();
    linea_.TipoImpuesto = tipoImpuesto->currentData().toInt();
    linea_.Suplido = suplido->isChecked();
    try {
        dm_.PostLinea(linea_, indice_);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);   // the line stays in the note; the totals as they were
    }
    // Also reached after the error message above, so the caller sees an accepted dialog and
    // repaints the rows, which still include the posted line.
    QDialog::accept();
}

// Escape and the title bar's close button arrive here too, as QDialog sends both to reject(), so
// the question covers every way of cancelling. Answering no leaves the dialog open with its
// contents.
void TFrmAlbEntradaLinea::reject()
{
    if (HayCambios() &&
        !MensajePregunta(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta linea.\r\n"
                                        "¿Esta seguro de que desea cancelar?"), 2, true))
        return;
    QDialog::reject();
}

// ---------------------------------------------------------------- note window

TFrmAlbEntrada::TFrmAlbEntrada(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent),
      claveAno(new QSpinBox(this)),
      claveSerie(new QLineEdit(this)),
      claveNumero(new QSpinBox(this)),
      paginas(new QTabWidget(this)),
      etiquetaProveedor(new QLabel(this)),
      proveedor(ListaCodigoTaller(this, QStringLiteral("vecProveedor"), proveedores_)),
      fecha(new widgets::DateBox(this)),
      numAlbProveedor(new QLineEdit(this)),
      almacen(ListaCodigoTaller(this, QStringLiteral("vecAlmacen"), almacenes_, false)),
      lineas(new TPanelLineasTaller(columnas(), QStringLiteral("cxGridLineas"), this)),
      total(new QLabel(this)),
      aceptar(new QPushButton(QStringLiteral("&Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("&Cancelar"), this)),
      sesion_(&sesion),
      dm_(std::make_unique<TDMAlbEntrada>(sesion.Conexion(), sesion.Empresa()))
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Albarán de entrada"));
    TfrmPrincipal* principal = FrmPrincipal();
    // Decides whether lines are edited in the dialog ("Ventana") or inside the grid ("Rejilla").
    // Without a main window to ask, the dialog is used.
    ModoLineas = principal ? principal->FacRecModoLineas : QStringLiteral("Ventana");
    muestraDialogo = modalPorDefecto();
    const TAjustesEmpresa& a = sesion.Empresa();

    claveAno->setRange(0, 9999);
    // The year is shown but not typed: it changes when the user enters a date of another year and
    // agrees to renumber the note.
    claveAno->setReadOnly(true);
    claveAno->setButtonSymbols(QAbstractSpinBox::NoButtons);
    claveSerie->setMaxLength(1);
    claveSerie->setMaximumWidth(40);
    claveNumero->setRange(0, 999999999);
    claveAno->setObjectName(QStringLiteral("edtAno"));
    claveSerie->setObjectName(QStringLiteral("edtSerie"));
    claveNumero->setObjectName(QStringLiteral("edtNumero"));
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Número:"), this));
    arriba->addWidget(claveAno);
    arriba->addWidget(claveSerie);
    arriba->addWidget(claveNumero);
    arriba->addStretch(1);

    // Suppliers, creditors or both, as the company works.
    const int provAcre = a.EmpresaArticulosProvAcre;
    etiquetaProveedor->setText(provAcre == 1 ? QStringLiteral("Proveedor:") : provAcre == 2 ? QStringLiteral("Acreedor:")
                                                                                           : QStringLiteral("Prov./Acre.:"));
    // The setting that chose the caption also chooses the rows: 1 adds the condition ESACREEDOR =
    // 0, 2 adds ESACREEDOR = 1, and other values add nothing, so both kinds are listed.
    // BuscaProveedor uses the same setting to choose its search window.
    const QString filtro = provAcre == 1 ? QStringLiteral(" AND ESACREEDOR = 0") : provAcre == 2 ? QStringLiteral(" AND ESACREEDOR = 1") : QString();
    LlenaListaTaller(proveedor, lista(sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA%1 ORDER BY NOMBRE").arg(filtro),
                                a.EmpresaCodigo));
    LlenaListaTaller(almacen, lista(sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM ALMACENES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                              a.EmpresaCodigo));
    fecha->setCalendarPopup(true);
    numAlbProveedor->setMaxLength(20);

    auto* datos = new QGroupBox(QStringLiteral("Datos del albarán"), this);
    auto* fd = new QFormLayout(datos);
    fd->addRow(etiquetaProveedor, proveedor);
    fd->addRow(QStringLiteral("Fecha:"), fecha);
    fd->addRow(QStringLiteral("Cód. alb. prov.:"), numAlbProveedor);
    fd->addRow(QStringLiteral("Almacén:"), almacen);
    auto* detalle = new QGroupBox(QStringLiteral("Detalle del albarán"), this);
    auto* ld = new QVBoxLayout(detalle);
    ld->addWidget(lineas);
    auto* pagina = new QWidget(this);
    auto* lp = new QVBoxLayout(pagina);
    lp->addWidget(datos);
    lp->addWidget(detalle, 1);
    paginas->addTab(pagina, QStringLiteral("Albarán"));
    documentos_ = new TframeDocumentos(sesion, this);
    paginas->addTab(documentos_, QStringLiteral("Documentos"));

    // The 4 has to agree with the loop in muestraTotales, which writes one base, rate and tax for
    // each bracket of the note.
    QGridLayout* totales = TotalesTaller(this, 4, bases, tipos, ivas, total);
    auto* botones = new QHBoxLayout;
    botones->addLayout(totales);
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    aceptar->setDefault(true);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));

    auto* l = new QVBoxLayout(this);
    l->addLayout(arriba);
    l->addWidget(paginas, 1);
    l->addLayout(botones);
    resize(820, 620);

    // Keeps the key fields and the documents panel in step with the note's key. CambiaCodigo is
    // called while the panel still holds the old key in its OrigenID fields; these are overwritten
    // afterwards.
    dm_->OnCambiaClave = [this] {
        muestraClave();
        const TAlbEntrada& n = dm_->Albaran();
        // Empty until preparaDocumentos has run, so a key set while the note is still loading has
        // no documents to move.
        if (documentos_->OrigenID2.isEmpty()) return;
        documentos_->CambiaCodigo(QString::number(sesion_->EmpresaCodigo()), QString::number(n.Ano), n.Serie, QString::number(n.Numero));
        documentos_->OrigenID2 = QString::number(n.Ano);
        documentos_->OrigenID3 = n.Serie;
        documentos_->OrigenID4 = QString::number(n.Numero);
    };
    connect(lineas->nueva, &QPushButton::clicked, this, &TFrmAlbEntrada::NuevaLinea);
    connect(lineas->editar, &QPushButton::clicked, this, &TFrmAlbEntrada::EditarLinea);
    connect(lineas->eliminar, &QPushButton::clicked, this, &TFrmAlbEntrada::EliminarLinea);
    connect(lineas->lineaAceptar, &QPushButton::clicked, this, &TFrmAlbEntrada::AceptarLinea);
    connect(lineas->lineaCancelar, &QPushButton::clicked, this, &TFrmAlbEntrada::CancelarLinea);
    // While a grid row is being edited, the window's own buttons are disabled, so the row must be
    // accepted or cancelled before the note is.
    connect(lineas, &TPanelLineasTaller::EdicionCambiada, this, [this](bool editando) {
        aceptar->setEnabled(!editando);
        cancelar->setEnabled(!editando);
    });
    connect(lineas->rejilla, &QAbstractItemView::doubleClicked, this, [this] {
        if (!lineas->Editando()) EditarLinea();
    });
    connect(aceptar, &QPushButton::clicked, this, &TFrmAlbEntrada::Aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(claveSerie, &QLineEdit::editingFinished, this, [this] {
        if (mostrando_ || claveSerie->text().trimmed().toUpper() == dm_->Albaran().Serie) return;
        // Brings the note up to date with the header fields before its key is changed.
        leeCabecera();
        const QString error = dm_->CambiaSerie(claveSerie->text());
        if (!error.isEmpty()) MensajeAviso(error, true);
        // Runs after a refusal as well, and then puts the series that the note really has back in
        // the field.
        muestraClave();
    });
    // textEdited is emitted for typing but not for setText, so converting to capitals here does
    // not call the handler again.
    connect(claveSerie, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) claveSerie->setText(t.toUpper());
    });
    connect(claveNumero, &QSpinBox::editingFinished, this, [this] {
        if (mostrando_ || claveNumero->value() == dm_->Albaran().Numero) return;
        leeCabecera();
        const QString error = dm_->CambiaNumero(claveNumero->value());
        if (!error.isEmpty()) MensajeAviso(error, true);
        muestraClave();
    });
    connect(fecha, &QDateEdit::editingFinished, this, [this] {
        // The question appears just when the year differs. For a note of 2023 dated in 2024, yes
        // leads to CambiaAno(2024); no keeps the 2023 key together with the date entered.
        if (mostrando_ || !dm_->FechaDeOtroAno(fecha->date())) return;
        if (MensajePregunta(QStringLiteral("El año del albarán no coincide con el año de la fecha introducida.\r\n"
                                           "¿Desea cambiar el año del albarán y por lo tanto el número asignado?"), 2, true)) {
            leeCabecera();
            dm_->CambiaAno(fecha->date().year());
            muestraClave();
        }
    });
    // Leaving the field and picking from the list both apply the supplier. When both happen, the
    // second call finds the code already in the note and does not set it again.
    connect(proveedor, &widgets::TVelEditComboButton::Exited, this, &TFrmAlbEntrada::aplicaProveedor);
    connect(proveedor->Combo(), &QComboBox::activated, this, &TFrmAlbEntrada::aplicaProveedor);
    connect(proveedor, &widgets::TVelEditComboButton::ButtonClick, this, &TFrmAlbEntrada::BuscaProveedor);
}

TFrmAlbEntrada::~TFrmAlbEntrada() = default;

// Returns false after showing the error, and AbreAlbEntrada then deletes the window. On success
// the order matters: widgets, then documents, then the reference signature.
bool TFrmAlbEntrada::Nuevo()
{
    try {
        dm_->Nuevo();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un problema creando el albarán:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    } catch (const EVelmora& e) {
        MensajeError(QStringLiteral("Ha ocurrido un problema creando el albarán:\r\n") + e.message(), true);
        return false;
    }
    muestra();
    preparaDocumentos();
    // Taken after muestra(), because firma() reads the header from the widgets. Taken earlier,
    // loading the note would itself look like a change and closing would ask for confirmation.
    inicial_ = firma();
    lineas->RestauraDiseno();
    return true;
}

// Follows the same steps as Nuevo once the stored note is loaded; when loading does not succeed,
// it returns false before any widget is touched.
bool TFrmAlbEntrada::Modificar(int ano, const QString& serie, int numero)
{
    if (!AbreDocumentoGuardado([&] { return dm_->Modificar(ano, serie, numero); }, QStringLiteral("El albarán ya no existe: otro usuario lo ha eliminado."))) return false;
    muestra();
    preparaDocumentos();
    inicial_ = firma();
    lineas->RestauraDiseno();
    return true;
}

// Needs neither Nuevo nor Modificar before it: deleteRecord builds a window just for this call. Qt
// stacks override cursors, so the one set here needs its matching restore.
bool TFrmAlbEntrada::Eliminar(int ano, const QString& serie, int numero)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = dm_->Eliminar(ano, serie, numero);
    QApplication::restoreOverrideCursor();
    return ok;
}

void TFrmAlbEntrada::BuscaProveedor()
{
    std::unique_ptr<treasury::TFrmAcreedoresBusqueda> busqueda;
    if (sesion_->Empresa().EmpresaArticulosProvAcre == 1) busqueda = std::make_unique<treasury::TFrmProveedoresBusqueda>(*sesion_, this);
    else busqueda = std::make_unique<treasury::TFrmAcreedoresBusqueda>(*sesion_, this);
    muestraDialogo(*busqueda);
    // The outcome is read from Codigo and not from the dialog's return value; zero or less means
    // that no supplier was picked.
    if (busqueda->Codigo <= 0) return;
    PonCodigoTaller(proveedor, busqueda->Codigo);
    // Called explicitly because QComboBox emits activated for choices by the user, not for a value
    // set by the program.
    aplicaProveedor();
}

// Applies the chosen code if it differs from the note's, then writes the note's code back to the
// field. The note has the last word, so the field shows what EstableceProveedor actually left
// there.
void TFrmAlbEntrada::aplicaProveedor()
{
    if (mostrando_) return;
    const int codigo = CodigoTaller(proveedor);
    if (codigo != dm_->Albaran().ProvCodigo) dm_->EstableceProveedor(codigo);
    mostrando_ = true;
    PonCodigoTaller(proveedor, dm_->Albaran().ProvCodigo);
    mostrando_ = false;
}

void TFrmAlbEntrada::preparaDocumentos()
{
    // Has to come first, since the document folder below is taken from the settings loaded here.
    documentos_->CargaAjustes(sesion_->Empresa());
    const TAlbEntrada& n = dm_->Albaran();
    const int empresa = sesion_->EmpresaCodigo();
    documentos_->RutaDocumentos = documentos_->Ajustes.Rutas.RutaDocumentosAlbEntrada;
    documentos_->OrigenTabla = QStringLiteral("albentrada");
    documentos_->Empresa = empresa;
    documentos_->OrigenID1 = QString::number(empresa);
    documentos_->OrigenID2 = QString::number(n.Ano);
    documentos_->OrigenID3 = n.Serie;
    documentos_->OrigenID4 = QString::number(n.Numero);
    // The documents are kept with the note: committed when it is saved, dropped when it is not.
    transDocumentos_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::Isolation::ReadCommitted);
    // The panel receives a bare pointer while transDocumentos_ keeps ownership. Replacing or
    // resetting that member would leave the panel with a dangling pointer.
    documentos_->Transaccion = transDocumentos_.get();
    // Comes last, when the folder, origin table, four-part key and transaction are all in place.
    documentos_->Inicializa();
}

void TFrmAlbEntrada::muestraClave()
{
    mostrando_ = true;
    const TAlbEntrada& n = dm_->Albaran();
    claveAno->setValue(n.Ano);
    claveSerie->setText(n.Serie);
    claveNumero->setValue(n.Numero);
    mostrando_ = false;
}

void TFrmAlbEntrada::muestra()
{
    mostrando_ = true;
    const TAlbEntrada& n = dm_->Albaran();
    muestraClave();
    // muestraClave() clears the flag when it ends, so it is set again for the remaining fields.
    mostrando_ = true;
    PonCodigoTaller(proveedor, n.ProvCodigo);
    // A note without a valid date shows today's. The field then counts as the real value:
    // leeCabecera stores it in the note.
    fecha->setDate(n.Fecha.isValid() ? n.Fecha : reloj::hoy());
    numAlbProveedor->setText(n.NumAlbProveedor);
    PonCodigoTaller(almacen, n.Almacen);
    mostrando_ = false;
    muestraLineas();
}

void TFrmAlbEntrada::muestraLineas()
{
    QList<QStringList> filas;
    for (const TLineaAlbEntrada& l : dm_->Albaran().Lineas) filas << textosLinea(l, sesion_->Empresa().DecMostrar);
    lineas->Muestra(filas);
    muestraTotales();
}

void TFrmAlbEntrada::muestraTotales()
{
    const TAlbEntrada& n = dm_->Albaran();
    for (int i = 0; i < 4; ++i) {
        const TTramoAlbEntrada& t = n.Tramos[i];
        // Brackets not in use are left blank instead of showing zeros.
        bases[i]->setText(t.Usado ? QString::fromStdString(t.Base.toDisplayString(2)) : QString());
        tipos[i]->setText(t.Usado ? QString::fromStdString(t.TipoIVA.toDisplayString(2)) : QString());
        ivas[i]->setText(t.Usado ? QString::fromStdString(t.IVA.toDisplayString(2)) : QString());
    }
    total->setText(QString::fromStdString(n.Total.toDisplayString(2)));
}

// Copies the header widgets into the note, applying first a supplier that was typed but not yet
// processed. Year, series and number are not read here, as they change through their own handlers.
void TFrmAlbEntrada::leeCabecera()
{
    aplicaProveedor();
    TAlbEntrada& n = dm_->Albaran();
    n.Fecha = fecha->date();
    n.NumAlbProveedor = numAlbProveedor->text();
    n.Almacen = CodigoTaller(almacen);
}

// Flattens the note into one string, so that two states can be compared without a copy of the
// note. Date, supplier, supplier's number and warehouse come from the widgets, to notice edits not
// yet stored; the key and lines come from the note.
QString TFrmAlbEntrada::firma() const
{
    const TAlbEntrada& n = dm_->Albaran();
    QStringList p = {QString::number(n.Ano), n.Serie, QString::number(n.Numero), fecha->date().toString(Qt::ISODate),
                     numAlbProveedor->text(), QString::number(CodigoTaller(proveedor)),
                     QString::number(CodigoTaller(almacen))};
    for (const TLineaAlbEntrada& l : n.Lineas) p << textosLinea(l, 4) << QString::number(l.TipoImpuesto) << QString::number(l.Suplido);
    // The separator is a control character (0x1F) that does not normally occur in typed text.
    // Without one, the neighbouring values 12 and 3 would look the same as 1 and 23.
    return p.join(QChar(0x1f));
}

bool TFrmAlbEntrada::HayCambios() const
{
    // A row open in the grid counts as a change even if nothing was typed, because its texts are
    // not in the note yet and firma() cannot see them.
    return lineas->Editando() || firma() != inicial_;
}

void TFrmAlbEntrada::NuevaLinea()
{
    if (lineas->Editando()) return;
    leeCabecera();
    // The mode is compared without regard to case. A value other than the two handled here opens
    // nothing.
    if (ModoLineas.compare(QStringLiteral("Ventana"), Qt::CaseInsensitive) == 0) {
        TFrmAlbEntradaLinea d(*dm_, *sesion_, this);
        d.Nueva();
        if (muestraDialogo(d)) {
            muestraLineas();
            lineas->SeleccionaLinea(int(dm_->Albaran().Lineas.size()) - 1);
        }
    } else if (ModoLineas.compare(QStringLiteral("Rejilla"), Qt::CaseInsensitive) == 0) {
        // Index -1 marks a new row; AceptarLinea gets it back from IndiceEnEdicion and starts from
        // a fresh line.
        lineas->EditaEnRejilla(textosLinea(dm_->NuevaLinea(), 4), -1);
    }
}

void TFrmAlbEntrada::EditarLinea()
{
    const int f = lineas->LineaElegida(dm_->Albaran().Lineas.size());
    if (f < 0) return;
    if (ModoLineas.compare(QStringLiteral("Ventana"), Qt::CaseInsensitive) == 0) {
        TFrmAlbEntradaLinea d(*dm_, *sesion_, this);
        d.Modificar(f);
        // The dialog worked on its own copy, so after a cancel there is nothing to repaint.
        if (muestraDialogo(d)) muestraLineas();
    } else if (ModoLineas.compare(QStringLiteral("Rejilla"), Qt::CaseInsensitive) == 0) {
        lineas->EditaEnRejilla({}, f);
    }
}

void TFrmAlbEntrada::EliminarLinea()
{
    // The panel determines the row and calls back with its index. Rows and totals are painted
    // again when it reports that the line was removed.
    if (lineas->EliminaLineaElegida(dm_->Albaran().Lineas.size(), 2, [this](int f) { dm_->EliminaLinea(f); })) muestraLineas();
}

// Returns true when no row is being edited, since nothing is pending. False means that the texts
// could not be read; the method then leaves before the edit is saved.
bool TFrmAlbEntrada::AceptarLinea()
{
    if (!lineas->Editando()) return true;
    const QStringList t = lineas->TextosEnEdicion();
    const int indice = lineas->IndiceEnEdicion();
    // Starting from the stored line keeps values that have no grid column, such as the discount,
    // tax type and Suplido mark. Building the line from the texts alone would reset them.
    TLineaAlbEntrada l = indice >= 0 ? dm_->Albaran().Lineas.value(indice) : dm_->NuevaLinea();
    if (!lineas->LeeLinea(t, l, *dm_)) return false;
    // Read here separately from LeeLinea and cut to length: from 25 characters typed, the first 20
    // are kept.
    l.LoteProv = lineas->Texto(t, "LOTEPROV").left(20);
    dm_->CalculaImporteLinea(l);
    lineas->GuardaEdicion([&] { dm_->PostLinea(l, indice); });
    muestraLineas();
    return true;
}

void TFrmAlbEntrada::CancelarLinea()
{
    if (lineas->CancelaEdicion()) muestraLineas();
}

bool TFrmAlbEntrada::Aceptar()
{
    if (lineas->Editando()) return false;
    leeCabecera();
    // Pending document edits are posted before the note is saved, so a failure here stops the
    // process with the note still unsaved.
    if (!documentos_->PostPendiente()) return false;
    if (!dm_->Guardar()) {
        // Paints the note as it stands after the failed attempt and stays open, so that the user
        // can correct it or try again.
        muestra();
        return false;
    }
    if (transDocumentos_ && transDocumentos_->isActive()) {
        try {
            // Committed after the note, so that documents are not stored for a note that failed to
            // save. If this commit fails, the error is shown but the note is already saved, and
            // the window goes on to close.
            transDocumentos_->commit();
        } catch (const db::Error& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error guardando los documentos del albarán:\r\n") + TextoErrorBaseDatos(e), true);
        }
    }
    // Tells closeEvent not to ask about losing changes, as they have just been saved.
    guardado_ = true;
    const TAlbEntrada& n = dm_->Albaran();
    // Called before close(), because n refers to the note owned by this window, which may be
    // deleted once it closes.
    if (OnAceptado) OnAceptado(n.Ano, n.Serie, n.Numero);
    close();
    return true;
}

void TFrmAlbEntrada::closeEvent(QCloseEvent* e)
{
    if (!guardado_ && HayCambios() &&
        !MensajePregunta(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en este albarán.\r\n"
                                        "¿Esta seguro de que desea cancelar?"), 2, true)) {
        // Ignoring the event keeps the window open, with its documents transaction still active.
        e->ignore();
        return;
    }
    if (lineas->Editando()) lineas->TerminaEdicion();
    lineas->GuardaDiseno();
    // Drops document changes that were not committed, whether the note was cancelled or the commit
    // in Aceptar failed.
    if (transDocumentos_ && transDocumentos_->isActive()) transDocumentos_->rollback();
    // The callback captures this window and uses its widgets, so it is disconnected before the
    // window goes away.
    dm_->OnCambiaClave = nullptr;
    e->accept();
}

// If a note window is already open, it is raised and returned as it is, whichever note was asked
// for. Returns null when the note could not be created or loaded.
TFrmAlbEntrada* AbreAlbEntrada(TContextoSesion& sesion, int ano, const QString& serie, int numero)
{
    if (auto* abierta = qobject_cast<TFrmAlbEntrada*>(widgets::openWindow(kVentana))) {
        widgets::bringToFront(abierta);
        return abierta;
    }
    auto* w = new TFrmAlbEntrada(sesion);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // A year above 0 means an existing note to load; otherwise a new one is started.
    const bool ok = ano > 0 ? w->Modificar(ano, serie, numero) : w->Nuevo();
    if (!ok) {
        delete w;
        return nullptr;
    }
    // Registered after loading has succeeded, so the registry does not receive a window that is
    // about to be deleted.
    widgets::registerWindow(kVentana, w);
    widgets::showWindow(w);
    return w;
}

// ---------------------------------------------------------------- list window

TFrmAlbEntradaPrincipal::TFrmAlbEntradaPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion)
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Albaranes de entrada"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // Relies on the base window having a vertical layout. Position 1 places the year filter right
    // after the layout's first item.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    const TAjustesEmpresa& a = sesion.Empresa();
    // A null :ANO turns into 0 and lets every year through, while 2024 keeps that year's notes.
    // The left join retains notes whose warehouse is not found, showing an empty name.
    lista_.setSelectSql(QStringLiteral(
        "SELECT A.EMPRESA, A.ANO, A.SERIE, A.NUMERO, A.FECHA, A.PROVCODIGO, A.PROVRAZONSOCIAL, A.ALMACEN, "
        "COALESCE(AL.NOMBRE, '') AS ALMACENNOMBRE, A.BASE1, A.TIPOIVA1, A.IVA1, A.TOTAL FROM ALBENTRADA A "
        "LEFT JOIN ALMACENES AL ON AL.EMPRESA = A.EMPRESA AND AL.CODIGO = A.ALMACEN "
        "WHERE A.EMPRESA = :EMPRESA AND (COALESCE(:ANO, 0) = 0 OR A.ANO = :ANO) ORDER BY A.ANO, A.SERIE, A.NUMERO"));
    lista_.setParam(QStringLiteral("EMPRESA"), a.EmpresaCodigo);
    // The lambda captures the company settings by value because it outlives this constructor.
    // Changes made to the number format later are not seen until the list is opened again.
    lista_.addCalculatedField({QStringLiteral("CODIGOCOMPLETO"), db::FieldType::String, 40},
                              {QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")}, [a](const db::RecordSet& r) -> QVariant {
        return FormatoCodigoFactura(int(r.asInt(QStringLiteral("ANO"))), r.asString(QStringLiteral("SERIE")),
                                    r.asInt(QStringLiteral("NUMERO")), a.EmpresaFormatoFacturaPos1, a.EmpresaFormatoFacturaPos2,
                                    a.EmpresaFormatoFacturaPos3, a.EmpresaFormatoFacturaSeparador1, a.EmpresaFormatoFacturaSeparador2,
                                    a.EmpresaFacCodigoDigitosEjercicio, a.EmpresaFacCodigoDigitosNumero);
    });
    llenaAnos();
    // The first call opens the query, since setRecords has not run yet; it needs the year that
    // llenaAnos has just selected.
    RefrescaGrid(anos->currentText());
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"ANO", "Año"}, {"SERIE", "Serie"}, {"NUMERO", "Número"}, {"CODIGOCOMPLETO", "Código"}, {"FECHA", "Fecha"},
        {"PROVCODIGO", "Cód. proveedor"}, {"PROVRAZONSOCIAL", "Proveedor"}, {"ALMACEN", "Cód. almacén"}, {"ALMACENNOMBRE", "Almacén"},
        {"BASE1", "Base imp."}, {"TIPOIVA1", "% IVA"}, {"IVA1", "IVA"}, {"TOTAL", "Total"}};
    for (const auto& t : titulos) lista_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
    // These four fields identify a note in the maps handed to editRecord and deleteRecord, and
    // alAceptar builds the same key to find the saved row.
    setRecords(&lista_, {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
    for (const char* oculto : {"EMPRESA", "CODIGOCOMPLETO", "PROVCODIGO", "ALMACEN"})
        grid()->setColumnHidden(grid()->columnOf(QString::fromUtf8(oculto)), true);
    grid()->setColumnMask(QStringLiteral("TIPOIVA1"), QStringLiteral("#,###.##"));
    QList<widgets::FooterSummary> pie;
    for (const char* campo : {"TOTAL", "BASE1", "IVA1"}) {
        widgets::FooterSummary f;
        f.field = QString::fromLatin1(campo);
        f.mask = QStringLiteral("#,##0.00");
        pie << f;
    }
    grid()->setFooter(pie);
    setSearchColumn(grid()->columnOf(QStringLiteral("NUMERO")));
    // activated reacts to the user's choice alone, so refilling the combo in llenaAnos does not
    // run the query.
    connect(anos, &QComboBox::activated, this, [this] { RefrescaGrid(anos->currentText()); });
}

TFrmAlbEntradaPrincipal::~TFrmAlbEntradaPrincipal() = default;

void TFrmAlbEntradaPrincipal::llenaAnos()
{
    anos->clear();
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT DISTINCT ANO FROM ALBENTRADA WHERE EMPRESA = :EMPRESA ORDER BY ANO"));
    q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    q.execute();
    while (q.next()) anos->addItem(q.field(0).asString());
    t.commit();
    const int ultimo = anos->count() - 1;
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : (ultimo >= 0 ? ultimo : anos->count() - 1));
}

void TFrmAlbEntradaPrincipal::RefrescaGrid(const QString& ano)
{
    lista_.setParam(QStringLiteral("ANO"), ano != kTodos && ano.size() > 3 ? QVariant(ano.toInt()) : QVariant());
    // Before setRecords the base window has no record set and the query must be opened; afterwards
    // a refresh reruns it with the new parameter.
    if (!records()) lista_.open(sesion_->Conexion());
    else refresh();
}

QWidget* TFrmAlbEntradaPrincipal::recordWindow() const
{
    return widgets::openWindow(kVentana);
}

// The saved note may bring a year the combo lacks, so the list of years is rebuilt. llenaAnos
// selects its own default, hence the previous choice is restored if it still exists, and then the
// rows are reloaded and the saved note's key is passed to locate it.
void TFrmAlbEntradaPrincipal::alAceptar(int ano, const QString& serie, int numero)
{
    const QString elegido = anos->currentText();
    llenaAnos();
    const int i = anos->findText(elegido);
    if (i >= 0) anos->setCurrentIndex(i);
    RefrescaGrid(anos->currentText());
    refresh({{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("ANO"), ano},
             {QStringLiteral("SERIE"), serie}, {QStringLiteral("NUMERO"), numero}});
}

void TFrmAlbEntradaPrincipal::createRecord()
{
    // Checked here as well as in AbreAlbEntrada, because that function would return the open
    // window and its OnAceptado would then be replaced.
    if (QWidget* abierta = widgets::openWindow(kVentana)) {
        widgets::bringToFront(abierta);
        return;
    }
    if (TFrmAlbEntrada* w = AbreAlbEntrada(*sesion_))
        w->OnAceptado = [this](int ano, const QString& serie, int numero) { alAceptar(ano, serie, numero); };
}

void TFrmAlbEntradaPrincipal::editRecord(const QVariantMap& key)
{
    if (QWidget* abierta = widgets::openWindow(kVentana)) {
        widgets::bringToFront(abierta);
        return;
    }
    const int numero = key.value(QStringLiteral("NUMERO")).toInt();
    // A key without a number converts to 0, which means that there is no note to open.
    if (numero <= 0) return;
    if (TFrmAlbEntrada* w = AbreAlbEntrada(*sesion_, key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(), numero))
        w->OnAceptado = [this](int ano, const QString& serie, int n) { alAceptar(ano, serie, n); };
}

void TFrmAlbEntradaPrincipal::deleteRecord(const QVariantMap& key)
{
    // Nothing is deleted while a note window is open, since it could be showing the very note
    // selected here.
    if (QWidget* abierta = widgets::openWindow(kVentana)) {
        widgets::bringToFront(abierta);
        return;
    }
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar el albarán seleccionado?"), 2, true)) return;
    // A temporary window that is neither shown nor registered; it lends its data module for the
    // deletion and is destroyed on return.
    TFrmAlbEntrada w(*sesion_);
    if (w.Eliminar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(),
                   key.value(QStringLiteral("NUMERO")).toInt()))
        refresh();
}

// The function passed to openOnce builds the list when one is needed under this key. The window
// deletes itself when closed, so callers should not keep the pointer beyond that.
TFrmAlbEntradaPrincipal* AbreAlbaranesEntradaTaller(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmAlbEntradaPrincipal>(kLista, [&] {
        auto* w = new TFrmAlbEntradaPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

} // namespace logistics
