#include "treasury/ui/ContaCobros.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "treasury/DModCobro.h"
#include "widgets/WindowRegistry.h"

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

TFrmContaCobros::TFrmContaCobros(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(sesion)
{
    Espera espera;
    setObjectName(QStringLiteral("FrmContaCobros"));
    setWindowTitle(QStringLiteral("Enlace contable de movimientos de tesorería"));
    conta_ = std::make_unique<TDMConta>(sesion.Conexion(), sesion.Empresa());

    auto* form = new QFormLayout;
    desde = Fecha(this);
    hasta = Fecha(this);
    form->addRow(QStringLiteral("Fecha desde:"), desde);
    form->addRow(QStringLiteral("Fecha hasta:"), hasta);
    memo = new QPlainTextEdit(this);
    memo->setReadOnly(true);
    memo->setObjectName(QStringLiteral("mmObservaciones"));
    progreso = new QProgressBar(this);
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    aceptar->setDefault(true);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancelar->setToolTip(QStringLiteral("Volver a la pantalla anterior"));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(new QLabel(QStringLiteral("Observaciones:"), this));
    v->addWidget(memo, 1);
    v->addWidget(progreso);
    v->addLayout(botones);
    setFixedSize(460, 380);

    connect(aceptar, &QPushButton::clicked, this, [this] { contabiliza(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    // The due dates of every unposted movement; today when there is none.
    const TDMConta::Rango r = conta_->RangoCobros();
    desde->setDate(r.MinFecha.isValid() ? r.MinFecha : QDate::currentDate());
    hasta->setDate(r.MaxFecha.isValid() ? r.MaxFecha : QDate::currentDate());
    if (!r.MinFecha.isValid()) MensajeInformacion(QStringLiteral("No hay cobros pendientes de contabilizar."));
}

TFrmContaCobros::~TFrmContaCobros() = default;

void TFrmContaCobros::contabiliza()
{
    conta_->AbreCobros(desde->date(), hasta->date());
    db::RecordSet& filas = conta_->Cobros();
    progreso->setMaximum(std::max(1, filas.rowCount()));
    progreso->setValue(0);
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea contabilizar %1 movimientos de tesorería?").arg(filas.rowCount()), 2,
                         true)) {
        filas.close();
        return;
    }
    memo->clear();
    {
        Espera espera;
        conta_->ContabilizaCobros([this](const QString& m) { memo->appendPlainText(m); },
                                  [this] {
                                      progreso->setValue(progreso->value() + 1);
                                      progreso->repaint();
                                      memo->repaint();
                                  });
    }
    MensajeInformacion(QStringLiteral("El proceso de enlace contable ha finalizado."));
    filas.close();
}

void InstalaVentanaContaCobros()
{
    widgets::registerOpener(QStringLiteral("FrmContaCobros"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        TFrmContaCobros w(dm->Contexto(), QApplication::activeWindow());
        w.exec();
        return nullptr;
    });
    TDMCobCobro::InstalaAsientoTesoreria([](TContextoSesion& sesion, const QVariantMap& cobro, const QList<QVariantMap>& vencimientos,
                                            const TDMCobCobro::TAsientos& actuales) {
        const TAsientosDocumento a = AsentarMovimientoTesoreria(
            sesion.Conexion(), sesion.Empresa(), cobro, vencimientos,
            {actuales.ejercicio1, actuales.asiento1, actuales.ejercicio2, actuales.asiento2});
        TDMCobCobro::TAsientos r;
        r.ejercicio1 = a.ejercicio1;
        r.asiento1 = a.asiento1;
        r.ejercicio2 = a.ejercicio2;
        r.asiento2 = a.asiento2;
        return r;
    });
}
