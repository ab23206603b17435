#pragma once
// The service catalogue: the service edit window and the list "Servicios".
#include <memory>

#include "core/DModCatalogo.h"
#include "db/RecordSet.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class TContextoSesion;
class QLineEdit;
namespace widgets {
class TVelEditComboButton;
}

namespace sales {

DescripcionCatalogo DescripcionServicios();

class TfrmServicio : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmServicio(TDModCatalogo& modulo, db::RecordSet& tipos, QWidget* parent = nullptr);
    QLineEdit* codigo;
    QLineEdit* nombre;
    QLineEdit* descripcion;
    widgets::TVelEditComboButton* tipo;  // code, description and the list search

    // Shows the service read only ("Aceptar" closes, nothing is saved); closes at once when it
    // does not exist.
    void Consultar(int id);

protected:
    bool handleSaveError(const db::Error& e) override;
    void saveRecord() override;
};

class TfrmServiciosPrincipal : public widgets::CatalogueListWindow {
    Q_OBJECT
public:
    explicit TfrmServiciosPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmServiciosPrincipal() override;
    TDModCatalogo& Modulo() { return *modulo_; }

protected:
    void consultRecord(const QVariantMap& key) override;

private:
    TfrmServiciosPrincipal(TContextoSesion& sesion, std::unique_ptr<TDModCatalogo> modulo, QWidget* parent);
    std::unique_ptr<TDModCatalogo> modulo_;
    db::RecordSet tipos_;
};

// Opens the list (one at a time, "frmServiciosPrincipal").
TfrmServiciosPrincipal* AbreServicios(TContextoSesion& sesion);
// Installs the opener "frmServiciosPrincipal" for the main menu.
void InstalaVentanasServicios();

} // namespace sales
