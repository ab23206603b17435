#pragma once
// The groupage list "Grupajes": groupages by year and date with their carrier side and totals,
// new, open, delete, print the groupage sheets and the delivery notes of their trips.
#include <QPointer>
#include <memory>

#include "trips/DModGrupajes.h"
#include "trips/IdViaje.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class TContextoSesion;

namespace trips {

class TfrmGrupaje;

class TfrmGrupajesPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmGrupajesPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmGrupajesPrincipal() override;
    TDMGrupajes& Modulo() { return dm_; }

    QCheckBox *filtrarFecha, *incluirSinFecha;
    QDateEdit *desde, *hasta;
    QComboBox* anos;
    QAction *imprimirGrupaje, *imprimirAlbaranes;

    // Binds the filters and re-reads the list keeping the focused row.
    void RefrescarRejilla();
    // Opens a groupage in the edit window (nothing when one is open: it comes to the front).
    void Modifica(int ano, int codigo);
    // The groupages printed: the selected rows, else the focused one.
    QList<QPair<int, int>> Seleccionados() const;
    // The groupage sheets of the selected groupages.
    void ImprimirGrupajes();
    // The delivery notes of the trips of the selected groupages (one per leg).
    void ImprimirAlbaranes();
    // The trips those delivery notes are printed for: one per leg, in leg order.
    TViajesId ViajesAlbaranes();

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override;
    // The grid to .xlsx, starting in the company's starting folder.
    void exportList() override;

private:
    void abre(TfrmGrupaje* w);
    TContextoSesion* sesion_;
    TDMGrupajes dm_;
};

// Opens (or brings to the front) the groupage list.
TfrmGrupajesPrincipal* AbreGrupajes(TContextoSesion& sesion);
// Opens a new groupage edit window with the legs of these trips (year, number), in order; an
// open groupage window comes to the front instead. The callback runs after each save.
TfrmGrupaje* NuevoGrupajeConViajes(TContextoSesion& sesion, const QList<QPair<int, int>>& viajes,
                                   std::function<void()> alAceptar = {});

// Registers "frmGrupajesPrincipal" (menu Transportes, "Grupajes") and the trip list's "Grupaje".
void InstalaVentanasGrupajes();

} // namespace trips
