#pragma once
// The treasury movement lists: "Movimientos de tesorería" (by due year and direction) and
// "Cartera" (the portfolio on a date). Both open the movement window through AperturaCobro.h.
#include <QVariant>
#include <memory>

#include "core/ModulosDatos.h"
#include "treasury/CobroListas.h"
#include "widgets/ListWindow.h"

class QAction;
class QComboBox;
class QDateEdit;
class TContextoSesion;

namespace treasury {

class TFrmCobPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TFrmCobPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmCobPrincipal() override;

    TDMCobPrincipal& Modulo() const { return *modulo_; }
    QAction* cobros;    // toggles, both down at start
    QAction* pagos;
    QComboBox* anos = nullptr;           // movements list: "Años:"
    QDateEdit* fechaCartera = nullptr;   // portfolio: "Fecha de cartera:"
    QAction* listado = nullptr;          // portfolio: the listing

    // Reads the rows again with the filters shown.
    void AplicaFiltros();
    // The codes of the selected rows, in the grid's order.
    QList<int> CodigosSeleccionados() const;
    // Portfolio listing: the rows the grid shows, in its order, as the listing's dataset "Cartera".
    std::unique_ptr<db::RecordSet> DatosCartera() const;
    // Prints the listing with the company's portfolio listing model; false when there is none.
    bool ImprimeCartera();

protected:
    TFrmCobPrincipal(TContextoSesion& sesion, bool cartera, QWidget* parent);
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    void printList() override;

private:
    bool ventanaAbierta() const;
    std::function<void(const QVariant&)> refrescar();
    void eliminaCodigos(const QList<int>& codigos, bool confirmar);
    void configuraRejilla();

    TContextoSesion* sesion_;
    bool cartera_;
    TListaDM modulos_;
    TDMCobPrincipal* modulo_ = nullptr;
};

class TFrmCarteraPrincipal : public TFrmCobPrincipal {
    Q_OBJECT
public:
    explicit TFrmCarteraPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
};

// Open (or bring to the front) the lists.
TFrmCobPrincipal* AbreMovimientosTesoreria(TContextoSesion& sesion);
TFrmCarteraPrincipal* AbreCartera(TContextoSesion& sesion);
// Registers the openers under the menu's component names "FrmCobPrincipal" and
// "FrmCarteraPrincipal", and the instruments' "FrmMedioPagoPrincipal".
void InstalaVentanasCobros();

} // namespace treasury
