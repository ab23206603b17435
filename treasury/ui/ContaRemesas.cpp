#include "treasury/ui/ContaRemesas.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"

namespace {

QDateEdit* Fecha(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

struct Espera {
    Espera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Espera() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFrmContaRemesas::TFrmContaRemesas(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(sesion)
{
    Espera espera;
    setObjectName(QStringLiteral("FrmContaRemesas"));
    setWindowTitle(QStringLiteral("Enlace contable de remesas"));
    conta_ = std::make_unique<TDMContaRemesas>(sesion.Conexion(), sesion.Empresa());

    auto* form = new QFormLayout;
    desde = Fecha(this);
    hasta = Fecha(this);
    form->addRow(QStringLiteral("Fecha cargo desde:"), desde);
    form->addRow(QStringLiteral("Fecha cargo hasta:"), hasta);
    memo = new QPlainTextEdit(this);
    memo->setReadOnly(true);
    memo->setObjectName(QStringLiteral("mmObservaciones"));
    auto* grupo = new QGroupBox(QStringLiteral("Observaciones:"), this);
    (new QVBoxLayout(grupo))->addWidget(memo);
    progreso = new QProgressBar(this);
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancelar->setToolTip(QStringLiteral("Volver a la pantalla anterior"));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(grupo, 1);
    v->addWidget(progreso);
    v->addLayout(botones);
    setFixedSize(460, 420);
    connect(aceptar, &QPushButton::clicked, this, [this] { contabiliza(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    const TDMContaRemesas::Rango r = conta_->RangoPendientes();
    desde->setDate(r.MinFecha.isValid() ? r.MinFecha : QDate::currentDate());
    hasta->setDate(r.MaxFecha.isValid() ? r.MaxFecha : QDate::currentDate());
    if (r.Pendientes == 0) MensajeInformacion(QStringLiteral("No hay remesas pendientes de contabilizar."));
}

TFrmContaRemesas::~TFrmContaRemesas() = default;

void TFrmContaRemesas::contabiliza()
{
    conta_->AbreRemesas(desde->date(), hasta->date());
    db::RecordSet& filas = conta_->Remesas();
    progreso->setMaximum(std::max(1, filas.rowCount()));
    progreso->setValue(0);
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea contabilizar %1 remesas?").arg(filas.rowCount()), 2, true)) {
        conta_->Cierra();
        return;
    }
    memo->clear();
    {
        Espera espera;
        conta_->Contabiliza([this](const QString& m) { memo->appendPlainText(m); },
                            [this] {
                                progreso->setValue(progreso->value() + 1);
                                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                            });
    }
    MensajeInformacion(QStringLiteral("El proceso de enlace contable ha finalizado."));
    conta_->Cierra();
}
