#pragma once
// The groupage edit window "Grupaje" (carrier side, amounts, the legs of trips it carries, their
// order and totals) and the modal search of free legs "Búsqueda de trayectos".
#include <QDialog>
#include <functional>
#include <memory>

#include "trips/DModGrupajes.h"
#include "widgets/EditWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TContextoSesion;
class TframeDocumentos;
namespace db {
class Transaction;
}
namespace widgets {
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace trips {

class TfrmTrayectosBusqueda : public QDialog {
    Q_OBJECT
public:
    TfrmTrayectosBusqueda(TContextoSesion& sesion, TDMGrupajes& modulo, QWidget* parent = nullptr);
    ~TfrmTrayectosBusqueda() override;

    QComboBox *buscarPor, *anos;
    QLineEdit* texto;
    widgets::TVelEditComboButton* cliente;
    QDateEdit *desde, *hasta;
    QPushButton* buscar;
    widgets::GridView* rejilla;

    // The legs chosen (the result).
    std::vector<TIdTrayecto> Trayectos;
    // Reads the free legs by the criteria shown.
    void Buscar();
    // The first free leg of that trip number over all years, without showing the window;
    // Trayectos stays as it was when there is none.
    void BuscaCodigo(int codigo);
    // Accepts the selected rows, in selection order.
    void Acepta();

private:
    void cambiaCriterio();
    TContextoSesion* sesion_;
    TDMGrupajes* modulo_;
    db::RecordSet clientes_;
};

class TfrmGrupaje : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmGrupaje(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmGrupaje() override;
    TDMGrupajes& Modulo() { return *dm_; }

    bool Nuevo();
    bool Modifica(int ano, int codigo);
    // Deletes a groupage: its legs go free; true when it was deleted.
    bool Elimina(int ano, int codigo);
    // A leg joins or leaves the groupage at once (saved with it). Line -1 on joining stands for
    // every free leg of the trip.
    void AddTrayecto(int ano, int codigo, int numeroLinea);
    void DelTrayecto(int ano, int codigo, int numeroLinea);
    // Re-reads the legs after a batch of AddTrayecto/DelTrayecto.
    void FinTrayectos();
    // "Incluir transporte": the first free leg of the trip number typed.
    void IncluirTransporte();
    // "Añadir": the leg search; "Eliminar": the current leg leaves the groupage.
    void AnadirTrayectos();
    void EliminarTrayecto();
    // "Modificar" of a leg: opens its trip (through the hook, when set).
    void ModificarTrayecto();
    // The legs grid's drag and drop: the leg of record row `arrastrada` goes to row `destino`.
    void MueveTrayecto(int destino, int arrastrada);
    // Prints the groupage sheet (report kind 4).
    void Imprimir();

    // Raised after a successful save with the groupage's company, year and number.
    std::function<void(int empresa, int ano, int codigo)> OnAceptado;
    // Opens a trip for editing (the trip window); unset, the legs' "Modificar" does nothing.
    static std::function<void(QWidget* ventana, int ano, int codigo, std::function<void()> alAceptar)>& AbreViajeHook();

    QComboBox *ano, *delegacion, *conductor, *vehiculo, *remolque;
    QLabel *codigo, *margen, *totalClientes, *facturaRecibida, *marcaObservaciones;
    QLineEdit *codigoEdit, *referencia, *importeTransportista, *importeConductor, *vehiculoTexto, *remolqueTexto,
        *incluir;
    QDateTimeEdit* fecha;
    QCheckBox* documentacion;
    widgets::TVelEditComboButton* transportista;
    QPushButton *buscaTransportista, *incluirBoton, *anadir, *modificarCarga, *eliminarCarga, *imprimirBoton;
    widgets::GridView* cargas;
    QPlainTextEdit *observacionesGenerales, *observacionesTransportista;
    QTabWidget* paginas;
    TframeDocumentos* documentos;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Legs joined, removed or reordered count as changes not saved as well.
    void reject() override;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void rollBack() override;
    void cancelRecord() override;

private:
    void llenaListas();
    void muestraTotales();
    void muestraMarca();
    void prepara();
    void preparaDocumentos();
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transDocumentos_;
    bool guardando_ = false;
    bool cargasCambiadas_ = false;
    std::unique_ptr<TDMGrupajes> dm_;
    // The user's layout of the legs grid: restored with the first groupage, saved on destruction.
    std::unique_ptr<widgets::StoredGridLayouts> capas_;
    db::RecordSet delegaciones_;
    bool cerrarTrasError_ = false;
};

} // namespace trips
