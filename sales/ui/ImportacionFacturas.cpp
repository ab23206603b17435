/*
 * Lets the user bring in invoices from an outside database for a range of dates, in a modal dialog
 * that stays open after a run. The constructor builds the form, proposes the current month and
 * tries to connect; Importar then passes the connection object and the two dates to a
 * TImportacionOrmel made for that one run. The run reports back through two callbacks, which fill
 * the observations box, the progress bar and the label above it.
 */
#include "sales/ui/ImportacionFacturas.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/ui/Principal.h"
#include "sales/ImportacionFacturas.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

using namespace Qt::StringLiterals;

namespace sales {

TFrmImportarOrmel::TFrmImportarOrmel(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent),
      fechaDesde(new widgets::DateBox(this)),
      fechaHasta(new widgets::DateBox(this)),
      detalle(new QLabel(this)),
      progreso(new QProgressBar(this)),
      observaciones(new QPlainTextEdit(this)),
      aceptar(new QPushButton(u"&Aceptar"_s, this)),
      cancelar(new QPushButton(u"&Cancelar"_s, this)),
      sesion_(&sesion),
      ormel_(std::make_unique<TDMImportarOrmel>(sesion))
{
    setObjectName(u"FrmImportarOrmel"_s);
    setWindowTitle(u"Importación desde Ormel Tessar Office™"_s);
    const QDate hoy = reloj::hoy();
    for (QDateEdit* d : {fechaDesde, fechaHasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"dd/MM/yyyy"_s);
    }
    // The proposed range is the whole current month: on 10 February 2024 it goes from 01/02/2024
    // to 29/02/2024.
    fechaDesde->setDate(QDate(hoy.year(), hoy.month(), 1));
    fechaHasta->setDate(QDate(hoy.year(), hoy.month(), hoy.daysInMonth()));
    progreso->setValue(0);
    observaciones->setReadOnly(true);
    observaciones->setMinimumSize(480, 200);
    cancelar->setToolTip(u"Volver a la pantalla anterior"_s);
    aceptar->setDefault(true);

    auto* fechas = new QFormLayout;
    fechas->addRow(u"Fecha fact. desde:"_s, fechaDesde);
    fechas->addRow(u"Fecha fact. hasta:"_s, fechaHasta);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* l = new QVBoxLayout(this);
    l->addLayout(fechas);
    l->addWidget(detalle);
    l->addWidget(progreso);
    l->addWidget(new QLabel(u"Observaciones:"_s, this));
    l->addWidget(observaciones, 1);
    l->addLayout(botones);

    connect(aceptar, &QPushButton::clicked, this, [this] { Importar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    // Override cursors stack, so this one needs its own restore once the connection attempt
    // returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool conectado = ormel_->Conecta();
    QApplication::restoreOverrideCursor();
    aceptar->setEnabled(conectado);
}

TFrmImportarOrmel::~TFrmImportarOrmel() = default;

bool TFrmImportarOrmel::Importar()
{
    observaciones->clear();
    TImportacionOrmel run(*sesion_, *ormel_);
    run.Observacion = [this](const QString& t) { observaciones->appendPlainText(t); };
    run.Progreso = [this](int hechas, int total, const QString& texto) {
        // A QProgressBar whose minimum and maximum are both 0 shows a busy animation, so a total
        // of 0 becomes a maximum of 1.
        progreso->setMaximum(qMax(total, 1));
        progreso->setValue(hechas);
        detalle->setText(texto);
        // Importar holds the GUI thread, so pending events are processed here to repaint the
        // window; user input stays queued, which keeps clicks and keys from acting on the dialog
        // mid-run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    aceptar->setEnabled(false);
    const bool ok = run.Importa(fechaDesde->date(), fechaHasta->date());
    detalle->clear();
    aceptar->setEnabled(true);
    return ok;
}

void InstalaVentanaImportacionOrmel()
{
    widgets::registerOpener(u"FrmImportarOrmel"_s, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        TFrmImportarOrmel d(dm->Contexto(), FrmPrincipal());
        d.exec();
        // The dialog lives on the stack and has already finished, so there is no window to hand
        // back to the registry.
        return nullptr;
    });
}

} // namespace sales
