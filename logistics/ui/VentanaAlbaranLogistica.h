#pragma once
// The goods-in and goods-out note windows with their line dialogs, the pending-packages picker
// of goods-out notes and the listing dialogs of both kinds.
#include <QDialog>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "logistics/Albaranes.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class QToolButton;
class TContextoSesion;
class TframeDocumentos;

namespace db { class Transaction; }
namespace widgets {
class GridView;
class StoredGridLayouts;
}

namespace logistics {

// Shows a dialog modally; true when it was accepted. Tests replace it to drive the dialog.
using TMuestraModal = std::function<bool(QDialog&)>;
TMuestraModal MuestraModalPorDefecto();

// Line dialog of both kinds: "Albarán entrada bulto" / "Albarán salida bulto". It edits a copy
// of the line and puts it in the note on "&Aceptar".
class TfrmLogisticaAlbaranLinea : public QDialog {
    Q_OBJECT
public:
    TfrmLogisticaAlbaranLinea(TDMLogisticaAlbaranes& dm, QWidget* parent = nullptr);

    void Nueva();
    void Modificar(int indice);
    // Whether the editors differ from the line as it was opened.
    bool HayCambios() const;
    // The warehouse search of the warehouse box.
    void BuscaAlmacen();
    // Shows the warehouse search; tests replace it to drive the search.
    std::function<bool(QDialog&)> muestraBusqueda;

    QLineEdit* const refCliente;
    QLineEdit* const albCliente;
    QPlainTextEdit* const descripcion;
    QLineEdit* const cantidad;
    QLineEdit* importe = nullptr;
    QLineEdit* peso = nullptr;
    QLineEdit* formato = nullptr;
    QLineEdit* volumen = nullptr;
    QSpinBox* almacen = nullptr;
    // Opens the warehouse search; a warehouse picked goes into the box.
    QToolButton* almacenBuscar = nullptr;
    QLineEdit* sector = nullptr;
    QLineEdit* calle = nullptr;
    QLineEdit* estanteria = nullptr;
    QLineEdit* fila = nullptr;
    QComboBox* modo = nullptr;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

public slots:
    void accept() override;
    void reject() override;

private:
    void muestra();
    bool lee(TLineaAlbaranLogistica& l) const;

    TDMLogisticaAlbaranes& dm_;
    TLineaAlbaranLogistica linea_;
    int indice_ = -1;
};

// Pending-packages picker of a goods-out note ("Entradas en stock"): the goods-in lines of the
// note's customer still in stock; "&Añadir" puts the selected ones in the note.
class TfrmLogisticaAlbaranSalidaBultosPendientes : public QDialog {
    Q_OBJECT
public:
    TfrmLogisticaAlbaranSalidaBultosPendientes(TDMLogisticaAlbaranes& dm, QWidget* parent = nullptr);
    ~TfrmLogisticaAlbaranSalidaBultosPendientes() override;

    // Lists the pending lines of that customer, of any date.
    void IniciaFiltro(int cliente);
    // "Consultar": the pending lines of the filter's customer ("Todos": every customer) and,
    // when ticked, of the entry dates between the two days.
    void Consultar();
    void SeleccionaTodos();
    // Adds the selected lines, in selection order, and closes.
    void Anadir();

    const QList<TLineaEnStock>& Lineas() const { return lineas_; }
    // The lines in stock (layout saved per user; "Volver a configuración por defecto").
    widgets::GridView* const rejilla;
    QPushButton* const anadir;
    QPushButton* const selTodos;
    QPushButton* const terminar;
    QLabel* const anadiendo;
    QSpinBox* const filtroCliente;
    QCheckBox* const filtroFechas;
    QDateEdit* const filtroDesde;
    QDateEdit* const filtroHasta;
    QPushButton* const consultar;

protected:
    void done(int r) override;

private:
    TDMLogisticaAlbaranes& dm_;
    QList<TLineaEnStock> lineas_;
    db::RecordSet filas_;
    std::unique_ptr<widgets::StoredGridLayouts> layouts_;
};

// The note window of a kind: "Logistica albarán entrada" / "Logistica albarán salida".
class TfrmLogisticaAlbaran : public QWidget {
    Q_OBJECT
public:
    TfrmLogisticaAlbaran(TipoAlbaran tipo, TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmLogisticaAlbaran() override;

    TipoAlbaran Tipo() const { return tipo_; }
    TDMLogisticaAlbaranes& Modulo() { return *dm_; }

    // A new note (stored at once when the company creates records at once); false when creating
    // failed (told). The window is not shown here.
    bool Nuevo();
    // Opens that note of the company; false (told) when it does not exist.
    bool Modifica(int ano, const QString& serie, int codigo);
    // Deletes that note with its lines; false (told) when refused or failed.
    bool Eliminar(int ano, const QString& serie, int codigo);

    // "Aceptar": saves the note and its lines, re-keys its documents and closes. False (the
    // window stays open with the entry) when the save failed or was refused.
    bool Aceptar();
    // "&Nueva", "&Editar", "E&liminar" of the lines.
    void NuevaLinea();
    void EditarLinea();
    void EliminarLinea();
    // Grid editing: "&Aceptar" puts the grid's values in the note, "&Cancelar" drops them.
    bool AceptarRejilla();
    void CancelarRejilla();
    bool EditandoEnRejilla() const { return enRejilla_; }
    // The key boxes (double-click on the code): a new series or code for the note.
    void MuestraClave();
    void CambiaClave(const QString& serie, int codigo);
    // Whether the note holds changes not saved.
    bool HayCambios();

    // "Ventana" or "Rejilla" (the user's preference; the main window's when there is one).
    QString ModoLineas;
    TMuestraModal muestraModal;
    // After a successful save with the saved note's key.
    std::function<void(int empresa, int ano, const QString& serie, int codigo)> OnAceptado;

    QLabel* const codigo;
    QSpinBox* const claveAno;
    QLineEdit* const claveSerie;
    QSpinBox* const claveCodigo;
    QDateEdit* const fecha;
    QTimeEdit* const hora;
    QTabWidget* const paginas;
    QSpinBox* const cliente;
    QComboBox* const nombreCliente;
    QLineEdit* const precio;
    QComboBox* const precioTipo;
    QLineEdit* const total;
    QSpinBox* const viajeAno;
    QSpinBox* const viajeCodigo;
    QPlainTextEdit* const observaciones;
    // The note's lines as typed (grid editing keeps any text until "&Aceptar" checks it); layout
    // saved per user, "Volver a configuración por defecto".
    widgets::GridView* const lineas;
    QPushButton* const nueva;
    QPushButton* const editar;
    QPushButton* const eliminar;
    QPushButton* const lineaAceptar;
    QPushButton* const lineaCancelar;
    QPushButton* const aceptar;
    QPushButton* const cancelar;
    TframeDocumentos* Documentos() const { return documentos_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void muestra();
    void muestraLineas();
    void muestraTotales();
    bool leeCabecera();
    // The note with the header as the editors show it.
    TAlbaranLogistica desdeEditores(bool* valido = nullptr) const;
    void modoRejilla(bool activo);
    // The note's index of the focused line; -1 when none.
    int lineaActual() const;
    void preparaDocumentos();
    void rekeyDocumentos();
    QString texto(const char* entrada, const char* salida) const;

    TipoAlbaran tipo_;
    TContextoSesion* sesion_;
    std::unique_ptr<TDMLogisticaAlbaranes> dm_;
    TframeDocumentos* documentos_ = nullptr;
    std::unique_ptr<db::Transaction> transDocumentos_;
    db::RecordSet filasLineas_;
    std::unique_ptr<widgets::StoredGridLayouts> layouts_;
    bool enRejilla_ = false;
    bool mostrando_ = false;
    bool guardado_ = false;
    QString inicial_;        // the note as opened or last saved, to tell changes
};

// Opens the note window of a kind (one at once): new when ano is 0, else that note.
TfrmLogisticaAlbaran* AbreAlbaranLogistica(TipoAlbaran tipo, TContextoSesion& sesion, int ano = 0,
                                           const QString& serie = {}, int codigo = 0);
QString NombreVentanaAlbaran(TipoAlbaran tipo);

// Listing dialog of a kind: "Listados logística albarán entrada" / "... salida". "Aceptar"
// prints the chosen listing model over the notes of the filter.
class TfrmLogisticaAlbaranOpcionesListados : public QDialog {
    Q_OBJECT
public:
    TfrmLogisticaAlbaranOpcionesListados(TipoAlbaran tipo, TContextoSesion& sesion, QWidget* parent = nullptr);

    QDateEdit* const desde;
    QDateEdit* const hasta;
    QComboBox* const tipoInforme;
    QComboBox* const tipoFiltrado;
    QSpinBox* const cliente;
    QLineEdit* const serie;
    QSpinBox* const numeroDesde;
    QSpinBox* const numeroHasta;
    QComboBox* const orden1;
    QComboBox* const orden2;

    // The notes of the filter in the chosen order, as the listing prints them.
    QString ConsultaSql() const;
    // Prints the listing; false (told) when there is no model or nothing to list.
    bool Imprimir();

public slots:
    void accept() override;

private:
    TipoAlbaran tipo_;
    TContextoSesion* sesion_;
};

} // namespace logistics
