#pragma once
// "Enlace contable de remesas": posts, one committed remittance at a time, the confirmed and
// unposted remittances charged in a date range, listing the failing ones in its memo.
#include <QDialog>
#include <memory>

#include "treasury/ContaRemesas.h"

class QDateEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TContextoSesion;
class TDisenoConta;

class TFrmContaRemesas : public QDialog {
    Q_OBJECT
public:
    explicit TFrmContaRemesas(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmContaRemesas() override;

    QDateEdit* desde = nullptr; // "Fecha cargo desde:"
    QDateEdit* hasta = nullptr; // "Fecha cargo hasta:"
    QPlainTextEdit* memo = nullptr;
    QProgressBar* progreso = nullptr;
    QPushButton* aceptar = nullptr;
    QPushButton* cancelar = nullptr;

private:
    void contabiliza();

    TContextoSesion& sesion_;
    std::unique_ptr<TDMContaRemesas> conta_;
    std::unique_ptr<TDisenoConta> diseno_;
};
