#pragma once
// The batch posting windows of invoices: "Enlace contable de facturas" (issued) and "Enlace
// contable de facturas recibidas" (received). Each posts the pending invoices one committed
// invoice at a time and lists the failing ones in its memo.
#include <QDialog>
#include <memory>

#include "accounting/AsentarConta.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TContextoSesion;
class TDisenoConta;

class TFrmContaFacturas : public QDialog {
    Q_OBJECT
public:
    // recibidas: the received-invoice variant.
    TFrmContaFacturas(TContextoSesion& sesion, bool recibidas, QWidget* parent = nullptr);
    ~TFrmContaFacturas() override;

    // Controls (tests drive them).
    QComboBox* fechaAsiento = nullptr; // received only: "Fecha asiento:"
    QComboBox* fechaFiscal = nullptr;  // "Fecha fiscal/Periodo:" or "Fecha fiscal:"
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QLineEdit* ejercicio = nullptr;
    QComboBox* periodo = nullptr;
    QLineEdit* serieDesde = nullptr; // issued only
    QLineEdit* serieHasta = nullptr;
    QComboBox* emisor = nullptr;     // received only
    QCheckBox* soloSII = nullptr;
    QPlainTextEdit* memo = nullptr;
    QProgressBar* progreso = nullptr;
    QPushButton* aceptar = nullptr;
    QPushButton* cancelar = nullptr;

    // The period preselected on opening for a date: the previous month, "02" in January to March.
    static QString PeriodoInicial(const QDate& hoy);

private:
    void activaFechas();
    void contabiliza();
    bool esPeriodo() const;

    TContextoSesion& sesion_;
    bool recibidas_;
    std::unique_ptr<TDMConta> conta_;
    std::unique_ptr<TDisenoConta> diseno_;
};

// Opens either window modally from the main menu (kinds "FrmContaFacCli" and "FrmContaFacProv")
// and installs the posting of a saved issued invoice in the invoices data module.
void InstalaVentanasContaFacturas();
