#pragma once
// The packages of the logistics files ("Gestión logística") and the goods-in lines still in
// stock ("Bultos en Stock").
#include "db/RecordSet.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QDateEdit;
class TContextoSesion;

namespace logistics {

class TfrmLogisticaPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmLogisticaPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    // Reopens the packages with the entry-date filter.
    void RefrescarRejilla();

    QCheckBox* const filtrarFecha;
    QDateEdit* const desde;
    QDateEdit* const hasta;

protected:
    void deleteRecord(const QVariantMap& key) override;

private:
    TContextoSesion* sesion_;
    db::RecordSet bultos_;
};

class TfrmLogisticaBultosEnStock : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmLogisticaBultosEnStock(TContextoSesion& sesion, QWidget* parent = nullptr);

private:
    TContextoSesion* sesion_;
    db::RecordSet lineas_;
};

TfrmLogisticaPrincipal* AbreLogistica(TContextoSesion& sesion);
TfrmLogisticaBultosEnStock* AbreBultosEnStock(TContextoSesion& sesion);

} // namespace logistics
