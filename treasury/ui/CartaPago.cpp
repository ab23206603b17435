/*
 * Composes the letter that goes with a payment and lets the user retouch it. DatosCartaPagoDe
 * gathers the data from the movement and its due items, the free function GeneraCartaPago writes
 * them into a text document, and the window shows that document in an editor that the binder ties
 * to the CARTA field. The toolbar works in both directions: its controls format the text, and
 * muestraFormato sets them from the text under the cursor. The actualizando_ flag keeps the second
 * direction from setting off the first.
 */
#include "treasury/ui/CartaPago.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/UtilidadesFormato.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/CobVencimiento.h"
#include "widgets/FieldBinder.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

// Writes the whole letter in one edit block through a single cursor. Whatever the document held is
// lost, including changes made by hand.
void GeneraCartaPago(QTextDocument& documento, const DatosCartaPago& d)
{
    documento.clear();
    QTextCursor c(&documento);
    c.beginEditBlock();
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    normal.setFontItalic(false);
    normal.setFontUnderline(false);
    // Copied from normal, so the bold lines differ from the rest in weight alone.
    QTextCharFormat negrita = normal;
    negrita.setFontWeight(QFont::Bold);
    QTextBlockFormat izquierda;
    izquierda.setAlignment(Qt::AlignLeft);
    QTextBlockFormat justificado;
    justificado.setAlignment(Qt::AlignJustify);

    // The first block exists already: give it its format instead of inserting one.
    c.setBlockFormat(izquierda);
    c.setCharFormat(normal);
    // Starts a new paragraph and then writes the text, so an empty text gives a blank line. The
    // paragraph is left-aligned unless another block format is passed, and an empty character
    // format stands for normal.
    auto linea = [&](const QString& texto, const QTextCharFormat& formato = QTextCharFormat(),
                     const QTextBlockFormat* bloque = nullptr) {
        c.insertBlock(bloque ? *bloque : izquierda, normal);
        if (!texto.isEmpty()) c.insertText(texto, formato.isEmpty() ? normal : formato);
    };
    c.insertText(QStringLiteral("Muy Sres. nuestros:"), normal);
    linea(QString());

    // The sign is dropped, so a movement of -150 is written as an amount of 150, with two
    // decimals. The words for the amount come as stored and are not worked out from the number
    // here.
    QString parrafo = QStringLiteral("Adjunto a la presente les remitimos ") + d.instrumento.toLower() + QStringLiteral(" nominativo, ")
                      + QStringLiteral("por un importe de ") + FormateaImporte(d.importe < Currency() ? -d.importe : d.importe, 2)
                      + QStringLiteral(" € (") + d.importeLetras + QStringLiteral(" EUROS)");
    // The paragraph ends according to the number of invoices: none closes it with a full stop, one
    // gives "su factura:" and two or more give "sus facturas:", with the numbers listed below it.
    if (!d.facturasContraparte.isEmpty())
        parrafo += QStringLiteral(", correspondiente al pago de")
                   + (d.facturasContraparte.size() < 2 ? QStringLiteral(" su factura:") : QStringLiteral(" sus facturas:"));
    else
        parrafo += QStringLiteral(".");
    linea(parrafo, normal, &justificado);
    linea(QString());

    for (const QString& f : d.facturasContraparte) linea(f, negrita);

    if (!d.pagareNumero.isEmpty()) {
        linea(QString());
        linea(QStringLiteral("Nº de pagaré: ") + d.pagareNumero);
    }
    linea(QString());
    linea(QStringLiteral("Si observa algún tipo de anomalía en el envío no dude en ponerse en contacto con nuestro departamento de contabilidad."));
    linea(QString());
    linea(QStringLiteral("Sin otro particular, les saludamos muy atentamente."));
    c.endEditBlock();
}


// A movement that is closed or has no row gives empty data: no texts, no invoices and a default
// amount. Otherwise the name of the instrument is looked up through the module from the MEDIOPAGO
// code.
DatosCartaPago DatosCartaPagoDe(TDMCobCobro& dm)
{
    DatosCartaPago d;
    db::RecordSet& c = dm.Cobro();
    if (!c.isOpen() || c.isEmpty()) return d;
    d.instrumento = dm.MedioPago(c.value(QStringLiteral("MEDIOPAGO"))).value(QStringLiteral("NOMBRE")).toString();
    d.importe = c.asCurrency(QStringLiteral("IMPORTE"));
    d.importeLetras = c.asString(QStringLiteral("IMPORTELETRAS"));
    d.pagareNumero = TDMCobCobro::PagareNumeroString(c.value(QStringLiteral("PAGARENUMERO")), c.value(QStringLiteral("PAGARENUMERODC")));
    db::RecordSet& v = dm.CobVtos();
    if (v.isOpen()) {
        // The column is looked up once for all rows. One entry is added per due item even when
        // there is nothing to read, so the size of the list equals the number of due items, and
        // that size decides between singular and plural in the letter.
        const int campo = v.fieldIndex(QStringLiteral("FACTURASCONTRAPARTE"));
        for (int r = 0; r < v.rowCount(); ++r) d.facturasContraparte << (campo >= 0 ? v.valueAt(r, campo).toString() : QString());
    }
    return d;
}

// The window has no Qt parent, which makes it independent on screen; the owner is remembered
// separately for centring and for lifetime. The data module is kept as a plain pointer and must
// outlive the window.
TFrmCobCartaPago::TFrmCobCartaPago(QWidget* owner, TDMCobCobro& dm)
    : QWidget(nullptr), generar(new QPushButton(QStringLiteral("Generar"), this)), cortar(new QToolButton(this)),
      copiar(new QToolButton(this)), pegar(new QToolButton(this)), tamano(new QSpinBox(this)), negrita(new QToolButton(this)),
      cursiva(new QToolButton(this)), subrayado(new QToolButton(this)), alinearIzquierda(new QToolButton(this)),
      centrar(new QToolButton(this)), alinearDerecha(new QToolButton(this)), justificar(new QToolButton(this)),
      editor(new QTextEdit(this)), aceptar(new QPushButton(QStringLiteral("Aceptar"), this)), owner_(owner), dm_(&dm),
      binder_(new widgets::FieldBinder(&dm.Cobro(), this))
{
    setObjectName(QStringLiteral("FrmCobCartaPago"));
    setWindowTitle(QStringLiteral("Carta de pago"));
    setProperty("cobCobro", QVariant::fromValue<QObject*>(owner));
    const struct {
        QToolButton* boton;
        const char* texto;
    } botones[] = {{cortar, "Cortar"},       {copiar, "Copiar"},   {pegar, "Pegar"},
                   {negrita, "Negrita"},     {cursiva, "Cursiva"}, {subrayado, "Subrayado"},
                   {alinearIzquierda, "Align Izquierda"}, {centrar, "Centrar"}, {alinearDerecha, "Alinear Derecha"},
                   {justificar, "Justificar"}};
    for (const auto& b : botones) b.boton->setText(QString::fromUtf8(b.texto));
    // The three character buttons switch on their own, while the four alignment buttons join an
    // exclusive group below, because a paragraph has one alignment.
    for (QToolButton* b : {negrita, cursiva, subrayado, alinearIzquierda, centrar, alinearDerecha, justificar}) b->setCheckable(true);
    auto* alineacion = new QButtonGroup(this);
    for (QToolButton* b : {alinearIzquierda, centrar, alinearDerecha, justificar}) alineacion->addButton(b);
    alineacion->setExclusive(true);
    tamano->setRange(1, 400);
    tamano->setValue(10);

    auto* l = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(generar);
    arriba->addStretch();
    l->addLayout(arriba);
    auto* barra = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{cortar, copiar, pegar, tamano, negrita, cursiva, subrayado, alinearIzquierda, centrar,
                                                      alinearDerecha, justificar})
        barra->addWidget(w);
    barra->addStretch();
    l->addLayout(barra);
    QFont letra(QStringLiteral("Calibri"));
    // The default font is sized in pixels, and such a font reports -1 as its point size.
    // muestraFormato relies on testing for that.
    letra.setPixelSize(15);
    editor->document()->setDefaultFont(letra);
    editor->setFont(letra);
    l->addWidget(editor, 1);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(aceptar);
    l->addLayout(abajo);
    binder_->bind(editor, QStringLiteral("CARTA"));
    // The stored letter is loaded before the signals below are connected, so the toolbar is
    // brought up to date by the explicit muestraFormato at the end.
    binder_->load();

    connect(generar, &QPushButton::clicked, this, &TFrmCobCartaPago::GeneraCartaPago);
    connect(cortar, &QToolButton::clicked, editor, &QTextEdit::cut);
    connect(copiar, &QToolButton::clicked, editor, &QTextEdit::copy);
    connect(pegar, &QToolButton::clicked, editor, &QTextEdit::paste);
    // The character buttons react to toggled, which also fires when code checks them; hence the
    // guard in their handlers. The alignment buttons use clicked, which setChecked does not emit.
    connect(negrita, &QToolButton::toggled, this, &TFrmCobCartaPago::aplicaNegrita);
    connect(cursiva, &QToolButton::toggled, this, &TFrmCobCartaPago::aplicaCursiva);
    connect(subrayado, &QToolButton::toggled, this, &TFrmCobCartaPago::aplicaSubrayado);
    connect(tamano, &QSpinBox::valueChanged, this, &TFrmCobCartaPago::aplicaTamano);
    connect(alinearIzquierda, &QToolButton::clicked, this, [this] { aplicaAlineacion(Qt::AlignLeft); });
    connect(centrar, &QToolButton::clicked, this, [this] { aplicaAlineacion(Qt::AlignHCenter); });
    connect(alinearDerecha, &QToolButton::clicked, this, [this] { aplicaAlineacion(Qt::AlignRight); });
    connect(justificar, &QToolButton::clicked, this, [this] { aplicaAlineacion(Qt::AlignJustify); });
    connect(editor, &QTextEdit::cursorPositionChanged, this, &TFrmCobCartaPago::muestraFormato);
    connect(editor, &QTextEdit::selectionChanged, this, &TFrmCobCartaPago::muestraFormato);
    connect(aceptar, &QPushButton::clicked, this, &QWidget::close);
    // Without a Qt parent nothing else would remove the window when its owner goes. With this
    // window as the context object, the connection disappears if the window is deleted first.
    if (owner) connect(owner, &QObject::destroyed, this, [this] { delete this; });
    muestraFormato();
    resize(620, 520);
}

TFrmCobCartaPago::~TFrmCobCartaPago() = default;

// After this call the window deletes itself when it is closed, so a caller must not keep a plain
// pointer to it beyond that.
void TFrmCobCartaPago::Modificar()
{
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::registerWindow(objectName(), this);
    widgets::showWindow(this);
    CentraEnPropietario(this, owner_);
}

void TFrmCobCartaPago::GeneraCartaPago()
{
    // The namespace is needed: inside the class the bare name means this method, which hides the
    // free function.
    treasury::GeneraCartaPago(*editor->document(), DatosCartaPagoDe(*dm_));
    binder_->store();
}

void TFrmCobCartaPago::closeEvent(QCloseEvent* e)
{
    // The letter goes into the movement, stored when the movement is saved.
    db::RecordSet& c = dm_->Cobro();
    // A movement that is only being browsed is not open for changes, so the text is stored just
    // when it is being edited or inserted.
    if (c.state() != db::RecordSet::State::Browse) binder_->store();
    e->accept();
}

// Sets the toolbar from the text under the cursor. The flag is raised first because checking a
// button or changing the size emits the same signal as the user's action, and the handler would
// then write the format back into the text.
void TFrmCobCartaPago::muestraFormato()
{
    actualizando_ = true;
    const QTextCharFormat f = editor->textCursor().charFormat();
    negrita->setChecked(f.fontWeight() >= QFont::Bold);
    cursiva->setChecked(f.fontItalic());
    subrayado->setChecked(f.fontUnderline());
    // Text without a size of its own falls back to the default font of the document. If that font
    // is sized in pixels the result is -1, and the box keeps the number it had.
    const double puntos = f.fontPointSize() > 0 ? f.fontPointSize() : editor->document()->defaultFont().pointSizeF();
    if (puntos > 0) tamano->setValue(qRound(puntos));
    const Qt::Alignment a = editor->alignment();
    // In an exclusive group the checked button ignores a request to uncheck it; the check moves
    // when the button that matches the paragraph is set to true.
    alinearIzquierda->setChecked(a & Qt::AlignLeft);
    centrar->setChecked(a & Qt::AlignHCenter);
    alinearDerecha->setChecked(a & Qt::AlignRight);
    justificar->setChecked(a & Qt::AlignJustify);
    actualizando_ = false;
}

namespace {
// On the selection when there is one, else on what is typed next.
void aplicaFormato(QTextEdit* editor, const QTextCharFormat& f)
{
    // The format carries a single property and is merged, so the others stay: making an italic
    // word bold leaves it italic.
    QTextCursor c = editor->textCursor();
    if (c.hasSelection()) c.mergeCharFormat(f);
    editor->mergeCurrentCharFormat(f);
}
}

void TFrmCobCartaPago::aplicaNegrita(bool on)
{
    if (actualizando_) return;
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    aplicaFormato(editor, f);
}

void TFrmCobCartaPago::aplicaCursiva(bool on)
{
    if (actualizando_) return;
    QTextCharFormat f;
    f.setFontItalic(on);
    aplicaFormato(editor, f);
}

void TFrmCobCartaPago::aplicaSubrayado(bool on)
{
    if (actualizando_) return;
    QTextCharFormat f;
    f.setFontUnderline(on);
    aplicaFormato(editor, f);
}

void TFrmCobCartaPago::aplicaTamano(int puntos)
{
    if (actualizando_ || puntos <= 0) return;
    QTextCharFormat f;
    f.setFontPointSize(puntos);
    aplicaFormato(editor, f);
}

void TFrmCobCartaPago::aplicaAlineacion(Qt::Alignment a)
{
    if (actualizando_) return;
    editor->setAlignment(a);
}

} // namespace treasury
