#pragma once
// The carriers listing dialog ("Listado de Transportistas") and the search of the carriers'
// e-mail addresses ("Buscar contactos de transportistas"), which the e-mail window offers
// (masterdata/ui/BuscadorCorreos.h).
#include <QPointer>
#include <memory>

#include "masterdata/TransportistasListados.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/DialogosTerceros.h"

namespace widgets {
class TVelEditComboButton;
}

namespace masterdata {

class TfrmTransportistaListado : public TfrmListadoTerceros {
    Q_OBJECT
public:
    // seleccionado: the carrier the lookup starts on (the list's current one); modulo: the
    // carriers module its search button searches with (one of its own when none).
    TfrmTransportistaListado(TContextoSesion& sesion, int seleccionado, TDMTransportistas* modulo = nullptr, QWidget* parent = nullptr);
    ~TfrmTransportistaListado() override;
    widgets::TVelEditComboButton* transportista;
    TDMTransportistasListados& Modulo() { return modulo_; }
    // The carrier search behind the lookup's button; the chosen carrier fills the lookup.
    void BuscaTransportista();

protected:
    int terceroElegido() const override;
    QString nombreTercero() const override;
    db::RecordSet& abreListado(FiltroListado filtro, int de, int a, int codigo, OrdenListado orden1, OrdenListado orden2) override;
    QString descripcion(FiltroListado filtro, int de, int a, const QString& nombre) const override;
    void datasets(TVelMultiprint& impresora, db::RecordSet& listado) const override;
    int tipoInforme() const override { return TDMTransportistasListados::kTipoInforme; }

private:
    TDMTransportistasListados modulo_;
    TDMTransportistas* transportistas_;
    std::unique_ptr<TDMTransportistas> propio_;
    db::RecordSet lista_;
};

class TfrmTransportistasContactosBusqueda : public TfrmBusquedaCorreos {
    Q_OBJECT
public:
    explicit TfrmTransportistasContactosBusqueda(TDMTransportistas& modulo, QWidget* parent = nullptr);
    // The chosen row: its carrier, its contact (0 for the carrier's own e-mail) and e-mail;
    // -1 until a row is chosen.
    int Transportista = -1;
    int Contacto = -1;
    QString Email;
    QComboBox* transportista; // preset by the caller; changing it searches at once

protected:
    bool busca(int propietario, const QString& email, const QString& nombre) override;
    db::RecordSet& resultado() override { return modulo_->BusquedaContactos(); }
    QStringList columnas() const override;
    void elegido(int fila) override;

private:
    TDMTransportistas* modulo_;
};

} // namespace masterdata
