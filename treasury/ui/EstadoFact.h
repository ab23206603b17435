#pragma once
// "Estado de facturación": due dates of issued and received invoices in one grid, filtered by
// year, due-date range and counterparty, with cell editing of the due date, observations and
// bank, opening of the invoice, one collection or payment and a remittance for the selection.
#include <QVariantMap>
#include <functional>
#include <memory>

#include "output/ImpresionModelo.h"
#include "treasury/EstadoFact.h"
#include "treasury/ui/CobCobroLote.h"
#include "widgets/ListWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class TContextoSesion;
struct TEstilosPrincipal;

namespace widgets {
class DateBox;
class TVelEditComboButton;
struct RowStyle;
}

namespace treasury {

class TFrmEstadoFact : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TFrmEstadoFact(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmEstadoFact() override;

    TDMEstadoFact& DM() { return *dm_; }

    QComboBox* anos;            // "Año fact. mín."
    widgets::DateBox* desde;    // "Vto. desde"
    widgets::DateBox* hasta;    // "hasta"
    QComboBox* contraTipo;      // "Contraparte"
    QComboBox* contrapartes;    // kind "Todos": every counterparty (value "kind|code")
    widgets::TVelEditComboButton* contraCodigo; // other kinds: code, name and search button
    QCheckBox* agrupaNIF;       // "Agrupar NIF"
    QCheckBox* soloPendientes;  // "Sólo pdtes."
    QCheckBox* contados;        // "Contados"
    QAction* emitidas;
    QAction* recibidas;
    QAction* edicion;           // "Edición"
    QAction* cobro;             // "Cobro"
    QAction* remesa;            // "Remesa"
    QAction* listado;           // "Listado": by due date; its menu also "Ordenado como en la rejilla"
    QAction* listadoVencimiento; // "Ordenado por vencimiento"
    QAction* listadoRejilla;    // "Ordenado como en la rejilla"

    // Shows a search window modally (the kind's search of the code box); tests replace it.
    std::function<bool(QDialog&)> muestraBusqueda;
    // The search button of the code box: the kind's search window; its code (above 0) is taken.
    void BuscaContraparte();

    // The report of the rows shown: by due date and counterparty name, or in the grid's order;
    // the company's model of kind 5 to the destination asked for. False when nothing was printed
    // (the reason has been told).
    bool Listado(bool porVencimiento, PedidoImpresion pedido = {});
    // The filter described in words, as the report shows it.
    QString TextoFiltro() const;

    // How a cell is painted (colours of the list; group rows take none).
    static widgets::RowStyle EstiloCelda(const TEstilosPrincipal& estilos, const db::RecordSet& r, int fila,
                                         const QString& campo, bool soloPendientes, const QDate& hoy);
    // The visible columns as designed, in their order.
    static const QStringList& ColumnasVisibles();

    // Reads the list again with the filters shown (ends the editing first).
    void RefrescaEstado();
    // Ends the editing mode: posts the row in edit and commits.
    void TerminaEdicion();
    // The selected due dates, in the grid's order.
    QList<TVencimientoCobro> Seleccionados() const;
    // The counterparty list of the "Todos" drop-down read again.
    void RefrescaContrapartes();
    void Cobro();
    void Remesa();
    // The year chosen: the due-date range follows it.
    void AplicaAno();

protected:
    void editRecord(const QVariantMap& key) override;
    void printList() override;
    void exportList() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TFiltroEstadoFact filtro() const;
    void tipoElegido();
    void sumaSeleccion();
    void refrescaYEnfoca(const QVariant& clave);

    void abreContrapartesTipo();

    TContextoSesion* sesion_;
    std::unique_ptr<TDMEstadoFact> dm_;
    db::RecordSet contrapartesTipo_;
    bool creado_ = false;
    bool refrescando_ = false;
};

// How an invoice of the list is opened: issued (recibida false) or received, by key. The issued
// one defaults to the invoice window; the received one does nothing until installed.
using TAbreFacturaEstado = std::function<QWidget*(TContextoSesion&, bool recibida, int ano, const QString& serie, int numero)>;
void InstalaAperturaFacturaEstado(TAbreFacturaEstado abre);

// Opens (or brings to the front) the window.
TFrmEstadoFact* AbreEstadoFact(TContextoSesion& sesion);
// Registers "frmEstadoFact" for the main menu ("Tesorería" → "Estado de facturación") over the
// main module's session, or the session given.
void InstalaVentanaEstadoFact(std::function<TContextoSesion*()> sesion = {});

} // namespace treasury
