#pragma once
// Loading and unloading companies: the edit window (also on a caller's transaction, modal for
// the customer and trip windows), the address dialog, the address search and the list window.
#include <QDialog>
#include <functional>
#include <memory>

#include "masterdata/EmpCargaDescarga.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class TContextoSesion;

namespace db {
class Transaction;
}

namespace masterdata {

// The address dialog "Empresa de carga/descarga" over a module's pending addresses.
class TfrmEmpCargaDescargaDirecciones : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmEmpCargaDescargaDirecciones(TDMEmpCargaDescarga& modulo, QWidget* parent = nullptr);
    // A new address; the dialog is run by `muestra` (modal by default). True when accepted.
    bool Nueva(const std::function<int(QDialog&)>& muestra = {});
    // The current address in edit; "No existe ninguna dirección con ese código." without one.
    bool Modificar(const std::function<int(QDialog&)>& muestra = {});

private:
    TDMEmpCargaDescarga* modulo_;
};

// The edit window "Empresa de carga/descarga", object name "frmEmpCargaDescarga".
class TfrmEmpCargaDescarga : public widgets::EditWindow {
    Q_OBJECT
public:
    // `transaccion`: the caller's, in which the company is then written (null: its own).
    TfrmEmpCargaDescarga(TContextoSesion& sesion, db::Transaction* transaccion = nullptr, QWidget* parent = nullptr);
    ~TfrmEmpCargaDescarga() override;

    TDMEmpCargaDescarga& Modulo() { return *modulo_; }
    // A new company with `nombre` when given. Modal: the saved company's code, else 0 (run by
    // `muestra` when set); not modal: shown as a child of the main window, 0.
    int Nuevo(bool modal, const QString& nombre = QString());
    // That company in edit; false (after telling) when there is none. Modal: true when saved.
    bool Modificar(int codigo, bool modal);
    bool Selecciona(int codigo) { return modulo_->Selecciona(codigo); }
    // Deletes an address (0: every one) and the company when none is left; false after telling.
    bool Eliminar(int codigo, int direccion);
    QString GetNombre() const;
    QString ResNombre;

    void NuevaDireccion();
    void ModificaDireccion();
    void EliminaDireccion();

    // How modal runs happen (tests replace them).
    std::function<int(QDialog&)> muestra;
    std::function<int(QDialog&)> muestraDireccion;

    QLineEdit* nombre = nullptr;
    QLineEdit* razonSocial = nullptr;
    widgets::GridView* const direcciones;

protected:
    void saveRecord() override;
    void cancelRecord() override;

private:
    int corre();

    std::unique_ptr<TDMEmpCargaDescarga> modulo_;
};

// "Búsqueda de empresa de carga/descarga": an address found by text.
class TfrmEmpCargaDescargaBusqueda : public QDialog {
    Q_OBJECT
public:
    TfrmEmpCargaDescargaBusqueda(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmEmpCargaDescargaBusqueda() override;

    void Buscar();
    // Takes the row shown at `fila` and closes with OK.
    void Elige(int fila);
    int CodEmpresa = 0;
    int CodDelegacion = 0;

    QComboBox* const criterio;
    QLineEdit* const texto;
    QPushButton* const buscar;
    widgets::GridView* const rejilla;

private:
    std::unique_ptr<TDMEmpCargaDescarga> modulo_;
};

// "Empresas de carga/descarga": companies or addresses, object name "frmEmpCargaDescargaPrincipal".
class TfrmEmpCargaDescargaPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmEmpCargaDescargaPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmEmpCargaDescargaPrincipal() override;

    TDMEmpCargaDescarga& Modulo() { return *modulo_; }
    bool VistaDirecciones() const { return direccionesVista_; }
    void MuestraVista(bool direcciones);
    void Buscar();

    QAction* const verEmpresas;
    QAction* const verDirecciones;
    QAction* const buscar;

    // How the modal windows are run (tests replace them).
    std::function<int(QDialog&)> muestra;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    void preparaColumnas();

    TContextoSesion* sesion_;
    std::unique_ptr<TDMEmpCargaDescarga> modulo_;
    bool direccionesVista_ = false;
};

// Opens (or brings to the front) the list window.
TfrmEmpCargaDescargaPrincipal* AbreEmpCargaDescarga(TContextoSesion& sesion);
// Installs the list window's opener for the main menu.
void InstalaVentanasEmpCargaDescarga();

} // namespace masterdata
