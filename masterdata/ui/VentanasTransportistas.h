#pragma once
// Carrier windows: the list ("frmTransportistasPrincipal"), the carrier edit window
// ("frmTransportista") with its contacts, addresses, bank accounts and vehicles, the search
// and the copy to another company.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>
#include <vector>

#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "masterdata/ui/FichaTercero.h"
#include "masterdata/Transportistas.h"

class QLabel;
class QTableWidget;

namespace masterdata {

class TfrmTransportista : public fichas::FichaTercero {
    Q_OBJECT
public:
    TfrmTransportista(TContextoSesion& sesion, TDMTransportistas& modulo, QWidget* parent = nullptr);
    ~TfrmTransportista() override;

    bool Nuevo();
    bool Modifica(int codigo);
    bool Consulta(int codigo);

    TDMTransportistas& Modulo() const { return *modulo_; }
    QLabel* usuario = nullptr;               // the creating user, under security
    QComboBox* usuarioCompartido = nullptr;  // USUARIOCOMPARTIDO, under security
    QPushButton* nuevoVehiculo;
    QPushButton* modificarVehiculo;
    QPushButton* eliminarVehiculo;
    // The carrier's plates, seven per row; the chosen one's vehicle code (0: none).
    QStringList Matriculas() const;
    int VehiculoElegido() const;
    bool SeleccionaVehiculo(int codigo);
    // Asks and deletes the chosen vehicle through the installed vehicle window.
    void EliminaVehiculo();
    static constexpr int kMatriculasPorFila = 7;
    QComboBox* homologacion;
    // The preferred account's IBAN and SWIFT, read-only.
    QLineEdit* ibanPreferido;
    QLineEdit* swiftPreferido;
    QList<QCheckBox*> avisos;   // certificate, insurance, homologation, transport card
    QList<QCheckBox*> bloqueos; // their block flags

    // The bank dialog on a new row (modal); true when accepted.
    bool NuevoBanco();
    int NuevoContactoDialogo();

protected:
    void saveRecord() override;
    void cancelRecord() override;
    void antesDeCargar() override;

private:
    void rellenaListas() override;
    QDialog* dialogoBanco();
    void actualizaBloqueos();
    void aplicaPermisos();
    void abreVehiculo(bool nuevo);
    void muestraMatriculas();
    // The read-only e-mail and phone of the chosen contacts, IBAN and SWIFT of the chosen account.
    void muestraDetalles();
    std::vector<fichas::DetalleContacto> detallesContacto_;

    TDMTransportistas* modulo_;
    QPointer<TDMTransportistas> moduloVivo_; // the module may go first
    QTableWidget* matriculas_;
    QList<QComboBox*> listasContactos_;
    QComboBox* bancoPreferido_;
    QWidget* paginaTarifas_;
    db::RecordSet paises_, formasPago_, usuarios_, homologaciones_, tiposImpuesto_;
};

// The address dialog ("Dirección") over the carrier's address list.
class TfrmTransportistaDireccion : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmTransportistaDireccion(db::RecordSet& direcciones, QWidget* parent = nullptr);

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
};

class TfrmTransportistasBusqueda : public TfrmBusquedaTercero {
    Q_OBJECT
public:
    explicit TfrmTransportistasBusqueda(TDMTransportistas& modulo, QWidget* parent = nullptr);
};

class TfrmTransportistasOpcionesCopiarTransportistas : public QDialog {
    Q_OBJECT
public:
    TfrmTransportistasOpcionesCopiarTransportistas(TContextoSesion& sesion, TDMTransportistas& modulo, QWidget* parent = nullptr);
    QList<int> Transportistas;
    void CopiarTransportista();
    void Iniciar();
    QComboBox* empresa;
    QCheckBox* conductores;
    QCheckBox* vehiculos;
    QCheckBox* tarifas;

private:
    TDMTransportistas* modulo_;
    class QLabel* texto_;
    db::RecordSet empresas_;
};

class TfrmTransportistasPrincipal : public fichas::ListaFichas<TDMTransportistas, TfrmTransportista> {
    Q_OBJECT
public:
    explicit TfrmTransportistasPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void consultRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
};

// Opens (or brings to the front) the carriers list.
TfrmTransportistasPrincipal* AbreTransportistas(TContextoSesion& sesion);
// Registers the carriers list for the main window's menu.
void InstalaVentanasTransportistas();

} // namespace masterdata
