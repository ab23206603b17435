#pragma once
// The customer windows: the customer with its contact, bank-account and address dialogs, the
// credit risk window, the list with its search, listing and copy dialogs.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ClienteRiesgo.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "masterdata/ui/FichaTercero.h"
#include "output/VelMultiprint.h"
#include "widgets/StoredGridLayouts.h"

class QComboBox;
class QDateEdit;

class QLabel;

namespace masterdata {

// What fills the customer window's "Tarifas" page (the customer's tariff tab); without one the
// page stays empty.
using PaginaTarifasCliente = std::function<QWidget*(TContextoSesion& sesion, TDMClientes& modulo, QWidget* parent)>;
void InstalaPaginaTarifasCliente(PaginaTarifasCliente pagina);

// What the "Empresas de carga/descarga" page does with the loading companies' windows: create
// one on the customers transaction (its code, or 0), edit one, choose an existing one (its
// code, or 0). A missing function leaves its button disabled.
struct AccionesEmpresasCarga {
    std::function<int(TContextoSesion&, TDMClientes&, QWidget* parent)> nueva;
    std::function<void(TContextoSesion&, TDMClientes&, int codigo, QWidget* parent)> modifica;
    std::function<int(TContextoSesion&, QWidget* parent)> busca;
};
void InstalaAccionesEmpresasCarga(AccionesEmpresasCarga acciones);

class TfrmClienteContacto : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmClienteContacto(TDMClientes& modulo, QWidget* parent = nullptr);
    // Any contacts list of the same columns (the carriers' too).
    explicit TfrmClienteContacto(db::RecordSet& contactos, QWidget* parent = nullptr);
    QLineEdit* nombre;
    QLineEdit* email;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
};

class TfrmClienteBancos : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmClienteBancos(TDMClientes& modulo, QWidget* parent = nullptr);
    // Any bank-account list kept in step by `iban` (the carriers' too).
    TfrmClienteBancos(db::RecordSet& bancos, SincronizaIban& iban, QWidget* parent = nullptr);
    QList<QLineEdit*> ccc;    // entity, office, check digits, account number
    QList<QLineEdit*> grupos; // IBAN1 .. IBAN9
    QPushButton* copiar;
    // The customer's direct-debit mandate (customers' accounts only; null for the carriers').
    QLineEdit* mandatoReferencia = nullptr;
    QDateEdit* mandatoFirma = nullptr;
    QComboBox* mandatoSecuencia = nullptr;
    // An account without IBAN is refused ("Debe indicar el IBAN obligatoriamente."): the
    // creditors' and suppliers' accounts, which their payments need.
    bool IbanObligatorio = false;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;

private:
    void anadeMandato();
    bool recargando_ = false;
    db::RecordSet* bancos_;
    SincronizaIban* iban_;
};

class TfrmClienteDireccion : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmClienteDireccion(TDMClientes& modulo, QWidget* parent = nullptr);
    QCheckBox* envioFacturas;

protected:
    void saveRecord() override;

private:
    TDMClientes* modulo_;
};

class TfrmCliente : public fichas::FichaTercero {
    Q_OBJECT
public:
    // Works on the given module (the list's), else on one of its own.
    explicit TfrmCliente(TContextoSesion& sesion, TDMClientes* modulo = nullptr, QWidget* parent = nullptr);
    ~TfrmCliente() override;

    bool NuevoCliente(bool modal);
    bool ModificaCliente(int codigo, bool modal);
    void ConsultaCliente(int codigo);
    // The customer's code after a modal OK, else -1.
    int ResCodigo = -1;

    TDMClientes& Modulo() const { return *modulo_; }
    widgets::GridView* GridEmpresasCarga() const { return empresasCarga_; }

    QComboBox* claseIva;
    // Under security only: the owning user's name and the user the customer is shared with.
    QLabel* propietario = nullptr;
    QComboBox* usuarioCompartido = nullptr;
    QLineEdit* tipoIva;
    QCheckBox* avisoRiesgo;
    QCheckBox* avisoRiesgoBloquear;
    QCheckBox* avisoCertificado;
    QCheckBox* avisoCertificadoBloquear;
    QComboBox* contactoPrincipal;
    QComboBox* tipoImpuesto;
    // The "Tarifas" page: the customer's preferred method (with its insurance and weight/volume
    // factor beside it).
    QComboBox* tipoTarifa = nullptr;
    // The preferred account's IBAN and SWIFT, read-only.
    QLineEdit* ibanPreferido;
    QLineEdit* swiftPreferido;
    QPushButton* riesgo;
    // The risk window: in the work area when this window is there, else modal.
    void MuestraRiesgo();

    // The contact dialog on a new row (modal); the new contact's number, or 0.
    int NuevoContacto();
    void EliminaContacto();
    // Links the loading company to the customer (pending until it is saved).
    void EnlazaEmpresaCarga(int codigo);

protected:
    void saveRecord() override;
    void cancelRecord() override;
    void antesDeCargar() override;
    void trasIniciar() override;

private:
    void rellenaListas() override;
    void actualizaBloqueos();
    // The read-only e-mail and phone of the chosen contacts, IBAN and SWIFT of the chosen account.
    void muestraDetalles();
    bool modal_ = false;
    std::vector<fichas::DetalleContacto> detallesContacto_;
    void guardaSiNuevo();

    std::unique_ptr<TDMClientes> propio_;
    TDMClientes* modulo_;
    // The "Tarifas" page: the customer's tariffs, built once the customer is known.
    QWidget* paginaTarifas_ = nullptr;
    widgets::StoredGridLayouts layouts_;
    widgets::GridView* empresasCarga_;
    QList<QComboBox*> listasContactos_;
    QComboBox* bancoPreferido_;
    db::RecordSet paises_, formasPago_, grupos_, cuentas_, usuarios_, tiposImpuesto_;
};

class TFrmClienteRiesgo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmClienteRiesgo(TContextoSesion& sesion, QWidget* parent = nullptr);
    void Consultar(int cliente, bool mdi);
    TDMClienteRiesgo& Modulo() { return modulo_; }
    QLabel* riesgoVivo;
    widgets::GridView* viajes;
    widgets::GridView* facturas;
    widgets::GridView* recibidas;

private:
    TContextoSesion* sesion_;
    TDMClienteRiesgo modulo_;
    QLabel* cliente_;
};

class TfrmClienteBusqueda : public TfrmBusquedaTercero {
    Q_OBJECT
public:
    TfrmClienteBusqueda(TDMClientes& modulo, QWidget* parent = nullptr);
    QLineEdit* busqueda;
    widgets::GridView* grid;
};

class TfrmClientesContactosBusqueda : public TfrmBusquedaCorreos {
    Q_OBJECT
public:
    TfrmClientesContactosBusqueda(TDMClientes& modulo, QWidget* parent = nullptr);
    int Codigo = -1;
    int NumContacto = -1;
    QString Email;
    QComboBox* cliente;  // preset by the caller; changing it searches at once

protected:
    bool busca(int propietario, const QString& email, const QString& nombre) override;
    db::RecordSet& resultado() override { return modulo_->BusquedaContactos(); }
    QStringList columnas() const override;
    void elegido(int fila) override;

private:
    TDMClientes* modulo_;
};

class TfrmClientesListado : public TfrmListadoTerceros {
    Q_OBJECT
public:
    TfrmClientesListado(TContextoSesion& sesion, int clienteSeleccionado, QWidget* parent = nullptr);
    QComboBox* cliente;
    TDMClientesListados& Modulo() { return modulo_; }

protected:
    int terceroElegido() const override;
    QString nombreTercero() const override;
    db::RecordSet& abreListado(FiltroListado filtro, int de, int a, int codigo, OrdenListado orden1, OrdenListado orden2) override;
    QString descripcion(FiltroListado filtro, int de, int a, const QString& nombre) const override;
    void datasets(TVelMultiprint& impresora, db::RecordSet& listado) const override;
    int tipoInforme() const override { return 6; }

private:
    TDMClientesListados modulo_;
    db::RecordSet clientes_, modelos_;
};

class TfrmClientesOpcionCopia : public QDialog {
    Q_OBJECT
public:
    TfrmClientesOpcionCopia(TDMClientes& modulo, QWidget* parent = nullptr);
    QList<int> Clientes;
    void Prepara();
    void Iniciar();
    QLabel* texto;
    QComboBox* empresa;
    QCheckBox* copiarTarifas;

private:
    TDMClientes* modulo_;
    db::RecordSet empresas_;
};

class TfrmClientePrincipal : public fichas::ListaFichas<TDMClientes, TfrmCliente> {
    Q_OBJECT
public:
    explicit TfrmClientePrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    QAction* riesgo;
    QAction* listado;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void consultRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    void colorea();
};

// Opens (or brings to the front) the customers list, "frmClientePrincipal".
TfrmClientePrincipal* AbreClientes(TContextoSesion& sesion);
// Registers the customers list for the main window's menu.
void InstalaVentanasClientes();

} // namespace masterdata
