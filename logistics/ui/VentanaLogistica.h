#pragma once
// The window of one logistics file ("Logistica") with its packages, and the package dialog
// ("Bultos"). The file and its packages live in the window's own TDMLogistica until
// "Aceptar" writes them together; closing without saving leaves the database as it was.
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <optional>
#include <QWidget>
#include <memory>

#include "logistics/Logistica.h"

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
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}

namespace logistics {

// An amount box in the es_ES form that gives back the value it was given while its text is
// untouched (no decimals lost to the display).
class TEditImporte : public QLineEdit {
public:
    explicit TEditImporte(QWidget* parent = nullptr);
    void setValor(Currency valor);
    // The amount typed; nullopt when the text is not an amount (empty reads as 0).
    std::optional<Currency> valor() const;

private:
    Currency original_;
    QString textoOriginal_;
};

class TfrmLogisticaBultos : public QDialog {
    Q_OBJECT
public:
    // Edits `bulto` (a new one from TDMLogistica::NuevoBulto, or a copy of one of the file).
    TfrmLogisticaBultos(TDMLogistica& modulo, const TBultoLogistica& bulto, int decimales, QWidget* parent = nullptr);
    ~TfrmLogisticaBultos() override;

    // The package as the editors hold it.
    TBultoLogistica Bulto() const;
    bool Modificado() const;

    QLineEdit* refCliente;
    QLineEdit* albaran;
    QPlainTextEdit* descripcion;
    TEditImporte* volumen;
    TEditImporte* peso;
    QLineEdit* formato;
    QLineEdit* almacen;
    QLineEdit* sector;
    QLineEdit* calle;
    QLineEdit* estanteria;
    QLineEdit* fila;
    TEditImporte* importe;
    TEditImporte* cantidad;
    QComboBox* modoCalculo;
    QLineEdit* total;
    QPushButton* aceptar;
    QPushButton* cancelar;

public slots:
    void done(int r) override;

private:
    void recalcula();

    TDMLogistica* modulo_;
    TBultoLogistica original_;
    int decimales_;
    bool cerrando_ = false;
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
    bool Modificado() const;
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
    TEditImporte* precioEntrada;
    QComboBox* precioEntradaTipo;
    TEditImporte* precioSalida;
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
    void recoge();
    void cambiaPrecios();
    void buscaCliente();
    void preparaDocumentos();
    int lineaActual() const;

    TContextoSesion* sesion_;
    std::unique_ptr<TDMLogistica> modulo_;
    std::unique_ptr<db::RecordSet> clientes_;
    std::unique_ptr<db::RecordSet> filasBultos_;
    std::unique_ptr<widgets::StoredGridLayouts> layouts_;
    std::unique_ptr<db::Transaction> transaccionDocumentos_;
    bool cargando_ = false;
    bool cambiado_ = false;
    bool guardado_ = false;
};

// Opens the one file window (brought to the front when open): on a new file when `ano` is 0.
// Returns the window, or nullptr when the file does not exist.
TfrmLogistica* AbreFicheroLogistica(TContextoSesion& sesion, int ano = 0, int codigo = 0, bool* yaAbierta = nullptr);

} // namespace logistics
