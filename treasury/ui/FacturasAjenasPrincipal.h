#pragma once
// "Facturas recibidas y gastos": the list of the company's received invoices and expenses of one
// year or of all years, over the received-invoice data module's list. The invoice window and the
// actions of other windows (copy, printing, listings, remittance) are reached through hooks the
// program installs.
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "widgets/ListWindow.h"
#include "widgets/RowEditing.h"

class QComboBox;
class TContextoSesion;
class TDMFacturasAjenas;
struct TEstilosPrincipal;

namespace treasury {

class TfrmFacturaAjenaBusqueda;
class TfrmFacturasAjenasPrincipal;

// What the list asks of the received-invoice window and of the other windows; a hook not
// installed leaves its button out. Keys are maps of ANO, SERIE and NUMERO.
struct TAccionesFacturasAjenas {
    std::function<QWidget*()> nuevaFactura, nuevoGasto;
    std::function<QWidget*(const QVariantMap& clave)> modificar;
    // Deletes the invoices in order with one hidden invoice window, each in its own transaction
    // with its own messages.
    std::function<void(const QList<QVariantMap>& claves)> eliminar;
    // The open received-invoice window, if any.
    std::function<QWidget*()> ventanaAbierta;
    std::function<void(TfrmFacturasAjenasPrincipal& lista)> copiar, imprimir, otrosFormatos, listados, email, remesar;
};
void InstalaAccionesFacturasAjenas(TAccionesFacturasAjenas acciones);

// Texts of coded columns: SII state 0 "Correcto", 1 "Aceptado con errores", 2 "Incorrecto";
// incidents 0 "Sin incidencias", 1 "Incidencias resueltas", 2 "Incidencias pendientes".
class TDelegadoCodigos : public QStyledItemDelegate {
public:
    TDelegadoCodigos(QStringList textos, QObject* parent) : QStyledItemDelegate(parent), textos_(std::move(textos)) {}
    QString displayText(const QVariant& value, const QLocale& locale) const override;

private:
    QStringList textos_;
};

class TfrmFacturasAjenasPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmFacturasAjenasPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmFacturasAjenasPrincipal() override;

    TDMFacturasAjenas& Modulo() { return *dm_; }

    QComboBox* const anos;
    QAction* facturas = nullptr;   // check buttons, both pressed at start
    QAction* gastos = nullptr;
    QAction* nuevaFactura = nullptr;   // "Nuevo" drop-down
    QAction* nuevoGasto = nullptr;
    QAction* copiar = nullptr;
    QAction* edicion = nullptr;   // "Edición": the list's cells edited in place
    QAction* buscar = nullptr;
    QAction* imprimirFacturas = nullptr;   // drop-down: "Formato por defecto", "Otros formatos"
    QAction* listados = nullptr;
    QAction* email = nullptr;
    QAction* pago = nullptr;
    QAction* remesar = nullptr;
    QAction* sii = nullptr;

    // Turns the in-place editing on or off; leaving it writes the changed cells. False when the
    // mode stays as it was (a write that failed, told to the user, keeps the edits).
    bool EstableceEdicion(bool on);
    bool Editando() const;

    // The list of the year chosen with the kinds pressed, keeping the focused invoice.
    void RefrescaGrid();
    // After a movement or remittance window saved: the list read again, on the invoice of `clave`
    // (a map of ANO, SERIE and NUMERO) or else on the invoice it stood on.
    void RefrescaPosiciona(const QVariant& clave);
    // Keys of the selected invoices in selection order (the focused one when none is selected).
    QList<QVariantMap> FacturasSeleccionadas() const;
    // Focuses that invoice, listing all years when it is not in the year shown; warns when it
    // cannot be found.
    bool Reposiciona(const QVariantMap& clave);
    void Buscar();
    // One payment movement for the pending due dates of the selected invoices.
    void Pagar();
    // Reports the selected invoices to the SII, one by one.
    void InformarSII();
    // Shown modally by "Buscar"; tests replace it.
    std::function<bool(TfrmFacturaAjenaBusqueda&)> muestraBusqueda;
    // Row look by payment state with the main window's styles.
    static widgets::RowStyle EstiloFila(const TEstilosPrincipal& estilos, const db::RecordSet& r, int fila, const QDate& hoy);

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override;
    void printList() override;
    void exportList() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool sinEdicion();
    void llenaAnos();
    void abre();
    bool facturaAbierta() const;
    void sigue(QWidget* ventana);
    TContextoSesion* sesion_;
    std::unique_ptr<TDMFacturasAjenas> dm_;
    widgets::ListEditMode* edicionLista_ = nullptr;
};

// "frmFacturasAjenasPrincipal".
QString NombreVentanaFacturasAjenasPrincipal();
TfrmFacturasAjenasPrincipal* AbreFacturasAjenasPrincipal(TContextoSesion& sesion);
// Registers "frmFacturasAjenasPrincipal" for the main menu (Compras › "Facturas recibidas y gastos").
void InstalaVentanaFacturasAjenas();

} // namespace treasury
