#pragma once
// "Copia de facturas": how many copies of the invoices chosen in the list, into which company,
// on which date, for which customer and in which series.
#include <QDialog>
#include <QList>

#include "db/RecordSet.h"
#include "sales/CopiaFactura.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TContextoSesion;

namespace widgets {
class TVelEditComboButton;
}

namespace sales {

class TfrmFacturaOpcionesCopia : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFacturaOpcionesCopia(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturaOpcionesCopia() override;

    // The invoices to copy (of the current company); filled before CopiarFactura.
    QList<TIdFactura> Facturas;
    // Prepares the controls for Facturas.
    void CopiarFactura();
    // The options the controls describe.
    TOpcionesCopiaFactura Opciones() const;
    // Copies and closes; a refusal or an error is shown and the dialog stays open with nothing written.
    void RealizarCopias();
    // Lists the customers of the company in the company box.
    void RefrescarClientes();
    // The date box is enabled exactly when the source's date is not copied.
    void ActualizaFecha();

    // The copies made by the last RealizarCopias.
    QList<TFacturaCopiada> Copias;

    QSpinBox* seCopias;
    QLabel* lblCopia2;
    widgets::TVelEditComboButton* dbedtEmpresa;
    QDateEdit* edtFecha;
    QCheckBox* chkFecha;
    widgets::TVelEditComboButton* dbedtCliente;
    QLineEdit* edtSerie;
    QPlainTextEdit* aviso;
    QPushButton *btnAceptar, *btnCancelar;

private:
    TContextoSesion& sesion_;
    db::RecordSet empresas_, clientes_;
};

// Shows the copy dialog for the invoices; returns the copies made (none when cancelled).
QList<TFacturaCopiada> MuestraCopiaFacturas(TContextoSesion& sesion, const QList<TIdFactura>& facturas, QWidget* parent = nullptr);

} // namespace sales
