#pragma once
// The sub-account window "Subcuenta" of the accounting database: a new or a stored sub-account
// with its third party's data (from the invoicing database when the link is on), checked by the
// sub-accounts module's rules and saved in its own transaction; an edit writes only the fields
// the user changed.
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "ledgrid/DModSubcuentas.h"
#include "widgets/EditWindow.h"

class QComboBox;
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
    // Opens the window on the stored sub-account `codigo`; true when changes were saved. A
    // sub-account whose code no longer fits the breakdown level is refused (told to the user).
    static bool Modifica(TDMGeneral& general, const QString& codigo, QWidget* parent = nullptr);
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
    QComboBox* provincia = nullptr;
    QComboBox* utilidad = nullptr;
    QComboBox* tipoOperacion = nullptr;
    QComboBox* nivel1 = nullptr;

    // The code of the sub-account saved (empty until one is).
    const QString& CodigoGuardado() const { return guardado_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;

private:
    void codigoCambiado();
    void enlaceCambiado();
    void buscaEnlace();
    // The operation types offered: those whose flag of the current utility is set (all
    // without a utility); the type the record holds stays offered.
    void filtraTipos();
    RegistroSubcuenta leeRegistro();

    TDMGeneral& general_;
    std::unique_ptr<TDMSubcuentas> subcuentas_;
    db::RecordSet registro_;
    db::RecordSet provincias_, utilidades_, tipos_, niveles_;
    QString guardado_;
    struct TipoOperacion {
        QVariant codigo;
        QString nombre;
        QStringList marcas; // the utility codes whose flag is set
    };
    QList<TipoOperacion> todosTipos_;
    // The stored sub-account being edited: its code and values as read.
    bool editando_ = false;
    QString codigoOriginal_;
    QVariantMap original_;
};
