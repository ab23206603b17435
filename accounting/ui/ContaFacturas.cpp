#include "accounting/ui/ContaFacturas.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "sales/DModFacturas.h"
#include "widgets/WindowRegistry.h"

namespace {

QDateEdit* Fecha(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

// Cursor de espera while the window works.
struct Espera {
    Espera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Espera() { QApplication::restoreOverrideCursor(); }
};

} // namespace

QString TFrmContaFacturas::PeriodoInicial(const QDate& hoy)
{
    return QStringLiteral("%1").arg(std::max(hoy.month() - 1, 2), 2, 10, QLatin1Char('0'));
}

TFrmContaFacturas::TFrmContaFacturas(TContextoSesion& sesion, bool recibidas, QWidget* parent)
    : QDialog(parent), sesion_(sesion), recibidas_(recibidas)
{
    Espera espera;
    setObjectName(recibidas ? QStringLiteral("FrmContaFacProv") : QStringLiteral("FrmContaFacCli"));
    setWindowTitle(recibidas ? QStringLiteral("Enlace contable de facturas recibidas") : QStringLiteral("Enlace contable de facturas"));
    conta_ = std::make_unique<TDMConta>(sesion.Conexion(), sesion.Empresa());
    const TAjustesEmpresa& e = sesion.Empresa();

    auto* form = new QFormLayout;
    const QStringList fechas = {QStringLiteral("Fecha de factura"), QStringLiteral("Fecha de operación"),
                                QStringLiteral("Fecha de recepción"), QStringLiteral("Fecha de registro contable (SII)")};
    fechaFiscal = new QComboBox(this);
    if (recibidas) {
        fechaAsiento = new QComboBox(this);
        fechaAsiento->addItems(fechas);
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
    desde = Fecha(this);
    hasta = Fecha(this);
    form->addRow(QStringLiteral("Fecha fiscal desde:"), desde);
    form->addRow(QStringLiteral("Fecha fiscal hasta:"), hasta);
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
            connect(s, &QLineEdit::textEdited, s, [s](const QString& t) {
                if (t != t.toUpper()) s->setText(t.toUpper());
            });
        }
        form->addRow(QStringLiteral("Serie desde:"), serieDesde);
        form->addRow(QStringLiteral("Serie hasta:"), serieHasta);
    }
    soloSII = new QCheckBox(QStringLiteral("Sólo informadas al SII"), this);
    form->addRow(QString(), soloSII);

    memo = new QPlainTextEdit(this);
    memo->setReadOnly(true);
    memo->setObjectName(QStringLiteral("mmObservaciones"));
    auto* grupo = new QGroupBox(QStringLiteral("Observaciones"), this);
    auto* g = new QVBoxLayout(grupo);
    g->addWidget(memo);
    progreso = new QProgressBar(this);
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(grupo, 1);
    v->addWidget(progreso);
    v->addLayout(botones);
    resize(520, 560);

    connect(fechaFiscal, &QComboBox::currentIndexChanged, this, [this] { activaFechas(); });
    connect(aceptar, &QPushButton::clicked, this, [this] { contabiliza(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    activaFechas();

    // The pending range; today when there is none.
    const TDMConta::Rango r = recibidas ? conta_->RangoFacRec() : conta_->RangoFacCli();
    desde->setDate(r.MinFecha.isValid() ? r.MinFecha : QDate::currentDate());
    hasta->setDate(r.MaxFecha.isValid() ? r.MaxFecha : QDate::currentDate());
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
    ejercicio->setText(QString::number(QDate::currentDate().year()));
    periodo->setCurrentText(PeriodoInicial(QDate::currentDate()));
}

TFrmContaFacturas::~TFrmContaFacturas() = default;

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
    if (esPeriodo() || choice < 0) {
        bool ok = false;
        f.Ejercicio = ejercicio->text().toInt(&ok);
        if (!ok) {
            MensajeError(QStringLiteral("El ejercicio «%1» no es un número válido.").arg(ejercicio->text()), true);
            return;
        }
        f.Periodo = periodo->currentText();
    } else {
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
    db::RecordSet& filas = recibidas_ ? conta_->FacRec() : conta_->FacCli();
    progreso->setMaximum(std::max(1, filas.rowCount()));
    progreso->setValue(0);
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea contabilizar %1 facturas?").arg(filas.rowCount()), 2, true)) {
        filas.close();
        return;
    }
    memo->clear();
    auto error = [this](const QString& m) { memo->appendPlainText(m); };
    auto paso = [this] {
        progreso->setValue(progreso->value() + 1);
        progreso->repaint();
        memo->repaint();
    };
    {
        Espera espera;
        if (recibidas_) {
            const int a = fechaAsiento->currentIndex();
            const TFechaFiscal asiento = a == 1 ? ffOperacion : a == 2 ? ffRecepcion : a == 3 ? ffRegistroContable : ffFactura;
            conta_->ContabilizaFacRec(asiento, fiscal, error, paso);
        } else {
            conta_->ContabilizaFacCli(fiscal, error, paso);
        }
    }
    MensajeInformacion(QStringLiteral("El proceso de enlace contable ha finalizado."));
    filas.close();
}

void InstalaVentanasContaFacturas()
{
    for (const bool recibidas : {false, true})
        widgets::registerOpener(recibidas ? QStringLiteral("FrmContaFacProv") : QStringLiteral("FrmContaFacCli"),
                                [recibidas]() -> QWidget* {
                                    TDMPrincipal* dm = DMPrincipal();
                                    if (!dm) return nullptr;
                                    TFrmContaFacturas w(dm->Contexto(), recibidas, QApplication::activeWindow());
                                    w.exec();
                                    return nullptr;
                                });
    TDMFacturas::InstalaAsientoFactura([](TContextoSesion& sesion, int, int ano, const QString& serie, int numero) {
        return AsentarFactura(sesion.Conexion(), sesion.Empresa(), ano, serie, numero);
    });
}
