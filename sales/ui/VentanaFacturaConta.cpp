// The invoice window's accounting: "Contabilizar", "Ato. cobro", the entry-number edits and
// the due items' collections in the treasury movement window.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accounting/AsentarCobroFactura.h"
#include "accounting/AsentarConta.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "sales/DModFacturas.h"
#include "sales/ui/VentanaFactura.h"
#include "treasury/ui/CobrosVencimiento.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/RowEditing.h"

namespace sales {

namespace {

// The number typed in the edit goes into the field as it is hidden (empty: no entry).
void EscribeAsiento(db::RecordSet& f, const QLineEdit* edit, const QString& campo)
{
    // A hidden edit was never opened, so its text must not reach the record. isHidden() is true
    // only for an edit hidden itself, not for one on a tab page that is merely out of view.
    if (edit->isHidden() || !f.isOpen() || f.isEmpty()) return;
    bool numero = false;
    // Blank or non-numeric text, zero and negatives all end as null, meaning no entry: " 125 "
    // gives 125, while "0" and "12a" clear the field.
    const int valor = edit->text().trimmed().toInt(&numero);
    const QVariant nuevo = numero && valor > 0 ? QVariant(valor) : QVariant();
    // An unchanged number returns here, so opening and closing the edit does not by itself put the
    // record into edit state.
    if (nuevo == f.value(campo) || (nuevo.isNull() && f.isNull(campo))) return;
    if (f.state() == db::RecordSet::State::Browse) f.edit();
    f.setValue(campo, nuevo);
}

} // namespace

// Needs the asiento and asientoCobro labels built beforehand, with asiento already in fila: its
// position there decides where the entry edit goes, right after it.
void TfrmFactura::construyeContable(QWidget* grupo, QHBoxLayout* fila)
{
    asientoEdit = new QLineEdit(grupo);
    asientoEdit->setObjectName(QStringLiteral("dbedtASIENTO"));
    asientoCobroEdit = new QLineEdit(grupo);
    asientoCobroEdit->setObjectName(QStringLiteral("dbedtASIENTOCOBRO"));
    fields().bind(asientoEdit, QStringLiteral("ASIENTO"));
    fields().bind(asientoCobroEdit, QStringLiteral("ASIENTOCOBRO"));
    fila->insertWidget(fila->indexOf(asiento) + 1, asientoEdit);
    fila->addWidget(asientoCobroEdit);
    for (QWidget* w : std::initializer_list<QWidget*>{asiento, asientoEdit, asientoCobro, asientoCobroEdit}) w->setMinimumWidth(80);
    editAsiento_ = new widgets::DoubleClickEdit(asiento, {asientoEdit}, this);
    // The number is written in before, so that the refresh done in after already reads the new
    // value from the record.
    editAsiento_->before = [this](bool mostrar) {
        if (!mostrar) EscribeAsiento(dm_->Factura(), asientoEdit, QStringLiteral("ASIENTO"));
        return true;
    };
    editAsientoCobro_ = new widgets::DoubleClickEdit(asientoCobro, {asientoCobroEdit}, this);
    editAsientoCobro_->before = [this](bool mostrar) {
        // Several due items: no collection entry of the invoice.
        if (mostrar && dm_->Empresa().EmpresaFacturaVtosMultiples) return false;
        // Only opening is refused with several due items; closing still passes through here and
        // stores the number.
        if (!mostrar) EscribeAsiento(dm_->Factura(), asientoCobroEdit, QStringLiteral("ASIENTOCOBRO"));
        return true;
    };
    // Both edits share this refresh: the labels are redrawn only on closing, but the posting
    // buttons are updated both ways, since a typed or cleared number changes whether posting is
    // offered.
    for (widgets::DoubleClickEdit* d : {editAsiento_, editAsientoCobro_})
        d->after = [this](bool mostrar) {
            if (!mostrar) muestraTotales();
            aplicaBotonesAsiento();
        };
    fila->addStretch(1);
    btnContabilizar = new QPushButton(QStringLiteral("Contabilizar"), grupo);
    btnContabilizar->setObjectName(QStringLiteral("btnCrearApunte"));
    btnAsientoCobro = new QPushButton(QStringLiteral("Ato. cobro"), grupo);
    btnAsientoCobro->setObjectName(QStringLiteral("btnCrearApunteCobro"));
    for (QPushButton* b : {btnContabilizar, btnAsientoCobro}) {
        // In a dialog, an auto-default button can be pressed by Enter from another field; posting
        // must need a deliberate click.
        b->setAutoDefault(false);
        fila->addWidget(b);
    }
    // Several due items: their collections are the treasury's, not this button's.
    btnAsientoCobro->setVisible(!dm_->Empresa().EmpresaFacturaVtosMultiples);
    connect(btnContabilizar, &QPushButton::clicked, this, &TfrmFactura::Contabilizar);
    connect(btnAsientoCobro, &QPushButton::clicked, this, &TfrmFactura::ContabilizarCobro);
}

void TfrmFactura::aplicaBotonesAsiento()
{
    const db::RecordSet& f = dm_->Factura();
    const bool sincroniza = dm_->Empresa().EmpresaContaSincronizar;
    widgets::enablePostingButton(btnContabilizar, f, QStringLiteral("ASIENTO"), sincroniza);
    widgets::enablePostingButton(btnAsientoCobro, f, QStringLiteral("ASIENTOCOBRO"), sincroniza);
}

// Posting finds the invoice by this key. If number 15 was loaded and the user has typed 16 without
// saving, the result still carries 15. A part with no old value falls back to the current one.
TClaveFactura TfrmFactura::claveGuardada() const
{
    const db::RecordSet& f = dm_->Factura();
    // The key as read: edits of the key not saved yet do not count.
    const auto campo = [&](const char* nombre) {
        const QString c = QString::fromLatin1(nombre);
        const QVariant v = f.oldValue(c);
        return v.isValid() && !v.isNull() ? v : f.value(c);
    };
    return {campo("ANO").toInt(), campo("SERIE").toString(), campo("NUMERO").toInt()};
}

void TfrmFactura::Contabilizar()
{
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea contabilizar esta factura?"), 2, true)) return;
    db::RecordSet& f = dm_->Factura();
    const TClaveFactura c = claveGuardada();
    const int numero = AsentarFactura(sesion_->Conexion(), dm_->Empresa(), c.Ano, c.Serie, c.Numero);
    // Stored with the invoice already; the entry being edited keeps it too.
    if (numero > 0 && f.isOpen() && !f.isEmpty()) {
        // A record already being edited or inserted keeps its state and its pending changes.
        if (f.state() == db::RecordSet::State::Browse) f.edit();
        f.setValue(QStringLiteral("ASIENTO"), numero);
    }
    muestraTotales();
    aplicaBotonesAsiento();
}

void TfrmFactura::ContabilizarCobro()
{
    // Runs before the checks so that a bank just picked in a lookup counts when CUENTABANCO is
    // read.
    widgets::updateLookups(this);
    db::RecordSet& f = dm_->Factura();
    if (!f.isOpen() || f.isEmpty()) return;
    // A missing bank, an account of 0 or less, or an empty collection date stops here, before
    // anything is posted.
    if (f.isNull(QStringLiteral("CUENTABANCO")) || f.asInt(QStringLiteral("CUENTABANCO")) <= 0 || f.isNull(QStringLiteral("FECHACOBRO"))) {
        MensajeAviso(QStringLiteral("No se puede cobrar la factura sin especificar destino y fecha de cobro."), true);
        aplicaBotonesAsiento();
        return;
    }
    const TClaveFactura c = claveGuardada();
    // The key is the stored one, but the date and bank account come from the record as it stands,
    // unsaved edits included.
    const int numero = AsentarCobroFactura(sesion_->Conexion(), dm_->Empresa(), c.Ano, c.Serie, c.Numero,
                                           f.asDate(QStringLiteral("FECHACOBRO")), int(f.asInt(QStringLiteral("CUENTABANCO"))));
    // Without a positive entry number ASIENTOCOBRO keeps its value; the labels and buttons are
    // refreshed either way.
    if (numero > 0) {
        if (f.state() == db::RecordSet::State::Browse) f.edit();
        f.setValue(QStringLiteral("ASIENTOCOBRO"), numero);
    }
    muestraTotales();
    aplicaBotonesAsiento();
}

void TfrmFactura::MuestraEditAsiento(bool mostrar)
{
    editAsiento_->setEditing(mostrar);
}

void TfrmFactura::MuestraEditAsientoCobro(bool mostrar)
{
    editAsientoCobro_->setEditing(mostrar);
}

void TfrmFactura::botonCobros()
{
    // Created once and reused by later calls, which only install the button again. The callback
    // discards the pending edits before closing, so values loaded before the treasury change are
    // not saved over it.
    if (!cobros_)
        cobros_ = new treasury::TCobrosVencimientos(*sesion_, vencimientos, [this] {
            cancelRecord();
            cierraSinGuardar();
        });
    cobros_->InstalaBoton();
}

void TfrmFactura::AbreCobrosVencimiento()
{
    // Does nothing until botonCobros has created the helper.
    if (cobros_) cobros_->Abre();
}

} // namespace sales
