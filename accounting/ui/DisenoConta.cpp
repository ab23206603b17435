/*
 * Builds the shared body of a posting window and drives its runs, leaving the posting itself to a
 * callback. The constructor fills the dialog's layout, and the window then adds its rows to the
 * still empty form. Ejecuta lends the callback two functions, one that writes a memo line and one
 * that advances the bar, so the callback needs no access to the widgets.
 */
#include "accounting/ui/DisenoConta.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Mensajes.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

TEsperaConta::TEsperaConta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TEsperaConta::~TEsperaConta() { QApplication::restoreOverrideCursor(); }

// The form has no parent until addLayout hands it to the dialog's layout; the window connects
// aceptar itself.
TDisenoConta::TDisenoConta(QDialog& ventana)
    : form(new QFormLayout), memo(new QPlainTextEdit(&ventana)), progreso(new QProgressBar(&ventana)),
      aceptar(new QPushButton(QStringLiteral("&Aceptar"), &ventana)), cancelar(new QPushButton(QStringLiteral("&Cancelar"), &ventana)),
      ventana_(ventana)
{
    memo->setReadOnly(true);
    memo->setObjectName(QStringLiteral("mmObservaciones"));
    auto* grupo = new QGroupBox(QStringLiteral("Observaciones:"), &ventana);
    (new QVBoxLayout(grupo))->addWidget(memo);
    aceptar->setDefault(true);
    cancelar->setToolTip(QStringLiteral("Volver a la pantalla anterior"));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(&ventana);
    v->addLayout(form);
    v->addWidget(grupo, 1);
    v->addWidget(progreso);
    v->addLayout(botones);
    QObject::connect(cancelar, &QPushButton::clicked, &ventana, &QDialog::reject);
}

QDateEdit* TDisenoConta::Fecha(const QString& etiqueta)
{
    auto* d = new widgets::DateBox(&ventana_);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    form->addRow(etiqueta, d);
    return d;
}

void TDisenoConta::Propone(QDateEdit* desde, QDateEdit* hasta, const QDate& min, const QDate& max)
{
    // Each end falls back separately: a valid min with an invalid max gives min to today.
    desde->setDate(min.isValid() ? min : reloj::hoy());
    hasta->setDate(max.isValid() ? max : reloj::hoy());
}

bool TDisenoConta::Ejecuta(int n, const QString& pregunta, const QString& nada,
                           const std::function<void(const TError&, const TPaso&)>& corre, bool atiendeEventos)
{
    // A maximum of 0 would turn the bar into a busy indicator, so n = 0 gives the range 0 to 1.
    progreso->setMaximum(std::max(1, n));
    progreso->setValue(0);
    if (n <= 0) {
        MensajeInformacion(nada);
        return false;
    }
    if (!MensajePregunta(pregunta, 2, true)) return false;
    memo->clear();
    {
        // This scope restores the cursor before the closing notice, and also when corre throws, in
        // which case the notice is skipped.
        TEsperaConta espera;
        corre([this](const QString& linea) { memo->appendPlainText(linea); },
              [this, atiendeEventos] {
                  progreso->setValue(progreso->value() + 1);
                  if (atiendeEventos) {
                      // Excluding user input keeps a second click on aceptar from starting a
                      // nested run.
                      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                  } else {
                      progreso->repaint();
                      memo->repaint();
                  }
              });
    }
    MensajeInformacion(QStringLiteral("El proceso de enlace contable ha finalizado."));
    return true;
}
