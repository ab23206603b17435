#pragma once
// "Importación desde Ormel Tessar Office™": the invoices of a date range brought from the outside
// office program's database, with the run's progress and its observations.
#include <QDialog>
#include <memory>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TContextoSesion;

namespace sales {

class TDMImportarOrmel;

class TFrmImportarOrmel : public QDialog {
    Q_OBJECT
public:
    // Connects to the outside database at once; without a connection "&Aceptar" is disabled.
    explicit TFrmImportarOrmel(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmImportarOrmel() override;

    QDateEdit* const fechaDesde;
    QDateEdit* const fechaHasta;
    QLabel* const detalle;
    QProgressBar* const progreso;
    QPlainTextEdit* const observaciones;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

    // Runs the import of the range; true when it was committed.
    bool Importar();

private:
    TContextoSesion* sesion_;
    std::unique_ptr<TDMImportarOrmel> ormel_;
};

// Registers "FrmImportarOrmel" (menu "Ventas", item "Importar desde Ormel Tessar Office™"): the
// window shown modally.
void InstalaVentanaImportacionOrmel();

} // namespace sales
