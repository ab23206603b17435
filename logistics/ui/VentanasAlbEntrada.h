#pragma once
// Goods-received notes of the workshop: the list "Albaranes de entrada", the note window
// "Albarán de entrada" with its lines and documents, and the line window.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "logistics/AlbEntrada.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TContextoSesion;
class TframeDocumentos;

namespace widgets {
class TVelEditComboButton;
}

namespace logistics {

class TPanelLineasTaller;

// Shows a dialog modally; true when accepted. Tests replace it to drive the dialog.
using TMuestraDialogo = std::function<bool(QDialog&)>;

// "Línea de albarán de entrada": edits a copy of one line and puts it in the note on "&Aceptar".
class TFrmAlbEntradaLinea : public QDialog {
    Q_OBJECT
public:
    TFrmAlbEntradaLinea(TDMAlbEntrada& dm, TContextoSesion& sesion, QWidget* parent = nullptr);

    void Nueva();
    void Modificar(int indice);
    bool HayCambios() const;
    const TLineaAlbEntrada& Linea() const { return linea_; }

    QPlainTextEdit* const concepto;
    QSpinBox* const referencia;
    QLineEdit* const barcode;
    QLineEdit* const unidades;
    QLineEdit* const precio;
    QLineEdit* const descuento;
    QLineEdit* const subtotal;
    QLineEdit* const importe;
    QLineEdit* const tipoIVA;
    QComboBox* const tipoImpuesto;
    QCheckBox* const suplido;
    QLineEdit* const importeIVAIncluido;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void muestra();
    // The editors' amounts into the line; false (told) when one is not a number.
    bool leeImportes();

    TDMAlbEntrada& dm_;
    TLineaAlbEntrada linea_;
    TLineaAlbEntrada inicial_;
    int indice_ = -1;
    bool mostrando_ = false;
};

// "Albarán de entrada": one note in its own module; one window at a time.
class TFrmAlbEntrada : public QWidget {
    Q_OBJECT
    // The rows of the supplier and warehouse lookups, built before the controls.
    db::RecordSet proveedores_;
    db::RecordSet almacenes_;

public:
    explicit TFrmAlbEntrada(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmAlbEntrada() override;

    TDMAlbEntrada& Modulo() { return *dm_; }
    // A new note; false (told, "Ha ocurrido un problema creando el albarán:") on failure.
    bool Nuevo();
    bool Modificar(int ano, const QString& serie, int numero);
    bool Eliminar(int ano, const QString& serie, int numero);
    // "&Aceptar": saves note, lines and documents and closes; false when not saved.
    bool Aceptar();
    void NuevaLinea();
    void EditarLinea();
    void EliminarLinea();
    bool AceptarLinea();
    void CancelarLinea();
    bool HayCambios() const;

    // "Ventana" (line window) or "Rejilla" (in the grid): the user's choice for received documents.
    QString ModoLineas;
    TMuestraDialogo muestraDialogo;
    std::function<void(int ano, const QString& serie, int numero)> OnAceptado;

    QSpinBox* const claveAno;
    QLineEdit* const claveSerie;
    QSpinBox* const claveNumero;
    QTabWidget* const paginas;
    QLabel* const etiquetaProveedor;
    // Code box and list; its button opens the supplier search (setting 1) or the creditor
    // search, and a code picked goes to the note.
    widgets::TVelEditComboButton* const proveedor;
    void BuscaProveedor();
    QDateEdit* const fecha;
    QLineEdit* const numAlbProveedor;
    // Code box and list, no search.
    widgets::TVelEditComboButton* const almacen;
    TPanelLineasTaller* const lineas;
    QList<QLabel*> bases, tipos, ivas;
    QLabel* const total;
    QPushButton* const aceptar;
    QPushButton* const cancelar;
    TframeDocumentos* Documentos() const { return documentos_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void muestra();
    void muestraClave();
    void muestraLineas();
    void muestraTotales();
    void leeCabecera();
    // The supplier in the code box into the note (its data copied; an unknown code cleared).
    void aplicaProveedor();
    void preparaDocumentos();
    QString firma() const;

    TContextoSesion* sesion_;
    std::unique_ptr<TDMAlbEntrada> dm_;
    TframeDocumentos* documentos_ = nullptr;
    std::unique_ptr<db::Transaction> transDocumentos_;
    QString inicial_;
    bool guardado_ = false;
    bool mostrando_ = false;
};

// "Albaranes de entrada": the company's notes of a year ("Años:", "Todos").
class TFrmAlbEntradaPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TFrmAlbEntradaPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmAlbEntradaPrincipal() override;

    // The notes of that year; "Todos" or a text of three characters or fewer lists every year.
    void RefrescaGrid(const QString& ano);
    QComboBox* const anos;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override;

private:
    void llenaAnos();
    void alAceptar(int ano, const QString& serie, int numero);

    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

TFrmAlbEntradaPrincipal* AbreAlbaranesEntradaTaller(TContextoSesion& sesion);
// The note window (one at once): new when ano is 0, else that note; nullptr when it failed.
TFrmAlbEntrada* AbreAlbEntrada(TContextoSesion& sesion, int ano = 0, const QString& serie = {}, int numero = 0);

} // namespace logistics
