#pragma once
// Vehicle repairs of the workshop: the list "Reparaciones" (which owns the repairs module while
// it is open), the repair window "Reparación" with its lines edited in the grid, printing with
// the repair template and invoicing of the selected repairs of one owner.
#include <QWidget>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "logistics/Reparaciones.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TContextoSesion;
class TVelMultiprint;

namespace widgets {
class TVelEditComboButton;
}

namespace logistics {

class TPanelLineasTaller;

// Puts the repairs of one owner on one issued invoice; without one installed, "Facturar" runs the
// issued-invoices module's repair invoicing.
using TFacturadorReparaciones = std::function<void(TContextoSesion& sesion, const QList<TIdReparacion>& reparaciones)>;
void InstalaFacturacionReparaciones(TFacturadorReparaciones facturador);

// "Reparación": one repair on the list's module; one window at a time.
class TfrmReparacion : public QWidget {
    Q_OBJECT
    // The rows of the owner, driver and workshop lookups, built before the controls.
    db::RecordSet propietarios_;
    db::RecordSet conductores_;
    db::RecordSet talleres_;

public:
    TfrmReparacion(TDmReparaciones& dm, TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmReparacion() override;

    TDmReparaciones& Modulo() { return *dm_; }

    bool Nuevo();
    bool Modificar(int ano, int codigo);
    bool Eliminar(int ano, int codigo);
    // "Aceptar": saves the repair and its lines and closes; false when not saved.
    bool Aceptar();
    void NuevaLinea();
    void EditarLinea();
    void EliminarLinea();
    bool AceptarLinea();
    void CancelarLinea();
    bool HayCambios() const;

    std::function<void(int ano, int codigo)> OnAceptado;

    QLabel* const codigo;
    QComboBox* const ano;
    QComboBox* const vehiculo;
    // Code box and list of the company's carriers.
    widgets::TVelEditComboButton* const propietario;
    QDateEdit* const fechaEntrada;
    QCheckBox* const conSalida;
    QDateEdit* const fechaSalida;
    QPlainTextEdit* const descripcion;
    QComboBox* const tipoReparacion;
    // Code box and list of the drivers offered, by full name.
    widgets::TVelEditComboButton* const conductor;
    QCheckBox* const verTodos;
    QComboBox* const tipoTaller;
    // Code box and list of the company's creditors.
    widgets::TVelEditComboButton* const taller;
    TPanelLineasTaller* const lineas;
    QLabel* const factura;
    QList<QLabel*> bases, tipos, ivas;
    QLabel* const total;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void muestra();
    void muestraListas();
    void muestraLineas();
    void muestraTotales();
    void leeCabecera();
    // The owner in the code box into the repair; the vehicle and driver lists follow.
    void aplicaPropietario();
    QString firma() const;

    TDmReparaciones* dm_;
    TContextoSesion* sesion_;
    QString inicial_;
    bool guardado_ = false;
    bool mostrando_ = false;
};

class TfrmReparacionesPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmReparacionesPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmReparacionesPrincipal() override;

    TDmReparaciones& Modulo() { return *dm_; }
    void RefrescarRejilla();
    // The selected repairs (the focused one when none is selected).
    QList<TIdReparacion> Seleccionadas() const;
    // Prints the selected repairs with that template (the first of kind 27 when below 1).
    void Imprimir(int modelo = 0);
    // Invoices the selected repairs when they are all of one owner.
    void Facturar();
    // The printer the list prints with (tests look at it).
    TVelMultiprint& Impresora() { return *impresora_; }

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override;

private:
    TfrmReparacion* abre(int ano, int codigo);

    TContextoSesion* sesion_;
    std::unique_ptr<TDmReparaciones> dm_;
    std::unique_ptr<TVelMultiprint> impresora_;
    db::RecordSet lista_;
};

TfrmReparacionesPrincipal* AbreReparaciones(TContextoSesion& sesion);

// Registers the workshop's list windows under the menu's component names.
void InstalaVentanasTaller();

} // namespace logistics
