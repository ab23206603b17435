#pragma once
// "Enlace contable de movimientos de tesorería": posts the unposted treasury movements whose
// entry date falls in a range, one committed movement at a time, and lists the failing ones in
// its memo.
#include <QDialog>
#include <memory>

#include "accounting/AsentarConta.h"

class QDateEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TContextoSesion;
class TDisenoConta;

class TFrmContaCobros : public QDialog {
    Q_OBJECT
public:
    explicit TFrmContaCobros(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmContaCobros() override;

    // Controls (tests drive them).
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QPlainTextEdit* memo = nullptr;
    QProgressBar* progreso = nullptr;
    QPushButton* aceptar = nullptr;
    QPushButton* cancelar = nullptr;

private:
    void contabiliza();

    TContextoSesion& sesion_;
    std::unique_ptr<TDMConta> conta_;
    std::unique_ptr<TDisenoConta> diseno_;
};

// Opens the window modally from the main menu (Tesorería › "Asentar movimientos", kind
// "FrmContaCobros") and installs the posting of one movement in the movement window's module.
void InstalaVentanaContaCobros();
