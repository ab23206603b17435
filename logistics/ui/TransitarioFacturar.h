#pragma once
// The invoicing dialog of a forwarding file: kind of invoicing and the invoice's date.
#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QPushButton;

namespace logistics {

class TfrmTransitarioFacturar : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTransitarioFacturar(QWidget* parent = nullptr);
    QComboBox* const tipoFacturacion;   // 0 "Detallada", 1 "Sencilla"
    QDateEdit* const fecha;
    QPushButton *aceptar, *cancelar;
    // Taken on "Aceptar".
    QDate Fecha;
    int TipoFacturacion = 0;
};

} // namespace logistics
