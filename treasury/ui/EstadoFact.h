#pragma once
// "Estado de facturación": due dates of issued and received invoices in one grid, filtered by
// year, due-date range and counterparty, with cell editing of the due date, observations and
// bank, opening of the invoice, one collection or payment and a remittance for the selection.
#include <QVariantMap>
#include <functional>
#include <memory>

#include "treasury/EstadoFact.h"
#include "treasury/ui/CobCobroLote.h"
#include "widgets/ListWindow.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TContextoSesion;

namespace widgets {
class DateBox;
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
    QLineEdit* contraCodigo;    // other kinds: the code
    QCheckBox* agrupaNIF;       // "Agrupar NIF"
    QCheckBox* soloPendientes;  // "Sólo pdtes."
    QCheckBox* contados;        // "Contados"
    QAction* emitidas;
    QAction* recibidas;
    QAction* edicion;           // "Edición"
    QAction* cobro;             // "Cobro"
    QAction* remesa;            // "Remesa"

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

    TContextoSesion* sesion_;
    std::unique_ptr<TDMEstadoFact> dm_;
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
