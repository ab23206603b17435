#pragma once
// The trip list ("frmViajesPrincipal"): the company's trips the user may see, as trips or as
// lines, filtered by year, a date window of one kind, places, customer and carrier; row colours
// by valuation, invoicing and transport state; in-grid editing of some trip columns; delete,
// search, marks, and the copy, printing, listing and invoicing hooks.
#include <QDate>
#include <QHash>
#include <QList>
#include <functional>

class QDialog;

#include "trips/DModViajes.h"
#include "trips/OpcionesListaViajes.h"
#include "trips/ui/AccionesListaViajes.h"
#include "widgets/ListWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QWidget;
class TContextoSesion;

namespace widgets {
class FilterPanels;
class GridViewsBand;
class TVelEditComboButton;
}

namespace trips {

class TfrmViajesPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    TContextoSesion& Sesion() const { return *sesion_; }
    explicit TfrmViajesPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmViajesPrincipal() override;

    TDMViajes& Modulo() { return dm_; }
    // The filters as the bar shows them (step 2 of the refresh's guard aside).
    TFiltroViajes Filtro() const;
    // Binds the filters and re-reads the view on display keeping the focused row. False when the
    // company asks for a narrower query ("Debe utilizar una consulta de transportes más concreta.").
    bool RefrescarRejilla();
    // Opens the trip in the trip window (one at a time); nothing for a number below 1.
    void Modifica(int ano, int codigo);
    // The selected trips of the view on display, in selection order (the focused one when none).
    QList<TIdViajeLista> ViajesSeleccionados() const;
    // "Eliminar" over the selection.
    void Elimina();
    // With security on and a delete permission named by the company: another user logs in, the
    // permission is asked for that user, and the session's user comes back whatever the outcome.
    bool AutorizaEliminacion();
    // "Buscar": the search window; a trip chosen is focused (the date window widened when needed).
    void Buscar();
    // Focuses the trip in the view, reopening without the trip-date bounds when it is not shown.
    bool LocalizaViaje(int ano, int codigo);
    // "Enviar información": for each selected row, each visible column's title, ": ", its text and
    // a carriage return, three more after the row; the e-mail window opens with it.
    QString TextoInformacion() const;
    void EnviarInformacion();
    // The two marks over the selection.
    void MarcarComoFacturado();
    void MarcarConFacturaRecibida();
    // "Edición": in-place editing of the trip view; released, the edits are saved and committed.
    // False when the save failed (the edits stay pending and the mode stays on).
    bool EstableceEdicion(bool on);
    bool EnEdicion() const { return edicion_; }
    // "Detalle": the lines view (true) or the trip view.
    void EstableceDetalle(bool lineas);
    bool EnDetalle() const { return detalle_; }
    // The style the grid paints a record row with (the view on display).
    widgets::RowStyle EstiloFila(int fila) const;
    // Whether the economic columns of a record row show blank: another user's trip (neither its
    // user nor its shared user) while the margin is not visible to the user.
    bool OcultaEconomicos(int fila) const;
    bool MargenVisible() const { return margenVisible_; }
    // Called with a trip the trip window saved.
    void ViajeAceptado(int empresa, int ano, int codigo);
    // The search window in tests runs through this when set.
    std::function<int(QDialog&)> ejecuta;
    // The footer (count of orders and sums), put once the grid's first screen is painted: its
    // exact figures read every row.
    void PonPie();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    // Applies the security policies to the window (the economic columns of the view on display).
    void AplicaPoliticas();
    // The search buttons of the customer and carrier lookups: the chosen code goes into the
    // lookup and the list is read again. False when nothing was chosen.
    bool BuscaCliente();
    bool BuscaTransportista();
    // Field groups of the lines view: the trip's columns (merged over its lines, band "Viaje")
    // and the line's (band "Líneas").
    static QStringList CamposLineaDeLineas();
    // A trip-view filter whose equality conditions on the user's name also accept the shared
    // user's name. Throws EVelmora when the view lacks either column.
    widgets::GridFilter FiltroUsuario(widgets::GridFilter f) const;

    QComboBox* const anos;
    QCheckBox* const filtrarFecha;
    QComboBox* const tipoFecha;   // "Albarán", "Carga", "Entrega"
    QDateEdit* const desde;
    QDateEdit* const hasta;
    QCheckBox* const incluirSinFecha;
    QWidget* const panelLugares;
    widgets::TVelEditComboButton* const origenPais;
    QLineEdit* const origenProvincia;
    QLineEdit* const origenPoblacion;
    QLineEdit* const origenCodigoPostal;
    widgets::TVelEditComboButton* const destinoPais;
    QLineEdit* const destinoProvincia;
    QLineEdit* const destinoPoblacion;
    QLineEdit* const destinoCodigoPostal;
    QWidget* const panelTerceros;
    // "Vistas:": the kit's band of the user's named views of the trip view (hidden with nobody
    // logged in; loading and storing views only while the trip view is shown); its combo.
    widgets::GridViewsBand* panelVistas = nullptr;
    QComboBox* vistas = nullptr;
    widgets::TVelEditComboButton* const cliente;
    widgets::TVelEditComboButton* const transportista;
    // The five filter panels ("pnlAnos", "pnlFechas", "pnlVistas", "pnlLugares",
    // "pnlTerceros"), sized by the user and kept per user.
    widgets::FilterPanels* paneles = nullptr;

    QAction* const copiar;
    QAction* const edicion;
    QAction* const buscar;
    QAction* const imprimirViajes;
    QAction* const email;
    QAction* const listados;
    QAction* const facturar;
    QAction* const detalle;
    QAction* const marcarFacturado;
    QAction* const marcarFacturaRecibida;
    QAction* const volverFiltro;

    QDate FechaDesdePorDefecto() const { return desdeDefecto_; }
    QDate FechaHastaPorDefecto() const { return hastaDefecto_; }
    const TOpcionesListaViajes& Opciones() const { return opciones_; }

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override;
    void closeEvent(QCloseEvent* e) override;

private:
    void llenaAnos();
    void ponTitulos();
    void actualizaHooks();
    void imprime(const QList<int>& modelos, bool valenciaport, TDestinoImpresionViajes destino, bool refrescar);
    void ponFecha(const QDate& d);
    bool validaEstado(const QVariant& nuevo);
    // The lines view's bands and merged trip cells (none in the trip view).
    void ponBandas();
    // The countries' list of the places panel, the customers' and carriers' of the parties
    // panel: read and bound the first time their panel is shown (most companies hide them).
    void preparaLookupsLugares();
    void preparaLookupsTerceros();
    // Reads the list again when a lookup's code changed since the last read (or `siempre`).
    void lookupCambiado(widgets::TVelEditComboButton* b, bool siempre);
    QList<TIdViajeLista> seleccion(bool soloViajes) const;

    TContextoSesion* sesion_;
    TDMViajes dm_;
    TOpcionesListaViajes opciones_;
    QDate desdeDefecto_, hastaDefecto_;
    bool edicion_ = false;
    bool detalle_ = false;
    bool margenVisible_ = false;
    bool politicas_ = false;
    QList<QObject*> componentesViaje_;
    QList<QObject*> componentesLineas_;
    bool pie_ = false;
    db::RecordSet paises_;
    bool lookupsTerceros_ = false;
    QHash<widgets::TVelEditComboButton*, QString> valoresLookup_;
    // The states the grid's filter leaves out, read by the list's statement.
    QList<int> estadosOcultos_;
};

// Opens (or brings forward) the trip list of the session's company.
TfrmViajesPrincipal* AbreListaViajes(TContextoSesion& sesion);
// Registers "frmViajesPrincipal" and the options dialog "FrmViajesConfiguracion".
void InstalaVentanasListaViajes();

} // namespace trips
