#pragma once
// The window of one logistics file ("Logistica") with its packages, and the package dialog
// ("Bultos"). The file and its packages live in the window's own TDMLogistica until
// "Aceptar" writes them together; closing without saving leaves the database as it was.
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <QWidget>
#include <memory>

#include "logistics/Logistica.h"
#include "widgets/EditWindow.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTimeEdit;
class TContextoSesion;
class TframeDocumentos;

namespace db {
class RecordSet;
class Transaction;
}
namespace widgets {
class FieldBinder;
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace logistics {

// The current package of the file's module in its editors; "&Aceptar" posts it into the file.
class TfrmLogisticaBultos : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmLogisticaBultos(TDMLogistica& modulo, QWidget* parent = nullptr);

    QLineEdit* refCliente;
    QLineEdit* albaran;
    QPlainTextEdit* descripcion;
    QLineEdit* volumen;
    QLineEdit* peso;
    QLineEdit* formato;
    QLineEdit* almacen;
    QLineEdit* sector;
    QLineEdit* calle;
    QLineEdit* estanteria;
    QLineEdit* fila;
    QLineEdit* importe;
    QLineEdit* cantidad;
    QComboBox* modoCalculo;
    QLineEdit* total;

private:
    void muestraTotal();
    db::RecordSet* bultos_;
};

class TfrmLogistica : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLogistica(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmLogistica() override;

    // A new file with the defaults, or the file of that year and code (false when missing).
    void Nuevo();
    bool Modificar(int ano, int codigo);

    TDMLogistica& Modulo() { return *modulo_; }
    // Whether the editors or the packages hold changes not saved.
    bool Modificado();
    // Writes the editors into the file and saves it; false (after telling) when not saved.
    bool Guardar();

    // The package dialog's run, replaced by tests (shows it modally by default).
    std::function<int(TfrmLogisticaBultos&)> ejecutaBulto;

    void AnadirBulto();
    void ModificarBulto();
    void EliminarBulto();

    QDateEdit* fechaEntrada;
    QTimeEdit* horaEntrada;
    QDateEdit* fechaSalida;
    QTimeEdit* horaSalida;
    widgets::TVelEditComboButton* cliente;
    QLabel* codigo;
    QLineEdit* precioEntrada;
    QComboBox* precioEntradaTipo;
    QLineEdit* precioSalida;
    QComboBox* precioSalidaTipo;
    QLineEdit* totalEntrada;
    QLineEdit* totalSalida;
    QSpinBox* diasFacturados;
    QPlainTextEdit* observaciones;
    // The file's packages (layout saved per user; "Volver a configuración por defecto").
    widgets::GridView* bultos;
    QLabel* pie;
    QPushButton* anadir;
    QPushButton* modificar;
    QPushButton* eliminar;
    QPushButton* aceptar;
    QPushButton* cancelar;
    QTabWidget* paginas;
    TframeDocumentos* documentos;

signals:
    // After each save, with the file's key.
    void Guardado(int ano, int codigo);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void muestra();
    void muestraBultos();
    void muestraTotales();
    // Writes the editors into the file (its totals follow); false (after telling) when one is refused.
    bool recoge();
    void buscaCliente();
    int editaBulto();
    void preparaDocumentos();
    int lineaActual() const;

    TContextoSesion* sesion_;
    std::unique_ptr<TDMLogistica> modulo_;
    std::unique_ptr<db::RecordSet> clientes_;
    std::unique_ptr<db::RecordSet> filasBultos_;
    std::unique_ptr<widgets::StoredGridLayouts> layouts_;
    std::unique_ptr<db::Transaction> transaccionDocumentos_;
    widgets::FieldBinder* campos_;
    bool guardado_ = false;
};

// Opens the one file window (brought to the front when open): on a new file when `ano` is 0.
// Returns the window, or nullptr when the file does not exist.
TfrmLogistica* AbreFicheroLogistica(TContextoSesion& sesion, int ano = 0, int codigo = 0, bool* yaAbierta = nullptr);

} // namespace logistics
