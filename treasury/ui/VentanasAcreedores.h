#pragma once
// Creditor and supplier windows. Each class works in two modes: creditor (the base class) and
// supplier (the subclass, which only changes the mode): list, edit window, debit sub-account
// dialog and search. The copy dialog works on the module of the list that opens it; contacts,
// addresses and bank accounts use the third parties' shared dialogs.
#include <QDialog>
#include <QPointer>

#include "core/ModulosDatos.h"
#include "treasury/Acreedores.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/FichaTercero.h"

class QLabel;

namespace treasury {

class TFrmAcreedor : public masterdata::fichas::FichaTercero {
    Q_OBJECT
public:
    TFrmAcreedor(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmAcreedor() override;

    bool Nuevo();
    bool Modificar(int codigo);

    TDMAcreedores& Modulo() const { return *modulo_; }
    widgets::GridView* GridCuentas() const { return cuentas_; }
    QComboBox* banco;             // BANCOPREFERIDO among the record's own accounts
    QLabel* ibanPreferido;
    QLabel* swiftPreferido;
    QWidget* grupoCuentas;        // the debit sub-accounts with their buttons

    // The bank dialog on a new row (modal); true when accepted.
    bool NuevoBanco();

protected:
    TFrmAcreedor(TContextoSesion& sesion, bool esAcreedor, QWidget* parent);
    void saveRecord() override;
    void cancelRecord() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void trasCargar() override;

private:
    void construye();
    QDialog* dialogoBanco();
    void rellenaListas() override;

    bool esAcreedor_;
    TListaDM modulos_;
    TDMAcreedores* modulo_ = nullptr;
    widgets::GridView* cuentas_ = nullptr;
    db::RecordSet paises_, formasPago_, homologaciones_, tiposImpuesto_, bancosPropios_;
};

class TFrmProveedor : public TFrmAcreedor {
    Q_OBJECT
public:
    explicit TFrmProveedor(TContextoSesion& sesion, QWidget* parent = nullptr);
};

// "Subcuenta deudora": one row of the debit sub-accounts.
class TFrmAcreedorCuentaContable : public widgets::EditWindow {
    Q_OBJECT
public:
    TFrmAcreedorCuentaContable(TDMAcreedores& modulo, QWidget* parent = nullptr);
    QLineEdit* cuenta;

protected:
    void saveRecord() override;

private:
    TDMAcreedores* modulo_;
};

class TFrmAcreedoresBusqueda : public masterdata::TfrmBusquedaTercero {
    Q_OBJECT
public:
    TFrmAcreedoresBusqueda(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmAcreedoresBusqueda() override;

protected:
    TFrmAcreedoresBusqueda(TContextoSesion& sesion, bool esAcreedor, QWidget* parent);

private:
    TListaDM modulos_;
    TDMAcreedores* modulo_ = nullptr;
};

class TFrmProveedoresBusqueda : public TFrmAcreedoresBusqueda {
    Q_OBJECT
public:
    explicit TFrmProveedoresBusqueda(TContextoSesion& sesion, QWidget* parent = nullptr);
};

class TFrmAcreedoresCopiar : public QDialog {
    Q_OBJECT
public:
    TFrmAcreedoresCopiar(TContextoSesion& sesion, TDMAcreedores& modulo, const QList<int>& codigos, QWidget* parent = nullptr);
    QList<int> Codigos;
    QComboBox* empresa;
    void Iniciar();

private:
    TDMAcreedores* modulo_;
    db::RecordSet empresas_;
};

// The module is the company's creditor or supplier module, from its module list.
class TFrmAcreedorPrincipal : public masterdata::fichas::ListaFichas<TDMAcreedores, TFrmAcreedor> {
    Q_OBJECT
public:
    explicit TFrmAcreedorPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmAcreedorPrincipal() override;
    // The creditors listing dialog, modal, preset on the current row (creditor mode only; no
    // control of the window invokes it).
    void Listado();

protected:
    TFrmAcreedorPrincipal(TContextoSesion& sesion, bool esAcreedor, QWidget* parent);
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    TFrmAcreedor* nuevaFicha() const;
    bool esAcreedor_;
    TListaDM modulos_;
};

class TFrmProveedorPrincipal : public TFrmAcreedorPrincipal {
    Q_OBJECT
public:
    explicit TFrmProveedorPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
};

// Opens (or brings to the front) the list of the mode.
TFrmAcreedorPrincipal* AbreAcreedores(TContextoSesion& sesion, bool esAcreedor);
// Registers the creditor and supplier lists for the main window's menu.
void InstalaVentanasAcreedores();

} // namespace treasury
