/*
 * Edits one invoice line in a dialog whose widgets are bound to the fields of the invoice module's
 * line record set. The constructor creates the widgets, fills the combos, lays everything out and
 * only then binds the fields and connects the buttons and the reference search through the
 * LineDialog base. Company settings decide whether the barcode and the concept type are shown. The
 * subtotal, the amount and the origin are labels left out of the binding and refreshed through
 * muestraImportes, while bloqueaImportes disables fields of an invoice that already has an
 * accounting entry.
 */
#include "sales/ui/LineaFactura.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/PreferenciasUsuario.h"
#include "core/ui/UtilidadesVentanas.h"
#include "db/Error.h"
#include "sales/DModFacturas.h"
#include "widgets/FieldBinder.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

// Fills a combo with the rows of a catalogue read on the session's connection.
db::RecordSet* catalogo(QObject* padre, TContextoSesion& sesion, const QString& sql, QComboBox* combo, const QString& clave,
                        const QString& texto)
{
    // The dialog passed as parent owns the record set, so the returned pointer must not be
    // deleted. Each row becomes a combo item with the description as its text and the key as its
    // data.
    auto* r = new db::RecordSet(padre);
    r->setSelectSql(sql);
    r->open(sesion.Conexion());
    for (int i = 0; i < r->rowCount(); ++i)
        combo->addItem(r->valueAt(i, r->fieldIndex(texto)).toString(), r->valueAt(i, r->fieldIndex(clave)));
    return r;
}

} // namespace

// Registers the search under the same class name that the constructor hands to LineDialog; keep
// the two strings equal.
void TfrmFacturaLinea::InstalaBusquedaArticulo(BusquedaArticulo busca)
{
    instalaBusqueda("TfrmFacturaLinea", std::move(busca));
}

// The module must outlive the dialog: the new-line callback captures it by reference, dm_ points
// to it and the base works on its line record set. The base is built before the member widgets,
// which is why they can already take this dialog as their parent.
TfrmFacturaLinea::TfrmFacturaLinea(TDMFacturas& dm, QWidget* parent)
    : widgets::LineDialog(dm.Lineas(), "TfrmFacturaLinea", [&dm] { dm.NuevaLinea(); },
                          QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta línea.\r\n¿Está seguro de que desea cancelar?"),
                          parent),
      codigoBarras(new QLineEdit(this)), referencia(new QLineEdit(this)),
      buscarReferencia(new QToolButton(this)), concepto(new QPlainTextEdit(this)), tipoConcepto(new QComboBox(this)),
      unidades(new QLineEdit(this)), precio(new QLineEdit(this)), tipoUnidades(new QComboBox(this)), subtotal(new QLabel(this)),
      descuento(new QLineEdit(this)), seguro(new QLineEdit(this)), importe(new QLabel(this)), tipoImpuesto(new QComboBox(this)),
      tipoIva(new QLineEdit(this)), suplido(new QCheckBox(QStringLiteral("Suplido"), this)), refCliente(new QLineEdit(this)),
      tipoCarga(new QLineEdit(this)), origen(new QLabel(this)), tipoAlbaran(new QComboBox(this)), albAno(new QLineEdit(this)),
      albSerie(new QLineEdit(this)), albNumero(new QLineEdit(this)), albFecha(new widgets::DateBox(this)),
      imprimir(new QCheckBox(QStringLiteral("Imprimir"), this)), dm_(&dm)
{
    QHBoxLayout* botones = botonera();
    const TAjustesEmpresa& e = dm.Empresa();
    setObjectName(QStringLiteral("frmFacturaLinea"));
    setWindowTitle(QStringLiteral("Línea de factura"));
    setMinimumSize(665, 313);
    resize(681, 313);

    codigoBarras->setObjectName(QStringLiteral("dbedtBARCODE"));
    codigoBarras->setMaxLength(128);
    referencia->setObjectName(QStringLiteral("dbedtREFERENCIA"));
    referencia->setMaxLength(250);
    buscarReferencia->setObjectName(QStringLiteral("btnBuscarReferencia"));
    buscarReferencia->setText(QStringLiteral("..."));
    concepto->setObjectName(QStringLiteral("dbmmCONCEPTO"));
    concepto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tipoConcepto->setObjectName(QStringLiteral("dbcbTIPOCONCEPTO"));
    tiposConcepto_ = catalogo(this, dm.Sesion(), QStringLiteral("SELECT CODIGO, CONCEPTO FROM TIPOCONCEPTO ORDER BY CONCEPTO"), tipoConcepto,
                              QStringLiteral("CODIGO"), QStringLiteral("CONCEPTO"));
    for (const char* u : {"H", "Kg", "Km", "LDM", "U"}) tipoUnidades->addItem(QString::fromLatin1(u), QString::fromLatin1(u));
    tipoUnidades->setObjectName(QStringLiteral("dbcbTIPOUNIDADES"));
    tipoImpuesto->setObjectName(QStringLiteral("dbcbTIPOIMPUESTO"));
    tiposImpuesto_ = catalogo(this, dm.Sesion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY CODIGO"), tipoImpuesto,
                              QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    // The first string is what the user sees and the second goes into the combo as item data. The
    // visible texts contain accents, so they are read as UTF-8, while the codes are plain ASCII.
    const struct {
        const char* texto;
        const char* valor;
    } tipos[] = {{"Albarán", "ALBARAN"},
                 {"Transporte", "TRANSPORTE"},
                 {"Transporte (extra)", "TRANSPORTE-EXTRA"},
                 {"Rect. de transporte", "TRANSPORTE-RECTIFICATIVA"},
                 {"Rect. de transporte (extra)", "TRANSPORTE-EXTRA-RECTIFICATIVA"},
                 {"Transporte (rectificada)", "TRANSPORTE-RECTIFICADA"},
                 {"Transporte (extra, rectificada)", "TRANSPORTE-EXTRA-RECTIFICADA"}};
    for (const auto& t : tipos) tipoAlbaran->addItem(QString::fromUtf8(t.texto), QString::fromLatin1(t.valor));
    tipoAlbaran->setObjectName(QStringLiteral("dbcbTIPOALBARAN"));
    for (QLabel* l : {subtotal, importe}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    subtotal->setObjectName(QStringLiteral("dbtxtSUBTOTAL"));
    importe->setObjectName(QStringLiteral("dbtxtIMPORTE"));
    // font() gives a copy, so the bold weight shows only once the copy is set back on each label.
    QFont negrita = importe->font();
    negrita.setBold(true);
    importe->setFont(negrita);
    origen->setFont(negrita);
    origen->setObjectName(QStringLiteral("dbtxtOrigen"));
    albFecha->setObjectName(QStringLiteral("dbdtALBFECHA"));
    albFecha->setCalendarPopup(true);
    // A date edit shows its special text instead of the date when it stands at its minimum, so
    // 30/12/1899 appears blank. The text is a single space because an empty one would switch the
    // feature off and the date would be displayed.
    albFecha->setMinimumDate(QDate(1899, 12, 30));
    albFecha->setSpecialValueText(QStringLiteral(" "));
    albFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    for (QLineEdit* l : {unidades, precio, descuento, seguro, tipoIva}) l->setAlignment(Qt::AlignRight);
    refCliente->setMaxLength(250);
    tipoCarga->setMaxLength(250);
    albSerie->setMaxLength(10);

    // Barcode and reference at the top right; the concept takes the width and grows.
    auto* arriba = new QGridLayout;
    auto* lBarras = new QLabel(QStringLiteral("Cód. barras:"), this);
    arriba->addWidget(lBarras, 0, 1);
    arriba->addWidget(codigoBarras, 0, 2, 1, 2);
    arriba->addWidget(new QLabel(QStringLiteral("Referencia:"), this), 1, 1);
    arriba->addWidget(referencia, 1, 2);
    arriba->addWidget(buscarReferencia, 1, 3);
    arriba->setColumnStretch(0, 1);
    // The barcode widgets are hidden, not left out, so the binding, the tab order and
    // bloqueaImportes can name them without checking the setting.
    if (!e.EmpresaUsarCodigoBarras) {
        lBarras->hide();
        codigoBarras->hide();
    }
    auto* lTipoConcepto = new QLabel(QStringLiteral("Tipo concepto:"), this);
    auto* filaTipoConcepto = new QHBoxLayout;
    filaTipoConcepto->addWidget(lTipoConcepto);
    filaTipoConcepto->addWidget(tipoConcepto, 1);
    if (!e.EmpresaViajeTipoConcepto) {
        lTipoConcepto->hide();
        tipoConcepto->hide();
    }
    auto* importes = new QGridLayout;
    int c = 0;
    // Puts the heading in row 0 and the widget in row 1, then moves c on to the next column. A
    // widget with an empty title still uses up a column: Unidades takes 0, Precio 1, the untitled
    // unit combo 2 and Subtotal 3.
    const auto columna = [&](const QString& titulo, QWidget* w) {
        if (!titulo.isEmpty()) importes->addWidget(new QLabel(titulo, this), 0, c);
        importes->addWidget(w, 1, c++);
    };
    columna(QStringLiteral("Unidades"), unidades);
    columna(QStringLiteral("Precio"), precio);
    columna(QString(), tipoUnidades);
    columna(QStringLiteral("Subtotal"), subtotal);
    columna(QStringLiteral("% Dto."), descuento);
    columna(QStringLiteral("Seguro"), seguro);
    columna(QStringLiteral("Importe"), importe);
    columna(QString(), tipoImpuesto);
    columna(QStringLiteral("% Impuesto"), tipoIva);
    columna(QString(), suplido);
    auto* referencias = new QHBoxLayout;
    referencias->addWidget(new QLabel(QStringLiteral("Ref. cliente:"), this));
    referencias->addWidget(refCliente, 1);
    referencias->addWidget(new QLabel(QStringLiteral("Tipo de carga:"), this));
    referencias->addWidget(tipoCarga, 1);
    auto* fuente = new QHBoxLayout;
    fuente->addWidget(new QLabel(QStringLiteral("Origen:"), this));
    fuente->addWidget(origen, 1);
    fuente->addWidget(tipoAlbaran, 1);
    fuente->addWidget(albAno);
    fuente->addWidget(albSerie);
    fuente->addWidget(albNumero);
    fuente->addWidget(new QLabel(QStringLiteral("Fecha alb.:"), this));
    fuente->addWidget(albFecha);
    fuente->addWidget(imprimir);
    auto* v = new QVBoxLayout(this);
    v->addLayout(arriba);
    v->addWidget(new QLabel(QStringLiteral("Concepto:"), this));
    v->addWidget(concepto, 1);
    v->addLayout(filaTipoConcepto);
    v->addLayout(importes);
    v->addLayout(referencias);
    v->addLayout(fuente);
    v->addLayout(botones);
    // Newly created child widgets would all appear with the dialog, so the starting choice between
    // label and editors is made here.
    MuestraEditsAlbaran(false);
    // Reading order, the barcode first.
    QWidget* orden[] = {codigoBarras, referencia, buscarReferencia, concepto, tipoConcepto, unidades, precio, tipoUnidades,
                        descuento, seguro, tipoImpuesto, tipoIva, suplido, refCliente, tipoCarga, tipoAlbaran, albAno,
                        albSerie, albNumero, albFecha, imprimir, aceptar, cancelar};
    // setTabOrder links two widgets at a time and the chain has to be built from front to back;
    // the 23 entries give 22 calls, starting with barcode to reference.
    for (size_t i = 1; i < std::size(orden); ++i) setTabOrder(orden[i - 1], orden[i]);

    // Binding comes after the combos have been filled, so their items already exist when the
    // fields are attached. The labels subtotal, importe and origen are missing on purpose: they
    // are display only and muestraImportes writes them.
    vincula({{codigoBarras, "BARCODE"}, {referencia, "REFERENCIA"}, {concepto, "CONCEPTO"}, {tipoConcepto, "TIPOCONCEPTO"},
             {unidades, "UNIDADES", 4}, {precio, "PRECIO", 4}, {tipoUnidades, "TIPOUNIDADES"}, {descuento, "DESCUENTO", 2},
             {seguro, "SEGURO", 2}, {tipoImpuesto, "TIPOIMPUESTO"}, {tipoIva, "TIPOIVA", 2}, {suplido, "SUPLIDO"},
             {refCliente, "REFCLIENTELINEA"}, {tipoCarga, "TIPOCARGALINEA"}, {tipoAlbaran, "TIPOALBARAN"}, {albAno, "ALBANO"},
             {albSerie, "ALBSERIE"}, {albNumero, "ALBNUMERO"}, {albFecha, "ALBFECHA"}, {imprimir, "IMPRIMIBLE"}});
    campos_->clearOnDelete(tipoConcepto);
    campos_->clearOnDelete(tipoAlbaran);
    // A double click on the origin shows the source-document editors, one on them hides them.
    alDobleClic({origen, tipoAlbaran, albAno, albSerie, albNumero}, [this](QObject* o) { MuestraEditsAlbaran(o != origen); });
    conectaBotones();
    conectaBusqueda(buscarReferencia, referencia);
    muestraImportesEn(subtotal, importe);
    enfocaEn({referencia, concepto});
    // The size the user left it at, centred over the main window.
    RestauraPosicionVentana(this, objectName());
    CentraFormulario(this);
}

TfrmFacturaLinea::~TfrmFacturaLinea()
{
}

// The origin label and the four source-document editors share one place in the row and are never
// shown together. The note date and the print box beside them are not affected.
void TfrmFacturaLinea::MuestraEditsAlbaran(bool mostrar)
{
    origen->setVisible(!mostrar);
    for (QWidget* w : std::initializer_list<QWidget*>{tipoAlbaran, albAno, albSerie, albNumero}) w->setVisible(mostrar);
}

// The base refreshes the two amount labels it was given through muestraImportesEn, and the origin
// is added here. A closed or empty line set has no row to read, so the label is then blanked and
// keeps no text from an earlier line.
void TfrmFacturaLinea::muestraImportes()
{
    LineDialog::muestraImportes();
    const db::RecordSet& l = dm_->Lineas();
    origen->setText(l.isOpen() && !l.isEmpty() ? l.asString(QStringLiteral("ORIGEN")) : QString());
}

// Either entry, ASIENTO or ASIENTOCOBRO, is enough to count the invoice as posted, but the fields
// are locked only if the company does not synchronise its accounts. With ASIENTO null,
// ASIENTOCOBRO filled and synchronising off they are disabled; with it on they stay enabled. The
// state is set both ways on each call, so a field locked before is released when the condition no
// longer holds. Widgets outside the list, such as concepto, are not touched.
void TfrmFacturaLinea::bloqueaImportes()
{
    const db::RecordSet& f = dm_->Factura();
    const bool contabilizada = !f.isNull(QStringLiteral("ASIENTO")) || !f.isNull(QStringLiteral("ASIENTOCOBRO"));
    const bool bloquea = contabilizada && !dm_->Empresa().EmpresaContaSincronizar;
    for (QWidget* w : std::initializer_list<QWidget*>{codigoBarras, referencia, buscarReferencia, unidades, precio, descuento, seguro,
                                                      tipoIva, suplido})
        w->setEnabled(!bloquea);
}

// Saves under the object name that the constructor restores from, so renaming the dialog loses the
// stored geometry.
void TfrmFacturaLinea::alCerrar()
{
    GuardaPosicionVentana(this, objectName());
}

} // namespace sales
