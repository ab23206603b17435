#pragma once
// "Exportación a Contasol": customers and the invoices of a date range written as the three
// spreadsheets the Contasol accounting program imports.
#include <QDialog>
#include <QVariant>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TContextoSesion;

namespace sales {

class TfrmFacturasContasol : public QDialog {
    Q_OBJECT
public:
    // `ano`: the invoice list's year; null when it shows every year.
    TfrmFacturasContasol(TContextoSesion& sesion, const QVariant& ano, QWidget* parent = nullptr);

    QDateEdit* const fechaDesde;
    QDateEdit* const fechaHasta;
    QComboBox* const formato;
    QLineEdit* const ruta;
    QPushButton* const elegirRuta;
    QPushButton* const comenzar;

    // Runs the export; true when the three files were written (the dialog is then accepted).
    bool Comenzar();

private:
    void eligeRuta();
    TContextoSesion* sesion_;
    QVariant ano_;
};

// Shows the dialog modally over `parent` for the list's year (null: every year).
void AbreExportacionContasol(TContextoSesion& sesion, const QVariant& ano, QWidget* parent);

} // namespace sales
