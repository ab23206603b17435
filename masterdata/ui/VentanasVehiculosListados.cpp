/*
 * Lets the user pick a carrier and whether inactive vehicles count, then prints the vehicle
 * listing. The constructor opens the company's carriers for the combo; the accept button calls
 * Imprime, which opens the data module with both choices and passes its two record sets to the
 * printer. A carrier found through the search goes back into the same combo, so Imprime has one
 * place to read it from.
 */
#include "masterdata/ui/VentanasVehiculosListados.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "widgets/VelEditComboButton.h"

namespace masterdata {

using namespace fichas;

TfrmVehiculosListado::TfrmVehiculosListado(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), modulo_(sesion)
{
    setObjectName(QStringLiteral("frmVehiculosListado"));
    setWindowTitle(QStringLiteral("Listado de Vehiculos"));
    // Opened before the combo gets its address below, and limited to carriers of the session's
    // company.
    abreConsulta(lista_, sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    propietario = new widgets::TVelEditComboButton(this);
    propietario->setObjectName(QStringLiteral("VelEditCBBPropietario"));
    propietario->SetLookup(&lista_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    propietario->SetIncrementalSearch(true);
    // Without an own carrier (code 0 or less) the combo keeps its initial value.
    if (const int propio = sesion.Empresa().EmpresaTransportistaPropietario; propio > 0) propietario->SetValue(QString::number(propio));
    connect(propietario, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmVehiculosListado::BuscaTransportista);
    noActivos = new QCheckBox(QStringLiteral("Mostrar vehiculos no activos"), this);
    auto* f = new QFormLayout(this);
    f->addRow(QStringLiteral("Propietario:"), propietario);
    f->addRow(noActivos);
    auto* botones = new QHBoxLayout;
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    f->addRow(botones);
    // The dialog closes only after Imprime returns true, so after a notice the user can change the
    // choices and retry. Exceptions end here because they must not escape into Qt's event loop.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        try {
            if (Imprime(outPrinterPreview)) accept();
        } catch (const std::exception& e) {
            MensajeError(TextoExcepcion(e), true);
        }
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where TDMTransportistas is a complete type, as the unique_ptr member needs.
TfrmVehiculosListado::~TfrmVehiculosListado() = default;

void TfrmVehiculosListado::BuscaTransportista()
{
    // Created on the first search and reused by later ones.
    if (!transportistas_) transportistas_ = std::make_unique<TDMTransportistas>(*sesion_);
    TfrmTransportistasBusqueda d(*transportistas_, this);
    if (d.exec() != QDialog::Accepted || d.Codigo <= 0) return;
    propietario->SetValue(QString::number(d.Codigo));
}

bool TfrmVehiculosListado::Imprime(TVelOutputPrinter destino, const QString& fichero)
{
    bool ok = false;
    // Empty or non-numeric text leaves ok false, and Abre then receives 0 as the carrier.
    const int codigo = propietario->Value().trimmed().toInt(&ok);
    if (modulo_.Abre(ok ? codigo : 0, noActivos->isChecked()) == 0) {
        MensajeAviso(QStringLiteral("No existe ningún resultado para la consulta especificada"), true);
        return false;
    }
    if (modulo_.Modelos().isEmpty()) {
        MensajeAviso(QStringLiteral("No existe ningún modelo de informe activo para el listado de vehículos."), true);
        return false;
    }
    TVelMultiprint impresora;
    // The printer is local and gets addresses inside modulo_, which outlives it.
    impresora.SetDataset(TDMVehiculosListados::kDataset, &modulo_.Listado());
    impresora.SetDataset(TDMVehiculosListados::kDatasetTarjetas, &modulo_.Tarjetas());
    return ImprimeListado(*sesion_, impresora, TDMVehiculosListados::kTipoInforme, 0, QString(), destino, fichero);
}

} // namespace masterdata
