#pragma once
// The packages of the logistics files ("Gestión logística") and the goods-in lines still in
// stock ("Bultos en Stock").
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "widgets/ListWindow.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QPushButton;
class QTabWidget;
class TContextoSesion;

namespace widgets {
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace logistics {

class TfrmLogistica;
class TfrmLogisticaBuscar;

class TfrmLogisticaPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmLogisticaPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmLogisticaPrincipal() override;
    // Reopens the packages with the entry-date filter.
    void RefrescarRejilla();
    // Reopens the daily summaries of the tab's customer and dates.
    void RefrescarRejillaResumen();
    // Rewrites the daily summaries of the tab's customer and dates, then shows them.
    void RecalcularResumenes();
    // Runs the search and focuses the package found.
    void Buscar();
    // Opens the listing dialog.
    void Listado();
    // The file window opened by "Nuevo" / "Modificar" (null when none is open).
    TfrmLogistica* VentanaFichero() const;

    // The search dialog's run, replaced by tests (shows it modally by default).
    std::function<int(TfrmLogisticaBuscar&)> ejecutaBusqueda;

    QTabWidget* const paginas;
    QCheckBox* const filtrarFecha;
    QDateEdit* const desde;
    QDateEdit* const hasta;
    widgets::TVelEditComboButton* const clienteResumen;
    QDateEdit* const resumenDesde;
    QDateEdit* const resumenHasta;
    QPushButton* const recalcular;
    widgets::GridView* const resumenes;
    QAction* const buscar;
    QAction* const listado;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void conectaFichero(TfrmLogistica* w);
    // The customer code typed on the summary tab; false (after telling) when not a number.
    bool clienteDelResumen(int& cliente);

    TContextoSesion* sesion_;
    db::RecordSet bultos_;
    db::RecordSet resumen_;
    std::unique_ptr<db::RecordSet> clientes_;
    std::unique_ptr<widgets::StoredGridLayouts> layoutsResumen_;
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
