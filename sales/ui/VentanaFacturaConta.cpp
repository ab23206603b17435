// The invoice window's accounting: "Contabilizar", "Ato. cobro", the entry-number edits and
// the due items' collections in the treasury movement window.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "accounting/AsentarCobroFactura.h"
#include "accounting/AsentarConta.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "sales/DModFacturas.h"
#include "sales/ui/VentanaFactura.h"
#include "treasury/ui/CobCobro.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"

namespace sales {

namespace {

// A cell with an ellipsis button at its right; a click on the button calls `pulsa` with the row.
class DelegadoBoton : public QStyledItemDelegate {
public:
    DelegadoBoton(std::function<void(int fila)> pulsa, QObject* parent) : QStyledItemDelegate(parent), pulsa_(std::move(pulsa)) {}

    static QRect boton(const QRect& celda)
    {
        const int ancho = qMin(celda.height(), 22);
        return QRect(celda.right() - ancho + 1, celda.top(), ancho, celda.height());
    }

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override
    {
        QStyleOptionViewItem texto = opcion;
        texto.rect.setRight(boton(opcion.rect).left() - 1);
        QStyledItemDelegate::paint(pintor, texto, indice);
        QStyleOptionButton b;
        b.rect = boton(opcion.rect);
        b.text = QStringLiteral("…");
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* w = opcion.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &b, pintor, w);
    }

    bool editorEvent(QEvent* e, QAbstractItemModel* modelo, const QStyleOptionViewItem& opcion, const QModelIndex& indice) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton && boton(opcion.rect).contains(m->position().toPoint())) {
                pulsa_(indice.row());
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(e, modelo, opcion, indice);
    }

private:
    std::function<void(int)> pulsa_;
};

} // namespace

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
    for (QWidget* w : std::initializer_list<QWidget*>{asiento, asientoEdit, asientoCobro, asientoCobroEdit}) {
        w->installEventFilter(this);
        w->setMinimumWidth(80);
    }
    asientoEdit->hide();
    asientoCobroEdit->hide();
    fila->addStretch(1);
    btnContabilizar = new QPushButton(QStringLiteral("Contabilizar"), grupo);
    btnContabilizar->setObjectName(QStringLiteral("btnCrearApunte"));
    btnAsientoCobro = new QPushButton(QStringLiteral("Ato. cobro"), grupo);
    btnAsientoCobro->setObjectName(QStringLiteral("btnCrearApunteCobro"));
    for (QPushButton* b : {btnContabilizar, btnAsientoCobro}) {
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
    const bool abierta = f.isOpen() && !f.isEmpty();
    btnContabilizar->setEnabled(abierta && (sincroniza || f.isNull(QStringLiteral("ASIENTO"))));
    btnAsientoCobro->setEnabled(abierta && (sincroniza || f.isNull(QStringLiteral("ASIENTOCOBRO"))));
}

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
        if (f.state() == db::RecordSet::State::Browse) f.edit();
        f.setValue(QStringLiteral("ASIENTO"), numero);
    }
    muestraTotales();
    aplicaBotonesAsiento();
}

void TfrmFactura::ContabilizarCobro()
{
    widgets::updateLookups(this);
    db::RecordSet& f = dm_->Factura();
    if (!f.isOpen() || f.isEmpty()) return;
    if (f.isNull(QStringLiteral("CUENTABANCO")) || f.asInt(QStringLiteral("CUENTABANCO")) <= 0 || f.isNull(QStringLiteral("FECHACOBRO"))) {
        MensajeAviso(QStringLiteral("No se puede cobrar la factura sin especificar destino y fecha de cobro."), true);
        aplicaBotonesAsiento();
        return;
    }
    const TClaveFactura c = claveGuardada();
    const int numero = AsentarCobroFactura(sesion_->Conexion(), dm_->Empresa(), c.Ano, c.Serie, c.Numero,
                                           f.asDate(QStringLiteral("FECHACOBRO")), int(f.asInt(QStringLiteral("CUENTABANCO"))));
    if (numero > 0) {
        if (f.state() == db::RecordSet::State::Browse) f.edit();
        f.setValue(QStringLiteral("ASIENTOCOBRO"), numero);
    }
    muestraTotales();
    aplicaBotonesAsiento();
}

namespace {

// The number typed in the edit goes into the field as it is hidden (empty: no entry).
void EscribeAsiento(db::RecordSet& f, const QLineEdit* edit, const QString& campo)
{
    if (edit->isHidden() || !f.isOpen() || f.isEmpty()) return;
    bool numero = false;
    const int valor = edit->text().trimmed().toInt(&numero);
    const QVariant nuevo = numero && valor > 0 ? QVariant(valor) : QVariant();
    if (nuevo == f.value(campo) || (nuevo.isNull() && f.isNull(campo))) return;
    if (f.state() == db::RecordSet::State::Browse) f.edit();
    f.setValue(campo, nuevo);
}

} // namespace

void TfrmFactura::MuestraEditAsiento(bool mostrar)
{
    if (!mostrar) EscribeAsiento(dm_->Factura(), asientoEdit, QStringLiteral("ASIENTO"));
    asiento->setVisible(!mostrar);
    asientoEdit->setVisible(mostrar);
    if (!mostrar) muestraTotales();
    aplicaBotonesAsiento();
}

void TfrmFactura::MuestraEditAsientoCobro(bool mostrar)
{
    // Several due items: no collection entry of the invoice.
    if (mostrar && dm_->Empresa().EmpresaFacturaVtosMultiples) return;
    if (!mostrar) EscribeAsiento(dm_->Factura(), asientoCobroEdit, QStringLiteral("ASIENTOCOBRO"));
    asientoCobro->setVisible(!mostrar);
    asientoCobroEdit->setVisible(mostrar);
    if (!mostrar) muestraTotales();
    aplicaBotonesAsiento();
}

void TfrmFactura::botonCobros()
{
    const int columna = vencimientos->columnOf(QStringLiteral("COBROS"));
    if (columna < 0 || dynamic_cast<DelegadoBoton*>(vencimientos->itemDelegateForColumn(columna))) return;
    vencimientos->setItemDelegateForColumn(columna, new DelegadoBoton(
                                                        [this](int fila) {
                                                            if (fila != dm_->Vencimientos().currentRow()) dm_->Vencimientos().moveTo(fila);
                                                            AbreCobrosVencimiento();
                                                        },
                                                        vencimientos));
}

void TfrmFactura::AbreCobrosVencimiento()
{
    const db::RecordSet& v = dm_->Vencimientos();
    if (!v.isOpen() || v.isEmpty() || v.fieldIndex(QStringLiteral("COBROS")) < 0) return;
    bool numero = false;
    const int movimiento = v.asString(QStringLiteral("COBROS")).section(QLatin1Char(','), 0, 0).trimmed().toInt(&numero);
    if (!numero || movimiento <= 0) return;
    QPointer<TfrmFactura> yo(this);
    // An open movement window is brought to the front instead.
    treasury::AbreCobro(*sesion_, movimiento, [yo](const QVariant&) {
        if (yo) yo->cobroModificado();
    });
}

void TfrmFactura::cobroModificado()
{
    if (cerrandoPorCobro_) return;
    cerrandoPorCobro_ = true;
    MensajeInformacion(QStringLiteral("Se han modificado datos desde un movimiento de tesorería asociado a la factura, que será "
                                      "cancelada para refrescar los cambios."));
    cancelRecord();
    cierraSinGuardar();
}

} // namespace sales
