#pragma once
// Subscription windows: the edit window (header and service lines), the list "Suscripciones"
// and the renewal management "Suscripciones" (Gestión).
#include <QVariantMap>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "sales/SuscripcionesDatos.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class TContextoSesion;
class QDateEdit;
class QPushButton;
class QAction;

namespace widgets {
class GridView;
class TVelEditComboButton;
}
namespace masterdata {
class TfrmClienteBusqueda;
}

namespace sales {

// Modal: created by the caller, which frees it afterwards.
class TfrmSuscripcion : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmSuscripcion(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmSuscripcion() override;

    // A new subscription (its number taken now, stored on OK). True when accepted; Clave then
    // holds (company, id).
    bool Nuevo();
    bool Modificar(int id);
    // Shows the subscription read only ("Aceptar" closes, nothing is saved); closes at once when
    // it does not exist.
    void Consultar(int id);
    // Asks and deletes; false when the user answers No.
    bool Eliminar(int id);

    QVariantMap Clave;
    TdmSuscripcion& Modulo() { return *dm_; }

    // Line editing inside the grid.
    void ActivaEdicionLineas(bool nueva);
    void DesactivaEdicionLineas(bool aceptar);
    bool EditandoLineas() const { return editandoLineas_; }

    widgets::GridView* lineas = nullptr;
    widgets::TVelEditComboButton* cliente = nullptr;       // code, name and the customer search
    widgets::TVelEditComboButton* periodicidad = nullptr;  // code, description and the list search
    // Shows the customer search modally; tests replace it.
    std::function<bool(masterdata::TfrmClienteBusqueda&)> muestraBusquedaCliente;
    void BuscaCliente();
    QPushButton *nueva, *editar, *eliminarLinea, *aceptarLinea, *cancelarLinea;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void cancelRecord() override;
    void reject() override;

private:
    bool ejecuta();
    TContextoSesion* sesion_;
    std::unique_ptr<TdmSuscripcion> dm_;
    bool editandoLineas_ = false;
};

class TfrmSuscripcionesPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmSuscripcionesPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    void consultRecord(const QVariantMap& key) override;

private:
    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

class TfrmSuscripcionesGestion : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmSuscripcionesGestion(TContextoSesion& sesion, QWidget* parent = nullptr);

    QDateEdit* edtFecha;
    QAction* renovar;
    QAction* fusionar;
    // Re-reads the list for the date, keeping the focused row.
    void RefrescaSuscripcionesPendientes();
    // The ids of the selected rows, in the grid's order.
    QList<int> Seleccionadas() const;
    void Renovar();
    void Fusionar();

protected:
    void editRecord(const QVariantMap& key) override;

private:
    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

TfrmSuscripcionesPrincipal* AbreSuscripciones(TContextoSesion& sesion);
TfrmSuscripcionesGestion* AbreSuscripcionesGestion(TContextoSesion& sesion);
// Installs the openers "frmSuscripcionesPrincipal" and "frmSuscripcionesGestion".
void InstalaVentanasSuscripciones();

} // namespace sales
