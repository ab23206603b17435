/*
 * One dialog serves issued and received invoices and posts the pending ones to the accounting. The
 * flag given to the constructor decides which editors are created, so code that touches the
 * series, issuer or entry date editors has to test that flag first. The constructor proposes the
 * pending range; on accept, the editors become a filter, the accounting module opens the matching
 * invoices, and the shared layout object receives the count, the question and the posting
 * callback. The installer at the end registers both variants by name and gives the sales module a
 * way to post a single invoice.
 */
#include "accounting/ui/ContaFacturas.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

#include "accounting/ui/DisenoConta.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "sales/DModFacturas.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"


QString TFrmContaFacturas::PeriodoInicial(const QDate& hoy)
{
    return QStringLiteral("%1").arg(std::max(hoy.month() - 1, 2), 2, 10, QLatin1Char('0'));
}

TFrmContaFacturas::TFrmContaFacturas(TContextoSesion& sesion, bool recibidas, QWidget* parent)
    : QDialog(parent), sesion_(sesion), recibidas_(recibidas)
{
    TEsperaConta espera;
    setObjectName(recibidas ? QStringLiteral("FrmContaFacProv") : QStringLiteral("FrmContaFacCli"));
    setWindowTitle(recibidas ? QStringLiteral("Enlace contable de facturas recibidas") : QStringLiteral("Enlace contable de facturas"));
    conta_ = std::make_unique<TDMConta>(sesion.Conexion(), sesion.Empresa());
    const TAjustesEmpresa& e = sesion.Empresa();

    // Has to exist before any row is added, since it owns the form, and later supplies the memo,
    // progress and button widgets as well.
    diseno_ = std::make_unique<TDisenoConta>(*this);
    QFormLayout* form = diseno_->form;
    const QStringList fechas = {QStringLiteral("Fecha de factura"), QStringLiteral("Fecha de operación"),
                                QStringLiteral("Fecha de recepción"), QStringLiteral("Fecha de registro contable (SII)")};
    fechaFiscal = new QComboBox(this);
    if (recibidas) {
        fechaAsiento = new QComboBox(this);
        fechaAsiento->addItems(fechas);
        // Keeps a stored setting outside the list from leaving the combo without a selection: 7
        // becomes 3 here, and 4 ("Periodo") in the fiscal date of received invoices.
        fechaAsiento->setCurrentIndex(std::clamp(e.EmpresaFacturaFechaAsientoRecibidas, 0, 3));
        form->addRow(QStringLiteral("Fecha asiento:"), fechaAsiento);
        fechaFiscal->addItems(fechas);
        fechaFiscal->addItem(QStringLiteral("Periodo"));
        fechaFiscal->setCurrentIndex(std::clamp(e.EmpresaFacturaFechaFiscalRecibidas, 0, 4));
        form->addRow(QStringLiteral("Fecha fiscal:"), fechaFiscal);
    } else {
        fechaFiscal->addItems({fechas[0], fechas[1], QStringLiteral("Periodo")});
        fechaFiscal->setCurrentIndex(std::clamp(e.EmpresaFacturaFechaFiscalEmitidas, 0, 2));
        form->addRow(QStringLiteral("Fecha fiscal/Periodo:"), fechaFiscal);
    }
    desde = diseno_->Fecha(QStringLiteral("Fecha fiscal desde:"));
    hasta = diseno_->Fecha(QStringLiteral("Fecha fiscal hasta:"));
    ejercicio = new QLineEdit(this);
    ejercicio->setMaxLength(4);
    ejercicio->setValidator(new QIntValidator(0, 9999, ejercicio));
    periodo = new QComboBox(this);
    for (int m = 1; m <= 12; ++m) periodo->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    periodo->addItems({QStringLiteral("1T"), QStringLiteral("2T"), QStringLiteral("3T"), QStringLiteral("4T"), QStringLiteral("0A")});
    form->addRow(QStringLiteral("Ejercicio:"), ejercicio);
    form->addRow(QStringLiteral("Periodo:"), periodo);
    if (recibidas) {
        emisor = new QComboBox(this);
        emisor->addItems({QString(), QStringLiteral("Proveedor"), QStringLiteral("Acreedor"), QStringLiteral("Transportista")});
        form->addRow(QStringLiteral("Emisor:"), emisor);
    } else {
        serieDesde = new QLineEdit(this);
        serieHasta = new QLineEdit(this);
        for (QLineEdit* s : {serieDesde, serieHasta}) {
            s->setMaxLength(2);
            // textEdited fires for typing but not for setText, so the handler does not call
            // itself. The comparison spares text already in capitals a setText, which would move
            // the cursor to the end.
            connect(s, &QLineEdit::textEdited, s, [s](const QString& t) {
                if (t != t.toUpper()) s->setText(t.toUpper());
            });
        }
        form->addRow(QStringLiteral("Serie desde:"), serieDesde);
        form->addRow(QStringLiteral("Serie hasta:"), serieHasta);
    }
    soloSII = new QCheckBox(QStringLiteral("Sólo informadas al SII"), this);
    form->addRow(QString(), soloSII);

    memo = diseno_->memo;
    progreso = diseno_->progreso;
    aceptar = diseno_->aceptar;
    cancelar = diseno_->cancelar;
    resize(520, 560);

    // Connected after the initial index was set, so the call below is what first enables the right
    // editors. That call needs the date, year and period editors to exist already.
    connect(fechaFiscal, &QComboBox::currentIndexChanged, this, [this] { activaFechas(); });
    connect(aceptar, &QPushButton::clicked, this, [this] { contabiliza(); });
    activaFechas();

    // The pending range; today when there is none.
    const TDMConta::Rango r = recibidas ? conta_->RangoFacRec() : conta_->RangoFacCli();
    TDisenoConta::Propone(desde, hasta, r.MinFecha, r.MaxFecha);
    // An invalid first date means nothing is pending. Issued invoices then start from the
    // company's transport series, as there is no pending series range to show; received invoices
    // have no series editors to fill.
    if (!r.MinFecha.isValid()) {
        MensajeInformacion(QStringLiteral("No hay facturas pendientes de contabilizar."));
        if (!recibidas) {
            serieDesde->setText(e.EmpresaSerieTransporte);
            serieHasta->setText(e.EmpresaSerieTransporte);
        }
    } else if (!recibidas) {
        serieDesde->setText(r.MinSerie);
        serieHasta->setText(r.MaxSerie);
    }
    ejercicio->setText(QString::number(reloj::hoy().year()));
    // The combo isn't editable, so the text selects an item only when it matches exactly; that is
    // why the month is padded to two digits, like the items.
    periodo->setCurrentText(PeriodoInicial(reloj::hoy()));
}

TFrmContaFacturas::~TFrmContaFacturas() = default;

// Compares the text because the position differs: "Periodo" is index 4 for received invoices and 2
// for issued ones.
bool TFrmContaFacturas::esPeriodo() const { return fechaFiscal->currentText() == u"Periodo"; }

void TFrmContaFacturas::activaFechas()
{
    const bool p = esPeriodo();
    desde->setEnabled(!p);
    hasta->setEnabled(!p);
    ejercicio->setEnabled(p);
    periodo->setEnabled(p);
}

void TFrmContaFacturas::contabiliza()
{
    TFiltroConta f;
    f.InformadaSII = soloSII->isChecked();
    TFechaFiscal fiscal = ffPeriodo;
    const int choice = fechaFiscal->currentIndex();
    // A combo without a selection is handled like "Periodo", and `fiscal` keeps its initial
    // ffPeriodo.
    if (esPeriodo() || choice < 0) {
        bool ok = false;
        f.Ejercicio = ejercicio->text().toInt(&ok);
        // The validator keeps letters out but lets the field be left empty, and an empty year
        // fails here. The return comes before any record set is opened.
        if (!ok) {
            MensajeError(QStringLiteral("El ejercicio «%1» no es un número válido.").arg(ejercicio->text()), true);
            return;
        }
        f.Periodo = periodo->currentText();
    } else {
        // The cast relies on the enumerators following the order of the combo's items. Only the
        // pair of dates of the chosen kind is filled; the other ranges in the filter stay as
        // constructed.
        fiscal = TFechaFiscal(choice);
        switch (fiscal) {
        case ffFactura: f.FechaDesde = desde->date(); f.FechaHasta = hasta->date(); break;
        case ffOperacion: f.FechaOperacionDesde = desde->date(); f.FechaOperacionHasta = hasta->date(); break;
        case ffRecepcion: f.RecepcionDesde = desde->date(); f.RecepcionHasta = hasta->date(); break;
        case ffRegistroContable: f.RegContableDesde = desde->date(); f.RegContableHasta = hasta->date(); break;
        default: break;
        }
    }
    if (recibidas_) {
        f.TipoEmisor = emisor->currentText();
        conta_->AbreFacRec(f);
    } else {
        f.SerieDesde = serieDesde->text();
        f.SerieHasta = serieHasta->text();
        conta_->AbreFacCli(f);
    }
    // A reference to the module's own record set, the one just opened, so the close at the end
    // acts on that same set.
    db::RecordSet& filas = recibidas_ ? conta_->FacRec() : conta_->FacCli();
    diseno_->Ejecuta(filas.rowCount(), QStringLiteral("¿Está seguro de que desea contabilizar %1 facturas?").arg(filas.rowCount()),
                     QStringLiteral("No hay facturas pendientes de contabilizar."),
                     [&](const TDisenoConta::TError& error, const TDisenoConta::TPaso& paso) {
                         if (recibidas_) {
                             const int a = fechaAsiento->currentIndex();
                             // The entry date is chosen apart from the fiscal date, so an invoice
                             // can be filtered by one date and posted on another. Index 0, or no
                             // selection, falls back to the invoice date.
                             const TFechaFiscal asiento = a == 1   ? ffOperacion
                                                          : a == 2 ? ffRecepcion
                                                          : a == 3 ? ffRegistroContable
                                                                   : ffFactura;
                             conta_->ContabilizaFacRec(asiento, fiscal, error, paso);
                         } else {
                             conta_->ContabilizaFacCli(fiscal, error, paso);
                         }
                     });
    filas.close();
}

void InstalaVentanasContaFacturas()
{
    // The flag is captured by value because the opener runs long after the loop variable is gone.
    for (const bool recibidas : {false, true})
        widgets::registerOpener(recibidas ? QStringLiteral("FrmContaFacProv") : QStringLiteral("FrmContaFacCli"),
                                [recibidas]() -> QWidget* {
                                    TDMPrincipal* dm = DMPrincipal();
                                    if (!dm) return nullptr;
                                    TFrmContaFacturas w(dm->Contexto(), recibidas, QApplication::activeWindow());
                                    w.exec();
                                    // The dialog is modal and lives on the stack, so it is already
                                    // finished here and there is no window to hand back.
                                    return nullptr;
                                });
    TDMFacturas::InstalaAsientoFactura([](TContextoSesion& sesion, int, int ano, const QString& serie, int numero) {
        return AsentarFactura(sesion.Conexion(), sesion.Empresa(), ano, serie, numero);
    });
}
