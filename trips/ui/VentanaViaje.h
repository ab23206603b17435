#pragma once
// The trip edit window: header strip, the header frame of the trip's mode, lines, stops,
// incidents and expenses, observations and documents, the totals; and the dialogs of its
// child rows and the carrier rating.
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "trips/ComposicionLineas.h"
#include "trips/DModViajes.h"
#include "widgets/EditWindow.h"
#include "widgets/FieldTable.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QPushButton;
class QSlider;
class QSplitter;
class QTabWidget;
class TframeDocumentos;

namespace widgets {
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace masterdata {
class TDMConductores;
class TDMTransportistas;
}

namespace trips {

// Whether the customer side (Fac) or the carrier side (FacRec) of a trip may still change: a
// trip with a line not invoiced (or no line) / without received invoices, else the permission.
struct PermisosFacturado {
    bool fac = true;
    bool facRec = true;
};
bool PermisoCambioFacturado(const TContextoSesion& sesion);
// The trip's lines grid in a mode: the columns shown (field, title), the titles of every column the
// user may add, and the columns withdrawn for good. With loading and unloading per line the load
// type is hidden and the loading company's columns are named as such; without, the unloading
// company's are withdrawn; sender and consignee are withdrawn when the company does not enter
// them. The places frame (mode 6) keeps its columns as designed.
struct ColumnasLineas {
    QList<std::pair<QString, QString>> visibles;
    QList<std::pair<QString, QString>> titulos;
    QStringList retiradas;
};
ColumnasLineas ColumnasLineasViaje(const TAjustesEmpresa& empresa, int modo, const QString& tituloTipoIva);
void AplicaColumnasLineasViaje(widgets::GridView* g, const ColumnasLineas& columnas);
PermisosFacturado CalculaPermitirFac(TDMViajes& dm);

// An invoice chosen to relate to an incident: kind 1 issued, 2 received.
struct FacturaElegida {
    int ano = 0;
    QString serie;
    int numero = 0;
    int tipoEmisor = 0;
    int emisorCodigo = 0;
    QString emisorNombre;
    Currency base, total;
    // The received invoice's emitter kind ("Transportista", "Acreedor", "Proveedor").
    QString emisorTipo;
};
// The invoice searches of the incident dialog (installed by the sales and purchases windows);
// none leaves its button disabled.
using BuscaFacturaIncidencia = std::function<std::optional<FacturaElegida>(TContextoSesion&, QWidget* parent)>;
void InstalaBuscaFacturas(BuscaFacturaIncidencia emitidas, BuscaFacturaIncidencia recibidas);

// The header fields of one transport mode, bound through the window's binder. Modes 4 and 5
// share the frame of mode 3.
class TFrameViajeModo : public QWidget {
    Q_OBJECT
public:
    TFrameViajeModo(TDMViajes& dm, widgets::FieldBinder& campos, int modo, QWidget* parent);
    ~TFrameViajeModo() override;
    const int Modo;

    // Only disables: the customer side without PermitirFac, the carrier side without
    // PermitirFacRec, the common fields without either.
    void ControlPermitirCambioFacturado(bool permitirFac, bool permitirFacRec);
    // With both allowed: the several-carriers box enabled without groupage, the carrier side
    // enabled with neither several carriers nor groupage.
    void ControlTransportistasVarios(bool varios, bool grupaje, bool permitirFac, bool permitirFacRec);

    // The editors bound to a trip column (named after it); null when the mode has none.
    QWidget* Control(const QString& campo) const;
    QList<QWidget*> Controles(const QString& campo) const;
    // The caption of the column's editor in this mode, "" when it has none.
    QString Etiqueta(const QString& campo) const;

    widgets::TVelEditComboButton* cliente = nullptr;
    widgets::TVelEditComboButton* transportista = nullptr;
    widgets::TVelEditComboButton* conductor = nullptr;
    QLineEdit* referencia = nullptr;
    QLineEdit* contenedor = nullptr;
    QComboBox* movimiento = nullptr;
    // Typed plates (`VEHICULOMATRICULA`, `REMOLQUEMATRICULA`) and the vehicle and trailer lists
    // (`VEHICULOADMISIONCODIGO`, `REMOLQUE`); the company shows one of each pair.
    QLineEdit* vehiculoMatricula = nullptr;
    QLineEdit* remolqueMatricula = nullptr;
    widgets::TVelEditComboButton* vehiculo = nullptr;
    widgets::TVelEditComboButton* remolque = nullptr;
    QLineEdit* pobCarga = nullptr;
    QLineEdit* pobDescarga = nullptr;
    QLineEdit* mercancia = nullptr;
    QLineEdit* peso = nullptr;
    QLineEdit* origenEmpresa = nullptr;
    QLineEdit* destinoEmpresa = nullptr;
    // "Varios" (`TRANSPORTISTASVARIOS`), modes 2 to 7.
    QCheckBox* varios = nullptr;
    // Panels of the general cargo frame (modes 3 to 6).
    QWidget* panelMercancia = nullptr;
    QWidget* panelExtendido = nullptr;
    QWidget* panelKilometros = nullptr;
    QWidget* panelObservaciones = nullptr;
    // Where the window puts the stops grid (modes 6 and 8), else null.
    QWidget* zonaParadas = nullptr;
    // Mode 2: the delivery (false) or admission (true) details of the trip in a small window.
    void EntregueseAdmitase(bool admitase);
    // The frame's scroll box.
    QScrollArea* desplazable = nullptr;
    // Mode 2: the lines group below the other groups, shown while the scroll box is taller than
    // what those groups need (HeightLimiteValoracion); the window puts the lines there.
    QGroupBox* grupoValoracion = nullptr;
    int HeightLimiteValoracion = 0;
signals:
    void ValoracionVisible(bool visible);
public:

    // Record buttons beside customer, carrier and driver (mode 6 also sender and consignee).
    QPushButton* btnFichaCliente = nullptr;
    QPushButton* btnFichaTransportista = nullptr;
    QPushButton* btnFichaConductor = nullptr;
    // The customer window on the column's customer (modal in mode 6, else a window of its own;
    // an open one is brought forward); false when the column is empty or a window was open.
    bool AbreFichaCliente(const QString& campo = QStringLiteral("CODCLIENTE"));
    bool AbreFichaTransportista();
    bool AbreFichaConductor();
    // The lookups' search buttons: a code chosen goes into the column.
    bool BuscaCliente(const QString& campo = QStringLiteral("CODCLIENTE"));
    bool BuscaTransportista();
    bool BuscaConductor();
    // Mode 6: the trip's customer as loading (unloading) place, asking before overwriting one.
    bool CopiaClienteLugar(bool descarga);
    // Mode 6: a new loading/unloading company named as typed; its code, else 0.
    int NuevaEmpresaLugar(bool descarga);
    // Mode 6: a new customer as sender (consignee); false when cancelled.
    bool NuevoClienteLugar(bool descarga);

    std::function<int(QDialog&)> ejecuta;

protected:
    bool eventFilter(QObject* o, QEvent* ev) override;

private:
    void variosCambiado();
    void ajustaValoracion();
    QBoxLayout* columnas_ = nullptr;
    TDMViajes* dm_;
    widgets::FieldBinder* campos_;
    QMultiHash<QString, QWidget*> controles_;
    QHash<QString, QString> etiquetas_;
    QStringList bloqueoCliente_, bloqueoTransportista_, bloqueoComun_, ladoTransportista_;
    std::vector<std::unique_ptr<db::RecordSet>> listas_;
};

class TfrmViajes : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmViajes(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmViajes() override;

    // A new trip of the user's mode (or the given one); false when it could not be created.
    bool Nuevo(int modo = -1);
    // Opens a trip of the current company; false when it does not exist.
    bool Modifica(int ano, int codigo);
    // A new trip made from a received Valencia message, or an existing trip it is applied to:
    // the window keeps the message's ID and hands it back on acceptance (OnAceptadoMensaje).
    bool NuevoValenciaport(int id);
    bool Modifica(int ano, int codigo, int valenciaportId);
    // The editors show again what the module holds (after a mapper filled the trip).
    void RecargaCampos();
    // Drops the entry as cancelling does, without asking (a trip written at once goes too).
    void Descarta() { cancelRecord(); }

    // ---- Portic ----
    // A new trip as Nuevo makes it, for the received Portic message `porticId` (kept in
    // PorticID and handed to OnAceptado's caller); false when it could not be created.
    bool NuevoPortic(int porticId);

    // ---- port messages and EDI history ----
    // "Valenciaport": reopens the trip's received and sent Valencia messages.
    void RefrescaValenciaport();
    // "Enviar información": queues the trip's inland transport details; the new outbox row's
    // ID, 0 when nothing was sent.
    int EnviaValenciaport();
    // Unlinks the trip from Valencia after asking (received rows back to pending, sent rows
    // without trip, the trip's link columns cleared in the edited record); false when nothing
    // was done.
    bool DesenlazaValenciaport();
    // The text of the received Valencia row `fila` when it is an acknowledgement, else empty;
    // `rechazo` tells a rejection.
    QString TextoAcuseValenciaport(int fila, bool* rechazo = nullptr);
    // Double click on a received row: the acknowledgement's text as information (a rejection as
    // a warning); false for other kinds.
    bool MuestraAcuseValenciaport(int fila);
    // "Portic": reopens the trip's received Portic messages; unlinks the trip as for Valencia.
    void RefrescaPortic();
    bool DesenlazaPortic();
    // "Historial EDI": the received file of row `fila` of "Entradas" (interpreted and as
    // stored), the status file of row `fila` of "Salidas"; false when the file could not be read.
    bool MuestraEntradaEDI(int fila);
    bool MuestraSalidaEDI(int fila);
    // "Nuevo envío": the status sending window on this trip, modal through `ejecuta`.
    void NuevoEnvioEDI();
    QWidget* PaginaValenciaport() const { return vpPagina_; }
    QWidget* PaginaPortic() const { return ptPagina_; }
    QWidget* PaginaEDI() const { return ediPagina_; }
    QLabel* vpDocumento;
    QLabel* vpEstado;
    QPushButton* btnVpEnviar;
    QPushButton* btnVpRefrescar;
    QPushButton* btnVpDesenlazar;
    widgets::GridView* gridVpRecibido;
    widgets::GridView* gridVpEnviado;
    QSplitter* vpSeparador;
    QLabel* ptDocumento;
    QLabel* ptEstado;
    QPushButton* btnPtRefrescar;
    QPushButton* btnPtDesenlazar;
    widgets::GridView* gridPtRecibido;
    widgets::GridView* gridEDIEntradas;
    widgets::GridView* gridEDISalidas;
    QTabWidget* ediPaginas;
    QPlainTextEdit* ediInterpretado;
    QPlainTextEdit* ediOriginal;
    QPlainTextEdit* ediSalida;
    // The trip's EDI identifiers (origin, destination, sender, receiver, message ID), each
    // enabled by a double click on its label.
    QList<QLabel*> ediEtiquetas;
    QList<QLineEdit*> ediIdentificadores;
    QPushButton* btnNuevoEnvio;

    TDMViajes& Modulo() { return dm_; }
    TFrameViajeModo* Frame() const { return frame_; }
    QTabWidget* Paginas() const { return paginas_; }
    TframeDocumentos* Documentos() const { return documentos_; }
    widgets::GridView* GridLineas() const { return lineas_; }
    widgets::GridView* GridParadas() const { return paradas_; }
    widgets::GridView* GridIncidencias() const { return incidencias_; }
    widgets::GridView* GridGastos() const { return gastos_; }
    widgets::GridView* GridRegistro() const { return registro_; }

    // "Registro": the trip's audit log, of the two dates when "Filtrar fecha de" is ticked.
    void RefrescaRegistro();
    // Exports the log grid, proposing "Log-Viaje-<year>-<number>".
    bool ExportaRegistro();
    QCheckBox* filtrarFecha;
    QDateEdit* registroDesde;
    QDateEdit* registroHasta;
    QPushButton* btnRefrescarRegistro;
    QPushButton* btnExportarRegistro;

    // The buttons' work; each dialog runs modally through `ejecuta` (tests answer it).
    bool AnadirLinea();
    bool ModificarLinea();
    bool EliminarLinea();
    bool AnadirParada();
    bool ModificarParada();
    bool EliminarParada();
    bool AnadirIncidencia();
    bool ModificarIncidencia();
    bool EliminarIncidencia();
    bool AnadirGasto();
    bool ModificarGasto();
    bool EliminarGasto();
    // "Nueva" of the loading (unloading) place: a new company named as typed; its code, else 0.
    int NuevaEmpresaCarga(bool descarga);
    std::function<int(QDialog&)> ejecuta;

    QLabel* codigo;
    // "Transporte" page (mode 8): the places, and below them "Conceptos" (the lines) and the stops.
    QPushButton* nuevaOrigen;
    QPushButton* nuevaDestino;
    QCheckBox* verSoloCliente;
    QTabWidget* paginasTransporte = nullptr;
    QLineEdit* codigoEdicion;
    QComboBox* ano;
    QDateEdit* fecha;
    QComboBox* estado;
    // "Usuarios:" (per-user and per-branch trip visibility only): the owner as a combo box when
    // the company lets it change, else as text, and the user the trip is shared with.
    QLabel* etiquetaUsuarios;
    QComboBox* usuario;
    QLabel* usuarioNombre;
    QComboBox* usuarioCompartido;
    QDateEdit* verificacion;
    QCheckBox* docDevuelta;
    QDateEdit* devolucionDocumentacion;
    QList<QPlainTextEdit*> observaciones;
    QLineEdit* descuento;
    QLineEdit* seguroPorcentaje;
    QLineEdit* seguroMinimo;
    QLineEdit* re;
    QLineEdit* irpf;
    QList<QLineEdit*> incrementosCliente, incrementosTransportista;
    // The two special-increment types (`INCREMENTOESPECIALnTIPO`).
    QList<QComboBox*> tiposIncremento;
    // Read-only totals of the panel, each named after its trip column (BASE1, IVA1, RE1, ...).
    QLineEdit* total;
    QLineEdit* beneficio;
    // Total tax, named after the trip's tax type.
    QLabel* etiquetaImpuesto;
    QLineEdit* totalImpuesto;
    // The received invoices, hinted with the supplier's own numbers, and the key.
    QLineEdit* facturasRecibidas;
    QLineEdit* clave;
    // The caption of a totals-panel column, empty when the panel does not show it.
    QString EtiquetaTotales(const QString& campo) const { return etiquetasTotales_.value(campo); }
    // Names the tax labels and the lines' rate column after the trip's tax type (else the
    // company's).
    void RefrescaEtiquetasImpuesto();
    // Called after a save with the trip's company, year and number.
    std::function<void(int empresa, int ano, int codigo)> OnAceptado;
    int ValenciaportID = -1, PorticID = -1;
    // Called after a save, after OnAceptado, with the port-message IDs the window was opened for
    // (-1 when none) and the trip's company, year and number.
    std::function<void(int valenciaportId, int porticId, int empresa, int ano, int codigo)> OnAceptadoMensaje;

public slots:
    void reject() override;
    void done(int r) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void cancelRecord() override;

private:
    void eligeFrameModo();
    void cargado();
    void preparaPuerto();
    void preparaTransporte();
    void muestraTransporte();
    void cargaPuerto();
    void abreCola(db::RecordSet& r);
    void ajustaColumnas(widgets::GridView* g);
    void limpiaEnlace(const QStringList& campos);
    void guardaPuerto();
    void bloqueaCamposFacturado();
    void refrescaTotales();
    // The editors and the lookups into the trip record, before a dialog of the trip reads it.
    void storeAll();
    void marcaObservaciones();
    void preparaDocumentos();
    void cambiaClave();
    void cambiaClaveIncidencias(const QString& anoAntes, const QString& codigoAntes);
    bool validaEstadoCalidad(const QVariant& nuevo);
    int corre(QDialog& d);
    QWidget* panelRejilla(widgets::GridView* g, const QString& nombre, std::function<void()> nuevo,
                          std::function<void()> modifica, std::function<void()> elimina);

    TContextoSesion* sesion_;
    TDMViajes dm_;
    TFrameViajeModo* frame_ = nullptr;
    QTabWidget* paginas_;
    QWidget* general_;
    QWidget* trayecto_;
    QWidget* transporte_;
    QWidget* incidenciasGastos_;
    QWidget* observacionesPagina_;
    QWidget* panelParadas_;
    QWidget* panelLineas_ = nullptr;
    TframeDocumentos* documentos_ = nullptr;
    widgets::GridView* lineas_;
    widgets::GridView* paradas_;
    widgets::GridView* incidencias_;
    widgets::GridView* gastos_;
    widgets::GridView* registro_;
    QWidget* registroPagina_;
    QWidget* vpPagina_ = nullptr;
    QWidget* ptPagina_ = nullptr;
    QWidget* ediPagina_ = nullptr;
    // An unlink not yet saved: the queues are read through the trip's transaction.
    bool colaEnTransaccion_ = false;
    // The user moved the splitter between the Valencia lists.
    bool vpMovido_ = false;
    db::RecordSet estados_, usuarios_, tiposImpuesto_, incrementos_, provincias_;
    QWidget* conceptos_ = nullptr;
    QHash<QString, QString> etiquetasTotales_;
    QHash<QString, QLabel*> etiquetasSumas_;
    QList<QLabel*> cabecerasTramos_;
    QList<QLineEdit*> cifras_;
    QString campoImpuesto_ = QStringLiteral("IVATOTAL");
    QString tituloTipoIva_ = QStringLiteral("% IVA");
    std::unique_ptr<widgets::StoredGridLayouts> capas_;
    bool nuevo_ = false;
    bool guardando_ = false;
    bool ganchoImpuesto_ = false;
};

// The line, stop, incident and expense dialogs over the module's current child row (in insert
// or edit, as the caller put it).
class TfrmViajeLinea : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmViajeLinea(TDMViajes& dm, QWidget* parent = nullptr);
    ~TfrmViajeLinea() override;
    // The editors of the line's columns, declared as one table (caption, field, editor kind) in
    // groups of one scrolling body; the places frame adds the loading and unloading company's own.
    static QList<widgets::FieldSpec> CamposLineaViaje(const QStringList& tiposCarga, const QStringList& unidades,
                                                      const QList<QWidget*>& propios, const QList<db::RecordSet*>& listas);
    // The caption and editor of a column (or of a button or panel by its name); empty / null
    // when the dialog has none.
    QString Etiqueta(const QString& campo) const;
    QWidget* Control(const QString& campo) const;
    widgets::FieldTable& Tabla() const { return *tabla_; }
    QScrollArea* desplazable;
    QPlainTextEdit* concepto;
    QComboBox* tipoTarifa;
    QLineEdit* cantidad;
    QLineEdit* precio;
    QCheckBox* unitario;
    QLineEdit* descuento;
    QLineEdit* tipoIva;
    QLineEdit* totalImporte;
    QLineEdit* precioTransportista;
    // The line's own carrier and plates (trips with several carriers only).
    widgets::TVelEditComboButton* transportista;
    QLineEdit* vehiculoMatricula;
    QLineEdit* remolqueMatricula;
    // The line's own driver (trips with several carriers only) and the driver's price.
    widgets::TVelEditComboButton* conductor;
    QLineEdit* precioConductor;
    QPushButton* btnComponerConcepto;
    QPushButton* btnBuscarDistancia;
    QPushButton* btnTarifaTransportista;
    QPushButton* btnTarifaConductor;
    // Customer's and carrier's exchange rates and totals in the invoicing currency (shown only
    // when it is used).
    QWidget* pnlDivisa;
    QLineEdit* cambioDivisa;
    QLineEdit* cambioDivisaTransportista;
    QLineEdit* totalDivisa;
    QLineEdit* totalTransportistaDivisa;
    QLabel* simboloDivisa;
    QLabel* simboloDivisaTransportista;
    // Runs the tariff pickers and the searches (modal by default).
    std::function<int(QDialog&)> ejecuta;
    // Chooses among the port distances found while composing the line (the distance window by
    // default).
    ElegirDistancia elegirDistancia;

    // The concept and kilometres from the loading and unloading data; the quantity gets the focus.
    bool ComponerConcepto();
    // A line in "Km": the distance window's distance as its quantity.
    bool BuscaDistancia();
    // The price of the carrier (the line's own on trips with several carriers, else the trip's)
    // or of the driver from their tariffs; the price becomes manual.
    bool TarifaTransportista();
    bool TarifaConductor();
    // The carrier or driver search; a chosen code goes into the line.
    bool BuscaTransportista();
    bool BuscaConductor();
    // The editors an invoiced trip locks: the customer's valuation, the carrier's and driver's.
    static QStringList CamposCliente();
    static QStringList CamposValoracionTransportista();
    static QStringList CamposValoracionConductor();
    static QStringList CamposTransportistaLinea();
protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
private:
    void catalogo(db::RecordSet& r, const QString& sql);
    TDMViajes* dm_;
    std::unique_ptr<widgets::FieldTable> tabla_;
    db::RecordSet tiposConcepto_, tiposImpuesto_, tiposVehiculo_, incrementos_;
    std::unique_ptr<masterdata::TDMTransportistas> busquedaTransportistas_;
    std::unique_ptr<masterdata::TDMConductores> busquedaConductores_;
};

class TfrmViajeParada : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmViajeParada(TDMViajes& dm, QWidget* parent = nullptr);
    // "Almacén:" over the company's warehouses, with its postcode and town shown.
    widgets::TVelEditComboButton* almacen;
    QLineEdit* codPostal;
    QLineEdit* localidad;
    QDateTimeEdit* fechaEstimada;
    QPlainTextEdit* nota;
protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
private:
    db::RecordSet almacenes_;
};

class TfrmViajeIncidencia : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmViajeIncidencia(TContextoSesion& sesion, TDMViajes& dm, QWidget* parent = nullptr);
    QDateTimeEdit* fechaHora;
    // "Tipo:" over the company's incident types.
    QComboBox* tipo;
    QCheckBox* resuelta;
    QPlainTextEdit* concepto;
    QLineEdit* importe;
    QLineEdit* importeTransportista;
    QCheckBox* repercutirCliente;
    QCheckBox* repercutirTransportista;
    QPlainTextEdit* observaciones;
    // Carrier, plates and driver of the incident (trips with several carriers only).
    widgets::TVelEditComboButton* transportista;
    QLineEdit* vehiculoMatricula;
    QLineEdit* remolqueMatricula;
    widgets::TVelEditComboButton* conductor;
    widgets::GridView* facturas;
    QPushButton* emitida;
    QPushButton* recibida;
    QPushButton* desenlazar;
    TframeDocumentos* documentos;
    // Relates an invoice (kind 1 issued, 2 received); false, with a warning, when it already is.
    bool RelacionaFactura(int tipo, const FacturaElegida& f);
    bool DesenlazaFactura();
protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
private:
    TContextoSesion* sesion_;
    TDMViajes* dm_;
    db::RecordSet tipos_;
};

class TfrmViajeGasto : public widgets::EditWindow {
    Q_OBJECT
public:
    TfrmViajeGasto(TDMViajes& dm, QWidget* parent = nullptr);
    QDateTimeEdit* fechaHora;
    // "Tipo:" over the company's expense types.
    QComboBox* tipo;
    QLineEdit* concepto;
    QLineEdit* cantidad;
    QLineEdit* precio;
    QLineEdit* importe;
    QLineEdit* tipoIva;
    QCheckBox* suplido;
    QPlainTextEdit* observaciones;
    // Plates and driver of the expense (trips with several carriers only).
    QLineEdit* vehiculoMatricula;
    QLineEdit* remolqueMatricula;
    widgets::TVelEditComboButton* conductor;
protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
private:
    void recalculaImporte();
    TDMViajes* dm_;
    db::RecordSet tipos_;
};

// The carrier rating of the trip's row; it writes the row and decides nothing.
class TFrmViajeCalidad : public QDialog {
    Q_OBJECT
public:
    TFrmViajeCalidad(db::RecordSet& viaje, QWidget* parent = nullptr);
    bool Muestra();
    QSlider* valoracion;
    QLabel* valor;
    QPushButton* eliminar;
    QPushButton* aceptar;
    QPushButton* cancelar;
private:
    void muestraValor();
    db::RecordSet* viaje_;
};

// The expense's amount: quantity × price rounded half away from zero to `decimales`.
Currency ImporteGasto(const Currency& cantidad, const Currency& precio, int decimales);

// Opens the trip window (codigo 0: a new trip), or brings the open one forward.
TfrmViajes* AbreViaje(QWidget* parent, int ano, int codigo);

// True while the open trip window holds a trip being entered or changed.
bool ViajeEnEdicion();
// Registers "frmViaje" (a new trip) for the main window's menu.
void InstalaVentanaViaje();

} // namespace trips
