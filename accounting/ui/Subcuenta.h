#pragma once
// The sub-account window "Subcuenta" of the accounting database: a new sub-account with its
// third party's data (from the invoicing database when the link is on), checked by the
// sub-accounts module's rules and saved in its own transaction.
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "widgets/EditWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TDMGeneral;
class TDMSubcuentas;

class TFrmSubcuenta : public widgets::EditWindow {
    Q_OBJECT
public:
    // `general`: the accounting connection with its company and year selected.
    explicit TFrmSubcuenta(TDMGeneral& general, QWidget* parent = nullptr);
    ~TFrmSubcuenta() override;

    // Opens the window on a new sub-account whose code is `codigoInicial`; answers the code of
    // the saved sub-account, empty when the user cancels.
    static QString Nueva(TDMGeneral& general, const QString& codigoInicial, QWidget* parent = nullptr);
    // How Nueva shows the window (modally by default; tests drive it instead). Answers the
    // dialog's result.
    static void EstableceMuestra(std::function<int(TFrmSubcuenta&)> muestra);

    // Makes the seven link fields editable (at the start of an edit and after a code change).
    void RefrescaReadOnlyEnlace();

    db::RecordSet& Registro() { return registro_; }
    TDMSubcuentas& Subcuentas() { return *subcuentas_; }
    // Controls (tests drive them).
    QLineEdit* codigo = nullptr;
    QLineEdit* descripcion = nullptr;
    QLabel* cuentaNombre = nullptr;
    QLineEdit* codigoEnlace = nullptr;
    QPushButton* buscarEnlace = nullptr;
    QList<QLineEdit*> camposEnlace; // N.I.F./C.I.F., Domicilio, Población, Cód. postal, Provincia (text), Teléfono

    // The code of the sub-account saved (empty until one is).
    const QString& CodigoGuardado() const { return guardado_; }

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;

private:
    void codigoCambiado();
    void enlaceCambiado();
    void buscaEnlace();

    TDMGeneral& general_;
    std::unique_ptr<TDMSubcuentas> subcuentas_;
    db::RecordSet registro_;
    db::RecordSet provincias_, utilidades_, tipos_, niveles_;
    QString guardado_;
};
