#pragma once
// Windows of the workshop's catalogues: warehouses (list and window), article families (list
// and dialog), articles (list, window and special-price dialog).
#include <QDialog>
#include <QPointer>
#include <memory>

#include "db/RecordSet.h"
#include "logistics/Articulos.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TContextoSesion;
namespace widgets {
class FieldBinder;
class GridView;
class TVelEditComboButton;
}

namespace logistics {

// ---- warehouses ----

class TfrmAlmacen : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmAlmacen(TDModCatalogo& modulo, QWidget* parent = nullptr);
    QLineEdit* codigo;
    QLineEdit* nombre;

protected:
    bool handleSaveError(const db::Error& e) override;
    // A warehouse saved under a new code (its code was taken meanwhile) stays shown.
    bool closeAfterSave() override;

private:
    TDModCatalogo* modulo_;
};

class TfrmAlmacenesPrincipal : public widgets::CatalogueListWindow {
    Q_OBJECT
public:
    explicit TfrmAlmacenesPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    // Not on the toolbar: the warehouse search, focusing (and, by the company's setting,
    // opening) the warehouse picked.
    QAction* const buscar;
    void Buscar();
    // Focuses the warehouse of that code; with the company's setting opens it too.
    void TrasBusqueda(int codigo);

private:
    TContextoSesion* sesion_;
};

// ---- families ----

class TFrmFamilia : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TFrmFamilia(TDModCatalogo& modulo, QWidget* parent = nullptr);
    QLineEdit* codigo;
    QLineEdit* nombre;
    QPlainTextEdit* observaciones;
    // Shows the family without changes: one button that only closes.
    void Consultar();
};

class TFrmFamiliasPrincipal : public widgets::CatalogueListWindow {
    Q_OBJECT
public:
    explicit TFrmFamiliasPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    // Reloads the list keeping the focused family.
    void RefrescaFamilias();

protected:
    void deleteRecord(const QVariantMap& key) override;
    void consultRecord(const QVariantMap& key) override;
};

// ---- articles ----

class TFrmArticulo;

class TfrmArticuloPrecio : public QDialog {
    Q_OBJECT
public:
    TfrmArticuloPrecio(TDMArticulo& dm, QWidget* parent = nullptr);
    // A new special price, or the current one, edited by the dialog (then shown modally).
    void Nuevo();
    void Modificar();
    QComboBox* const grupo;
    QLineEdit* const precio;
    QPushButton* const aceptar;
    QPushButton* const cancelar;
    void Aceptar();

public slots:
    void reject() override;

private:
    void muestra();
    bool modificado();
    TDMArticulo* dm_;
    widgets::FieldBinder* campos_;
    QVariantMap inicial_;
};

class TFrmArticulo : public widgets::EditWindow {
    Q_OBJECT
public:
    TFrmArticulo(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TFrmArticulo() override;
    TDMArticulo& DMArticulo() { return *dm_; }

    bool Nuevo();
    // False when the article cannot be opened (told to the user).
    bool Modificar(int codigo);
    // Asks and deletes the article; true when deleted.
    bool Eliminar(int codigo);
    int Clave() const;

    // The user's way of editing special prices: "Ventana" or "Rejilla".
    QString ModoLineas = QStringLiteral("Ventana");

    QLabel* etiquetaProveedor;
    widgets::TVelEditComboButton* proveedor;
    QComboBox* familia;
    QLineEdit* referencia;
    widgets::GridView* precios;
    QPushButton *nuevoPrecio, *editarPrecio, *eliminarPrecio, *aceptarPrecio, *cancelarPrecio;

    void NuevoPrecio();
    void EditarPrecio();
    void EliminarPrecio();
    void AceptarPrecio();
    void CancelarPrecio();
    void BuscarProveedor();

public slots:
    // Special prices not saved count as changes too.
    void reject() override;

protected:
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void cancelRecord() override;

private:
    void modoRejilla(bool on);
    TContextoSesion* sesion_;
    std::unique_ptr<TDMArticulo> dm_;
    db::RecordSet proveedores_;
    int ajusteProvAcre_;
};

class TFrmArticulosPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TFrmArticulosPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    db::RecordSet& Lista() { return lista_; }
    TFrmArticulo* Ventana() const { return ventana_; }

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;
    QWidget* recordWindow() const override { return ventana_; }

private:
    void abreVentana(TFrmArticulo* w);
    TContextoSesion* sesion_;
    db::RecordSet lista_;
    QPointer<TFrmArticulo> ventana_;
};

TfrmAlmacenesPrincipal* AbreAlmacenes(TContextoSesion& sesion);
TFrmFamiliasPrincipal* AbreFamilias(TContextoSesion& sesion);
TFrmArticulosPrincipal* AbreArticulos(TContextoSesion& sesion);

// Registers the warehouses, families, articles and refuelling lists for the main menu.
void InstalaVentanasArticulos();

} // namespace logistics
